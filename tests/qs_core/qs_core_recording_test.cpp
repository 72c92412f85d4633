// Recordings in the stand-in core: the WAV a live meeting writes, its repair after a dead process,
// listing, export, deletion one by one and by age.
#include "qs_core_data_care.h"
#include "support/harness.h"
#include "support/leftover_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>

using namespace norvale::test;
using norvale::core::MeetingStateEvent;
using norvale::core::MeetingStateStatus;
using norvale::core::MeetingSummary;
using norvale::core::RecordingFile;
using norvale::core::SegmentRecord;
using norvale::core::TranscriptEvent;
using norvale::core::TranscriptKind;

namespace {

// With 16-bit samples and one channel a second is 2000 bytes, and a sample's index equals its time
// in milliseconds.
constexpr std::uint32_t kRate = 1000; // samples per second: small files at a raised time scale

// Signs a user in and opens the state and transcript streams before each test. The waiting helpers
// read on from where the last wait stopped, so a test has to wait for events in the order in which
// they happen.
class RecordingTest : public StandInFixture {
protected:
    void SetUp() override
    {
        // The base's set-up comes first, since the sign-in and the streams need the core it
        // prepares.
        StandInFixture::SetUp();
        userId = signIn().userId;
        call(CoreFunctionId::grantSensitiveConsent, QStringLiteral("1.9"));
        // Opened before any meeting starts, so its first events are not missed.
        states = openStream(CoreFunctionId::meetingStateStream);
        transcript = openStream(CoreFunctionId::transcriptStream);
    }

    void scale(int factor)
    {
        ASSERT_EQ(host.control("time-scale factor=" + std::to_string(factor)).rfind("ok", 0), 0u);
    }
    // The id is asked for first and handed back to the start call; the optional arguments are all
    // left empty.
    QString start()
    {
        const QString id = call<QString>(CoreFunctionId::generateMeetingId);
        return call<QString>(CoreFunctionId::meetingStart, id, OptText(), OptText(), OptParticipants(),
                             OptText(), OptHotwords());
    }
    // Events passed over on the way are used up, including those of other meetings, so a status
    // that has already been read cannot be waited for again.
    void waitFor(const QString& id, MeetingStateStatus status)
    {
        itemsUntil<MeetingStateEvent>(
            states, [&](const MeetingStateEvent& e) { return e.meetingId == id && e.status == status; });
    }
    // `seen` starts at zero with each call, so only finals that are read from now on count. The
    // kind is tested before the increment, which keeps drafts out of the count.
    void waitForFinals(int count)
    {
        int seen = 0;
        itemsUntil<TranscriptEvent>(transcript, [&](const TranscriptEvent& e) {
            return e.kind == TranscriptKind::final_ && ++seen == count;
        });
    }
    QList<RecordingFile> recordings() { return call<QList<RecordingFile>>(CoreFunctionId::listRecordings); }
    // The folder depends on the signed-in user, so `userId` must be set before this is used.
    QString recordingsFolder() const
    {
        return dir.filePath(QStringLiteral("data/%1/recordings").arg(userId));
    }
    // The one recording file on disk.
    QString onlyFile()
    {
        const QStringList files = QDir(recordingsFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files);
        // A function that returns a value cannot use ASSERT, so a wrong number is recorded as a
        // failure. With no file at all the path comes back empty, and the caller's own checks fail
        // too.
        EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
        return files.isEmpty() ? QString() : QDir(recordingsFolder()).filePath(files.front());
    }
    MeetingSummary meeting(const QString& id)
    {
        for (const MeetingSummary& m : call<QList<MeetingSummary>>(CoreFunctionId::listMeetings)) {
            if (m.id == id) {
                return m;
            }
        }
        // Records the failure and goes on with an empty summary, as this function has to return
        // something.
        ADD_FAILURE() << "no meeting " << id.toStdString();
        return {};
    }
    // Seeds `count` finished meetings with a recording each; their ids, newest first.
    QStringList seededRecordings(int count, int bytes = 4044)
    {
        // The meetings are seeded first, as the recordings are then attached to them.
        EXPECT_EQ(host.control("seed count=" + std::to_string(count)), "ok " + std::to_string(count));
        // The default of 4044 bytes is a 44-byte header with 4000 bytes of samples, that is 2000
        // samples.
        EXPECT_EQ(host.control("seed-recordings count=" + std::to_string(count) +
                               " bytes=" + std::to_string(bytes)),
                  "ok " + std::to_string(count));
        QStringList ids;
        for (const RecordingFile& r : recordings()) {
            ids << r.meetingId;
        }
        return ids;
    }

    // Initialised with the fixture object, so the rate is in the environment before SetUp runs.
    ScopedEnv rate{"QS_CORE_RECORDING_RATE", QByteArray::number(kRate)};
    QString userId;
    std::int64_t states = 0;
    std::int64_t transcript = 0;
};

} // namespace

TEST_F(RecordingTest, AMeetingAtARaisedTimeScaleRecordsAWavOfItsLengthWithATonePerSpokenLine)
{
    // Raised before the start, so the meeting's clock runs fast from its beginning and three
    // spoken lines do not take their full length in real time.
    scale(100);
    const QString id = start();
    waitFor(id, MeetingStateStatus::recording);
    waitForFinals(3);
    call(CoreFunctionId::endFast, id);
    // The file is read only after this event, since the sizes in its header are final only once
    // the meeting has ended.
    waitFor(id, MeetingStateStatus::ended);
    scale(1);

    const QByteArray wav = fileBytes(onlyFile());
    const WavHeader header = wavHeader(wav);
    ASSERT_TRUE(header.valid);
    EXPECT_EQ(header.format, 1);
    EXPECT_EQ(header.channels, 1);
    EXPECT_EQ(header.bits, 16);
    EXPECT_EQ(header.sampleRate, kRate);
    EXPECT_EQ(qsizetype(header.dataBytes), wav.size() - 44) << "the header was brought up to date at the end";
    // The RIFF size counts what comes after its own first 8 bytes: 36 more bytes of header and the
    // data. For 4000 bytes of samples it is 4036.
    EXPECT_EQ(header.riffSize, header.dataBytes + 36);

    // As long as the meeting was recorded: past its last line (the lines' times are on the meeting's
    // clock), within the time from its start to its end (no pause), and each line where it was said:
    // a tone while it was spoken, silence before the first and between lines.
    const auto segments = call<QList<SegmentRecord>>(CoreFunctionId::getFinalSegments, id);
    ASSERT_GE(segments.size(), 3);
    const MeetingSummary ended = meeting(id);
    // Two bytes make a sample, so 6000 data bytes are 3000 samples, which are 3000 ms at this
    // rate.
    const double wavMs = header.dataBytes / 2.0 * 1000.0 / kRate;
    EXPECT_GE(wavMs, double(segments.last().endMs));
    EXPECT_LE(wavMs, double(*ended.endedAt - ended.startedAt) + 50);
    const auto samples = wavSamples(wav);
    // Turns a time on the meeting's clock into an index into the samples.
    const auto at = [&](std::int64_t ms) { return std::size_t(ms * kRate / 1000); };
    // True if a sample from `from` up to but not including `to` is not zero; an empty range gives
    // false. `from` must not be after `to`, and both have to lie within the samples.
    const auto voiced = [&](std::int64_t from, std::int64_t to) {
        return std::any_of(samples.begin() + at(from), samples.begin() + at(to),
                           [](std::int16_t s) { return s != 0; });
    };
    // The margins of 50 ms keep the checks away from the edges where tone and silence meet: for a
    // line from 1000 to 2000 ms, the tone is looked for from 1050 to 1950.
    EXPECT_FALSE(voiced(0, segments.first().startMs - 50));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        EXPECT_TRUE(voiced(segments[i].startMs + 50, segments[i].endMs - 50)) << "line " << i;
        // The first line has none before it; the silence ahead of it was checked above.
        if (i > 0) {
            EXPECT_FALSE(voiced(segments[i - 1].endMs + 50, segments[i].startMs - 50)) << "before line " << i;
        }
    }

    const auto listed = recordings();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].meetingId, id);
    // The listed size is that of the whole file, header included, not of the samples alone.
    EXPECT_EQ(qsizetype(listed[0].size), wav.size());
}

TEST_F(RecordingTest, AfterAFullDiskTheRecordingGoesOnInTimeWithTheMeeting)
{
    QFile script(dir.filePath(QStringLiteral("many-lines.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    for (int i = 0; i < 100; ++i) { // enough lines to go on past the pause
        script.write(QStringLiteral("%1: 我们先看一下进度\n").arg(i % 2).toUtf8());
    }
    script.close();
    // Set before the meeting starts, and after the close that puts all the lines on disk.
    ScopedEnv lines("QS_CORE_SCRIPT", script.fileName());
    scale(20);
    const QString id = start();
    waitFor(id, MeetingStateStatus::recording);
    waitForFinals(1);
    ASSERT_EQ(host.control("disk-full on"), "ok");
    // Once the failure has been reported, the next final read from the stream belongs to the time
    // without room on the disk.
    itemsUntil<MeetingStateEvent>(
        states, [&](const MeetingStateEvent& e) { return e.meetingId == id && e.persistFailed; });
    waitForFinals(1); // said while nothing can be written
    ASSERT_EQ(host.control("disk-full off"), "ok");
    // Past a pause and a resume, what is said next is surely said after the disk has room again.
    call(CoreFunctionId::pause, id);
    waitFor(id, MeetingStateStatus::paused);
    // The ids of what is stored up to the pause. A final whose id is not among them was said after
    // the resume, when the disk had room again.
    QStringList before;
    for (const SegmentRecord& s : call<QList<SegmentRecord>>(CoreFunctionId::getFinalSegments, id)) {
        before << s.segmentId;
    }
    call(CoreFunctionId::resume, id);
    int after = 0;
    itemsUntil<TranscriptEvent>(transcript, [&](const TranscriptEvent& e) {
        // The conditional covers the whole && expression, so a final with a new id adds 1 and
        // anything else adds 0.
        after += e.kind == TranscriptKind::final_ && !before.contains(e.segmentId) ? 1 : 0;
        return after == 2;
    });
    ASSERT_EQ(after, 2);
    call(CoreFunctionId::endFast, id);
    waitFor(id, MeetingStateStatus::ended);
    scale(1);

    const QByteArray wav = fileBytes(onlyFile());
    const WavHeader header = wavHeader(wav);
    ASSERT_TRUE(header.valid);
    EXPECT_EQ(qsizetype(header.dataBytes), wav.size() - 44) << "the header was brought up to date at the end";
    const auto samples = wavSamples(wav);
    const auto at = [&](std::int64_t ms) { return std::size_t(ms * kRate / 1000); };
    const auto voiced = [&](std::int64_t from, std::int64_t to) {
        return std::any_of(samples.begin() + at(from), samples.begin() + at(to),
                           [](std::int16_t s) { return s != 0; });
    };
    const auto segments = call<QList<SegmentRecord>>(CoreFunctionId::getFinalSegments, id);
    ASSERT_FALSE(segments.isEmpty());
    EXPECT_TRUE(voiced(segments.first().startMs + 50, segments.first().endMs - 50)) << "before the full disk";
    // Fatal on purpose of the loop below: its checks index the samples up to the end of the last
    // line, and must not run past the end of a file that is too short.
    ASSERT_GE(samples.size(), at(segments.last().endMs)) << "the audio goes on after the full disk";
    int heardAfter = 0;
    for (const SegmentRecord& s : segments) {
        // Lines from before the pause are not judged, since some were said while nothing could be
        // written and their sound is not promised.
        if (!before.contains(s.segmentId)) {
            EXPECT_TRUE(voiced(s.startMs + 50, s.endMs - 50))
                << s.segmentId.toStdString() << " is heard where it was said";
            ++heardAfter;
        }
    }
    EXPECT_GE(heardAfter, 2);
}

TEST_F(RecordingTest, ARecordingThatCannotBeMadeIsToldNotHidden)
{
    // The recordings folder planted as a link: nothing is written through it, and the app hears
    // that the meeting's audio is not stored.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The folder may already be there from the sign-in, and has to go before a link can take its
    // name.
    QDir(recordingsFolder()).removeRecursively();
    // A link cannot be made in a folder that does not exist, so the parent is made sure of.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(recordingsFolder()).path()));
    ASSERT_TRUE(QFile::link(elsewhere, recordingsFolder()));
    const QString id = start();
    const auto told = itemsUntil<MeetingStateEvent>(
        states, [&](const MeetingStateEvent& e) { return e.meetingId == id && e.persistFailed; });
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.back().persistFailed);
    // The meeting itself runs and ends as usual: losing the audio is reported but does not stop
    // it.
    waitFor(id, MeetingStateStatus::recording);
    call(CoreFunctionId::endFast, id);
    waitFor(id, MeetingStateStatus::ended);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(RecordingTest, HeadersAreWrittenAtEachPauseAndTheSettingIsReadAtStartAndResume)
{
    scale(100);
    // The test runs through three stretches with the setting off, on and off again. A line is
    // spoken in each, but only the middle one may leave audio in the file.
    call(CoreFunctionId::configSet, QStringLiteral("recording_enabled"), QStringLiteral("false"));
    const QString id = start();
    waitFor(id, MeetingStateStatus::recording);
    waitForFinals(1);
    call(CoreFunctionId::pause, id);
    waitFor(id, MeetingStateStatus::paused);
    EXPECT_TRUE(recordings().isEmpty()) << "switched off at the start";

    call(CoreFunctionId::configSet, QStringLiteral("recording_enabled"), QStringLiteral("true"));
    call(CoreFunctionId::resume, id);
    waitFor(id, MeetingStateStatus::recording);
    waitForFinals(1);
    call(CoreFunctionId::pause, id);
    waitFor(id, MeetingStateStatus::paused);
    const QByteArray atPause = fileBytes(onlyFile());
    // More than 44 bytes means that there are samples and not just a header.
    ASSERT_GT(atPause.size(), 44);
    EXPECT_EQ(qsizetype(wavHeader(atPause).dataBytes), atPause.size() - 44) << "written at the pause";
    EXPECT_EQ(recordings().value(0).size, quint64(atPause.size()));

    // Switched off again before the resume: the file keeps what it has.
    call(CoreFunctionId::configSet, QStringLiteral("recording_enabled"), QStringLiteral("false"));
    call(CoreFunctionId::resume, id);
    waitFor(id, MeetingStateStatus::recording);
    waitForFinals(1);
    call(CoreFunctionId::endFast, id);
    waitFor(id, MeetingStateStatus::ended);
    scale(1);
    // Compares whole files, so in the last stretch neither a sample nor a size in the header may
    // have changed.
    EXPECT_EQ(fileBytes(onlyFile()), atPause);
}

TEST_F(RecordingTest, AFileLeftByAKilledProcessIsRepairedAndTheResumedMeetingGoesOnInIt)
{
    QProcess child;
    QProcessEnvironment env = childTestEnvironment();
    // The child works on this fixture's own database, so the core restarted below finds the
    // meeting and the recording it left.
    env.insert(QStringLiteral("NORVALE_QS_CORE_AUDIO_CHILD"), QString::fromStdString(signedOutDatabase()));
    // An instance folder of its own lets the child start while this process is still using
    // another.
    env.insert(QStringLiteral("QS_CORE_INSTANCE_DIR"), dir.filePath(QStringLiteral("child-instance")));
    // The child has to record at the same rate, or the sizes and times worked out below would not
    // hold.
    env.insert(QStringLiteral("QS_CORE_RECORDING_RATE"), QString::number(kRate));
    // A line, twenty minutes of silence, and the next line, whose first draft the child waits for.
    QFile script(dir.filePath(QStringLiteral("silence.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("0: 大家好\n@silence 20m\n1: 我们开始今天的议题\n").toUtf8());
    script.close();
    env.insert(QStringLiteral("QS_CORE_SCRIPT"), script.fileName());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RecordingChild.Record")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    const auto at = out.indexOf("recording=");
    ASSERT_GE(at, 0) << out.toStdString();
    // 10 is the length of "recording=". If that stands at index 0 and the line end at 12, then 12
    // - 0 - 10 = 2 characters are the id.
    const QString id = QString::fromUtf8(out.mid(at + 10, out.indexOf('\n', at) - at - 10));

    // The process died with the header saying nothing was recorded.
    const QString file = onlyFile();
    const QByteArray left = fileBytes(file);
    // One second is 2000 bytes at this rate, so the file has to be larger than 2044 bytes.
    ASSERT_GT(left.size(), 44 + 2 * int(kRate)) << "at least a second of audio";
    EXPECT_EQ(wavHeader(left).dataBytes, 0u);

    // Opens the core again on the same database. The repair has to be done by the time the
    // recordings are listed, as nothing else is called in between.
    restart(signedOutDatabase());
    const auto listed = recordings();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].meetingId, id);
    EXPECT_EQ(qsizetype(listed[0].size), left.size());
    const QByteArray repaired = fileBytes(file);
    // The repaired header takes its size from the file: whatever follows the 44 bytes counts as
    // samples.
    EXPECT_EQ(qsizetype(wavHeader(repaired).dataBytes), left.size() - 44);
    EXPECT_EQ(repaired.mid(44), left.mid(44)) << "the samples stay as they were";

    // Resumed, the meeting records on into the same file, its clock going on from the end of the
    // audio: the stored recorded time kept up with the samples through the silence.
    states = openStream(CoreFunctionId::meetingStateStream);
    // Both streams are opened anew after the restart and stored in the same members, so the
    // waiting helpers read from the new ones.
    transcript = openStream(CoreFunctionId::transcriptStream);
    scale(100);
    call(CoreFunctionId::resume, id);
    waitFor(id, MeetingStateStatus::recording);
    // The first event of whatever kind is enough, as only its start time is needed.
    const auto resumed = itemsUntil<TranscriptEvent>(transcript, [](const TranscriptEvent&) { return true; });
    ASSERT_FALSE(resumed.empty());
    // Half the data bytes are samples, and these times 1000 over the rate are milliseconds:
    // 2400044 bytes would give 1200000 ms, exactly twenty minutes. The check below asks for more
    // than that, because a spoken line comes before the silence.
    const qint64 audioMs = (left.size() - 44) / 2 * 1000 / qint64(kRate);
    EXPECT_GT(audioMs, 20 * 60 * 1000);
    // The second of lead is taken off before the comparison, and a difference of up to 1000 ms is
    // accepted.
    EXPECT_NEAR(double(resumed.front().startMs - 1000), double(audioMs), 1000.0)
        << "the first line after a resume starts a second after the recorded time";
    call(CoreFunctionId::endFast, id);
    waitFor(id, MeetingStateStatus::ended);
    scale(1);
    EXPECT_EQ(onlyFile(), file);
    const QByteArray after = fileBytes(file);
    EXPECT_GT(after.size(), left.size());
    EXPECT_EQ(qsizetype(wavHeader(after).dataBytes), after.size() - 44);
    // The new audio is only added at the end; the samples from before the restart are still where
    // they were.
    EXPECT_EQ(after.mid(44, left.size() - 44), left.mid(44));
}

// Runs in the child process of the test above: records until the first final and dies without any
// clean-up.
TEST(RecordingChild, Record)
{
    const QByteArray database = qgetenv("NORVALE_QS_CORE_AUDIO_CHILD");
    if (database.isEmpty()) {
        return; // only meaningful when started by the test above
    }
    // A bare host instead of the fixture, so no fixture's clean-up comes between the recording and
    // the death of the process.
    QsCoreHost host;
    const Bytes opened =
        host.call(47, detail::encode(QStringLiteral("https://gateway.test"), QString::fromUtf8(database)));
    ASSERT_EQ(opened.at(0), 0);
    norvale::platform::WireReader reader(opened);
    // The status byte was checked above, but has to be read past to reach the object's 64-bit
    // handle.
    reader.getU8();
    const std::uint64_t api = reader.getU64();
    // Adds the reference that each call uses up, so the object is still there for the next one.
    auto call = [&](CoreFunctionId id, const Bytes& args) {
        host.entry<NvHandleCountFn>(norvale::core::core_symbols::handleIncrement)(
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(api)));
        return host.call(std::int32_t(id), args);
    };
    // The parent looks in the folder of its own signed-in user, so this sign-in has to lead to the
    // same user.
    call(CoreFunctionId::sendSms, detail::encode(Handle{api}, QStringLiteral("13812345678")));
    call(CoreFunctionId::login,
         detail::encode(Handle{api}, QStringLiteral("13812345678"), QStringLiteral("123456"),
                        QStringLiteral("d"), QStringLiteral("windows")));
    // The sink is registered before the meeting starts, so no line can be missed.
    const std::int64_t transcript = host.openSink();
    call(CoreFunctionId::transcriptStream, detail::encode(Handle{api}, QString::number(transcript)));
    const QString meetingId =
        decodeReply<QString>(call(CoreFunctionId::generateMeetingId, detail::encode(Handle{api})));
    call(CoreFunctionId::meetingStart, detail::encode(Handle{api}, meetingId, OptText(), OptText(),
                                                      OptParticipants(), OptText(), OptHotwords()));
    host.control("time-scale factor=100");
    // Also ends when no further item comes, so a silent core does not keep the child here for
    // good.
    while (auto posted = host.next(transcript)) {
        if (decodeReply<TranscriptEvent>(posted->bytes).kind == TranscriptKind::final_) {
            break;
        }
    }
    // Through the silence quickly, to the next line's first draft.
    host.control("time-scale factor=10000");
    // Twenty minutes are 1200 seconds: at a factor of 100 they would take about 12 seconds of real
    // time, at 10000 about 0.12.
    while (auto posted = host.next(transcript)) {
        if (decodeReply<TranscriptEvent>(posted->bytes).kind == TranscriptKind::draft) {
            break;
        }
    }
    // Back to the normal pace, so that little more meeting time goes by before the process ends.
    host.control("time-scale factor=1");
    host.control("sync"); // the tick that sent the draft has written its samples
    std::printf("recording=%s\n", meetingId.toUtf8().constData());
    // The id has to be flushed by hand, because _Exit does not write out what stdio still holds;
    // the parent could not tell which meeting to resume without it.
    std::fflush(stdout);
    std::_Exit(0);
}

TEST_F(RecordingTest, AnExportRemovesOurPartialFilesOfItsNameAndNoFileOfTheUser)
{
    const QString id = seededRecordings(1).value(0);
    const QString out = dir.filePath(QStringLiteral("out"));
    // The longest name there is (255 bytes) stands cut in its partial files' names.
    const QString longest = QStringLiteral("周会") + QString(245, QLatin1Char('a')) + QStringLiteral(".wav");
    // Each of the two Chinese characters takes three bytes in UTF-8: 6 + 245 + 4 = 255.
    ASSERT_EQ(longest.toUtf8().size(), 255);
    const QString longestInner = QStringLiteral("周会") + QString(222, QLatin1Char('a'));
    // `inner` is the part of the name that the partial files carry. A short name stands there
    // whole; of the longest one only the first 6 + 222 = 228 bytes do, which leaves 27 bytes for
    // what a partial file's name adds.
    for (const auto& [name, inner] : {std::pair(QStringLiteral("周会.wav"), QStringLiteral("周会.wav")),
                                      std::pair(longest, longestInner)}) {
        SCOPED_TRACE(name.size());
        // Emptied for each name, so what the first round left is not counted in the second.
        ASSERT_TRUE(QDir(out).removeRecursively() && QDir().mkpath(out));
        const norvale::test::Leftovers planted = norvale::test::plantLeftovers(out, name, inner);
        call(CoreFunctionId::exportRecording, id, out + QLatin1Char('/') + name);
        EXPECT_EQ(fileBytes(out + QLatin1Char('/') + name), fileBytes(onlyFile()));
        norvale::test::expectOnlyOursRemoved(planted);
        // What remains is the user's planted files and the one exported file.
        EXPECT_EQ(entriesOf(out).size(), planted.users.size() + 1)
            << "no partial file of this export is left";
    }
}

TEST_F(RecordingTest, ExportIsAtomicAndCheckedAndNoIdEverBecomesAPath)
{
    const QString id = seededRecordings(1).value(0);
    const QString source = onlyFile();
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));

    // A copy of the file, replacing what was at the destination.
    const QString target = out + QStringLiteral("/周会.wav");
    ASSERT_TRUE(writeBytes(target, "an older file"));
    call(CoreFunctionId::exportRecording, id, target);
    EXPECT_EQ(fileBytes(target), fileBytes(source));
    EXPECT_EQ(entriesOf(out), QStringList{QStringLiteral("周会.wav")}) << "no partial file is left";

    // A name as long as the file system takes (255 bytes) is written too, under its own name.
    const QString longest = QStringLiteral("周会") + QString(245, QLatin1Char('a')) + QStringLiteral(".wav");
    ASSERT_EQ(longest.toUtf8().size(), 255);
    call(CoreFunctionId::exportRecording, id, out + QLatin1Char('/') + longest);
    EXPECT_EQ(fileBytes(out + QLatin1Char('/') + longest), fileBytes(source));
    // Removed again, so that the listing after the failed exports can expect a single file.
    ASSERT_TRUE(QFile::remove(out + QLatin1Char('/') + longest));

    // Destinations that cannot be written report no success and leave nothing behind.
    ASSERT_TRUE(writeBytes(dir.filePath(QStringLiteral("plain.txt")), "x"));
    // The three destinations are a path below a plain file, one in a folder that does not exist,
    // and an existing folder itself.
    for (const QString& bad :
         {dir.filePath(QStringLiteral("plain.txt/a.wav")), dir.filePath(QStringLiteral("none/a.wav")), out}) {
        const CoreError error = callError(CoreFunctionId::exportRecording, id, bad);
        EXPECT_EQ(error.code, "INTERNAL_ERROR") << bad.toStdString();
    }
    EXPECT_EQ(entriesOf(out), QStringList{QStringLiteral("周会.wav")});
    // An empty destination is refused as a bad request, unlike a path that was tried and could not
    // be written.
    EXPECT_EQ(callError(CoreFunctionId::exportRecording, id, QString()).code, "BAD_REQUEST");

    // Ids name rows, never files: neither a path-like id nor an unknown one reaches a file.
    const QString data = dir.filePath(QStringLiteral("data"));
    // These are the places a path-like id would lead to. From data/<user>/recordings, "../../x" is
    // data/x, and with the ending added it is data/x.wav; a plain "x" would be x.wav in the
    // recordings folder itself.
    for (const QString& planted : {data + QStringLiteral("/x"), data + QStringLiteral("/x.wav"),
                                   recordingsFolder() + QStringLiteral("/x.wav")}) {
        ASSERT_TRUE(writeBytes(planted, "RIFF not yours"));
    }
    const QString outside = out + QStringLiteral("/outside.wav");
    for (const QString& strange :
         {QStringLiteral("../../x"), QStringLiteral("../../x.wav"), QStringLiteral("x")}) {
        EXPECT_EQ(callError(CoreFunctionId::exportRecording, strange, outside).code, "BAD_REQUEST");
        EXPECT_EQ(callError(CoreFunctionId::deleteRecording, strange).code, "BAD_REQUEST");
    }
    // An empty id has an error code of its own, different from that of an id that names no
    // recording.
    EXPECT_EQ(callError(CoreFunctionId::deleteRecording, QString()).code, "MEETING_ID_REQUIRED");
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_EQ(fileBytes(data + QStringLiteral("/x.wav")), "RIFF not yours");
    EXPECT_EQ(fileBytes(data + QStringLiteral("/x")), "RIFF not yours");
    EXPECT_EQ(fileBytes(recordingsFolder() + QStringLiteral("/x.wav")), "RIFF not yours");
    EXPECT_EQ(recordings().size(), 1) << "a file the core did not make is no recording";

    // A damaged file is not passed off as a recording.
    ASSERT_TRUE(writeBytes(source, "RIFF"));
    // The recording is now only 4 bytes long, too short for a WAV header. The request was right
    // and the file is at fault, hence the internal error instead of a bad request.
    EXPECT_EQ(callError(CoreFunctionId::exportRecording, id, outside).code, "INTERNAL_ERROR");
    EXPECT_FALSE(QFileInfo::exists(outside));
}

TEST_F(RecordingTest, ALiveMeetingsRecordingIsListedButNeitherExportedNorDeleted)
{
    scale(100);
    const QString live = start();
    waitFor(live, MeetingStateStatus::recording);
    // After a final there is some audio in the file, so the refusals below concern a real
    // recording and not an empty one.
    waitForFinals(1);
    const auto listed = recordings();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].meetingId, live);
    EXPECT_GT(listed[0].size, 44u);
    EXPECT_EQ(callError(CoreFunctionId::exportRecording, live, dir.filePath(QStringLiteral("live.wav"))).code,
              "BAD_REQUEST");
    EXPECT_EQ(callError(CoreFunctionId::deleteRecording, live).code, "BAD_REQUEST");
    EXPECT_EQ(call<quint32>(CoreFunctionId::deleteRecordingsBefore, qint32(1)), 0u);
    call(CoreFunctionId::endFast, live);
    waitFor(live, MeetingStateStatus::ended);
    scale(1);
    // Checked after the end, so a copy made late, when the meeting was no longer live, would also
    // be noticed.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("live.wav"))));
}

TEST_F(RecordingTest, OldRecordingsGoByAgeOneByOneAndWithTheirMeeting)
{
    const QStringList ids = seededRecordings(5);
    ASSERT_EQ(ids.size(), 5);
    // Takes the newest recording's own time as the present, so the ages below are counted from a
    // stored value.
    const qint64 now = recordings().value(0).createdAt;
    // The LL keeps the product in 64 bits: 100 days are 8640000000 ms, which does not fit in 32.
    const qint64 day = 24LL * 3600 * 1000;
    // Created 2, 10, 45 and 100 days ago; the fifth now.
    const std::vector<std::pair<QString, qint64>> ages = {
        {ids[1], 2}, {ids[2], 10}, {ids[3], 45}, {ids[4], 100}};
    for (const auto& [id, days] : ages) {
        ASSERT_EQ(host.control("recording-time meeting=" + id.toStdString() +
                               " at=" + std::to_string(now - days * day)),
                  "ok");
    }
    EXPECT_EQ(host.control("recording-time meeting=none at=1").rfind("error", 0), 0u);
    QStringList order;
    for (const RecordingFile& r : recordings()) {
        order << r.meetingId;
    }
    // The ages rise along `ids`, so the order by time is the same as before they were set.
    EXPECT_EQ(order, ids) << "newest first";

    struct Case {
        qint32 days;
        quint32 deleted;
        qsizetype left;
    };
    // The cases run one after another on the same recordings. Zero and a negative number of days
    // delete nothing. 90 takes the one of 100 days and leaves 4, and finds none when repeated;
    // then 30 takes the one of 45 days, 7 that of 10 days and 1 that of 2 days, which leaves the
    // one made now.
    const std::vector<Case> cases = {{0, 0, 5},  {-7, 0, 5}, {90, 1, 4}, {90, 0, 4},
                                     {30, 1, 3}, {7, 1, 2},  {1, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(call<quint32>(CoreFunctionId::deleteRecordingsBefore, c.days), c.deleted) << c.days;
        EXPECT_EQ(recordings().size(), c.left) << c.days;
    }
    // Counts the files as well, so a recording that is only taken off the list would be noticed.
    EXPECT_EQ(QDir(recordingsFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files).size(), 1);

    // One by one, and with its meeting.
    ASSERT_EQ(host.control("seed-recordings count=2 bytes=4044"), "ok 2");
    // The first meeting still has its recording, so the two just seeded went to others; `more`
    // collects those.
    QStringList more;
    for (const RecordingFile& r : recordings()) {
        if (r.meetingId != ids[0]) {
            more << r.meetingId;
        }
    }
    ASSERT_EQ(more.size(), 2);
    call(CoreFunctionId::deleteRecording, more[0]);
    // A recording that is already gone is refused like an unknown one, not passed over as a
    // success.
    EXPECT_EQ(callError(CoreFunctionId::deleteRecording, more[0]).code, "BAD_REQUEST");
    // Of the three recordings one was deleted by itself and this takes another along with its
    // meeting, so one is left in the list and on disk.
    call(CoreFunctionId::deleteMeeting, ids[0]);
    QStringList remaining;
    for (const RecordingFile& r : recordings()) {
        remaining << r.meetingId;
    }
    EXPECT_EQ(remaining.size(), 1);
    EXPECT_FALSE(remaining.contains(ids[0]));
    EXPECT_EQ(QDir(recordingsFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files).size(), 1);
}

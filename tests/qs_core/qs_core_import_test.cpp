// The simulated import of a media file: progress on the import's own stream, the meeting's states,
// the transcript it leaves, and the refusals told on the stream.
#include "qs_core_client.h"

#include <QFile>

using namespace norvale::test;
using norvale::core::FileType;
using norvale::core::ImportProgress;
using norvale::core::MeetingStateEvent;
using norvale::core::MeetingStateStatus;
using norvale::core::MeetingStatus;
using norvale::core::MeetingSummary;
using norvale::core::Participant;
using norvale::core::PreMeetingMaterialInput;
using norvale::core::SegmentRecord;

namespace {

// Signs in, gives the consent and opens the state stream before any import starts, so that the
// first state event of an import is not missed. The clock runs at 100 times normal speed.
class ImportTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        signIn();
        call(CoreFunctionId::grantSensitiveConsent, QStringLiteral("1.9"));
        states = openStream(CoreFunctionId::meetingStateStream);
        ASSERT_EQ(host.control("time-scale factor=100"), "ok 100");
    }

    // Creates a file of the given size without any real audio in it. The name and the size are all
    // that the cases vary.
    QString media(const QString& name, qint64 size)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return file.fileName();
    }
    // Starts an import; the sink of its progress.
    std::int64_t startImport(const QString& path, const QString& meetingId,
                             const QList<PreMeetingMaterialInput>& materials = {})
    {
        // The call itself answers with the meeting's id even when the import is refused; the
        // refusal arrives on the sink returned here.
        const std::int64_t sink = host.openSink();
        EXPECT_EQ(call<QString>(CoreFunctionId::importAudioUpload, path, meetingId,
                                QStringLiteral("客户访谈"), QString(),
                                QList<Participant>{{QStringLiteral("李四"), std::nullopt}}, materials,
                                QString::number(sink)),
                  meetingId);
        return sink;
    }
    // The items of an import's stream up to its end.
    std::vector<ImportProgress> progressUntilEnd(std::int64_t sink)
    {
        std::vector<ImportProgress> items;
        while (auto posted = host.next(sink)) {
            // Bytes{2} is a one-byte message with the value 2, the end marker. If 5 s pass without
            // a message, the test is marked as failed and the items so far are returned.
            if (posted->bytes == Bytes{2}) {
                return items;
            }
            items.push_back(decodeReply<ImportProgress>(posted->bytes));
        }
        ADD_FAILURE() << "the import's stream did not end";
        return items;
    }
    MeetingStateEvent nextState()
    {
        // When no event comes, a default one is returned, so callers compare values instead of
        // dereferencing an empty optional.
        return nextItem<MeetingStateEvent>(states).value_or(MeetingStateEvent{});
    }
    // Fetches the list anew on each call, so the answer shows the meeting's state at that moment;
    // nullopt means it is not listed.
    std::optional<MeetingSummary> listed(const QString& id)
    {
        for (const MeetingSummary& m : call<QList<MeetingSummary>>(CoreFunctionId::listMeetings)) {
            if (m.id == id) {
                return m;
            }
        }
        return std::nullopt;
    }

    // The port opened in SetUp. Events queue up here in order, so a test has to take them one
    // after another with nextState.
    std::int64_t states = 0;
};

} // namespace

TEST_F(ImportTest, AnImportUploadsTranscribesAndEndsAsAMeetingWithItsTranscript)
{
    const QString id = call<QString>(CoreFunctionId::generateMeetingId);
    const PreMeetingMaterialInput material{QStringLiteral("mk1-a"), QStringLiteral("a.txt"), FileType::txt,
                                           QStringLiteral("背景")};
    // The same material is handed over twice on purpose, to bring about the skipped duplicate
    // checked below.
    const std::int64_t sink =
        startImport(media(QStringLiteral("访谈.mp3"), 3 * 1024 * 1024), id, {material, material});
    EXPECT_EQ(nextState(),
              (MeetingStateEvent{id, MeetingStateStatus::importing, false, std::nullopt, false}));
    EXPECT_EQ(listed(id)->status, MeetingStatus::importing);

    const auto items = progressUntilEnd(sink);
    // At least one upload frame plus the four closing items.
    ASSERT_GE(items.size(), 5u);
    // Upload progress that only grows, to the whole size; then the upload's end, the material that was
    // given twice, the transcription and the completion.
    quint64 last = 0;
    std::size_t i = 0;
    // as() gives null for another kind of item, so i stops at the first item that is not upload
    // progress.
    for (; i < items.size() && items[i].as<ImportProgress::Uploading>() != nullptr; ++i) {
        const auto* up = items[i].as<ImportProgress::Uploading>();
        EXPECT_EQ(up->total, 3u * 1024 * 1024);
        EXPECT_GE(up->uploaded, last);
        last = up->uploaded;
    }
    // The last frame has to report all 3,145,728 bytes; stopping short of the total would fail
    // here.
    EXPECT_EQ(last, 3u * 1024 * 1024);
    // Exactly four items may follow, and the ASSERT protects the reads up to items[i + 3].
    ASSERT_EQ(items.size(), i + 4);
    EXPECT_NE(items[i].as<ImportProgress::UploadCompleted>(), nullptr);
    // Of the two equal materials only the second counts as skipped, hence 1.
    EXPECT_EQ(items[i + 1], (ImportProgress{ImportProgress::MaterialsDedupSkipped{1}}));
    EXPECT_NE(items[i + 2].as<ImportProgress::Transcribing>(), nullptr);
    EXPECT_EQ(items[i + 3], (ImportProgress{ImportProgress::Completed{id}}));
    EXPECT_EQ(nextState(), (MeetingStateEvent{id, MeetingStateStatus::ended, false, std::nullopt, false}));

    const auto meeting = listed(id);
    EXPECT_EQ(meeting->status, MeetingStatus::ended);
    EXPECT_EQ(meeting->source, QStringLiteral("imported"));
    EXPECT_EQ(meeting->title, QStringLiteral("客户访谈"));
    EXPECT_EQ(meeting->agenda, std::nullopt);
    EXPECT_EQ(call<QList<SegmentRecord>>(CoreFunctionId::getFinalSegments, id).size(), 10)
        << "the built-in script";
    // Only one participant was passed in, so the three speakers do not come from that list.
    EXPECT_EQ(meeting->speakerCount, 3);
}

TEST_F(ImportTest, RefusalsAndAnAbortAreToldOnTheImportsStream)
{
    struct Case {
        const char* name;
        QString path;
        const char* message;
    };
    // The first two cases break one rule each: notes.txt has content but the wrong extension,
    // empty.wav the right extension but no content. gone.mp4 is named properly but is not created.
    const std::vector<Case> cases = {
        {"not a media file", media(QStringLiteral("notes.txt"), 10), "不支持的音视频格式"},
        {"empty file", media(QStringLiteral("empty.wav"), 0), "文件为空"},
        {"missing file", dir.filePath(QStringLiteral("gone.mp4")), "文件不存在或无法读取"},
    };
    for (const Case& c : cases) {
        const QString id = call<QString>(CoreFunctionId::generateMeetingId);
        // A refusal is a single Failed item followed by the end marker, with no upload frames
        // before it.
        const auto items = progressUntilEnd(startImport(c.path, id));
        ASSERT_EQ(items.size(), 1u) << c.name;
        const auto* failed = items[0].as<ImportProgress::Failed>();
        ASSERT_NE(failed, nullptr) << c.name;
        EXPECT_EQ(failed->meetingId, id);
        EXPECT_TRUE(failed->error.contains(QString::fromUtf8(c.message))) << failed->error.toStdString();
        // A refused import must not leave a meeting in the list.
        EXPECT_EQ(listed(id), std::nullopt) << c.name;
    }

    // Aborting a running import fails it and ends it on both streams.
    ASSERT_EQ(host.control("time-scale factor=1"), "ok 1");
    // With the clock back at normal speed, the import is still running when the delete and the
    // abort reach it.
    const QString id = call<QString>(CoreFunctionId::generateMeetingId);
    const std::int64_t sink = startImport(media(QStringLiteral("long.m4a"), 1024), id);
    EXPECT_EQ(nextState().status, MeetingStateStatus::importing);
    // A meeting cannot be deleted while its import runs; it stays in place for the abort that
    // follows.
    EXPECT_EQ(callError(CoreFunctionId::deleteMeeting, id).code, "BAD_REQUEST");
    call(CoreFunctionId::markAborted, id);
    const auto items = progressUntilEnd(sink);
    ASSERT_FALSE(items.empty());
    // Progress may have been posted before the abort, so only the last item is certain to be the
    // failure.
    EXPECT_NE(items.back().as<ImportProgress::Failed>(), nullptr);
    EXPECT_EQ(nextState().status, MeetingStateStatus::aborted);
    EXPECT_EQ(listed(id)->status, MeetingStatus::aborted);

    // The file itself would be accepted, so the single Failed item comes from the switch being
    // off.
    ASSERT_EQ(host.control("switch cloud=0"), "ok");
    const auto off =
        progressUntilEnd(startImport(media(QStringLiteral("b.mp3"), 10), QStringLiteral("m-off")));
    ASSERT_EQ(off.size(), 1u);
    EXPECT_NE(off[0].as<ImportProgress::Failed>(), nullptr);
}

TEST_F(ImportTest, EveryMediaExtensionTheAppOffersIsTaken)
{
    // The last entry repeats aiff in capitals, to show that the case of the extension does not
    // matter.
    const QStringList extensions{"mp3",  "wav",  "m4a", "wma",  "aac", "ogg",  "amr", "flac",
                                 "aiff", "mp4",  "wmv", "m4v",  "flv", "rmvb", "dat", "mov",
                                 "mkv",  "webm", "avi", "mpeg", "3gp", "AIFF"};
    for (const QString& extension : extensions) {
        SCOPED_TRACE(extension.toStdString());
        const QString id = call<QString>(CoreFunctionId::generateMeetingId);
        // The meeting's id is part of the file name, so each round imports a file of its own.
        const std::int64_t sink = startImport(media(QStringLiteral("clip-%1.%2").arg(id, extension), 64), id);
        const std::optional<QsCoreHost::Posted> first = host.next(sink);
        ASSERT_TRUE(first.has_value());
        ASSERT_NE(first->bytes, Bytes{2});
        // A refusal would be the first item on the stream, so any other kind of first item shows
        // that the extension was accepted.
        EXPECT_EQ(decodeReply<ImportProgress>(first->bytes).as<ImportProgress::Failed>(), nullptr);
        ASSERT_TRUE(listed(id).has_value());
        // Ends the import here, so that it does not run on while the next extension is tried.
        call(CoreFunctionId::markAborted, id);
    }
}

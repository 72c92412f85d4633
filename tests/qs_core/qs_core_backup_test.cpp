// Password backups in the stand-in core: export, preview, restore staged and applied at the next
// init, and every way a backup or a restore can fail without touching the user's store.
#include "qs_core_data_care.h"
#include "support/file_size_limit.h"
#include "support/leftover_files.h"

#include <optional>

using namespace norvale::test;
using norvale::core::AuthSession;
using norvale::core::BackupPreview;
using norvale::core::BackupProgress;
using norvale::core::MeetingSummary;
using norvale::core::RecordingFile;
using norvale::core::RestoreResult;

namespace {

const QString kPassword = QStringLiteral("correct horse 1");

// Every test starts signed in as the account `userId`, which names the data folder and, with
// `.restore` appended, the staging folder beside it. The account stays fixed when a test signs in
// as somebody else, so the path helpers keep pointing at the first user's files.
class BackupTest : public StandInFixture {
protected:
    void SetUp() override
    {
        // The base comes first: it creates the API object that signIn calls.
        StandInFixture::SetUp();
        userId = signIn().userId;
        // The exports' folder lies beside `data`, not inside it, so a listing of either one shows
        // strays of its own kind only.
        ASSERT_TRUE(QDir().mkpath(outFolder()));
    }

    // Seeds `meetings` meetings, the newest `recordings` of them with a recording.
    void seed(int meetings, int recordings)
    {
        ASSERT_EQ(host.control("seed count=" + std::to_string(meetings)), "ok " + std::to_string(meetings));
        // Recordings are attached to meetings, so the meetings have to be seeded before them.
        ASSERT_EQ(host.control("seed-recordings count=" + std::to_string(recordings) + " bytes=6044"),
                  "ok " + std::to_string(recordings));
    }
    // Opens the sink first, because its port travels as the last argument, in text form. An error
    // reply would throw from call(), so the failures the tests count in `errors` are those that
    // arrive on the stream, even when signed out.
    Collected<BackupProgress> exportBackup(const QString& path, const QString& password = kPassword,
                                           const QString& label = QStringLiteral("138****5678"))
    {
        const std::int64_t sink = host.openSink();
        call(CoreFunctionId::exportBackup, password, path, label, QString::number(sink));
        return collectStream<BackupProgress>(host, sink);
    }
    // The reply carries the counts and the stream carries the progress; `setUp` receives the
    // former before the stream is read. A refused restore, such as one with a wrong password,
    // still answers a normal reply and reports its error on the sink.
    Collected<BackupProgress> restore(const QString& path, const QString& password = kPassword,
                                      RestoreResult* setUp = nullptr)
    {
        const std::int64_t sink = host.openSink();
        const auto result =
            call<RestoreResult>(CoreFunctionId::restoreBackup, path, password, QString::number(sink));
        if (setUp != nullptr) {
            *setUp = result;
        }
        return collectStream<BackupProgress>(host, sink);
    }
    // Merges only neighbouring repeats: db, db, recording gives db, recording, while a stage that
    // came back later would be listed twice and fail the comparison of the order.
    static QStringList stages(const Collected<BackupProgress>& stream)
    {
        QStringList names;
        for (const BackupProgress& p : stream.items) {
            if (names.isEmpty() || names.last() != p.stage) {
                names << p.stage;
            }
        }
        return names;
    }
    QList<RecordingFile> recordings() { return call<QList<RecordingFile>>(CoreFunctionId::listRecordings); }
    QStringList meetingIds()
    {
        QStringList ids;
        for (const MeetingSummary& m : call<QList<MeetingSummary>>(CoreFunctionId::listMeetings)) {
            ids << m.id;
        }
        return ids;
    }
    QString outFolder() const { return dir.filePath(QStringLiteral("out")); }
    QString out(const QString& name) const { return outFolder() + QLatin1Char('/') + name; }
    QString dataFolder() const { return dir.filePath(QStringLiteral("data")); }
    QString userFolder() const { return dataFolder() + QLatin1Char('/') + userId; }
    // What the user's store holds on disk: the database's bytes and the recording files with theirs.
    QList<QByteArray> store() const
    {
        // Names go in beside the contents, so a renamed recording counts as a change too. One
        // recording gives three parts: the database, the name, the bytes.
        QList<QByteArray> parts{fileBytes(userFolder() + QStringLiteral("/quastel.db"))};
        const QString folder = userFolder() + QStringLiteral("/recordings");
        for (const QString& name : entriesOf(folder)) {
            parts << name.toUtf8() << fileBytes(folder + QLatin1Char('/') + name);
        }
        return parts;
    }
    // The exported bytes of each recording, by meeting.
    std::map<QString, QByteArray> recordingBytes()
    {
        // Keyed by meeting, so two results compare equal whatever order the list came in.
        std::map<QString, QByteArray> bytes;
        for (const RecordingFile& r : recordings()) {
            const QString target = out(QStringLiteral("rec-") + r.meetingId + QStringLiteral(".wav"));
            call(CoreFunctionId::exportRecording, r.meetingId, target);
            bytes[r.meetingId] = fileBytes(target);
            // Removed at once, because tests compare the whole listing of this folder.
            QFile::remove(target);
        }
        return bytes;
    }

    // As a member it is set before SetUp creates the API object and unset once the test is over.
    // The minimum cost keeps the many key derivations short.
    ScopedEnv kdf{"QS_CORE_BACKUP_KDF", "min"};
    QString userId;
};

// Where each chunk of a container starts (after the 68-byte header: a u32 length, then the bytes).
std::vector<qsizetype> chunkStarts(const QByteArray& backup)
{
    std::vector<qsizetype> starts;
    // The bound makes sure that the four length bytes can be read. A chunk of 100 bytes at 68 puts
    // the next start at 68 + 4 + 100 = 172.
    for (qsizetype at = 68; at + 4 <= backup.size();) {
        starts.push_back(at);
        std::uint32_t length = 0;
        std::memcpy(&length, backup.constData() + at, 4);
        at += 4 + length;
    }
    return starts;
}

// Works on its own copy, so one good container serves many cases. The XOR changes exactly one bit,
// hence the byte is sure to differ; `at` must be a valid index.
QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x40);
    return bytes;
}

} // namespace

// Follows one backup through its whole life: export, preview, a deletion, the staged restore, and
// the restart that puts the deleted meeting back.
TEST_F(BackupTest, ABackupRoundTripsThroughPreviewRestoreAndTheNextStart)
{
    seed(3, 2);
    const auto before = recordings();
    const auto beforeBytes = recordingBytes();
    // An assertion rather than an expectation, since `before[0]` is read further down.
    ASSERT_EQ(before.size(), 2);

    // The export's frames in order; the file appears only once it is complete.
    const QString backup = out(QStringLiteral("quastel-backup.qsb"));
    const auto exported = exportBackup(backup);
    // The streamed text is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(exported.errors.empty()) << exported.errors.front();
    ASSERT_TRUE(exported.ended);
    EXPECT_EQ(stages(exported), (QStringList{QStringLiteral("snapshot"), QStringLiteral("db"),
                                             QStringLiteral("recording"), QStringLiteral("done")}));
    std::vector<BackupProgress> db;
    std::vector<BackupProgress> recordingFrames;
    for (const BackupProgress& p : exported.items) {
        if (p.stage == QLatin1String("db")) {
            db.push_back(p);
        } else if (p.stage == QLatin1String("recording")) {
            recordingFrames.push_back(p);
        }
    }
    // One frame at the start with nothing done and one at the end with everything done. The total
    // must be above zero, or the last comparison would hold as 0 == 0.
    ASSERT_GE(db.size(), 2u);
    EXPECT_EQ(db.front().done, 0u);
    EXPECT_GT(db.back().total, 0u);
    EXPECT_EQ(db.back().done, db.back().total);
    EXPECT_EQ(recordingFrames.size(), 2u);
    for (const BackupProgress& p : recordingFrames) {
        EXPECT_TRUE(p.detail.startsWith(QStringLiteral("录音"))) << p.detail.toStdString();
    }
    // The full listing is compared, so a partial file left beside the backup fails here as well.
    EXPECT_EQ(entriesOf(outFolder()), QStringList{QStringLiteral("quastel-backup.qsb")});
    const QByteArray container = fileBytes(backup);
    EXPECT_TRUE(container.startsWith("NVBACKUP"));
    EXPECT_FALSE(container.contains(fileBytes(userFolder() + QStringLiteral("/quastel.db")).mid(0, 16)))
        << "the database is not in the clear";

    const auto preview = call<BackupPreview>(CoreFunctionId::previewBackup, backup, kPassword);
    EXPECT_EQ(preview.accountId, userId);
    EXPECT_EQ(preview.accountLabel, QStringLiteral("138****5678"));
    EXPECT_EQ(preview.meetingCount, 3u);
    EXPECT_EQ(preview.recordingCount, 2u);
    EXPECT_GT(preview.schemaVersion, 0u);
    EXPECT_EQ(preview.backupVersion, QStringLiteral("1"));
    EXPECT_GE(preview.createdAt, before[0].createdAt);

    // A meeting deleted after the backup; the restore stages and changes nothing yet.
    const QString lost = before[0].meetingId;
    call(CoreFunctionId::deleteMeeting, lost);
    RestoreResult counts;
    const auto restored = restore(backup, kPassword, &counts);
    // The counts are the backup's, 3 and 2, although the store has one meeting fewer by now.
    EXPECT_EQ(counts, (RestoreResult{3, 2}));
    EXPECT_TRUE(restored.errors.empty()) << restored.errors.front();
    ASSERT_TRUE(restored.ended);
    EXPECT_EQ(stages(restored), (QStringList{QStringLiteral("import_db"), QStringLiteral("import_recording"),
                                             QStringLiteral("done")}));
    EXPECT_EQ(restored.items.back().stage, QStringLiteral("done"));
    EXPECT_FALSE(meetingIds().contains(lost));

    // The next start applies it and drops the session; after signing in again it is all back.
    restart(userDatabase(userId));
    // A missing session is the sign that a restore was applied; the tests where nothing is applied
    // check that it is still there.
    EXPECT_EQ(call<std::optional<AuthSession>>(CoreFunctionId::loadPersistedAuth), std::nullopt);
    // signIn sends a second code to the same phone. The helper sleeps 61000 / 100000 + 5 = 5 ms at
    // a scale of 100000, about 500 simulated seconds and so well past the 61 asked for.
    letTimePass(61'000);
    ASSERT_EQ(signIn().userId, userId);
    EXPECT_TRUE(meetingIds().contains(lost));
    EXPECT_EQ(meetingIds().size(), 3);
    auto after = recordings();
    EXPECT_EQ(after, before);
    EXPECT_EQ(recordingBytes(), beforeBytes);
    QStringList left = entriesOf(dataFolder());
    // The user id may sort before or after `_unauth`, so both lists are sorted.
    left.sort();
    QStringList expected{QStringLiteral("_unauth"), userId};
    expected.sort();
    EXPECT_EQ(left, expected) << "no staging or previous folder is left";
}

// The password is right and the preview opens; only the signed-in account differs, and that alone
// must stop the restore.
TEST_F(BackupTest, ABackupOfAnotherAccountIsRefusedBeforeAnythingIsWritten)
{
    seed(2, 1);
    const QString backup = out(QStringLiteral("other.qsb"));
    ASSERT_TRUE(exportBackup(backup).errors.empty());
    call(CoreFunctionId::clearAuth);
    letTimePass(61'000);
    const QString other = signIn(QStringLiteral("13900001111")).userId;
    ASSERT_NE(other, userId);
    EXPECT_EQ(call<BackupPreview>(CoreFunctionId::previewBackup, backup, kPassword).accountId, userId);
    // Still the first user's folder, as `userId` has not changed; the second account is checked
    // through its meetings.
    const QList<QByteArray> stored = store();
    const auto restored = restore(backup);
    ASSERT_EQ(restored.errors.size(), 1u);
    EXPECT_EQ(restored.errors.front(), "需已登录备份所属的同一账号");
    EXPECT_TRUE(restored.items.empty()) << "refused before the first stage";
    // Joining the names finds `.restore` in any entry, whichever account it belongs to and
    // whatever suffix follows.
    EXPECT_FALSE(entriesOf(dataFolder()).join(QLatin1Char(' ')).contains(QStringLiteral(".restore")));

    restart(userDatabase(other));
    EXPECT_EQ(store(), stored);
    EXPECT_TRUE(meetingIds().isEmpty());
    EXPECT_TRUE(call<std::optional<AuthSession>>(CoreFunctionId::loadPersistedAuth).has_value())
        << "nothing was applied, so the session stays";
}

TEST_F(BackupTest, PreviewReadsOnlyTheHeaderAndTellsAWrongPasswordFromADamagedFile)
{
    seed(1, 1);
    const QString backup = out(QStringLiteral("b.qsb"));
    ASSERT_TRUE(exportBackup(backup).errors.empty());
    const QByteArray good = fileBytes(backup);
    const auto starts = chunkStarts(good);
    // Enough chunks that cutting or damaging what follows the first one leaves a file that is
    // clearly incomplete but whose first chunk is whole.
    ASSERT_GE(starts.size(), 4u);
    QByteArray hugeCost = good;
    hugeCost[19] = char(0x7F); // the ops limit's top byte

    struct Case {
        const char* name;
        QByteArray bytes;
        QString password;
        const char* code; // nullptr: the preview opens
    };
    // A changed salt derives another key, which looks just like a wrong password. Cutting at 68
    // leaves no chunk at all, and `starts[1] - 3` leaves the first one three bytes short; both
    // count as damage. The last two cases still open, because a preview needs nothing past the
    // first chunk.
    const std::vector<Case> cases = {
        {"wrong password", good, QStringLiteral("wrong horse 1"), "WRONG_PASSWORD"},
        {"another salt", flipped(good, 30), kPassword, "WRONG_PASSWORD"},
        {"bad magic", flipped(good, 0), kPassword, "BACKUP_CONTAINER_CORRUPT"},
        {"another version", flipped(good, 8), kPassword, "BACKUP_CONTAINER_CORRUPT"},
        {"a cost out of bounds", hugeCost, kPassword, "BACKUP_CONTAINER_CORRUPT"},
        {"cut in the header", good.left(40), kPassword, "BACKUP_CONTAINER_CORRUPT"},
        {"the header alone", good.left(68), kPassword, "BACKUP_CONTAINER_CORRUPT"},
        {"cut in the first chunk", good.left(starts[1] - 3), kPassword, "BACKUP_CONTAINER_CORRUPT"},
        {"an empty file", QByteArray(), kPassword, "BACKUP_CONTAINER_CORRUPT"},
        {"damaged after the header chunk", flipped(good, good.size() - 1), kPassword, nullptr},
        {"cut after the header chunk", good.left(starts[1]), kPassword, nullptr},
    };
    for (const Case& c : cases) {
        const QString path = out(QStringLiteral("case.qsb"));
        ASSERT_TRUE(writeBytes(path, c.bytes));
        if (c.code == nullptr) {
            EXPECT_EQ(call<BackupPreview>(CoreFunctionId::previewBackup, path, c.password).meetingCount, 1u)
                << c.name;
        } else {
            EXPECT_EQ(callError(CoreFunctionId::previewBackup, path, c.password).code, c.code) << c.name;
        }
    }
    // A file that does not exist answers the same code as a damaged one.
    EXPECT_EQ(callError(CoreFunctionId::previewBackup, out(QStringLiteral("missing.qsb")), kPassword).code,
              "BACKUP_CONTAINER_CORRUPT");
}

// Each case must end in one error, leave no staging folder, and change nothing even after the next
// start.
TEST_F(BackupTest, ADamagedBackupOrAFailedStageRestoresNothing)
{
    seed(2, 1);
    const QString backup = out(QStringLiteral("b.qsb"));
    ASSERT_TRUE(exportBackup(backup).errors.empty());
    const QByteArray good = fileBytes(backup);
    const auto starts = chunkStarts(good);
    const QList<QByteArray> stored = store();

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* hook; // a stage to fail at, or nullptr
    };
    // Cutting at the last chunk's start leaves every remaining chunk whole, so only the absence of
    // the final one gives the cut away. The last three cases use an intact container and fail
    // through the armed stage instead.
    const std::vector<Case> cases = {
        {"a flipped byte in the middle", flipped(good, good.size() / 2), nullptr},
        {"cut in half", good.left(good.size() / 2), nullptr},
        {"without the final chunk", good.left(starts.back()), nullptr},
        {"a damaged final chunk", flipped(good, good.size() - 1), nullptr},
        {"bytes after the final chunk", good + QByteArray("x"), nullptr},
        {"the wrong password", good, nullptr},
        {"failing while the database is written", good, "import_db"},
        {"failing at a recording", good, "import_recording"},
        {"failing before the restore is marked complete", good, "import_done"},
    };
    for (const Case& c : cases) {
        const QString path = out(QStringLiteral("case.qsb"));
        ASSERT_TRUE(writeBytes(path, c.bytes));
        if (c.hook != nullptr) {
            ASSERT_EQ(host.control(std::string("backup-fail stage=") + c.hook), "ok");
        }
        // The case's name selects the password, so renaming that row changes what it tests.
        const bool wrongPassword = std::string(c.name) == "the wrong password";
        const auto restored = restore(path, wrongPassword ? QStringLiteral("not the one") : kPassword);
        EXPECT_EQ(restored.errors.size(), 1u) << c.name;
        EXPECT_TRUE(restored.ended) << c.name;
        // Frames of the stages before the failure may have arrived; only "done" is ruled out.
        EXPECT_TRUE(restored.items.empty() || restored.items.back().stage != QLatin1String("done")) << c.name;
        EXPECT_FALSE(entriesOf(dataFolder()).join(QLatin1Char(' ')).contains(QStringLiteral(".restore")))
            << c.name;

        // Staged data takes effect at init, so the store is compared after a restart, when a
        // wrongly kept staging would show.
        restart(userDatabase(userId));
        EXPECT_EQ(store(), stored) << c.name << ": the store changed";
        // The next case depends on this session too: signed out, its restore would be refused for
        // another reason and still count one error.
        EXPECT_TRUE(call<std::optional<AuthSession>>(CoreFunctionId::loadPersistedAuth).has_value())
            << c.name << ": nothing was applied, so the session stays";
    }

    // A restore that a dead process left incomplete is discarded at the next start.
    const QString staging = dataFolder() + QLatin1Char('/') + userId + QStringLiteral(".restore");
    // Planted without the `complete` file that marks a finished staging, and with a `.part` folder
    // beside it; the start must drop both.
    ASSERT_TRUE(QDir().mkpath(staging + QStringLiteral("/recordings")));
    ASSERT_TRUE(writeBytes(staging + QStringLiteral("/quastel.db"), "half a database"));
    ASSERT_TRUE(QDir().mkpath(staging + QStringLiteral(".part")));
    restart(userDatabase(userId));
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(QFileInfo::exists(staging + QStringLiteral(".part")));
    EXPECT_EQ(store(), stored);
    EXPECT_EQ(meetingIds().size(), 2);

    // A failed restore leaves one staged before it as it was; the next start applies that one.
    ASSERT_EQ(restore(backup).items.back().stage, QStringLiteral("done"));
    ASSERT_EQ(host.control("backup-fail stage=import_recording"), "ok");
    EXPECT_EQ(restore(backup).errors.size(), 1u);
    // The second attempt failed midway, yet the marker of the first is still in place.
    EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/complete")));
    restart(userDatabase(userId));
    EXPECT_FALSE(QFileInfo::exists(staging));
    // The dropped session shows that the earlier staging was applied and not merely deleted.
    EXPECT_EQ(call<std::optional<AuthSession>>(CoreFunctionId::loadPersistedAuth), std::nullopt);
}

TEST_F(BackupTest, AnExportRemovesOurPartialFilesOfItsNameAndNoFileOfTheUser)
{
    seed(1, 1);
    const QString name = QStringLiteral("quastel-backup-20260307.qsb");
    const norvale::test::Leftovers planted = norvale::test::plantLeftovers(outFolder(), name, name);
    const auto exported = exportBackup(out(name));
    EXPECT_TRUE(exported.errors.empty()) << exported.errors.front();
    ASSERT_TRUE(exported.ended);
    EXPECT_TRUE(fileBytes(out(name)).startsWith("NVBACKUP"));
    norvale::test::expectOnlyOursRemoved(planted);
    // The user's planted files plus the new backup.
    EXPECT_EQ(entriesOf(outFolder()).size(), planted.users.size() + 1);
}

TEST_F(BackupTest, AnExportThatFailsLeavesNothingAtTheDestination)
{
    seed(2, 1);
    struct Case {
        const char* name;
        QString password;
        const char* control; // a test command before the export, or nullptr
        bool succeeds;
    };
    // The minimum is eight UTF-16 code units, not characters: each emoji takes two, so four of
    // them make 4 × 2 = 8 and pass, while seven digits fail. Failing after the final chunk shows
    // that a fully written container still does not appear at the destination until the export
    // succeeds.
    const std::vector<Case> cases = {
        {"a password of seven characters", QStringLiteral("1234567"), nullptr, false},
        {"four characters outside the BMP are eight code units", QStringLiteral("😀😀😀😀"), nullptr, true},
        {"failing at the snapshot", kPassword, "backup-fail stage=snapshot", false},
        {"failing while the database is written", kPassword, "backup-fail stage=db", false},
        {"failing at a recording", kPassword, "backup-fail stage=recording", false},
        {"failing after the final chunk", kPassword, "backup-fail stage=done", false},
    };
    for (const Case& c : cases) {
        const QString target = out(QStringLiteral("case.qsb"));
        if (c.control != nullptr) {
            ASSERT_EQ(host.control(c.control), "ok");
        }
        const auto exported = exportBackup(target, c.password);
        EXPECT_TRUE(exported.ended) << c.name;
        EXPECT_EQ(exported.errors.empty(), c.succeeds) << c.name;
        EXPECT_EQ(!exported.items.empty() && exported.items.back().stage == QLatin1String("done"), c.succeeds)
            << c.name;
        EXPECT_EQ(entriesOf(outFolder()),
                  c.succeeds ? QStringList{QStringLiteral("case.qsb")} : QStringList())
            << c.name;
        // Clears the successful case's file, so that the next listing starts from an empty folder.
        QFile::remove(target);
    }

    // The disk is full from the container's first bytes on: named as such, nothing at the destination.
    {
        // Declared outside the inner scope to carry the result out, while the limit object lives
        // only as long as the export.
        std::optional<Collected<BackupProgress>> full;
        {
            norvale::test::FileSizeLimit limit(1);
            full = exportBackup(out(QStringLiteral("full.qsb")));
        }
        EXPECT_TRUE(full->ended);
        EXPECT_EQ(full->errors, std::vector<std::string>{"备份文件写入失败，请检查磁盘空间后重试"});
        EXPECT_TRUE(entriesOf(outFolder()).isEmpty());
    }

    // An export cut short ends without "done" and without an error; nothing is at the destination.
    ASSERT_EQ(host.control("backup-cut"), "ok");
    const auto cut = exportBackup(out(QStringLiteral("cut.qsb")));
    EXPECT_TRUE(cut.ended);
    // No error is not proof of success: a reader has to see "done" before it may count the backup
    // as written.
    EXPECT_TRUE(cut.errors.empty());
    EXPECT_NE(cut.items.back().stage, QStringLiteral("done"));
    EXPECT_TRUE(entriesOf(outFolder()).isEmpty());

    // Destinations that cannot be written.
    ASSERT_TRUE(writeBytes(out(QStringLiteral("plain.txt")), "x"));
    // In turn: a parent that is a plain file, a parent folder that does not exist, and a target
    // that is itself a folder.
    for (const QString& target :
         {out(QStringLiteral("plain.txt/b.qsb")), dir.filePath(QStringLiteral("none/b.qsb")), outFolder()}) {
        EXPECT_EQ(exportBackup(target).errors.size(), 1u) << target.toStdString();
    }
    EXPECT_EQ(entriesOf(outFolder()), QStringList{QStringLiteral("plain.txt")});

    // Signed out, neither an export nor a restore starts.
    call(CoreFunctionId::clearAuth);
    EXPECT_EQ(exportBackup(out(QStringLiteral("signed-out.qsb"))).errors.size(), 1u);
    EXPECT_EQ(restore(out(QStringLiteral("plain.txt"))).errors.size(), 1u);
    EXPECT_EQ(entriesOf(outFolder()), QStringList{QStringLiteral("plain.txt")});
}

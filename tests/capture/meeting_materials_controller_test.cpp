// The in-meeting materials over the fake port: jobs queued at once and worked off one at a time,
// the failure texts, retry and dismiss, a stored job whose reload fails, and a job that ends after
// another meeting was bound.
#include "capture/materials/meeting_materials_controller.h"
#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "platform/state/provider_container.h"
#include "shared/materials/material_providers.h"
#include "support/fake_api_port.h"
#include "support/harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::capture;
using namespace norvale::test;
using namespace norvale::shared;
using core::ApiPort;

namespace {

// The type is txt whatever the name says, even for "mine.docx", since the rows compared here show
// only id, status and error.
core::MaterialRecord record(const QString& id, const QString& name)
{
    core::MaterialRecord stored;
    stored.id = id;
    stored.fileName = name;
    stored.fileType = core::FileType::txt;
    return stored;
}

// resize gives the file its length without the test having to write 30 MiB of content. A failed
// open or resize is reported but does not stop the test, as the helper has to return a path.
QString writeFile(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
}

// Member order matters: dir exists before the constructor body hands out its path, and fake needs
// the container of providers. Destruction runs the other way, so the fake goes before the
// providers and the folder last.
class MeetingMaterialsTest : public ::testing::Test {
protected:
    MeetingMaterialsTest() { installTempDirPath(dir.path()); }
    // Clears the temp path before dir deletes the folder, so nothing is left pointing at a removed
    // directory.
    ~MeetingMaterialsTest() override { installTempDirPath(std::nullopt); }

    MeetingMaterialsController& controller() { return providers->notifier(meetingMaterialsProvider); }
    const MeetingMaterialsState& state() { return controller().state(); }
    // Shows each entry as id, status and, if there is one, the error, for instance "job-1 failed
    // 请求参数有误". section drops everything up to the first dot of the status text and keeps the rest.
    QStringList rows()
    {
        QStringList shown;
        for (const MaterialEntry& entry : state().entries) {
            shown << entry.id + u' ' + materialEntryStatusText(entry.status).section(u'.', 1) +
                         (entry.error ? u' ' + *entry.error : QString());
        }
        return shown;
    }
    // Starts the binding and lets pending events run, but does not wait for the task to end. Tests
    // that depend on its outcome wait for it with runUntil.
    void bind(const QString& id)
    {
        QCoro::Task<void> binding = controller().bindMeeting(id);
        platform::detach(QStringLiteral("test"), std::move(binding));
        drainEvents();
    }

    QTemporaryDir dir;
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
};

TEST_F(MeetingMaterialsTest, ThreeDropsShowAtOnceAndGoOneAtATime)
{
    auto& info = fake->on(&ApiPort::materialInfo);
    // While held, each materialInfo call stays open until the test releases it, which makes it
    // visible how many jobs are being converted at the same time.
    info.hold();
    QList<core::MaterialRecord> stored;
    // The handler reads stored by reference, so each reload returns what the test has added up to
    // then.
    fake->on(&ApiPort::listMaterials).handle([&stored](const QString&) { return stored; });
    bind(QStringLiteral("m-1"));
    controller().enqueueFiles(QStringLiteral("m-1"), {"/d/a.txt", "/d/b.txt", "/d/c.txt"});
    // No events have run since the call, so the three rows must come from enqueueFiles itself.
    EXPECT_EQ(rows(), QStringList({"job-1 converting", "job-2 converting", "job-3 converting"}));
    EXPECT_TRUE(state().busy);
    drainEvents();
    // One held call for three jobs: the other two have not started.
    EXPECT_EQ(info.heldCount(), 1u);

    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(runUntil([&] { return info.heldCount() == 1; })) << i;
        // The record has to be in the list before the release, because the finished job reloads
        // the list and finds its row there. In round 0 that is mat-1 with a.txt, in round 1 mat-2
        // with b.txt.
        stored.append(
            record(QStringLiteral("mat-%1").arg(i + 1), QStringLiteral("%1.txt").arg(QChar(u'a' + i))));
        info.release(0, core::MaterialInfo{QStringLiteral("k"), QStringLiteral("t"), core::FileType::txt});
        // The total must stay at three while the ready rows grow by one per round: a stored record
        // takes the place of its job's row instead of joining it.
        ASSERT_TRUE(runUntil([&] {
            return state().entries.first().status == MaterialEntryStatus::ready && rows().size() == 3 &&
                   rows().filter("ready").size() == i + 1;
        })) << i;
    }
    EXPECT_EQ(rows(), QStringList({"mat-1 ready", "mat-2 ready", "mat-3 ready"}));
    EXPECT_TRUE(runUntil([&] { return !state().busy; }));
    EXPECT_EQ(fake->on(&ApiPort::insertPreMeetingMaterials).callCount(), 3u);
}

TEST_F(MeetingMaterialsTest, FailureTextsExplainARefusedLargeFile)
{
    // 30 × 1048576 is 31457280 bytes, over the 20MB limit, and dividing back gives the "约 30MB" of
    // the message. The 10 MiB file is below the limit.
    const QString large = writeFile(dir, QStringLiteral("large.pdf"), 30LL * 1048576);
    const QString medium = writeFile(dir, QStringLiteral("medium.pdf"), 10LL * 1048576);
    const auto refused =
        std::make_exception_ptr(core::ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("x")));
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString path;
        QString message;
    };
    // The size text needs both a refusal and a file found to be too large. A smaller file, or one
    // whose size can't be read, gets the general text for the error code. The last two cases use
    // the large file to show that size plays no part for other errors.
    const std::vector<Case> cases{
        {"30 MiB refused", refused, large, "文件超过 20MB 上限（实际约 30MB），请压缩后重传"},
        {"10 MiB refused", refused, medium, "请求参数有误"},
        {"missing file refused", refused, QStringLiteral("/nowhere/x.pdf"), "请求参数有误"},
        {"not stored", std::make_exception_ptr(MaterialSaveFailedException()), large, "材料保存失败，请重试"},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), large, "材料转换失败"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jobFailureMessage(c.error, c.path), c.message) << c.name;
    }
}

TEST_F(MeetingMaterialsTest, RetryKeepsTheIdAndDismissDeletesOnlyAPastedFile)
{
    fake->on(&ApiPort::materialInfo).fail(QStringLiteral("BAD_REQUEST"), QStringLiteral("x"));
    bind(QStringLiteral("m-1"));
    const QString dropped = writeFile(dir, QStringLiteral("mine.docx"), 10);
    const QString pasted = writeFile(dir, QStringLiteral("quastel_paste_1.png"), 10);
    controller().enqueueJob(QStringLiteral("mine.docx"), dropped, QStringLiteral("m-1"));
    // The final argument marks the file as pasted, which decides whether dismissing the job may
    // delete it. The dropped file leaves it at its default.
    MaterialJob paste =
        controller().enqueueJob(QStringLiteral("截图-1.png"), pasted, QStringLiteral("m-1"), true);
    ASSERT_TRUE(runUntil([&] { return !state().busy; }));
    EXPECT_EQ(rows(), QStringList({"job-1 failed 请求参数有误", "job-2 failed 请求参数有误"}));
    // done completes for a failed job too, so a caller waiting for it is not left hanging.
    EXPECT_TRUE(paste.done.isCompleted());

    fake->on(&ApiPort::materialInfo)
        .reply(core::MaterialInfo{QStringLiteral("k"), QStringLiteral("t"), core::FileType::docx});
    fake->on(&ApiPort::listMaterials).reply({record(QStringLiteral("mat-7"), QStringLiteral("mine.docx"))});
    controller().retryJob(QStringLiteral("job-1"));
    // The row goes back to converting at once, under the same id and in the same place, and its
    // old error is gone.
    EXPECT_EQ(rows().first(), QStringLiteral("job-1 converting"));
    ASSERT_TRUE(runUntil([&] { return !state().busy; }));
    EXPECT_EQ(rows(), QStringList({"mat-7 ready", "job-2 failed 请求参数有误"}));
    // The dropped file belongs to the user and must outlive its job. The pasted one is removed
    // once its failed job is dismissed, as no retry can need it any more.
    EXPECT_TRUE(QFile::exists(dropped));

    controller().dismissFailed(QStringLiteral("job-2"));
    EXPECT_FALSE(QFile::exists(pasted));
    EXPECT_EQ(rows(), QStringList({"mat-7 ready"}));
}

TEST_F(MeetingMaterialsTest, AStoredJobWhoseReloadFailsStaysAsAReadyRow)
{
    fake->on(&ApiPort::listMaterials).replyOnce({});
    // The single empty reply serves the binding, so this failure meets the reload after the job
    // was stored. The job then keeps its own row and id, marked ready, with no materialId because
    // no record came back to match it.
    fake->on(&ApiPort::listMaterials).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    bind(QStringLiteral("m-1"));
    controller().enqueueFiles(QStringLiteral("m-1"), {"/d/a.txt"});
    ASSERT_TRUE(runUntil([&] { return !state().busy; }));
    ASSERT_EQ(rows(), QStringList({"job-1 ready"}));
    EXPECT_EQ(state().entries.first().materialId, std::nullopt);
}

TEST_F(MeetingMaterialsTest, AJobEndingAfterAnotherMeetingWasBoundLandsInItsOwnMeeting)
{
    auto& info = fake->on(&ApiPort::materialInfo);
    info.hold();
    bind(QStringLiteral("m-1"));
    controller().enqueueFiles(QStringLiteral("m-1"), {"/d/a.txt"});
    drainEvents();
    bind(QStringLiteral("m-2"));
    // The job started under m-1 and ends while m-2 is bound. It has to store under the meeting it
    // was queued for, so the first argument of the insert must still be m-1, and no row of m-1 may
    // turn up in the list of m-2.
    info.release(0, core::MaterialInfo{QStringLiteral("k"), QStringLiteral("t"), core::FileType::txt});
    ASSERT_TRUE(runUntil([&] { return !state().busy; }));
    EXPECT_EQ(std::get<0>(fake->on(&ApiPort::insertPreMeetingMaterials).lastCall()), QStringLiteral("m-1"));
    for (const MaterialEntry& entry : state().entries) {
        EXPECT_NE(entry.meetingId, QStringLiteral("m-1"));
    }
}

TEST_F(MeetingMaterialsTest, AFirstListThatFailsLeavesNoBoundMeetingAndARetryBinds)
{
    fake->on(&ApiPort::listMaterials).failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    bind(QStringLiteral("m-1"));
    ASSERT_TRUE(runUntil([&] { return state().loadFailed; }));
    // The id is set only once a list has loaded. Were it kept after the failure, the second bind
    // for the same meeting could pass for one already done and load nothing.
    EXPECT_EQ(controller().meetingId(), std::nullopt);
    bind(QStringLiteral("m-1"));
    ASSERT_TRUE(runUntil([&] { return !state().loadFailed; }));
    EXPECT_EQ(controller().meetingId(), QStringLiteral("m-1"));
}

} // namespace

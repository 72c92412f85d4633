// The account section's switches with their read-back, the anonymous id reset, the deletion page,
// and the about and data bodies.
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "core/settings_test_support.h"
#include "core/usage_fake_core.h"
#include "kit/app_snack_bar.h"
#include "kit/widgets/app_switch.h"
#include "platform/async/detach.h"
#include "settings/account/about_page.h"
#include "settings/account/account_deletion_page.h"
#include "settings/account/account_settings_page.h"
#include "settings/account/privacy_switches.h"
#include "shared/live/meeting_controller.h"
#include "shell/storage/app_storage.h"
#include "support/scoped_env.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QDir>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace norvale;
using namespace norvale::core;
using namespace norvale::settings;
using namespace norvale::test;

namespace account_sections_test {

// Shows the account page in a scroll area inside a themed window. The window owns both through
// Qt's parent chain, so `page` is a plain pointer that is valid as long as `window` is.
class AccountSections : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        load();
        window = themedWindow(1000, 900);
        auto* scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        page = new AccountSettingsPage();
        scroll->setWidget(page);
        // Without a layout nothing would size the scroll area, so it takes the window's size by
        // hand.
        window->layout() ? window->layout()->addWidget(scroll) : scroll->resize(window->size());
        scroll->show();
    }
    // The tests install lambdas that refer to a local counter, so none may stay installed once its
    // test has returned.
    void TearDown() override { setResetAnonIdCall(nullptr); }

    // The kit's switch, as on every other settings page.
    kit::AppSwitch* toggle(const char* key)
    {
        auto* found = findByKey<kit::AppSwitch>(window.get(), QString::fromLatin1(key));
        EXPECT_NE(found, nullptr) << key << " is not an AppSwitch";
        return found;
    }
    QString text(const char* key)
    {
        return findByKey<QLabel>(window.get(), QString::fromLatin1(key))->text();
    }
    // Empty when no snack bar is up. Tests hide the current one first and then wait for a text, so
    // an old message is not taken for the new one.
    QString snack()
    {
        auto* current = kit::SnackBarMessenger::of(window.get())->current();
        return current ? current->message() : QString();
    }

    std::unique_ptr<QWidget> window;
    AccountSettingsPage* page = nullptr;
};

// Each row starts the switch at the opposite of `value` and clicks it once. A change that succeeds
// leaves `value`, a failed one shows what the core reads back, and with both calls failing the
// switch returns to where it was. In "stats off, read-back on" the switch goes from on to off, the
// setter fails, the reader answers true, and the switch ends on.
TEST_F(AccountSections, AFailedChangeShowsWhatTheCoreReadsBackOrTheValueBefore)
{
    const struct {
        const char* name;
        bool cloud;
        bool value;
        bool setFails;
        std::optional<bool> readBack; // none: the read-back fails too
        bool shown;
        QString snack;
    } cases[] = {
        {"stats set ok", false, true, false, std::nullopt, true, QString()},
        {"stats off, read-back on", false, false, true, true, true,
         QStringLiteral("统计开关保存失败，统计仍处于开启状态，请重试")},
        {"stats on, read-back off", false, true, true, false, false,
         QStringLiteral("统计开关保存失败，统计仍处于关闭状态，请重试")},
        {"stats on, both fail", false, true, true, std::nullopt, false,
         QStringLiteral("统计开关保存失败，统计仍处于关闭状态，请重试")},
        {"cloud set ok", true, false, false, std::nullopt, false, QString()},
        {"cloud on, both fail", true, true, true, std::nullopt, false,
         QStringLiteral("云端功能开关保存失败，功能仍处于关闭状态，请重试")},
        {"cloud off, read-back on", true, false, true, true, true,
         QStringLiteral("云端功能开关保存失败，功能仍处于开启状态，请重试")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A bar left from the row before would fail the rows that expect no message.
        kit::SnackBarMessenger::of(window.get())->hideCurrent();
        viewNotifier().updateStatsEnabled(!c.value);
        viewNotifier().updateCloudFeaturesEnabled(!c.value);
        // References, so the one-time answers queued below land in the fake itself and not in a
        // copy.
        auto& setter =
            c.cloud ? fake->on(&ApiPort::setCloudFeaturesEnabled) : fake->on(&ApiPort::setStatsEnabled);
        auto& reader = c.cloud ? fake->on(&ApiPort::cloudFeaturesEnabled) : fake->on(&ApiPort::statsEnabled);
        if (c.setFails) {
            setter.failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        }
        // Tests whether an answer is present, not what it is: the row "stats on, read-back off"
        // holds false and still takes this branch. Nothing is queued for a change that succeeds,
        // so such a row leaves no one-time answer behind for a later one.
        if (c.setFails && c.readBack) {
            reader.replyOnce(*c.readBack);
        } else if (c.setFails) {
            reader.failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        }
        kit::AppSwitch* box = toggle(c.cloud ? "settings-cloud-features-enabled" : "settings-stats-enabled");
        ASSERT_TRUE(box->isEnabled());
        click(box);
        EXPECT_EQ(box->isChecked(), c.value); // moved at once
        // The switch is disabled while its calls run, so being enabled again marks the end of both
        // the change and the read-back.
        ASSERT_TRUE(runUntil([&] { return box->isEnabled(); }));
        EXPECT_EQ(box->isChecked(), c.shown);
        // The stored view has to agree with the switch, or the two would drift apart after a
        // rollback.
        EXPECT_EQ(c.cloud ? view().cloudFeaturesEnabled : view().statsEnabled, c.shown);
        EXPECT_EQ(snack(), c.snack);
    }
    // Checked once after the loop, as the problems gather over all rows. The first comes from the
    // stats row where both calls fail, the second from the cloud rows whose change fails.
    EXPECT_TRUE(hasProblemStartingWith(QStringLiteral("settings | statsEnabled 回读失败，按翻转回滚: ")));
    EXPECT_TRUE(hasProblemStartingWith(QStringLiteral("settings | setCloudFeaturesEnabled 失败: ")));
    expectScreenSaved(window.get(), QStringLiteral("settings-account-error"));
}

// Holds the change and the read-back one after the other, to show that the switch stays disabled
// across the gap between them.
TEST_F(AccountSections, ASwitchIsHeldWhileItsCallAndReadBackRun)
{
    viewNotifier().updateStatsEnabled(false);
    fake->on(&ApiPort::setStatsEnabled).holdOnce();
    fake->on(&ApiPort::statsEnabled).holdOnce();
    kit::AppSwitch* box = toggle("settings-stats-enabled");
    click(box);
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    click(box); // a second toggle cannot start
    drainEvents();
    EXPECT_EQ(fake->on(&ApiPort::setStatsEnabled).callCount(), 1u);
    // Index 0 is the first held call. Its failure starts the read-back, which is held as well.
    fake->on(&ApiPort::setStatsEnabled)
        .releaseError(
            0, std::make_exception_ptr(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))));
    drainEvents();
    EXPECT_FALSE(box->isEnabled()); // still reading back
    // The core reads back true, so the switch stays on although the change was reported as failed.
    fake->on(&ApiPort::statsEnabled).release(0, true);
    ASSERT_TRUE(runUntil([&] { return box->isEnabled(); }));
    EXPECT_TRUE(box->isChecked());
}

// A paused meeting counts as one in progress. Only the cloud switch waits for its end; the stats
// switch stays usable throughout.
TEST_F(AccountSections, WithAMeetingPausedTheCloudSwitchWaitsForItsEnd)
{
    providers->notifier(shared::meetingControllerProvider).markPaused(QStringLiteral("m-1"));
    drainEvents();
    EXPECT_FALSE(toggle("settings-cloud-features-enabled")->isEnabled());
    EXPECT_EQ(text("settings-cloud-features-enabled-subtitle"), QStringLiteral("会议进行中，结束后可修改"));
    auto* card = findByKey(window.get(), QStringLiteral("settings-cloud-card"));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("settings-card-subtitle"))->text(),
              QStringLiteral("会议进行中，结束后可修改（进行中的会议不受开关影响）"));
    EXPECT_TRUE(toggle("settings-stats-enabled")->isEnabled());
    expectScreenSaved(window.get(), QStringLiteral("settings-account-meeting"));
    // The same page is still open, so this also shows that it follows the meeting's state and not
    // just the state it was built with.
    providers->notifier(shared::meetingControllerProvider).markStopped();
    drainEvents();
    EXPECT_TRUE(toggle("settings-cloud-features-enabled")->isEnabled());
}

// First a change from on to off that succeeds, then one from off to on whose change and read-back
// both fail. The count of telemetry calls must be one after each.
TEST_F(AccountSections, TheCloudEventFollowsOnlyASucceededChange)
{
    // Keeps the calls made to it as text lines in `calls`. The telemetry call is looked for there,
    // while the switch's own calls go to the fake port.
    FakeDirectCore direct;
    setCoreApiHandle(ScopedFakePort::placeholderHandle());
    viewNotifier().updateCloudFeaturesEnabled(true);
    kit::AppSwitch* box = toggle("settings-cloud-features-enabled");
    click(box);
    ASSERT_TRUE(runUntil([&] { return box->isEnabled(); }));
    ASSERT_EQ(direct.calls.filter(QStringLiteral("telemetryTrack")).size(), 1);
    EXPECT_TRUE(direct.calls.filter(QStringLiteral("telemetryTrack"))[0].contains(
        QStringLiteral("cloud_features_toggled, [value=off]")))
        << direct.calls.join(QLatin1Char('\n')).toStdString();

    fake->on(&ApiPort::setCloudFeaturesEnabled)
        .failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    fake->on(&ApiPort::cloudFeaturesEnabled)
        .failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    // The switch is off after the first part, so this click asks for on and the double failure
    // brings it back to off.
    click(box);
    ASSERT_TRUE(runUntil([&] { return box->isEnabled(); }));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(direct.calls.filter(QStringLiteral("telemetryTrack")).size(), 1); // none for the failed one
}

// The two outcomes are coroutines of their own, and the lambdas that call them merely count and
// pass the task on. A lambda that was itself a coroutine would lose its captures if it were
// replaced while suspended.
QCoro::Task<void> resetOk(QuastelApi)
{
    co_return;
}
QCoro::Task<void> resetFails(QuastelApi)
{
    throw ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("down"));
    // Never reached, but it makes the function a coroutine: the error is then kept in the task and
    // thrown where it is awaited. Without it the throw would leave at the call itself.
    co_return;
}

// Three passes over the same button: a reset that works, one that throws, and one without a core
// handle. The last two show the same message, so the call count tells them apart.
TEST_F(AccountSections, TheAnonymousIdResetUsesTheStoredHandleAndSaysWhenItFailed)
{
    int calls = 0;
    setCoreApiHandle(ScopedFakePort::placeholderHandle());
    setResetAnonIdCall([&calls](QuastelApi api) {
        ++calls;
        return resetOk(api);
    });
    click(findByKey(window.get(), QStringLiteral("settings-stats-reset-anon-id")));
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("已重置匿名统计标识"));
    EXPECT_EQ(calls, 1);

    kit::SnackBarMessenger::of(window.get())->hideCurrent();
    setResetAnonIdCall([&calls](QuastelApi api) {
        ++calls;
        return resetFails(api);
    });
    click(findByKey(window.get(), QStringLiteral("settings-stats-reset-anon-id")));
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("匿名标识重置失败，请重试"));
    EXPECT_EQ(calls, 2);

    kit::SnackBarMessenger::of(window.get())->hideCurrent();
    // Takes the handle away but leaves the failing call installed; had it been reached, the count
    // would be 3.
    setCoreApiHandle(std::nullopt);
    click(findByKey(window.get(), QStringLiteral("settings-stats-reset-anon-id")));
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("匿名标识重置失败，请重试"));
    EXPECT_EQ(calls, 2); // nothing called without a handle
    EXPECT_TRUE(hasProblemStartingWith(QStringLiteral("settings | resetAnonId 失败: ")));
    expectScreenSaved(window.get(), QStringLiteral("settings-account"));
}

// Shows the deletion page alone in a themed window that owns it. The page has no scroll area here
// and is sized by hand.
class AccountDeletion : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        window = themedWindow(1000, 800);
        page = new AccountDeletionPage(window.get());
        page->resize(window->size());
        page->show();
    }
    // Looked up by key at each use, so the tests keep no pointer to the button.
    QPushButton* submit()
    {
        return findByKey<QPushButton>(window.get(), QStringLiteral("settings-delete-account-submit"));
    }
    QString snack()
    {
        auto* current = kit::SnackBarMessenger::of(window.get())->current();
        return current ? current->message() : QString();
    }
    std::unique_ptr<QWidget> window;
    AccountDeletionPage* page = nullptr;
};

// Covers both guards against a second request: the disabled button, and the check inside the
// request itself.
TEST_F(AccountDeletion, TheButtonWaitsForTheTickAndASecondPressDuringTheRequestDoesNothing)
{
    EXPECT_FALSE(submit()->isEnabled());
    expectScreenSaved(window.get(), QStringLiteral("settings-account-deletion"));
    click(findByKey(window.get(), QStringLiteral("settings-delete-account-agree")), QPoint(8, 8));
    EXPECT_TRUE(submit()->isEnabled());
    // Keeps the request open, so that the busy state can be looked at and a second attempt made
    // during it.
    fake->on(&ApiPort::deleteAccount).holdOnce();
    click(submit());
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(submit()->isEnabled());
    // A click on the disabled button would prove nothing about the request, so it is started
    // directly here. It has to stop by itself while the page is busy, which leaves the call count
    // at 1.
    platform::detach(QStringLiteral("test"), requestAccountDeletion(QPointer<AccountDeletionPage>(page)));
    drainEvents();
    EXPECT_EQ(fake->on(&ApiPort::deleteAccount).callCount(), 1u);
    fake->on(&ApiPort::deleteAccount).release(0);
    ASSERT_TRUE(runUntil([&] { return !page->isBusy(); }));
    EXPECT_EQ(snack(), QStringLiteral("账号已注销"));
}

// Deletes the same account twice, first with an accounts file that can be written and then with
// one that cannot. The user sees the same success both times, since the account is gone at the
// core in either case.
TEST_F(AccountDeletion, TheDeletedAccountsEntryLeavesTheAccountsFileAndAFailedWriteStillEndsTheDeletion)
{
    QTemporaryDir appData;
    // Points the storage at a temporary folder before it is first read here. Declared after the
    // folder, so the variable is put back before the folder is removed.
    ScopedEnv appDataEnv{"APPDATA", appData.path()};
    const auto storage = providers->read(shell::appStorageProvider);
    const QString other = QStringLiteral("a0b1c2d3-e4f5-4a6b-9c8d-7e6f5a4b3c2d");
    awaitTask(storage->rememberAccount(QStringLiteral("139****0000"), other));
    const QString deleted = QStringLiteral("3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c");
    // Remembered last, so this is the current account; the other one is there to show that a
    // deletion leaves it alone.
    awaitTask(storage->rememberAccount(QStringLiteral("138****5678"), deleted));
    click(findByKey(window.get(), QStringLiteral("settings-delete-account-agree")), QPoint(8, 8));
    click(submit());
    ASSERT_TRUE(runUntil([&] { return snack() == QStringLiteral("账号已注销"); }));

    const shell::AccountsFile left = storage->loadAccounts();
    EXPECT_EQ(left.current, std::nullopt);
    ASSERT_EQ(left.accounts.size(), 1);
    EXPECT_EQ(left.accounts[0].userId, other);
    EXPECT_EQ(left.accounts[0].phoneMasked, QStringLiteral("139****0000"));
    // The problem must be absent here, or finding it after the second deletion would say nothing
    // about the failed write.
    EXPECT_FALSE(hasProblemStartingWith(QStringLiteral("auth | clearCurrent 失败（注销后续）")));

    // The file is replaced through accounts.json.tmp: a folder there fails the write, and the
    // deletion is still reported done.
    awaitTask(storage->rememberAccount(QStringLiteral("138****5678"), deleted));
    ASSERT_TRUE(QDir().mkpath(storage->accountsFilePath() + QStringLiteral(".tmp")));
    // The second deletion shows the same text as the first, so with the old bar still up the wait
    // below would end at once.
    kit::SnackBarMessenger::of(window.get())->hideCurrent();
    // The tick from the first deletion still stands, so the button works without another one.
    click(submit());
    ASSERT_TRUE(runUntil([&] { return snack() == QStringLiteral("账号已注销"); }));
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(hasProblemStartingWith(QStringLiteral("auth | clearCurrent 失败（注销后续）")));
    EXPECT_EQ(storage->loadAccounts().current, std::optional<QString>(deleted)) << "the file is as it was";
}

// Begins with a meeting that stops the request before the core is called, then lets the core fail
// in two ways on the same page.
TEST_F(AccountDeletion, DuringAMeetingNothingIsCalledAndFailuresLeaveTheButtonUsable)
{
    click(findByKey(window.get(), QStringLiteral("settings-delete-account-agree")), QPoint(8, 8));
    providers->notifier(shared::meetingControllerProvider).markStarted(QStringLiteral("m-1"));
    click(submit());
    drainEvents();
    EXPECT_EQ(snack(), QStringLiteral("会议进行中，请先结束会议再注销账号"));
    EXPECT_EQ(fake->on(&ApiPort::deleteAccount).callCount(), 0u);
    providers->notifier(shared::meetingControllerProvider).markStopped();

    const struct {
        // An exception_ptr lets one table hold errors of unrelated types. An ApiError shows the
        // message mapped from its code, another exception the fixed text.
        std::exception_ptr error;
        QString snack;
    } failures[] = {
        {std::make_exception_ptr(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))),
         errorMessageFor(QsException::fromApiError(
             ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))))},
        {std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("注销失败，请重试")},
    };
    for (const auto& f : failures) {
        kit::SnackBarMessenger::of(window.get())->hideCurrent();
        fake->on(&ApiPort::deleteAccount).failOnce(f.error);
        click(submit());
        ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }));
        EXPECT_EQ(snack(), f.snack);
        // The next pass clicks the same button again without a new tick, so a page left busy or a
        // button left disabled would break it too.
        EXPECT_FALSE(page->isBusy());
        EXPECT_TRUE(submit()->isEnabled());
    }
    // Each kind of failure has its own log text: the plain one for an error from the core, the
    // other for an exception nobody expected.
    EXPECT_TRUE(hasProblemStartingWith(QStringLiteral("auth | deleteAccount 失败")));
    EXPECT_TRUE(hasProblemStartingWith(QStringLiteral("auth | deleteAccount 未预期异常: ")));
}

// Uses the base fixture, as both bodies come from builder functions and need no page around them.
TEST_F(SettingsTest, AboutAndDataBodiesShowTheirRows)
{
    auto window = themedWindow(1000, 800);
    auto* column = new QVBoxLayout(window.get());
    QWidget* about = buildAboutSectionBody(window.get());
    column->addWidget(about);
    column->addWidget(buildDataMigrationCard(window.get()));
    drainEvents();
    // These rows are checked for presence alone, with the key named on failure; the mailbox row's
    // text is compared below.
    for (const char* key : {"settings-terms", "settings-privacy-policy", "settings-diagnostics-export",
                            "settings-device-migration", "settings-about-mailbox"}) {
        EXPECT_NE(findByKey(window.get(), QString::fromLatin1(key)), nullptr) << key;
    }
    EXPECT_EQ(findByKey<QLabel>(window.get(), QStringLiteral("settings-about-mailbox"))->text(),
              QStringLiteral("反馈邮箱：support@norvale.example"));
    expectScreenSaved(window.get(), QStringLiteral("settings-about"));
}

} // namespace account_sections_test

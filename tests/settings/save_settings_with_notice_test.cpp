// Saving from a settings page: every failed key shows its own notice, and none shows once the page
// is gone.
#include "core/settings_test_support.h"
#include "kit/app_snack_bar.h"
#include "settings/save_settings_with_notice.h"
#include "support/themed_window.h"

using namespace norvale;
using namespace norvale::core;
using namespace norvale::test;
using norvale::settings::saveSettingsWithNotice;

TEST_F(SettingsTest, FailedWritesDoNotStopTheOthersAndEachShowsANotice)
{
    load();
    // Two of the seven keys are made to fail, which is enough to show both that the loop goes on
    // and that notices are not merged into one.
    failingWrites = {QStringLiteral("recording_enabled"), QStringLiteral("close_behavior")};
    auto window = themedWindow(800, 600);
    awaitTask(saveSettingsWithNotice(window.get()));

    // The count covers attempted writes, the two failing ones included. The stored asr_language
    // then shows that a key which did not fail really got through.
    EXPECT_EQ(writes().size(), 7);
    EXPECT_TRUE(stored.contains(QStringLiteral("asr_language")));
    EXPECT_TRUE(
        problems().contains(QStringLiteral("settings | persist recording_enabled failed: VAULT_LOCKED")));
    EXPECT_TRUE(
        problems().contains(QStringLiteral("settings | persist close_behavior failed: VAULT_LOCKED")));

    const QString notice = QStringLiteral("设置保存失败，重启后可能回退：") +
                           errorMessageFor(QsException(QsErrorCode::vaultLocked, QStringLiteral("locked")));
    auto* messenger = kit::SnackBarMessenger::of(window.get());
    // One notice is on screen and one waits in the queue, which together make two, one for each
    // failed key.
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->message(), notice);
    EXPECT_EQ(messenger->current()->type(), kit::AppSnackBarType::error);
    EXPECT_EQ(messenger->queuedCount(), 1);
}

TEST_F(SettingsTest, NoNoticeOnceThePageIsGone)
{
    load();
    failingWrites = {QStringLiteral("noteStyle")};
    auto window = themedWindow(800, 600);
    // The first write is held open, so the save is still suspended when the window is destroyed.
    // Releasing it with an error afterwards makes the failure arrive when there is no page left to
    // show it on.
    fake->on(&ApiPort::configSet).holdOnce();
    auto save = saveSettingsWithNotice(window.get());
    window.reset();
    fake->on(&ApiPort::configSet)
        .releaseError(
            0, std::make_exception_ptr(ApiError(QStringLiteral("VAULT_LOCKED"), QStringLiteral("locked"))));
    awaitTask(std::move(save)); // shows nothing and does not crash
    // Losing the page does not cut the save short: all seven keys are still attempted after the
    // held one has failed.
    EXPECT_EQ(writes().size(), 7);
}

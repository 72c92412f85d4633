// The settings area through the application's router: one page for the five sections, the
// navigation, the cross-fade and scroll reset, the feedback query, and the load-failed notice.
#include "core/config/settings_controller.h"
#include "kit/app_snack_bar.h"
#include "settings/recordings/recordings_page.h"
#include "settings/settings_navigation.h"
#include "settings/settings_page.h"
#include "shell/navigation/app_locations.h"
#include "support/routes_test_support.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

using namespace norvale;
using namespace norvale::test;
using norvale::settings::SettingsSectionHost;

namespace settings_shell_test {

// Runs the real router inside an application window built by AppRouterRig, with fake port answers,
// and reads the outcome back from the widgets. Each test sets the rig's flags and then calls
// start(), which hands back the router; answers that the first load must see are set before that
// call. Navigation happens by go() or by a click, after which settingsHost() fetches the page on
// top, or null when that page is no section host. Results that arrive through the event loop are
// awaited with runUntil() or drainEvents() before they are checked.
SettingsSectionHost* settingsHost(platform::Router& router)
{
    return dynamic_cast<SettingsSectionHost*>(router.currentPage());
}

QString heading(SettingsSectionHost* host)
{
    auto* label = findByKey<QLabel>(host->page()->content(), QStringLiteral("settings-section-heading"));
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

TEST(SettingsShell, LocationsShowTheirSectionTitleAndSelectedEntry)
{
    AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    struct Case {
        QString location;
        QString matched;
        QString key;
        QString title;
    };
    // Location is what is asked for, matched what the router reports afterwards. "/settings" ends
    // as "/settings/general", and "/settings/data?x=1" ends as "/settings/data", so the query is
    // not part of the reported location.
    const Case cases[] = {
        {QStringLiteral("/settings"), QStringLiteral("/settings/general"),
         QStringLiteral("page-settings-general"), QStringLiteral("通用")},
        {QStringLiteral("/settings/about"), QStringLiteral("/settings/about"),
         QStringLiteral("page-settings-about"), QStringLiteral("关于")},
        {QStringLiteral("/settings/data?x=1"), QStringLiteral("/settings/data"),
         QStringLiteral("page-settings-data"), QStringLiteral("录音与数据")},
        {QStringLiteral("/settings/account"), QStringLiteral("/settings/account"),
         QStringLiteral("page-settings-account"), QStringLiteral("账号与隐私")},
        {QStringLiteral("/settings/feedback?errorCode=E"), QStringLiteral("/settings/feedback"),
         QStringLiteral("page-settings-feedback"), QStringLiteral("问题反馈")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        router.go(c.location);
        SettingsSectionHost* host = settingsHost(router);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(router.location(), c.matched);
        EXPECT_EQ(host->page()->objectName(), QStringLiteral("page-settings"));
        EXPECT_EQ(host->page()->content()->objectName(), c.key);
        EXPECT_EQ(heading(host), c.title);
        EXPECT_EQ(host->page()->navigation()->selectedPath(), c.matched);
    }
    EXPECT_TRUE(rig.shows(QStringLiteral("settings-logout"))) << "the account section keeps its sign-out row";

    // A section that does not exist is refused by the router; the page shown stays.
    QWidget* shown = router.currentPage();
    router.go(QStringLiteral("/settings/unknown"));
    // Compares widget pointers: the same page object must stay, not a new one built for the same
    // section.
    EXPECT_EQ(router.currentPage(), shown);
    EXPECT_TRUE(
        rig.logs.contains(QStringLiteral("router: no route for /settings/unknown; navigation dropped")));
}

TEST(SettingsShell, ANavigationTapReplacesTheSectionKeepsThePageAndStartsAtTheTop)
{
    AppRouterRig rig;
    rig.setFlags(true, true, true);
    // The low window, 500 px, leaves the general section something to scroll; the reset checked
    // below needs that range.
    platform::Router& router = rig.start(1200, 500);
    router.go(QStringLiteral("/settings"));
    SettingsSectionHost* host = settingsHost(router);
    ASSERT_NE(host, nullptr);
    settings::SettingsPage* page = host->page();
    // The scroll range is only known once layout has run, so the maximum is awaited rather than
    // read at once.
    ASSERT_TRUE(runUntil([&] { return page->scrollArea()->verticalScrollBar()->maximum() > 0; }))
        << "the general section is taller than the window";
    // Start from the very bottom: without this the value would be 0 before the tap as well, and
    // the check for 0 after it would prove nothing.
    page->scrollArea()->verticalScrollBar()->setValue(page->scrollArea()->verticalScrollBar()->maximum());

    click(rig.find(QStringLiteral("settings-nav-about")));
    EXPECT_EQ(router.location(), QStringLiteral("/settings/about"));
    EXPECT_EQ(router.depth(), 1) << "replaced, not pushed";
    // Host and page are compared by pointer, so a section change that rebuilt either one would
    // fail here even if it looked the same.
    EXPECT_EQ(settingsHost(router), host);
    EXPECT_EQ(host->page(), page);
    EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value(), 0);
    // The checks from here to the selected path come before the wait for the fade to end, while
    // the outgoing section still exists beside the new one.
    ASSERT_NE(page->fade(), nullptr);
    EXPECT_EQ(page->fade()->duration(), 200);
    EXPECT_NE(rig.find(QStringLiteral("page-settings-general")), nullptr) << "both stacked during the fade";
    EXPECT_EQ(heading(host), QStringLiteral("关于"));
    EXPECT_EQ(page->navigation()->selectedPath(), QStringLiteral("/settings/about"));
    // The end of the fade removes the outgoing section, and fade() is null again from then on;
    // code that holds the animation must not outlive this point.
    EXPECT_TRUE(runUntil([&] { return rig.find(QStringLiteral("page-settings-general")) == nullptr; }));
    EXPECT_EQ(page->fade(), nullptr);
}

TEST(SettingsShell, TheFeedbackQueryReachesTheSectionOnlyWhenGiven)
{
    AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    // The space and the slash in "m 1/2" have to survive being written into a query and read back,
    // so the value must be escaped on the way.
    router.go(shell::settingsFeedbackLocation(QStringLiteral("NETWORK_ERROR"), QStringLiteral("m 1/2")));
    ASSERT_NE(settingsHost(router), nullptr);
    EXPECT_EQ(settingsHost(router)->page()->view(),
              (settings::SettingsSectionView{QStringLiteral("/settings/feedback"),
                                             QStringLiteral("NETWORK_ERROR"), QStringLiteral("m 1/2")}));
    // Goes to the section already shown, now without arguments. Both values must turn to nullopt;
    // keeping NETWORK_ERROR from the previous visit would be a failure.
    router.go(shell::settingsFeedbackLocation());
    EXPECT_EQ(
        settingsHost(router)->page()->view(),
        (settings::SettingsSectionView{QStringLiteral("/settings/feedback"), std::nullopt, std::nullopt}));
}

// The notice on the window's messenger: its message, or none.
std::optional<QString> notice(AppRouterRig& rig)
{
    // A notice may be posted from a pending event, so the loop runs before the messenger is asked.
    drainEvents();
    auto* messenger = kit::SnackBarMessenger::of(rig.window.get());
    if (messenger->current() == nullptr) {
        return std::nullopt;
    }
    // Taken into a local before hideCurrent(), since the bar it is read from is on its way out
    // after that call.
    const QString message = messenger->current()->message();
    // A second notice for the same failure would wait in the queue behind the first, where
    // current() alone would not reveal it.
    EXPECT_EQ(messenger->queuedCount(), 0) << "shown once";
    // Reading also consumes the notice. A later call that expects nullopt would otherwise find
    // this same bar still showing.
    messenger->hideCurrent();
    drainEvents();
    return message;
}

TEST(SettingsShell, TheLoadFailedNoticeShowsOncePerFailure)
{
    // Declared as an optional so that it compares directly with the result of notice().
    const std::optional<QString> failed = QStringLiteral("设置加载失败，显示为默认值");
    {
        // Failed before the page opened: once, after its first frame; not again when reopened.
        AppRouterRig rig;
        rig.setFlags(true, true, true);
        // Must precede start(), so that the controller's first load already meets the error.
        rig.port->on(&core::ApiPort::statsEnabled)
            .fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"));
        platform::Router& router = rig.start();
        (void)rig.providers->notifier(core::settingsControllerProvider);
        // A failed load also ends with loaded set to true; loadFailed is what tells it from a
        // successful one.
        ASSERT_TRUE(runUntil([&] { return rig.providers->read(core::settingsControllerProvider).loaded; }));
        ASSERT_TRUE(rig.providers->read(core::settingsControllerProvider).loadFailed);
        router.go(QStringLiteral("/settings"));
        EXPECT_EQ(notice(rig), failed);
        // Showing the notice has cleared the flag, which is why the reopened settings page below
        // finds nothing to report.
        EXPECT_FALSE(rig.providers->read(core::settingsControllerProvider).loadFailed);
        router.go(QStringLiteral("/home"));
        router.go(QStringLiteral("/settings/about"));
        drainEvents();
        EXPECT_EQ(notice(rig), std::nullopt);
    }
    {
        // Failed while open: once; the clearing does not show it again.
        AppRouterRig rig;
        rig.setFlags(true, true, true);
        // The held call stays unanswered, so the page is open before the load has any outcome.
        rig.port->on(&core::ApiPort::statsEnabled).hold();
        platform::Router& router = rig.start();
        router.go(QStringLiteral("/settings"));
        drainEvents();
        EXPECT_EQ(notice(rig), std::nullopt);
        // releaseError(0, ...) addresses the first held call, so that call must have reached the
        // port before it is released.
        ASSERT_TRUE(runUntil([&] { return rig.port->on(&core::ApiPort::statsEnabled).heldCount() == 1; }));
        rig.port->on(&core::ApiPort::statsEnabled)
            .releaseError(0, std::make_exception_ptr(
                                 core::ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"))));
        ASSERT_TRUE(runUntil([&] { return rig.providers->read(core::settingsControllerProvider).loaded; }));
        EXPECT_EQ(notice(rig), failed);
        // Clearing is a state change too, and the open page sees it. Only a new failure may raise
        // a notice, not the flag going back to false.
        rig.providers->notifier(core::settingsControllerProvider).clearLoadFailed();
        drainEvents();
        EXPECT_EQ(notice(rig), std::nullopt);
    }
}

} // namespace settings_shell_test

namespace settings_shell_test {

TEST(SettingsShell, TheDataSectionLeadsToRecordingsAndTheProxyTileToTheNetworkPage)
{
    AppRouterRig rig;
    rig.setFlags(true, true, true);
    // Mode off with an empty host and port 0 is the stored state that the row words as "未配置".
    rig.port->on(&core::ApiPort::proxyConfigGet).reply(core::ProxyConfig{core::ProxyMode::off, QString(), 0});
    platform::Router& router = rig.start();
    router.go(QStringLiteral("/settings"));
    ASSERT_TRUE(runUntil([&] { return rig.providers->read(core::settingsControllerProvider).loaded; }));
    // Looks the label up on each call, so a rebuilt row is read too. It needs the general section
    // on screen, as a missing label is dereferenced.
    auto subtitle = [&] {
        return rig.find<QLabel>(QStringLiteral("settings-network-proxy-row-subtitle"))->text();
    };
    EXPECT_EQ(subtitle(), QStringLiteral("未配置"));

    // The proxy page on top; when it closes, the stored configuration is read again.
    rig.port->on(&core::ApiPort::proxyConfigGet)
        .reply(core::ProxyConfig{core::ProxyMode::http, QStringLiteral("proxy.corp"), 8080});
    // The fake already holds the new configuration at this point, but the row only has to show it
    // after the proxy page closes.
    click(rig.find(QStringLiteral("settings-network-proxy-row")));
    EXPECT_EQ(router.location(), QStringLiteral("/settings/network"));
    // Depth 2 means the page was pushed over the settings, unlike a tap in the navigation, which
    // leaves the depth at 1.
    EXPECT_EQ(router.depth(), 2);
    EXPECT_TRUE(rig.shows(QStringLiteral("page-proxy-settings")));
    click(rig.find(QStringLiteral("proxy-settings-back")));
    EXPECT_EQ(router.location(), QStringLiteral("/settings/general"));
    // The row joins the host and port of the second reply, "proxy.corp" and 8080. The reading is
    // asynchronous, hence the wait.
    EXPECT_TRUE(runUntil([&] { return subtitle() == QStringLiteral("已开启 · proxy.corp:8080"); }));

    click(rig.find(QStringLiteral("settings-nav-data")));
    ASSERT_TRUE(
        runUntil([&] { return rig.find(QStringLiteral("settings-recording-management")) != nullptr; }));
    click(rig.find(QStringLiteral("settings-recording-management")));
    EXPECT_EQ(router.location(), QStringLiteral("/settings/recordings"));
    EXPECT_EQ(router.depth(), 2);
    EXPECT_TRUE(rig.shows(QStringLiteral("page-recording-management")));
    auto* recordings = rig.find<settings::RecordingsPage>(QStringLiteral("page-recording-management"));
    ASSERT_NE(recordings, nullptr);
    EXPECT_TRUE(runUntil([&] { return !recordings->state().loading; }))
        << "its load ends before the fake goes";
    click(rig.find(QStringLiteral("recording-back")));
    // Back returns to the section the page was opened from, data, not to the default general
    // section.
    EXPECT_EQ(router.location(), QStringLiteral("/settings/data"));
}

} // namespace settings_shell_test

// The update check: version classification, what the provider holds after each kind of failure,
// the prompt once per run, and the forced dialog that nothing but its buttons can touch.
#include "app/routes/app_routes.h"
#include "app/update/update_check.h"
#include "core/utils/external_link.h"
#include "kit/app_snack_bar.h"
#include "norvale_version.h"
#include "platform/router/router_provider.h"
#include "support/app_root_test_support.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/widget_input.h"
#include "tray_rig.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace norvale;
using namespace norvale::app;
using namespace norvale::kit;

namespace {

const QString kHttps = QStringLiteral("https://dl.example.com/norvale");

TEST(ClassifyUpdate, Table)
{
    struct Case {
        QString latest;
        QString min;
        QString url;
        AppUpdateKind kind;
        QString version;
    };
    // About 1.2 × 10^29, far beyond a 64-bit integer. It is used once in the latest version and
    // once in the minimum, and either place must lead to no update rather than to a wrapped
    // number.
    const QString digits30 = QStringLiteral("123456789012345678901234567890");
    // The rows hold for a running version of 1.6.3: a minimum of 1.6.4 forces the update, while a
    // latest of 1.6.3 is nothing new. 1.6.10 must count as newer because parts compare as numbers,
    // 10 against 3; as text it would sort before 1.6.3. A forced update stands even with an ftp
    // link, whereas a soft one falls to none without https. A leading "v", an empty minimum and a
    // full-width digit also give none.
    const Case cases[] = {
        {QStringLiteral("1.7.0"), QStringLiteral("1.6.4"), kHttps, AppUpdateKind::forced,
         QStringLiteral("1.7.0")},
        {QStringLiteral("1.7.0"), QStringLiteral("1.6.4"), QStringLiteral("ftp://x"), AppUpdateKind::forced,
         QStringLiteral("1.7.0")},
        {QStringLiteral("1.6.3"), QStringLiteral("1.0.0"), kHttps, AppUpdateKind::none, QString()},
        {QStringLiteral("1.6.10"), QStringLiteral("1.0.0"), kHttps, AppUpdateKind::soft,
         QStringLiteral("1.6.10")},
        {QStringLiteral("1.7.0-beta"), QStringLiteral("1.0.0"), kHttps, AppUpdateKind::soft,
         QStringLiteral("1.7.0-beta")},
        {QStringLiteral("v1.7.0"), QStringLiteral("1.0.0"), kHttps, AppUpdateKind::none, QString()},
        {QStringLiteral("1.7.0"), QString(), kHttps, AppUpdateKind::none, QString()},
        {QStringLiteral("1.7.0"), QStringLiteral("1.0.0"), QStringLiteral("http://dl.example.com"),
         AppUpdateKind::none, QString()},
        {QStringLiteral("1.6.2"), QStringLiteral("1.0.0"), kHttps, AppUpdateKind::none, QString()},
        {QStringLiteral("1.") + digits30 + QStringLiteral(".0"), QStringLiteral("1.0.0"), kHttps,
         AppUpdateKind::none, QString()},
        {QStringLiteral("1.7.0"), QStringLiteral("1.") + digits30 + QStringLiteral(".0"), kHttps,
         AppUpdateKind::none, QString()},
        {QStringLiteral("１.7.0"), QStringLiteral("1.0.0"), kHttps, AppUpdateKind::none, QString()},
    };
    for (const Case& c : cases) {
        const AppUpdate update = classifyUpdate({c.latest, c.min, QStringLiteral("notes"), c.url});
        // All rows share this line, so the two versions are printed to tell which row failed.
        EXPECT_EQ(update.kind, c.kind) << qPrintable(c.latest) << " / " << qPrintable(c.min);
        // The version is filled in for soft and forced results and stays empty for none.
        EXPECT_EQ(update.version, c.version);
    }
}

TEST(ClassifyUpdate, TheRunningVersionIsTheProgramsOwn)
{
    const QString own = QStringLiteral(NORVALE_VERSION);
    // Built from the program's own version numbers, so the test stays right when they change. With
    // 1.6.3 this gives 1.6.4.
    const QString next = QStringLiteral("%1.%2.%3")
                             .arg(NORVALE_VERSION_MAJOR)
                             .arg(NORVALE_VERSION_MINOR)
                             .arg(NORVALE_VERSION_PATCH + 1);
    EXPECT_EQ(classifyUpdate({own, QStringLiteral("0.0.1"), QString(), kHttps}).kind, AppUpdateKind::none);
    EXPECT_EQ(classifyUpdate({next, QStringLiteral("0.0.1"), QString(), kHttps}).kind, AppUpdateKind::soft);
    // The same newer version, now also given as the minimum, turns the soft result of the line
    // before into a forced one.
    EXPECT_EQ(classifyUpdate({next, next, QString(), kHttps}).kind, AppUpdateKind::forced);
}

TEST(ClassifyUpdate, AnInsecureNewerVersionWarnsOnce)
{
    // The capture has to exist before the call, or the warning would be missed. Comparing with a
    // one-element list checks the count as well as the text.
    test::LogCapture warnings;
    EXPECT_EQ(classifyUpdate(
                  {QStringLiteral("1.7.0"), QStringLiteral("1.0.0"), QString(), QStringLiteral("http://x.y")})
                  .kind,
              AppUpdateKind::none);
    EXPECT_EQ(warnings.lines({.level = core::QsLogLevel::warn}),
              QStringList{QStringLiteral("update: 有新版本(1.7.0)但 downloadUrl 非法，软提示降级 none")});
}

// Reads the provider once to set the check going, runs the event loop until the state is no longer
// loading, and returns that state. The result of the wait is not looked at here, so callers must
// assert hasValue() or hasError() themselves before using what they get.
platform::AsyncValue<std::optional<AppUpdate>> settle(test::AppRootRig& rig)
{
    (void)rig.providers->read(updateCheckProvider);
    test::runUntil([&] { return !rig.providers->read(updateCheckProvider).isLoading(); });
    return rig.providers->read(updateCheckProvider);
}

// Each block has its own rig, so neither the provider's state nor the log carries over. Two layers
// are checked: the outer value says whether the check ended normally or with an error, and the
// optional inside says whether there is an update. Network failures end as a value with an empty
// optional, programming errors as an error.
TEST(UpdateCheck, ProviderOutcomes)
{
    {
        test::AppRootRig rig;
        // The minimum lies below the running version and the latest above it, so the answer is a
        // soft update.
        rig.port->on(&core::ApiPort::checkUpdate)
            .reply({QStringLiteral("1.7.0"), QStringLiteral("1.0.0"), QStringLiteral(" n "), kHttps});
        const auto checked = settle(rig);
        ASSERT_TRUE(checked.hasValue());
        ASSERT_TRUE(checked.value().has_value());
        EXPECT_EQ(checked.value()->kind, AppUpdateKind::soft);
    }
    {
        test::AppRootRig rig;
        // The port call itself fails here. The failure must end up in the log with its code, while
        // the provider reports no update.
        rig.port->on(&core::ApiPort::checkUpdate)
            .fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        const auto checked = settle(rig);
        ASSERT_TRUE(checked.hasValue());
        EXPECT_FALSE(checked.value().has_value());
        EXPECT_FALSE(
            rig.log.lines()
                .filter(QStringLiteral("update: 版本检查失败（视为无更新，不影响启动）: NETWORK_ERROR"))
                .isEmpty())
            << rig.log.lines().join('\n').toStdString();
    }
    {
        test::AppRootRig rig;
        // The failure comes earlier than in the block above, in the core's init. The check must
        // then stop before the port, which the empty call list at the end proves.
        rig.core.failWith(QStringLiteral("init"), QStringLiteral("NETWORK_ERROR"), QStringLiteral("down"));
        const auto checked = settle(rig);
        ASSERT_TRUE(checked.hasValue());
        EXPECT_FALSE(checked.value().has_value());
        EXPECT_FALSE(rig.log.lines()
                         .filter(QStringLiteral("update: 版本检查未完成（fail-safe 视为无更新）"))
                         .isEmpty());
        EXPECT_TRUE(rig.port->on(&core::ApiPort::checkUpdate).calls().empty());
    }
    {
        // The address has a scheme that is neither http nor https. That counts as a programming
        // error, so the provider has to hold an error instead of reporting no update.
        test::AppRootRig rig(QStringLiteral("httpx://gw.example.com"));
        const auto checked = settle(rig);
        EXPECT_TRUE(checked.hasError()) << "a programming error is held, not absorbed";
        EXPECT_FALSE(rig.log.lines()
                         .filter(QStringLiteral("update: 版本检查遭遇编程 Error（不吞，继续外达）"))
                         .isEmpty());
    }
    {
        test::AppRootRig rig;
        // A standard exception, unlike a failure with a code from the port, must also stay visible
        // as an error.
        rig.port->on(&core::ApiPort::checkUpdate)
            .throwAtCall(std::make_exception_ptr(std::out_of_range("index")));
        EXPECT_TRUE(settle(rig).hasError());
    }
}

TEST(UpdatePrompt, ShownOncePerRunEvenWhenDismissed)
{
    test::AppRootRig rig;
    rig.port->on(&core::ApiPort::checkUpdate)
        .reply({QStringLiteral("1.7.0"), QStringLiteral("1.0.0"), QString(), kHttps});
    AppRoot& root = rig.start();
    // Two waits in a row: the application screen has to be up before the prompt is looked for, and
    // a failure then shows which of the two did not come.
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::application; }));
    ASSERT_TRUE(test::runUntil([&] { return rig.find(QStringLiteral("update-soft-later")) != nullptr; }));
    // The mark is already set while the prompt is open, so closing it with "later" plays no part
    // in whether it comes back.
    EXPECT_TRUE(rig.providers->read(updatePromptShownProvider));
    test::saveScreen(root.window(), QStringLiteral("update_soft_prompt"));
    test::click(rig.find(QStringLiteral("update-soft-later")));
    ASSERT_TRUE(test::runUntil([&] { return rig.find(QStringLiteral("update-soft-later")) == nullptr; }));
    // Asks again within the same run. The events are drained afterwards so that a second prompt
    // would have had time to appear before its absence is checked.
    promptUpdateOnce({});
    test::drainEvents();
    EXPECT_EQ(rig.find(QStringLiteral("update-soft-later")), nullptr) << "no second prompt in this run";
}

TEST(UpdatePrompt, ForcedDialogSurvivesEscapeAndOffersOnlyExitWithoutHttps)
{
    auto window = test::themedWindow(1024, 640);
    int exits = 0;
    // The link is plain http, so the dialog must come without a download button and leave the exit
    // as its one action. The notes carry spaces on both sides to show that they are trimmed.
    QWidget* overlay =
        showForcedUpdateDialog(window.get(),
                               {AppUpdateKind::forced, QStringLiteral("1.7.0"),
                                QStringLiteral("  修复若干问题  "), QStringLiteral("http://dl.example.com")},
                               [&] { ++exits; });
    test::drainEvents();
    EXPECT_EQ(test::findByKey(window.get(), QStringLiteral("update-forced-download")), nullptr);
    ASSERT_NE(test::findByKey(window.get(), QStringLiteral("update-forced-exit")), nullptr);
    auto* content = test::findByKey<QLabel>(window.get(), QStringLiteral("update-forced-content"));
    ASSERT_NE(content, nullptr);
    // The trimmed notes follow the sentence with the version after an empty line.
    EXPECT_EQ(content->text(), QStringLiteral("当前版本过旧，请更新到 1.7.0 后使用。\n\n修复若干问题"));
    test::pressKey(overlay, Qt::Key_Escape);
    // The point (5, 5) is in the overlay's corner, away from the dialog's own content.
    test::click(overlay, QPoint(5, 5));
    test::drainEvents();
    EXPECT_TRUE(overlay->isVisible()) << "Escape and a click beside it leave the dialog";
    test::click(test::findByKey(window.get(), QStringLiteral("update-forced-exit")));
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(overlay->isVisible()) << "the exit button does not close it either";
    // Neither the keys nor the buttons close this overlay, so the test deletes it. It must be gone
    // before the second dialog opens in the same window, or a lookup by key could find the first
    // one's widgets.
    delete overlay;

    // With an https link the same dialog must offer the download, even though the notes are empty.
    QWidget* withUrl = showForcedUpdateDialog(
        window.get(), {AppUpdateKind::forced, QStringLiteral("1.7.0"), QString(), kHttps}, [] {});
    test::drainEvents();
    EXPECT_NE(test::findByKey(window.get(), QStringLiteral("update-forced-download")), nullptr);
    test::saveScreen(window.get(), QStringLiteral("update_forced_dialog"));
    delete withUrl;
}

TEST(UpdatePrompt, ItsActionsWorkAfterThePageItOpenedOnHasGone)
{
    struct Case {
        const char* name;
        const char* minVersion;
        bool browserOpens;
        const char* button;
    };
    // Both cases are offered 1.7.0, and the minimum decides the kind: 1.0.0 gives the soft prompt,
    // 1.6.4 the forced dialog. Each case also takes one outcome of opening the browser.
    const Case cases[] = {
        {"soft prompt, browser opens", "1.0.0", true, "update-soft-download"},
        {"forced dialog, no browser", "1.6.4", false, "update-forced-download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::AppRootRig rig;
        rig.port->on(&core::ApiPort::loadPersistedAuth)
            .reply(core::AuthSession{.maskedPhone = QStringLiteral("138****8000"),
                                     .userId = QStringLiteral("u-1")});
        // Together with the stored session this describes a user who is signed in, has been
        // through onboarding and has given consent. Other keys read as not set.
        rig.port->on(&core::ApiPort::configGet).handle([](const QString& key) -> std::optional<QString> {
            if (key == QLatin1String("onboarded")) {
                return QStringLiteral("true");
            }
            return key == QLatin1String("consent_version") ? std::optional(QStringLiteral("1.9"))
                                                           : std::nullopt;
        });
        rig.port->on(&core::ApiPort::checkUpdate)
            .reply({QStringLiteral("1.7.0"), QString::fromLatin1(c.minVersion), QString(), kHttps});
        QStringList opened;
        const bool opens = c.browserOpens;
        // Takes the place of the process that would open the browser. The address is the last
        // argument, and value() gives an empty string instead of failing if the list is empty. It
        // is recorded before the throw, so the check on `opened` works in both cases.
        const core::ProcessRunner previous =
            core::setUrlHandlerRunner([&opened, opens](QString, QStringList arguments) -> QCoro::Task<int> {
                opened << arguments.value(arguments.size() - 1);
                if (!opens) {
                    throw std::runtime_error("no browser");
                }
                co_return 0;
            });
        AppRoot& root = rig.start();
        const QString button = QString::fromLatin1(c.button);
        ASSERT_TRUE(test::runUntil([&] { return rig.find(button) != nullptr; }));

        // The user moves on while the prompt is open: the page it opened over goes.
        QPointer<QWidget> page = rootNavigatorContext();
        rig.providers->read(platform::routerProvider)->go(QStringLiteral("/meetings"));
        // The QPointer turns null when the page is destroyed, so this waits for its deletion, not
        // merely for it to be hidden. The click below therefore runs with the page gone, and a
        // button that still leaned on it would fail.
        ASSERT_TRUE(test::runUntil([&] { return page.isNull(); }));
        ASSERT_NE(rig.find(button), nullptr) << "the prompt belongs to the window";

        test::click(rig.find(button));
        ASSERT_TRUE(test::runUntil([&] { return !opened.isEmpty(); }));
        EXPECT_EQ(opened, QStringList({kHttps}));
        if (!c.browserOpens) {
            // When no browser opens, the message appears in the window's own snack bar, which
            // outlives the page, and carries the address so the user can open it by hand.
            SnackBarMessenger* messenger = SnackBarMessenger::of(root.window());
            ASSERT_TRUE(test::runUntil([&] { return messenger->current() != nullptr; }));
            EXPECT_EQ(messenger->current()->message(),
                      QStringLiteral("未能打开浏览器，请手动访问下载页：\n") + kHttps);
        }
        // The runner is global and refers to `opened`, a local of this round, so the earlier one
        // has to be back before the round ends.
        core::setUrlHandlerRunner(previous);
    }
}

} // namespace

// The signed-in flag in step with the core's stream, the clean-up once a session ended (also with a
// meeting current), and sign-out with both of its questions.
#include "app/signout/logout.h"
#include "core/bridge_test_support.h"
#include "kit/app_snack_bar.h"
#include "shared/live/meeting_controller.h"
#include "shell/auth/auth_state.h"
#include "shell/bootstrap/bootstrap.h"
#include "shell/session/auth_flags.h"
#include "shell/storage/app_storage.h"
#include "support/bootstrap_test_support.h"
#include "support/routes_test_support.h"
#include "support/widget_input.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::app;
using namespace norvale::kit;
using core::ApiPort;

namespace {

// A user-scoped value that counts how often it was made: a new instance means the scope was reset.
int g_made = 0;
const platform::Provider<int> countedUserValue{QStringLiteral("countedUserValue"),
                                               [](platform::Ref) { return ++g_made; },
                                               platform::ProviderScope::user};

class AuthStreamTest : public ::testing::Test {
protected:
    AuthStreamTest()
    {
        g_made = 0;
        (void)test::awaitTask(rig.providers->future(bootstrapProvider));
        rig.providers->notifier(authedProvider).set(true);
        m_cleanup = rig.providers->watch(logoutCleanupProvider, [](bool) {});
        m_listening = listenToAuthState(rig.providers.get());
        test::runUntil([&] { return port->on(&ApiPort::authStateStream).callCount() == 1; });
        test::drainEvents();
        (void)rig.providers->read(countedUserValue);
    }
    std::optional<bool> authed() { return rig.providers->read(authedProvider); }
    void send(bool value)
    {
        port->on(&ApiPort::authStateStream).add(core::AuthState{value});
        ASSERT_TRUE(port->settle());
    }

    test::StartupRig rig;
    test::ScopedFakePort port{rig.providers.get()};
    platform::Subscription m_cleanup;
    platform::Subscription m_listening;
};

TEST_F(AuthStreamTest, OnlyAFallingFlagResetsTheUserScopeAndOnlyOnce)
{
    send(true);
    EXPECT_EQ(authed(), true);
    EXPECT_EQ(rig.providers->read(countedUserValue), 1);

    send(false);
    EXPECT_EQ(authed(), false);
    EXPECT_EQ(rig.providers->read(countedUserValue), 2) << "the scope was discarded";
    EXPECT_TRUE(rig.log.lines().contains(QStringLiteral("auth: authState false (401 kicked out or logout)")));

    send(false);
    send(true);
    port->on(&ApiPort::authStateStream).error(QStringLiteral("stream hiccup"));
    test::drainEvents();
    EXPECT_EQ(authed(), false) << "only a sign-in sets the flag";
    EXPECT_EQ(rig.providers->read(countedUserValue), 2) << "no second reset";
}

TEST_F(AuthStreamTest, ASessionEndedDuringAMeetingAbortsItBeforeTheStateGoes)
{
    for (const bool abortFails : {false, true}) {
        SCOPED_TRACE(abortFails ? "abort fails" : "abort succeeds");
        rig.providers->notifier(authedProvider).set(true);
        rig.providers->notifier(shared::meetingControllerProvider).markStarted(QStringLiteral("m-1"));
        auto& aborts = port->on(&ApiPort::markAborted);
        aborts.hold();
        const std::size_t before = aborts.callCount();
        send(false);
        ASSERT_EQ(aborts.callCount(), before + 1);
        EXPECT_EQ(std::get<0>(aborts.lastCall()), QStringLiteral("m-1"));
        EXPECT_EQ(rig.providers->read(shared::meetingControllerProvider).currentRecordingId,
                  QStringLiteral("m-1"))
            << "the controller stays until the abort has answered";
        const int made = rig.providers->read(countedUserValue);
        if (abortFails) {
            aborts.releaseError(0, std::make_exception_ptr(core::ApiError(QStringLiteral("INTERNAL_ERROR"),
                                                                          QStringLiteral("gone"))));
        } else {
            aborts.release(0);
        }
        ASSERT_TRUE(port->settle());
        EXPECT_EQ(rig.providers->read(shared::meetingControllerProvider).currentRecordingId, std::nullopt);
        EXPECT_EQ(rig.providers->read(countedUserValue), made + 1) << "the scope is reset either way";
        EXPECT_EQ(rig.log.lines()
                      .filter(QStringLiteral("abortCurrentMeeting failed after the session ended"))
                      .size(),
                  abortFails ? 1 : 0);
    }
}

// ---- sign-out ---------------------------------------------------------------------------------------

struct LogoutCase {
    const char* name;
    bool meeting;
    const char* answer; // the key pressed
    bool abortFails;
    const char* clearAuth; // "ok", "api", "other"
    QStringList calls;
    QStringList snacks;
};

TEST(Logout, AsksThenAbortsClearsAndForgetsTheCurrentAccount)
{
    const QList<LogoutCase> cases{
        {"plain", false, "settings-logout-confirm", false, "ok", {"clearAuth"}, {}},
        {"plain cancelled", false, "settings-logout-cancel", false, "ok", {}, {}},
        {"meeting", true, "settings-logout-force", false, "ok", {"markAborted", "clearAuth"}, {}},
        {"meeting cancelled", true, "settings-logout-cancel", false, "ok", {}, {}},
        {"abort fails",
         true,
         "settings-logout-force",
         true,
         "ok",
         {"markAborted", "clearAuth"},
         {"会议中断失败，重启后可在首页恢复提示中处理"}},
        {"clearAuth service error",
         false,
         "settings-logout-confirm",
         false,
         "api",
         {"clearAuth"},
         {"网络连接失败，请检查网络后重试"}},
        {"clearAuth unexpected",
         false,
         "settings-logout-confirm",
         false,
         "other",
         {"clearAuth"},
         {"登出失败，请重试"}},
    };
    for (const LogoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::AppRouterRig rig;
        QDir().mkpath(rig.base() + QStringLiteral("/Norvale"));
        const AppStorage storage = AppStorage::fromEnvironment();
        (void)test::awaitTask(storage.rememberAccount(QStringLiteral("138****8000"), QStringLiteral("u-1")));
        if (c.meeting) {
            rig.meetings().markStarted(QStringLiteral("m-1"));
        }
        if (c.abortFails) {
            rig.port->on(&ApiPort::markAborted)
                .fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("gone"));
        }
        if (QLatin1String(c.clearAuth) == QLatin1String("api")) {
            rig.port->on(&ApiPort::clearAuth)
                .fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        } else if (QLatin1String(c.clearAuth) == QLatin1String("other")) {
            rig.port->on(&ApiPort::clearAuth).panic(QStringLiteral("boom"));
        }
        auto window = test::themedWindow(900, 640);
        auto* page = new QWidget(window.get());
        page->show();
        bool done = false;
        auto run = [](QPointer<QWidget> context, bool* finished) -> QCoro::Task<void> {
            QCoro::Task<void> signingOut = logout(context);
            co_await std::move(signingOut);
            *finished = true;
        };
        QCoro::Task<void> running = run(QPointer<QWidget>(page), &done);
        test::drainEvents();
        auto* answer = test::findByKey<QPushButton>(window.get(), QString::fromLatin1(c.answer));
        ASSERT_NE(answer, nullptr);
        if (std::string(c.name) == "plain" || std::string(c.name) == "meeting") {
            test::saveScreen(window.get(), QStringLiteral("logout-dialog-") + QString::fromLatin1(c.name));
        }
        answer->click();
        ASSERT_TRUE(test::runUntil([&] { return done; }));
        test::drainEvents();
        QStringList calls =
            rig.port->callNames().filter(QRegularExpression(QStringLiteral("^(markAborted|clearAuth)$")));
        EXPECT_EQ(calls, c.calls);
        QStringList snacks;
        SnackBarMessenger* messenger = SnackBarMessenger::of(window.get());
        if (messenger->current() != nullptr) {
            snacks << messenger->current()->message();
        }
        EXPECT_EQ(snacks, c.snacks);
        const bool signedOut = !c.calls.isEmpty();
        EXPECT_EQ(storage.loadAccounts().current,
                  signedOut ? std::nullopt : std::optional(QStringLiteral("u-1")));
        EXPECT_EQ(storage.loadAccounts().accounts.size(), 1) << "the entries stay";
    }
}

TEST(Logout, TheDialogClosesUnansweredWhenTheSessionEndsUnderIt)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    router.go(QStringLiteral("/settings/account"));
    test::drainEvents();
    QWidget* row = rig.find(QStringLiteral("settings-logout"));
    ASSERT_NE(row, nullptr);
    test::click(row);
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("settings-logout-confirm")); }));
    QPointer<QWidget> confirm = rig.find(QStringLiteral("settings-logout-confirm"));

    rig.providers->notifier(authedProvider).set(false); // the service ended the session
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("page-auth")); }));
    ASSERT_TRUE(test::runUntil([&] { return confirm.isNull(); })) << "the dialog went with its page";
    test::drainEvents();
    EXPECT_EQ(rig.find(QStringLiteral("app-modal-overlay")), nullptr);
    EXPECT_FALSE(rig.port->callNames().contains(QStringLiteral("clearAuth")));
    test::saveScreen(rig.window.get(), QStringLiteral("logout-dialog-after-session-end"));
}

} // namespace

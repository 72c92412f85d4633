// The exits the user asks for while a meeting's minutes hold typing not saved: the close dialog's
// "直接退出", the remembered exit and the tray's "退出" each ask first, with the action "退出";
// staying keeps the program and the typing, discarding lets the exit go on.
#include "app/root/desktop_shell_host.h"
#include "app/root/shell_ready.h"
#include "platform/desktop/tray_backend.h"
#include "platform/router/router_provider.h"
#include "shell/session/auth_flags.h"
#include "support/app_root_test_support.h"
#include "support/widget_input.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <functional>

using namespace norvale;

namespace exit_guard_test {

// Checks that three ways of asking the program to exit stop at a question while edited minutes are
// unsaved. GuardRig brings up a signed-in DesktopShellHost on fakes, opens the minutes of m-1 and
// types a line; the test then takes one exit, waits for the question and answers it. Exits show up
// as entries in exitCodes, and delayed steps are reached by advancing the rig's clock.
const QString kAsked = QStringLiteral("当前纪要已修改但未保存，退出 前是否先保存？");

// The fake tray is installed before startOnTypedMinutes builds the host, and the destructor drops
// the host before the former tray returns, so the host spends its whole life on the fake.
struct GuardRig : test::AppRootRig {
    GuardRig() { m_previousTray = platform::setTrayBackend(&tray); }
    ~GuardRig()
    {
        host.reset();
        platform::setTrayBackend(m_previousTray);
    }

    // The host up with the tray, signed in, on the minutes of m-1 with a line typed and not saved.
    void startOnTypedMinutes()
    {
        port->on(&core::ApiPort::exportNote).reply(QStringLiteral("# 纪要\n\n- 决定发布"));
        port->on(&core::ApiPort::hasNote).reply(true);
        port->on(&core::ApiPort::loadPersistedAuth)
            .reply(core::AuthSession{.maskedPhone = QStringLiteral("138****8000"),
                                     .userId = QStringLiteral("u-1")});
        // closeBehavior is read when the key is asked for, not when the handler is set, so a test
        // can still change it after the start. Keys not listed here answer as unset.
        port->on(&core::ApiPort::configGet).handle([this](const QString& key) -> std::optional<QString> {
            if (key == QLatin1String("onboarded")) {
                return QStringLiteral("true");
            }
            if (key == QLatin1String("consent_version")) {
                return QStringLiteral("1.9");
            }
            if (key == QLatin1String("close_behavior")) {
                return closeBehavior;
            }
            return std::nullopt;
        });
        host = std::make_unique<app::DesktopShellHost>(nullptr, false);
        host->resize(1200, 720);
        host->show();
        ASSERT_TRUE(test::runUntil([&] { return findOnHost(QStringLiteral("page-home")) != nullptr; }));
        clock->advance(1'000); // the tray's set-up
        ASSERT_FALSE(tray.menu.isEmpty());
        providers->read(platform::routerProvider)->go(QStringLiteral("/postmeeting/m-1"));
        ASSERT_TRUE(test::runUntil([&] {
            QWidget* edit = findOnHost(QStringLiteral("postmeeting-edit"));
            return edit != nullptr && edit->isVisible() && edit->isEnabled();
        })) << providers->read(platform::routerProvider)->location().toStdString()
            << "\n"
            << log.lines().join(QLatin1Char('\n')).toStdString();
        test::drainEvents();
        // The button is looked up again once pending events have run, because the one seen by the
        // wait may have been replaced since.
        QWidget* edit = findOnHost(QStringLiteral("postmeeting-edit"));
        ASSERT_NE(edit, nullptr) << "the minutes stay";
        test::click(edit);
        test::drainEvents();
        auto* field = test::findByKey<QPlainTextEdit>(host.get(), QStringLiteral("postmeeting-content"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // The line goes to the very end because the staying case later checks that the text ends
        // with it.
        field->moveCursor(QTextCursor::End);
        field->insertPlainText(QStringLiteral("\n未保存的一行"));
        test::drainEvents();
    }

    QWidget* findOnHost(const QString& key) { return test::findByKey(host.get(), key); }
    bool asking()
    {
        for (QLabel* label : host->findChildren<QLabel*>()) {
            // The label must be visible and match the exact wording, so a hidden one or a question
            // that names another action does not count.
            if (label->isVisible() && label->text() == kAsked) {
                return true;
            }
        }
        return false;
    }

    std::optional<QString> closeBehavior; // as stored
    platform::FakeTrayBackend tray;
    std::unique_ptr<app::DesktopShellHost> host;

private:
    platform::TrayBackend* m_previousTray = nullptr;
};

TEST(ExitGuard, EveryExitTheUserAsksForAsksForTypedMinutesFirst)
{
    struct Road {
        const char* name;
        std::function<void(GuardRig&)> exit;
    };
    const Road roads[] = {
        {"the close dialog's 直接退出",
         [](GuardRig& rig) {
             Q_EMIT rig.window.closeRequested();
             // A failed ASSERT leaves only this lambda; the test goes on to its own wait for the
             // question and reports the missing question there as well.
             ASSERT_TRUE(test::runUntil([&] { return rig.findOnHost(QStringLiteral("close-ask-exit")); }));
             test::click(rig.findOnHost(QStringLiteral("close-ask-exit")));
         }},
        {"the remembered exit",
         [](GuardRig& rig) {
             rig.closeBehavior = QStringLiteral("exit");
             Q_EMIT rig.window.closeRequested();
         }},
        {"the tray's 退出", [](GuardRig& rig) { Q_EMIT rig.tray.menuItemClicked(QStringLiteral("exit")); }},
    };
    for (const Road& road : roads) {
        // Three roads by two answers make six runs, each on a new rig, so no typing, stored choice
        // or exit code carries over.
        for (const bool stay : {true, false}) {
            SCOPED_TRACE(std::string(road.name) + (stay ? ", staying" : ", discarding"));
            GuardRig rig;
            ASSERT_NO_FATAL_FAILURE(rig.startOnTypedMinutes());
            road.exit(rig);
            // The wait also ends on an exit code, so a road that exits without asking is caught at
            // once instead of using up the time limit. The continue lets the remaining runs go on
            // after such a failure.
            if (!test::runUntil([&] { return rig.asking() || !rig.exitCodes.isEmpty(); }) || !rig.asking()) {
                ADD_FAILURE() << "the minutes do not ask with the action 退出; exits: "
                              << rig.exitCodes.size();
                continue;
            }
            EXPECT_TRUE(rig.exitCodes.isEmpty()) << "nothing ends before the answer";
            test::click(rig.findOnHost(stay ? QStringLiteral("postmeeting-dirty-cancel")
                                            : QStringLiteral("postmeeting-dirty-discard")));
            if (stay) {
                test::drainEvents();
                // Three seconds on the rig's clock give an exit that was merely delayed the chance
                // to show itself.
                rig.clock->advance(3'000);
                EXPECT_TRUE(rig.exitCodes.isEmpty());
                auto* field =
                    test::findByKey<QPlainTextEdit>(rig.host.get(), QStringLiteral("postmeeting-content"));
                ASSERT_NE(field, nullptr);
                EXPECT_TRUE(field->toPlainText().endsWith(QStringLiteral("未保存的一行")))
                    << "the typing stays";
            } else {
                // The exit may follow its answer after a delay on the rig's clock, so each poll
                // moves that clock by 100 ms; waiting alone would not advance it.
                ASSERT_TRUE(test::runUntil([&] {
                    rig.clock->advance(100);
                    return !rig.exitCodes.isEmpty();
                }));
                // Discarding must let the exit through without writing the typed line on the way.
                EXPECT_EQ(rig.port->on(&core::ApiPort::saveNote).callCount(), 0u);
            }
        }
    }
}

} // namespace exit_guard_test

// The close decision over fakes for configuration, readiness, recording, the exit, the tray and the
// dialogs; the installer's request; the real close dialog and protection dialogs on screen.
#include "app/exit/close_gatekeeper.h"
#include "kit/confirm_dialog.h"
#include "platform/async/completer.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/widget_input.h"
#include "tray_rig.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::app;

namespace {

using Answer = std::optional<bool>;

QCoro::Task<std::optional<QString>> storedValue(std::optional<QString> value, bool* failed)
{
    if (*failed) {
        co_return std::nullopt;
    }
    co_return value;
}

QCoro::Task<void> record(QStringList* log, QString entry)
{
    log->append(entry);
    co_return;
}

QCoro::Task<std::optional<CloseChoice>> choiceAnswer(std::optional<CloseChoice> choice)
{
    co_return choice;
}

QCoro::Task<Answer> heldAnswer(platform::Completer<Answer> completer)
{
    co_return co_await completer.wait();
}

// Fakes for everything the gatekeeper is bound to; `roads` records what was carried out.
struct Rig {
    Rig()
    {
        ops.readCloseBehavior = [this] { return storedValue(stored, &readFails); };
        ops.writeCloseBehavior = [this](QString value) {
            return record(&roads, QStringLiteral("write ") + value);
        };
        ops.isShellReady = [this] { return ready; };
        ops.isRecording = [this] { return recording; };
        ops.exitNow = [this] { return record(&roads, QStringLiteral("exit")); };
        ops.hideToTray = [this](bool duringMeeting) {
            return record(&roads, duringMeeting ? QStringLiteral("hide meeting") : QStringLiteral("hide"));
        };
        ops.context = [this] { return hasContext ? &page : nullptr; };
        ops.askDialog = [this](QWidget*) {
            roads << QStringLiteral("ask");
            return choiceAnswer(choice);
        };
        ops.confirm = [this](QWidget*, QString, QString, QString title, QString key, std::optional<QString>,
                             QString, bool) {
            roads << QStringLiteral("confirm ") + key;
            if (holdConfirm) {
                return heldAnswer(held);
            }
            const Answer answer = answers.isEmpty() ? Answer() : answers.takeFirst();
            platform::Completer<Answer> now;
            now.complete(answer);
            return heldAnswer(now);
        };
        gatekeeper = std::make_unique<CloseGatekeeper>(ops);
    }

    void close() { test::runTask(gatekeeper->onCloseRequested()); }

    CloseGatekeeperOps ops;
    std::unique_ptr<CloseGatekeeper> gatekeeper;
    QWidget page;
    bool ready = true;
    bool recording = false;
    bool readFails = false;
    bool hasContext = true;
    std::optional<QString> stored;
    std::optional<CloseChoice> choice;
    QList<Answer> answers;
    bool holdConfirm = false;
    platform::Completer<Answer> held;
    QStringList roads;
};

TEST(CloseGatekeeper, DecisionTable)
{
    struct Case {
        bool ready;
        bool recording;
        std::optional<QString> stored;
        bool readFails;
        QStringList roads;
    };
    const QStringList protect{QStringLiteral("confirm close-protect-hide")};
    const Case cases[] = {
        {false, false, QStringLiteral("tray"), false, {QStringLiteral("exit")}},
        {false, true, QStringLiteral("ask"), false, {QStringLiteral("exit")}},
        {true, true, QStringLiteral("exit"), false, protect},
        {true, true, std::nullopt, true, protect},
        {true, false, QStringLiteral("exit"), false, {QStringLiteral("exit")}},
        {true, false, QStringLiteral("tray"), false, {QStringLiteral("hide")}},
        {true, false, QStringLiteral("ask"), false, {QStringLiteral("ask")}},
        {true, false, QStringLiteral("sometimes"), false, {QStringLiteral("ask")}},
        {true, false, std::nullopt, false, {QStringLiteral("ask")}},
        {true, false, QStringLiteral("exit"), true, {QStringLiteral("ask")}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.ready = c.ready;
        rig.recording = c.recording;
        rig.stored = c.stored;
        rig.readFails = c.readFails;
        rig.close();
        EXPECT_EQ(rig.roads, c.roads)
            << "ready=" << c.ready << " recording=" << c.recording
            << " stored=" << qPrintable(c.stored.value_or(QStringLiteral("<none>")));
        EXPECT_FALSE(rig.gatekeeper->busy());
    }
}

TEST(CloseGatekeeper, AskDialogAnswersAndRemembering)
{
    struct Case {
        std::optional<CloseChoice> choice;
        QStringList roads;
    };
    const Case cases[] = {
        {std::nullopt, {QStringLiteral("ask")}},
        {CloseChoice{core::CloseBehavior::exit, false}, {QStringLiteral("ask"), QStringLiteral("exit")}},
        {CloseChoice{core::CloseBehavior::exit, true},
         {QStringLiteral("ask"), QStringLiteral("write exit"), QStringLiteral("exit")}},
        {CloseChoice{core::CloseBehavior::tray, true},
         {QStringLiteral("ask"), QStringLiteral("write tray"), QStringLiteral("hide")}},
    };
    for (const Case& c : cases) {
        test::LogCapture info;
        Rig rig;
        rig.choice = c.choice;
        rig.close();
        EXPECT_EQ(rig.roads, c.roads);
        if (c.choice) {
            const QString name = c.choice->choice == core::CloseBehavior::exit ? QStringLiteral("exit")
                                                                               : QStringLiteral("tray");
            EXPECT_EQ(info.lines({.level = core::QsLogLevel::info})
                          .filter(QStringLiteral("exit: closeGatekeeper writeConfig: "))
                          .size(),
                      1);
            EXPECT_TRUE(info.lines({.level = core::QsLogLevel::info})
                            .filter(QStringLiteral("ms choice=") + name)
                            .size() == 1)
                << info.lines({.level = core::QsLogLevel::info}).join('\n').toStdString();
        }
    }
}

TEST(CloseGatekeeper, ProtectionDialogsDuringAMeeting)
{
    struct Case {
        QList<Answer> answers;
        QStringList roads;
    };
    const QString first = QStringLiteral("confirm close-protect-hide");
    const QString second = QStringLiteral("confirm close-protect-exit-confirm");
    const Case cases[] = {
        {{Answer()}, {first}},
        {{true}, {first, QStringLiteral("hide meeting")}},
        {{false, Answer()}, {first, second}},
        {{false, false}, {first, second}},
        {{false, true}, {first, second, QStringLiteral("exit")}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.recording = true;
        rig.answers = c.answers;
        rig.close();
        EXPECT_EQ(rig.roads, c.roads);
    }
}

TEST(CloseGatekeeper, TwoClosesRunOneDecisionAndForceExitDuringItIsSuppressed)
{
    test::LogCapture warnings;
    Rig rig;
    rig.recording = true;
    rig.holdConfirm = true;
    QCoro::Task<void> first = rig.gatekeeper->onCloseRequested();
    test::drainEvents();
    ASSERT_TRUE(rig.gatekeeper->busy());
    test::runTask(rig.gatekeeper->onCloseRequested());
    test::runTask(rig.gatekeeper->forceExit(QStringLiteral("安装器握手退出")));
    EXPECT_EQ(rig.roads, QStringList{QStringLiteral("confirm close-protect-hide")});
    EXPECT_EQ(warnings.lines({.level = core::QsLogLevel::warn}),
              QStringList{QStringLiteral("close: 安装器握手退出被进行中的关闭流程抑制，未退出")});
    rig.held.complete(Answer());
    ASSERT_TRUE(test::runUntil([&] { return !rig.gatekeeper->busy(); }));
}

TEST(CloseGatekeeper, ForceExitRoads)
{
    struct Case {
        bool ready;
        bool recording;
        bool hasContext;
        QList<Answer> answers;
        QStringList roads;
        QStringList warnings;
    };
    const QString reason = QStringLiteral("强更退出");
    const QString confirm = QStringLiteral("confirm forced-update-exit-confirm");
    const QString waiting = QStringLiteral("close: 强更退出等待录音保护确认中（无人值守升级将阻塞）");
    const Case cases[] = {
        {false, true, true, {}, {QStringLiteral("exit")}, {}},
        {true, false, true, {}, {QStringLiteral("exit")}, {}},
        {true,
         true,
         false,
         {},
         {},
         {QStringLiteral("close: 强更退出遇录音保护但无 UI 上下文，未退出（可重点）")}},
        {true,
         true,
         true,
         {Answer()},
         {confirm},
         {waiting, QStringLiteral("close: 强更退出被录音保护取消，未退出")}},
        {true, true, true, {true}, {confirm, QStringLiteral("exit")}, {waiting}},
    };
    for (const Case& c : cases) {
        test::LogCapture warnings;
        Rig rig;
        rig.ready = c.ready;
        rig.recording = c.recording;
        rig.hasContext = c.hasContext;
        rig.answers = c.answers;
        test::runTask(rig.gatekeeper->forceExit(reason));
        EXPECT_EQ(rig.roads, c.roads);
        EXPECT_EQ(warnings.lines({.level = core::QsLogLevel::warn}), c.warnings);
        EXPECT_FALSE(rig.gatekeeper->busy());
    }
}

QCoro::Task<bool> pagesAnswer(QStringList* roads, bool leave)
{
    roads->append(QStringLiteral("pages"));
    co_return leave;
}

TEST(CloseGatekeeper, TheUsersExitsAskThePagesFirstAndTheProgramsOwnDoNot)
{
    struct Case {
        const char* name;
        bool recording;
        std::optional<QString> stored;
        std::optional<CloseChoice> choice;
        QList<Answer> answers;
        bool forced; // the installer's or the forced update's exit
        QStringList roadsBeforePages;
        bool asksPages;
    };
    const CloseChoice exitOnce{core::CloseBehavior::exit, false};
    const QString first = QStringLiteral("confirm close-protect-hide");
    const QString second = QStringLiteral("confirm close-protect-exit-confirm");
    const Case cases[] = {
        {"直接退出", false, std::nullopt, exitOnce, {}, false, {QStringLiteral("ask")}, true},
        {"the remembered exit", false, QStringLiteral("exit"), std::nullopt, {}, false, {}, true},
        {"强制退出 during a meeting",
         true,
         std::nullopt,
         std::nullopt,
         {false, true},
         false,
         {first, second},
         true},
        {"the program's own exit", false, std::nullopt, std::nullopt, {}, true, {}, false},
    };
    for (const Case& c : cases) {
        for (const bool leave : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (leave ? ", the pages let go" : ", a page keeps the program"));
            Rig rig;
            rig.ops.confirmLeavingPages = [&rig, leave] { return pagesAnswer(&rig.roads, leave); };
            rig.gatekeeper = std::make_unique<CloseGatekeeper>(rig.ops);
            rig.recording = c.recording;
            rig.stored = c.stored;
            rig.choice = c.choice;
            rig.answers = c.answers;
            if (c.forced) {
                test::runTask(rig.gatekeeper->forceExit(QStringLiteral("安装器握手退出")));
            } else {
                rig.close();
            }
            QStringList expected = c.roadsBeforePages;
            if (c.asksPages) {
                expected << QStringLiteral("pages");
            }
            if (leave || !c.asksPages) {
                expected << QStringLiteral("exit");
            }
            EXPECT_EQ(rig.roads, expected);
            EXPECT_FALSE(rig.gatekeeper->busy());
        }
    }
}

TEST(CloseGatekeeper, WithoutAPageTheDialogStepsLeaveTheWindowOpen)
{
    for (const bool recording : {false, true}) {
        Rig rig;
        rig.recording = recording;
        rig.hasContext = false;
        rig.close();
        EXPECT_TRUE(rig.roads.filter(QStringLiteral("exit")).isEmpty());
    }
}

TEST(CloseDialogs, Screens)
{
    auto window = test::themedWindow(1024, 640);
    {
        QCoro::Task<std::optional<CloseChoice>> asking = showCloseAskDialog(window.get());
        test::drainEvents();
        auto* remember = test::findByKey<QCheckBox>(window.get(), QStringLiteral("close-ask-remember"));
        ASSERT_NE(remember, nullptr);
        EXPECT_FALSE(remember->isChecked());
        test::saveScreen(window.get(), QStringLiteral("close_ask_dialog"));
        remember->setChecked(true);
        test::click(test::findByKey(window.get(), QStringLiteral("close-ask-tray")));
        std::optional<CloseChoice> answer;
        test::runTask([](QCoro::Task<std::optional<CloseChoice>> task,
                         std::optional<CloseChoice>* out) -> QCoro::Task<void> {
            *out = co_await std::move(task);
        }(std::move(asking), &answer));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->choice, core::CloseBehavior::tray);
        EXPECT_TRUE(answer->remember);
    }
    CloseGatekeeperOps ops = appCloseGatekeeperOps();
    for (const auto& [key, name] :
         {std::pair{QStringLiteral("close-protect-hide"), QStringLiteral("close_protect_dialog")},
          std::pair{QStringLiteral("close-protect-exit-confirm"),
                    QStringLiteral("close_protect_force_dialog")}}) {
        const bool first = key == QLatin1String("close-protect-hide");
        QCoro::Task<Answer> asking =
            first ? ops.confirm(
                        window.get(), QStringLiteral("隐藏到托盘"),
                        QStringLiteral("会议将继续在后台进行，可随时从系统托盘恢复窗口。确定要退出吗？"),
                        QStringLiteral("会议进行中"), key, QStringLiteral("仍要退出"),
                        QStringLiteral("close-protect-exit"), false)
                  : ops.confirm(
                        window.get(), QStringLiteral("强制退出"),
                        QStringLiteral(
                            "正在进行的会议将被强制结束，转写与纪要可能不完整。建议改用「隐藏到托盘」。"),
                        QStringLiteral("强制退出"), key, std::nullopt, QString(), true);
        test::drainEvents();
        ASSERT_NE(test::findByKey(window.get(), key), nullptr);
        test::saveScreen(window.get(), name);
        test::click(test::findByKey(window.get(), key));
        test::runTask(std::move(asking));
    }
}

} // namespace

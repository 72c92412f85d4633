// The sign-in form over the fake port: which buttons are enabled, the code request with its
// countdown and failures in virtual time, the proxy hint, Enter, late replies, the order of the
// sign-in call, the device id and the accounts file.
#include "core/services/proxy_config_provider.h"
#include "shell/auth/auth_service.h"
#include "shell/login/login_form.h"
#include "shell/storage/app_storage.h"
#include "support/decorated_inputs.h"
#include "support/routes_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using core::ApiPort;

namespace {

// Exercises the sign-in form against a scripted port: the tests fill two fields, start a code
// request or a sign-in, and read back buttons, texts and recorded calls. The fixture owns the rig,
// the window and the form and counts successes through the form's callback. Answers are set ahead,
// or held and released later so that a test can look at the form in mid-call; events have to run
// before an answer shows. The countdown follows the rig's clock, which tests advance by hand.
// Retry messages are also parsed on their own, and one test calls the service without the form.
core::AuthSession session(const QString& userId)
{
    core::AuthSession signedIn;
    signedIn.userId = userId;
    return signedIn;
}

// Everything but the mode keeps its default, which is enough here because the hint cases differ by
// mode alone.
core::ProxyConfig proxyIn(core::ProxyMode mode)
{
    core::ProxyConfig config;
    config.mode = mode;
    return config;
}

// Gives a test a shown form with no proxy configured. Tests may delete or replace the form, so the
// helpers look widgets up afresh on every call instead of keeping pointers.
class LoginFormTest : public ::testing::Test {
protected:
    LoginFormTest()
    {
        // Scripted before the form is built, so a proxy read made during construction already
        // finds its answer.
        rig.port->on(&ApiPort::proxyConfigGet).reply(proxyIn(core::ProxyMode::off));
        window = test::themedWindow(480, 640);
        form = new LoginForm(
            [this]() -> QCoro::Task<void> {
                // Counts when the form calls back, not when it awaits the returned task. The inner
                // coroutine captures nothing, so it does not depend on this lambda living on.
                ++successes;
                return []() -> QCoro::Task<void> { co_return; }();
            },
            window.get());
        form->show();
        form->adjustSize();
        test::drainEvents();
    }
    ~LoginFormTest() override
    {
        // A test may have deleted the form already; the QPointer is then null and deleting null
        // does nothing. The form goes before the window that is its parent.
        delete form;
        window.reset();
    }
    QPushButton* button(const char* key)
    {
        return test::findByKey<QPushButton>(form, QString::fromLatin1(key));
    }
    QLabel* label(const char* key) { return test::findByKey<QLabel>(form, QString::fromLatin1(key)); }
    // setText replaces the whole text without key events. The filtering of typed and pasted input
    // has its own test, which uses real keys and the clipboard.
    void type(const QString& phone, const QString& code)
    {
        form->phoneField()->setText(phone);
        form->codeField()->setText(code);
    }
    // A widget that was never created counts as not shown, so callers need no null check.
    // Visibility is taken relative to the form, whatever the state of the window.
    bool shown(const char* key)
    {
        QWidget* widget = test::findByKey(form, QString::fromLatin1(key));
        return widget != nullptr && widget->isVisibleTo(form);
    }

    // Declared first and therefore destroyed last, so the port and the clock still exist while the
    // window goes.
    test::AppRouterRig rig;
    std::unique_ptr<QWidget> window;
    QPointer<LoginForm> form;
    int successes = 0;
};

TEST_F(LoginFormTest, ButtonsFollowTheFieldsAndTheActivities)
{
    struct Case {
        const char* phone;
        const char* code;
        bool send;
        bool submit;
    };
    // Sending needs a phone text and submitting needs both texts, but neither checks length or
    // format: "1" with "1" enables both buttons.
    const Case cases[] = {{"", "", false, false},
                          {"1", "", true, false},
                          {"", "123456", false, false},
                          {"1", "1", true, true},
                          {"138 0013 8000", "12", true, true}};
    for (const Case& c : cases) {
        type(QString::fromUtf8(c.phone), QString::fromUtf8(c.code));
        EXPECT_EQ(button("login-send-sms")->isEnabled(), c.send) << c.phone << "/" << c.code;
        EXPECT_EQ(button("login-submit")->isEnabled(), c.submit) << c.phone << "/" << c.code;
    }
    rig.port->on(&ApiPort::sendSms).hold();
    type(QStringLiteral("13800138000"), QStringLiteral("1"));
    // No events are drained before the checks below, so the button must be turned off within this
    // call, not when the request is answered.
    form->sendCode();
    EXPECT_FALSE(button("login-send-sms")->isEnabled()) << "while sending";
    EXPECT_TRUE(button("login-submit")->isEnabled()) << "a sign-in may start while a code is requested";
    // Answers the held request so that it is not left waiting when the fixture is torn down.
    rig.port->on(&ApiPort::sendSms).release(0, core::SmsResult{.sent = true, .expiresIn = 300});
    test::drainEvents();
}

TEST_F(LoginFormTest, CodeRequestOutcomesInVirtualTime)
{
    struct Case {
        std::optional<QString> failure; // none: sent with a validity of 300 s
        int countdown;
        std::optional<QString> error;
    };
    // A sent code starts 60 seconds, whatever its validity of 300. A failure counts down from the
    // wait named in its message, 45 here, and without a usable wait there is no countdown, only
    // the message.
    const Case cases[] = {
        {std::nullopt, 60, std::nullopt},
        {QStringLiteral("请 45 秒后再试"), 45, QStringLiteral("请 45 秒后再试")},
        {QStringLiteral("发送太频繁"), 0, QStringLiteral("发送太频繁")},
        {QStringLiteral("请 0 秒后再试"), 0, QStringLiteral("请 0 秒后再试")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.value_or(QStringLiteral("sent")).toStdString());
        // A new form for each row, so no countdown or message from the previous row is left over.
        // No sign-in happens here, so its callback has nothing to do.
        delete form;
        form = new LoginForm([]() -> QCoro::Task<void> { co_return; }, window.get());
        form->show();
        if (c.failure) {
            rig.port->on(&ApiPort::sendSms).fail(QStringLiteral("RATE_LIMITED"), *c.failure);
        } else {
            rig.port->on(&ApiPort::sendSms).reply(core::SmsResult{.sent = true, .expiresIn = 300});
        }
        type(QStringLiteral("13800138000"), QString());
        form->sendCode();
        test::drainEvents();
        EXPECT_FALSE(form->sending());
        EXPECT_EQ(form->countdownSeconds(), c.countdown);
        EXPECT_EQ(form->errorText(), c.error);
        if (!c.failure) {
            // 300 seconds of validity are shown as 300 / 60 = 5 minutes.
            EXPECT_EQ(label("login-expire-hint")->text(), QStringLiteral("验证码 5 分钟内有效"));
            EXPECT_TRUE(shown("login-expire-hint"));
        } else {
            EXPECT_FALSE(shown("login-expire-hint"));
        }
        // The rest of the loop checks ticking and needs a running countdown, so rows without one
        // end here.
        if (c.countdown == 0) {
            EXPECT_TRUE(button("login-send-sms")->isEnabled()) << "no countdown: another request at once";
            EXPECT_EQ(button("login-send-sms")->text(), QStringLiteral("发送验证码"));
            continue;
        }
        EXPECT_EQ(button("login-send-sms")->text(), QStringLiteral("%1s").arg(c.countdown));
        EXPECT_FALSE(button("login-send-sms")->isEnabled());
        rig.clock->advance(1000);
        EXPECT_EQ(button("login-send-sms")->text(), QStringLiteral("%1s").arg(c.countdown - 1));
        EXPECT_EQ(form->errorText(), c.error) << "the message stays while counting";
        // One second has already passed, so the remainder is advanced: for 45 that is 44 * 1000
        // ms, which lands exactly on zero.
        rig.clock->advance(qint64(c.countdown - 1) * 1000);
        EXPECT_EQ(form->countdownSeconds(), 0);
        EXPECT_EQ(button("login-send-sms")->text(), QStringLiteral("发送验证码"));
        EXPECT_TRUE(button("login-send-sms")->isEnabled());
        EXPECT_EQ(form->errorText(), std::nullopt) << "the countdown's end clears the message";
        EXPECT_EQ(rig.clock->pendingTimers(), 0) << "the countdown stopped";
    }
}

TEST(ParseRetryAfter, TakesOnlyAsciiDigitsThatFitAnInt)
{
    // The wait is accepted with a blank on both sides of the digits, and the first match wins, so
    // "3 ... 9" gives 3. Zero gives none, hence no countdown for it in the form. 2147483647 is the
    // largest 32-bit int; one more must give none instead of wrapping round.
    const std::pair<QString, std::optional<int>> cases[] = {
        {QStringLiteral("请 45 秒后再试"), 45},
        {QStringLiteral("发送过于频繁，请 120 秒后再试。"), 120},
        {QStringLiteral("请 3 秒后再试，或请 9 秒后再试"), 3},
        {QStringLiteral("请 0 秒后再试"), std::nullopt},
        {QStringLiteral("请45秒后再试"), std::nullopt},
        {QStringLiteral("请 ４５ 秒后再试"), std::nullopt},
        {QStringLiteral("请 2147483647 秒后再试"), 2147483647},
        {QStringLiteral("请 2147483648 秒后再试"), std::nullopt},
        {QStringLiteral("请 99999999999999999999 秒后再试"), std::nullopt},
        {QStringLiteral("网络异常"), std::nullopt},
    };
    for (const auto& [message, expected] : cases) {
        EXPECT_EQ(parseRetryAfter(message), expected) << message.toStdString();
    }
}

// The hint appears unless a proxy is known to be in use: a configuration still loading or failing
// to load counts as no proxy. A failure with another code never brings it up, even with the proxy
// off.
TEST_F(LoginFormTest, ProxyHintOnlyForNetworkFailuresWithoutAProxy)
{
    struct Case {
        const char* name;
        // A function rather than a value, because rows differ in what the port does: answer, hold
        // back or fail.
        std::function<void(test::FakeApiPort&)> proxy;
        QString code;
        bool hint;
    };
    const Case cases[] = {
        {"off",
         [](test::FakeApiPort& p) { p.on(&ApiPort::proxyConfigGet).reply(proxyIn(core::ProxyMode::off)); },
         QStringLiteral("NETWORK_ERROR"), true},
        {"http",
         [](test::FakeApiPort& p) { p.on(&ApiPort::proxyConfigGet).reply(proxyIn(core::ProxyMode::http)); },
         QStringLiteral("NETWORK_ERROR"), false},
        {"socks5",
         [](test::FakeApiPort& p) { p.on(&ApiPort::proxyConfigGet).reply(proxyIn(core::ProxyMode::socks5)); },
         QStringLiteral("NETWORK_ERROR"), false},
        {"loading", [](test::FakeApiPort& p) { p.on(&ApiPort::proxyConfigGet).hold(); },
         QStringLiteral("NETWORK_ERROR"), true},
        {"failed", [](test::FakeApiPort& p) { p.on(&ApiPort::proxyConfigGet).fail(QStringLiteral("X"), {}); },
         QStringLiteral("NETWORK_ERROR"), true},
        {"other failure",
         [](test::FakeApiPort& p) { p.on(&ApiPort::proxyConfigGet).reply(proxyIn(core::ProxyMode::off)); },
         QStringLiteral("CODE_INVALID"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.proxy(*rig.port);
        // Makes the provider read again under this row's script. Without it the configuration
        // loaded earlier would stay in use and the rows would not differ.
        rig.providers->invalidate(core::proxyConfigProvider);
        test::drainEvents();
        rig.port->on(&ApiPort::login).fail(c.code, QStringLiteral("offline"));
        type(QStringLiteral("13800138000"), QStringLiteral("123456"));
        form->submit();
        ASSERT_TRUE(rig.port->settle());
        EXPECT_TRUE(shown("login-error"));
        EXPECT_EQ(shown("login-proxy-hint"), c.hint);
        if (std::string(c.name) == "off") {
            form->adjustSize();
            test::saveScreen(window.get(), QStringLiteral("login-error-proxy-hint"));
        }
        // The held read is answered before the next row scripts the same call, so it cannot arrive
        // in the middle of that row.
        if (std::string(c.name) == "loading") {
            rig.port->on(&ApiPort::proxyConfigGet).release(0, proxyIn(core::ProxyMode::off));
            test::drainEvents();
        }
    }
}

// Enter goes through the same condition as the button, so an empty code sends nothing.
TEST_F(LoginFormTest, EnterSignsInOnlyWhenTheButtonWouldAndOnlyOnce)
{
    rig.port->on(&ApiPort::login).hold();
    type(QStringLiteral("13800138000"), QString());
    test::pressKey(form->codeField(), Qt::Key_Return);
    test::drainEvents();
    EXPECT_EQ(rig.port->on(&ApiPort::login).callCount(), 0u) << "code empty: the button is disabled";
    form->codeField()->setText(QStringLiteral("123456"));
    test::pressKey(form->codeField(), Qt::Key_Return);
    // Pressed while the first sign-in is still unanswered. The form has to be busy from the first
    // press on, or a second login call would be recorded.
    test::pressKey(form->codeField(), Qt::Key_Return);
    ASSERT_TRUE(rig.port->settle());
    EXPECT_EQ(rig.port->on(&ApiPort::login).callCount(), 1u);
    rig.port->on(&ApiPort::login).release(0, session(QStringLiteral("u-1")));
    ASSERT_TRUE(rig.port->settle());
}

// Enter on 发送验证码 or 登录 turns that button off while it works; the focus goes to the code field
// (typed next, or again after a wrong code), not on to the terms link after the form.
TEST_F(LoginFormTest, EnterOnABusyButtonLeavesTheFocusInTheCodeField)
{
    // With both calls held, the buttons stay off long enough to check where the focus went before
    // an answer arrives.
    rig.port->on(&ApiPort::sendSms).hold();
    rig.port->on(&ApiPort::login).hold();
    for (const bool sending : {true, false}) {
        const char* key = sending ? "login-send-sms" : "login-submit";
        SCOPED_TRACE(key);
        type(QStringLiteral("13800138000"), QStringLiteral("123456"));
        QPushButton* pressed = button(key);
        ASSERT_TRUE(pressed->isEnabled());
        // Qt hands the focus on when the focused widget is disabled. The button must hold it
        // first, or the focus check below would prove nothing about that move.
        pressed->setFocus(Qt::TabFocusReason);
        test::pressKey(pressed, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_FALSE(pressed->isEnabled()) << "while it works";
        EXPECT_EQ(QApplication::focusWidget(), form->codeField());
        test::drainEvents();
        if (sending) {
            rig.port->on(&ApiPort::sendSms).release(0, core::SmsResult{.sent = true, .expiresIn = 300});
        } else {
            // A rejected code enables the form again, and the focus must still be in the code
            // field for the next attempt.
            rig.port->on(&ApiPort::login)
                .releaseError(0, std::make_exception_ptr(core::ApiError(QStringLiteral("INVALID_CODE"),
                                                                        QStringLiteral("wrong"))));
        }
        ASSERT_TRUE(rig.port->settle());
        EXPECT_EQ(QApplication::focusWidget(), form->codeField()) << "after the answer";
    }
}

TEST_F(LoginFormTest, LateRepliesAfterTheFormWentAreDropped)
{
    rig.port->on(&ApiPort::sendSms).hold();
    rig.port->on(&ApiPort::login).hold();
    type(QStringLiteral("13800138000"), QStringLiteral("123456"));
    form->sendCode();
    form->submit();
    // The sign-in reads the device id before it calls login, so events must run until both held
    // calls have reached the port. Otherwise there would be no login call to release below.
    ASSERT_TRUE(rig.port->settle());
    delete form;
    rig.port->on(&ApiPort::sendSms).release(0, core::SmsResult{.sent = true, .expiresIn = 300});
    rig.port->on(&ApiPort::login).release(0, session(QStringLiteral("u-late")));
    ASSERT_TRUE(rig.port->settle());
    EXPECT_EQ(successes, 0);
    // A late success of the code request must not start a countdown for a form that is gone.
    EXPECT_EQ(rig.clock->pendingTimers(), 0);
}

TEST_F(LoginFormTest, SignInSendsTheTextsAsTypedAndKeepsOrMakesTheDeviceId)
{
    const QString kept = QStringLiteral("8a3e8f6c-1b7d-4c5e-9f2a-0d1e2f3a4b5c");
    struct Case {
        const char* name;
        std::function<void(test::FakeApiPort&)> stored;
        bool reused;
    };
    // An absent, empty or unreadable id is no obstacle: a new one is made and the sign-in goes on.
    // The answers are one-shot, so none carries over into the next row.
    const Case cases[] = {
        {"stored", [kept](test::FakeApiPort& p) { p.on(&ApiPort::configGet).replyOnce(kept); }, true},
        {"absent", [](test::FakeApiPort& p) { p.on(&ApiPort::configGet).replyOnce(std::nullopt); }, false},
        {"empty", [](test::FakeApiPort& p) { p.on(&ApiPort::configGet).replyOnce(QString()); }, false},
        {"failed", [](test::FakeApiPort& p) { p.on(&ApiPort::configGet).failOnce(QStringLiteral("X"), {}); },
         false},
    };
    rig.port->on(&ApiPort::login).reply(session(QStringLiteral("u-1")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.stored(*rig.port);
        type(QStringLiteral("138 0013 8000"), QStringLiteral("123456"));
        form->submit();
        ASSERT_TRUE(rig.port->settle());
        const auto& [phone, code, deviceId, platformName] = rig.port->on(&ApiPort::login).lastCall();
        EXPECT_EQ(phone, QStringLiteral("138 0013 8000")) << "no prefix, spaces kept";
        EXPECT_EQ(code, QStringLiteral("123456"));
        EXPECT_EQ(platformName, QStringLiteral("windows"));
        if (c.reused) {
            EXPECT_EQ(deviceId, kept);
        } else {
            // Compared with the stored id of the first row, so an id remembered from that sign-in
            // would show up here.
            EXPECT_NE(deviceId, kept);
            EXPECT_TRUE(isUuidV4(deviceId)) << deviceId.toStdString();
            EXPECT_EQ(deviceId, deviceId.toLower());
        }
        // This holds for the stored row too: an id that was read is written back, not just a new
        // one.
        const auto& [key, value] = rig.port->on(&ApiPort::configSet).lastCall();
        EXPECT_EQ(key, QStringLiteral("device_id"));
        EXPECT_EQ(value, deviceId);
    }
    // One success for each of the four rows, all from the same form, so a form can be submitted
    // again after a success.
    EXPECT_EQ(successes, 4);
}

TEST_F(LoginFormTest, BothFieldsWearTheKitsFieldAndThePrefixSitsInsideThePhoneField)
{
    // The helper lists inputs that lack the kit's decoration, so an empty list means that none was
    // found.
    EXPECT_EQ(test::undecoratedInputs(form), QStringList());
    QWidget* prefix = test::findByKey(form, QStringLiteral("login-phone-prefix"));
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(prefix->parentWidget(), form->phoneField()->parentWidget()) << "in the phone field's frame";
    // The prefix is for display: the sign-in test expects the phone to go out as typed, without
    // +86.
    EXPECT_EQ(static_cast<QLabel*>(prefix)->text(), QStringLiteral("+86 "));
    EXPECT_EQ(form->phoneField()->placeholderText(), QStringLiteral("请输入手机号"));
    EXPECT_EQ(form->codeField()->placeholderText(), QStringLiteral("请输入验证码"));
    test::saveScreen(window.get(), QStringLiteral("login-form-fields"));
}

TEST_F(LoginFormTest, TheCodeFieldKeepsDigitsOnlyAndDropsBlanksBeforeTheCut)
{
    struct Case {
        const char* name;
        const char* pasted; // null: typed key by key
        const char* typed;
        const char* expected;
    };
    // Filtering has to come before the cut to six. "123 456" has seven characters; cutting first
    // would leave "123 45" and so five digits, while dropping the blank first keeps 123456.
    const Case cases[] = {
        {"a pasted code with a blank keeps all six digits", "123 456", nullptr, "123456"},
        {"blanks and a line break around it", " 654321\n", nullptr, "654321"},
        {"letters in a paste are dropped", "12a3b4", nullptr, "1234"},
        {"full-width digits are not digits here", "１２３456", nullptr, "456"},
        {"seven digits are cut to six", "1234567", nullptr, "123456"},
        {"typed letters and blanks never land", nullptr, "1a 2", "12"},
    };
    QLineEdit* code = form->codeField();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        code->clear();
        code->setFocus();
        if (c.pasted != nullptr) {
            // Pasting through the clipboard and the shortcut takes the route a user's paste takes,
            // which setText would bypass.
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
            test::pressShortcut(code, QKeySequence::Paste);
        } else {
            for (const QChar ch : QString::fromUtf8(c.typed)) {
                // Builds the key code that belongs to the character: '1' gives Key_0 + 1, a blank
                // gives Key_Space, and the letter in the table gives Key_A. The character itself
                // travels along as the event's text.
                const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue()
                                : ch == u' ' ? Qt::Key_Space
                                             : Qt::Key_A;
                test::pressKey(code, key, QString(ch));
            }
        }
        EXPECT_EQ(code->text(), QString::fromUtf8(c.expected));
    }

    // The same paste followed through to the port: the code sent must be the cleaned text, with no
    // blank left in it.
    rig.port->on(&ApiPort::login).reply(session(QStringLiteral("u-1")));
    code->clear();
    form->phoneField()->setText(QStringLiteral("13800138000"));
    QGuiApplication::clipboard()->setText(QStringLiteral("123 456"));
    test::pressShortcut(code, QKeySequence::Paste);
    form->submit();
    ASSERT_TRUE(rig.port->settle());
    EXPECT_EQ(std::get<1>(rig.port->on(&ApiPort::login).lastCall()), QStringLiteral("123456"));
    // The error label may not exist before the first failure, so a missing one is accepted as well
    // as a hidden one.
    EXPECT_TRUE(label("login-error") == nullptr || !shown("login-error"));
}

TEST_F(LoginFormTest, ASignInThatCannotBeRecordedStillSucceeds)
{
    // The accounts folder is a file: the accounts file cannot be written.
    QFile blocker(rig.base() + QStringLiteral("/Norvale"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    rig.port->on(&ApiPort::login).reply(session(QStringLiteral("u-2")));
    // The storage takes its place from the environment. It must resolve to the rig's folder, where
    // the blocking file lies, for the write to fail.
    const AuthService auth(rig.port.port(),
                           std::make_shared<const AppStorage>(AppStorage::fromEnvironment()));
    std::optional<core::Result<core::AuthSession>> outcome;
    auto run = [](const AuthService* service,
                  std::optional<core::Result<core::AuthSession>>* into) -> QCoro::Task<void> {
        QCoro::Task<core::Result<core::AuthSession>> signingIn =
            service->login(QStringLiteral("13800138000"), QStringLiteral("123456"), QStringLiteral("d"));
        into->emplace(co_await std::move(signingIn));
    };
    // The coroutine holds plain pointers to auth and outcome. Both are declared before the task
    // and so are destroyed after it.
    QCoro::Task<void> running = run(&auth, &outcome);
    test::runUntil([&] { return outcome.has_value(); });
    // The result of runUntil is not looked at, so this line also catches a sign-in that never
    // finished, before the value is read.
    ASSERT_TRUE(outcome && outcome->isOk());
    EXPECT_EQ(outcome->value().userId, QStringLiteral("u-2"));
    // The failed write shows up in the log and not in the result: the caller gets its session, and
    // the usual success line is logged as well.
    EXPECT_TRUE(
        rig.logs.contains(QStringLiteral("auth: accounts.json 写入失败，本次登录不持久（下次重启需重登）")))
        << rig.logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rig.logs.contains(QStringLiteral("auth: login ok userId=u-2")));
}

TEST_F(LoginFormTest, ScreensEmptyAndCountingDown)
{
    // Empty: nothing to send or submit, no message.
    EXPECT_FALSE(button("login-send-sms")->isEnabled());
    EXPECT_FALSE(button("login-submit")->isEnabled());
    EXPECT_EQ(form->errorText(), std::nullopt);
    test::expectScreenSaved(window.get(), QStringLiteral("login-empty"));

    rig.port->on(&ApiPort::sendSms).reply(core::SmsResult{.sent = true, .expiresIn = 300});
    type(QStringLiteral("13800138000"), QString());
    form->sendCode();
    // The answer has to be handled before the clock moves, because the countdown starts with it.
    // Then 3000 ms take it from 60 to 57.
    test::drainEvents();
    rig.clock->advance(3000);
    form->adjustSize();
    // Three seconds into the minute: the button counts down and waits, the code field is still empty.
    EXPECT_EQ(form->countdownSeconds(), 57);
    EXPECT_EQ(button("login-send-sms")->text(), QStringLiteral("57s"));
    EXPECT_FALSE(button("login-send-sms")->isEnabled());
    EXPECT_FALSE(button("login-submit")->isEnabled());
    EXPECT_EQ(form->errorText(), std::nullopt);
    test::expectScreenSaved(window.get(), QStringLiteral("login-counting-down"));
}

} // namespace

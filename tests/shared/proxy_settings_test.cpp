// The proxy form: the strict port, the field checks and buttons in every phase, the refusal texts,
// the read-back, save and probe against the fake port, and results that come after it closed.
#include "core/services/proxy_config_provider.h"
#include "settings/network/proxy_settings_page.h"
#include "settings/settings_page_test_support.h"
#include "shared/network/proxy_form.h"
#include "shared/network/proxy_settings_entry.h"
#include "shared/network/proxy_settings_panel.h"
#include "support/decorated_inputs.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using namespace norvale;
using namespace norvale::core;
using namespace norvale::test;
using namespace norvale::settings;
using namespace norvale::shared;

namespace proxy_settings_test {

// Builds a probe result in which whatever is not given stays empty, so the tests can also show how
// a missing latency or reason is worded.
ProbeResult probe(bool ok, std::optional<quint64> latency = std::nullopt,
                  std::optional<ProbeFailReason> reason = std::nullopt,
                  std::optional<quint16> code = std::nullopt)
{
    return ProbeResult{.ok = ok, .latencyMs = latency, .reason = reason, .code = code};
}

// White space at the ends is trimmed, and the rest must be ASCII digits alone: a sign, an inner
// space, a hex prefix or full-width digits refuse the whole text.
TEST(ProxyPort, OnlyTrimmedAsciiDigitsFromOneTo65535)
{
    // The large values guard against overflow: 65536 would wrap to 0 in 16 bits, and the
    // twenty-digit number does not even fit into 64. A leading zero has no meaning of its own, so
    // "080" is decimal 80.
    const std::pair<QString, std::optional<quint16>> cases[] = {
        {QString(), std::nullopt},
        {QStringLiteral("0"), std::nullopt},
        {QStringLiteral("1"), 1},
        {QStringLiteral("65535"), 65535},
        {QStringLiteral("65536"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("+80"), std::nullopt},
        {QStringLiteral("-80"), std::nullopt},
        {QStringLiteral(" 80 "), 80},
        {QStringLiteral("8 0"), std::nullopt},
        {QStringLiteral("080"), 80},
        {QStringLiteral("８０"), std::nullopt},
        {QStringLiteral("80\n"), 80},
        {QStringLiteral("0x50"), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseProxyPort(text), expected) << text.toStdString();
    }
}

// Goes through all 3 modes, 8 port texts and 4 phases, 96 states, and works out the expected
// errors and buttons from a few simple rules. The host is valid throughout; its own checks follow
// after the loops.
TEST(ProxyForm, ChecksAndButtonsForEveryModePortAndPhase)
{
    enum class Phase { notLoaded, loaded, testing, saving };
    const QString portError = QStringLiteral("请输入 1-65535 的端口号");
    const QString portTexts[] = {QString(),
                                 QStringLiteral("0"),
                                 QStringLiteral("65535"),
                                 QStringLiteral("65536"),
                                 QStringLiteral("abc"),
                                 QStringLiteral("+80"),
                                 QStringLiteral(" 80 "),
                                 QStringLiteral("080")};
    // The port texts above that parse, written out by hand so that the expectation does not rest
    // on parseProxyPort itself.
    const QStringList validPorts = {QStringLiteral("65535"), QStringLiteral(" 80 "), QStringLiteral("080")};
    for (const ProxyMode mode : {ProxyMode::off, ProxyMode::http, ProxyMode::socks5}) {
        for (const QString& port : portTexts) {
            for (const Phase phase : {Phase::notLoaded, Phase::loaded, Phase::testing, Phase::saving}) {
                SCOPED_TRACE(QStringLiteral("mode %1, port '%2', phase %3")
                                 .arg(static_cast<int>(mode))
                                 .arg(port)
                                 .arg(static_cast<int>(phase))
                                 .toStdString());
                ProxyFormState state;
                state.mode = mode;
                state.host = QStringLiteral("proxy.corp");
                state.port = port;
                // Testing and saving are only possible on a loaded form, so just the first phase
                // leaves this flag off.
                state.loaded = phase != Phase::notLoaded;
                state.testing = phase == Phase::testing;
                state.saving = phase == Phase::saving;
                // With the proxy off an empty port is fine, but a wrong one such as "0" or "abc"
                // is still an error.
                const bool portOk = validPorts.contains(port) || (port.isEmpty() && mode == ProxyMode::off);
                // Nothing is reported before the stored values are in, since the empty fields of
                // that moment are not the user's input. During a probe or a save the error stays.
                EXPECT_EQ(proxyPortError(state),
                          state.loaded && !portOk ? std::optional<QString>(portError) : std::nullopt);
                EXPECT_EQ(proxyHostError(state), std::nullopt);
                const bool idle = phase == Phase::loaded;
                // Both buttons need a loaded form with neither a probe nor a save running. Off
                // with an empty port can be saved but not tested, as there is no proxy to test.
                EXPECT_EQ(proxyCanSave(state), idle && portOk);
                EXPECT_EQ(proxyCanTest(state), idle && portOk && mode != ProxyMode::off);
            }
        }
    }
    // The host: needed unless off; the native core's message first.
    ProxyFormState state;
    state.loaded = true;
    state.mode = ProxyMode::http;
    // Blanks alone count as no host.
    state.host = QStringLiteral("  ");
    state.port = QStringLiteral("8080");
    EXPECT_EQ(proxyHostError(state), QStringLiteral("请输入代理主机地址"));
    EXPECT_FALSE(proxyCanSave(state));
    state.hostServerError = QStringLiteral("主机不合法");
    EXPECT_EQ(proxyHostError(state), QStringLiteral("主机不合法"));
    // Off lifts the host check altogether, including the core's message that is still set in the
    // state.
    state.mode = ProxyMode::off;
    EXPECT_EQ(proxyHostError(state), std::nullopt);
    EXPECT_TRUE(proxyCanSave(state));
    EXPECT_FALSE(proxyCanTest(state));
    // The host is trimmed, and a port that does not parse becomes 0 instead of failing. Callers
    // therefore have to ask proxyCanSave or proxyCanTest first.
    EXPECT_EQ(proxyFormConfig(ProxyFormState{
                  .mode = ProxyMode::http, .host = QStringLiteral(" h "), .port = QStringLiteral("abc")}),
              (ProxyConfig{ProxyMode::http, QStringLiteral("h"), 0}));
}

TEST(ProxyForm, RefusalAndResultTexts)
{
    const auto refused = [](std::optional<quint16> code) {
        return ProbeResult{
            .ok = false, .latencyMs = std::nullopt, .reason = ProbeFailReason::proxyRefused, .code = code};
    };
    // The mode decides how the code is read. With SOCKS5 it is a reply code in two hex digits,
    // followed by a meaning where one is known: 5 gives "REP 0x05" with text, 9 and 255 the number
    // only. In the other modes it is printed in decimal, and without a code the text is empty.
    const std::tuple<ProbeResult, ProxyMode, QString> cases[] = {
        {refused(403), ProxyMode::http, QStringLiteral("403")},
        {refused(5), ProxyMode::socks5, QStringLiteral("REP 0x05：连接被拒")},
        {refused(1), ProxyMode::socks5, QStringLiteral("REP 0x01：通用失败")},
        {refused(8), ProxyMode::socks5, QStringLiteral("REP 0x08：地址类型不支持")},
        {refused(9), ProxyMode::socks5, QStringLiteral("REP 0x09")},
        {refused(255), ProxyMode::socks5, QStringLiteral("REP 0xff")},
        {refused(std::nullopt), ProxyMode::socks5, QString()},
        {refused(5), ProxyMode::off, QStringLiteral("5")},
    };
    for (const auto& [result, mode, expected] : cases) {
        EXPECT_EQ(proxyRefusalText(result, mode), expected);
    }
    EXPECT_EQ(proxyProbeText(refused(5), ProxyMode::socks5),
              QStringLiteral("代理拒绝了连接（REP 0x05：连接被拒），请确认代理允许转发该地址"));
    // A successful probe without a latency is shown as 0ms.
    EXPECT_EQ(proxyProbeText(probe(true), ProxyMode::http), QStringLiteral("连接正常 · 0ms"));
    EXPECT_EQ(proxyProbeText(probe(true, 42), ProxyMode::http), QStringLiteral("连接正常 · 42ms"));
    // A failure without a reason falls back to the general text about the proxy's way out to the
    // server.
    EXPECT_EQ(proxyProbeText(probe(false), ProxyMode::http),
              QStringLiteral("未能通过代理连接到服务器，请检查代理出口网络"));
    EXPECT_EQ(proxyProbeText(probe(false, std::nullopt, ProbeFailReason::proxyUnreachable), ProxyMode::http),
              QStringLiteral("无法连接到代理，请确认代理已启动且地址正确"));
    EXPECT_EQ(proxyProbeText(probe(false, std::nullopt, ProbeFailReason::tlsFailed), ProxyMode::http),
              QStringLiteral("通过代理的加密连接失败，请确认代理未拦截 Norvale"));
}

// Shows the panel in a window over the fake port. Widgets are looked up by key, so the tests see
// what the user sees, while the fake's call counts and arguments show what reached the core.
class ProxyPanelTest : public SettingsPageTest {
protected:
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        // The stored configuration that a test finds unless it sets another reply before it calls
        // open().
        fake->on(&ApiPort::proxyConfigGet)
            .reply(ProxyConfig{ProxyMode::http, QStringLiteral("10.1.1.1"), 8080});
    }
    ProxySettingsPanel* open()
    {
        auto* panel = show(new ProxySettingsPanel(window.get()));
        // The fields and buttons are disabled until the read-back is in, so a test can only act on
        // the panel after this wait.
        runUntil([&] { return panel->form()->state().loaded; }, 2000);
        return panel;
    }
    // The lookups run again on each call, so after one panel is deleted and another shown they
    // return the new one's widgets.
    QLineEdit* host() { return key<QLineEdit>(QStringLiteral("proxy-panel-host")); }
    QLineEdit* port() { return key<QLineEdit>(QStringLiteral("proxy-panel-port")); }
    QPushButton* save() { return key<QPushButton>(QStringLiteral("proxy-panel-save")); }
    QPushButton* test() { return key<QPushButton>(QStringLiteral("proxy-panel-test")); }
    QString resultLine()
    {
        auto* label = key<QLabel>(QStringLiteral("proxy-panel-result"));
        // A hidden label counts as an empty result. isVisibleTo asks about visibility relative to
        // the window, so the answer does not depend on the window itself being on screen.
        return label->isVisibleTo(window.get()) ? label->text() : QString();
    }
    // Replaces the whole text the way a user would. setText would not do: it does not emit
    // textEdited, which Qt keeps for edits. An empty text just deletes the selection.
    void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        edit->insert(text); // as typed: textEdited follows
        drainEvents();
    }
};

TEST_F(ProxyPanelTest, TheReadBackFillsTheFormAndAFailedOneLeavesItInert)
{
    auto* panel = open();
    EXPECT_TRUE(key<QRadioButton>(QStringLiteral("proxy-panel-mode-http"))->isChecked());
    EXPECT_EQ(host()->text(), QStringLiteral("10.1.1.1"));
    EXPECT_EQ(port()->text(), QStringLiteral("8080"));
    EXPECT_TRUE(save()->isEnabled());
    EXPECT_TRUE(test()->isEnabled());
    expectScreenSaved(window.get(), QStringLiteral("proxy-panel-loaded"));
    // Deleted before the next panel is shown, so that the keys below match one panel only.
    delete panel;

    fake->on(&ApiPort::proxyConfigGet).fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"));
    auto* inert = show(new ProxySettingsPanel(window.get()));
    ASSERT_TRUE(fake->settle());
    EXPECT_TRUE(
        hasProblemStartingWith(QStringLiteral("settings.network | 代理配置读回失败，面板保持禁用门控")));
    // The failed read leaves loaded false, and the whole form stays disabled with it. Nobody can
    // then save empty fields over a configuration that was never read.
    EXPECT_FALSE(inert->form()->state().loaded);
    EXPECT_FALSE(host()->isEnabled());
    EXPECT_FALSE(port()->isEnabled());
    EXPECT_FALSE(save()->isEnabled());
    EXPECT_FALSE(test()->isEnabled());
    EXPECT_FALSE(key(QStringLiteral("proxy-panel-mode-off"))->isEnabled());
}

TEST_F(ProxyPanelTest, BothInputsWearTheKitsFieldWithTheirHints)
{
    open();
    EXPECT_EQ(undecoratedInputs(window.get()), QStringList());
    EXPECT_EQ(host()->placeholderText(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port()->placeholderText(), QStringLiteral("8888"));
}

TEST_F(ProxyPanelTest, OffWithEmptyInputsSavesOffAndAnInvalidPortBlocksSaving)
{
    // A stored port of 0 stands for none and is shown as an empty field; a literal "0" would be
    // reported as an error.
    fake->on(&ApiPort::proxyConfigGet).reply(ProxyConfig{ProxyMode::off, QString(), 0});
    open();
    EXPECT_EQ(port()->text(), QString());
    EXPECT_TRUE(save()->isEnabled());
    EXPECT_FALSE(test()->isEnabled());
    // The digits in front do not count by themselves: one letter makes the whole text invalid,
    // even with the proxy off.
    type(port(), QStringLiteral("80a"));
    EXPECT_EQ(key<QLabel>(QStringLiteral("proxy-panel-port-error"))->text(),
              QStringLiteral("请输入 1-65535 的端口号"));
    EXPECT_FALSE(save()->isEnabled());
    type(port(), QString());
    click(save());
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::proxySave).callCount() == 1; }));
    // The empty field goes back as port 0, so what was read is saved unchanged.
    EXPECT_EQ(std::get<0>(fake->on(&ApiPort::proxySave).lastCall()),
              (ProxyConfig{ProxyMode::off, QString(), 0}));
}

// Four saves on one panel, told apart by the running call count: unchanged values, a new port, a
// refusal by the core and another failure. Each starts from the fields the one before left behind.
TEST_F(ProxyPanelTest, SaveOutcomes)
{
    open();
    // Unchanged.
    click(save());
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::proxySave).callCount() == 1; }));
    drainEvents();
    EXPECT_EQ(snackBars(), QStringList({QStringLiteral("已保存")}));
    // Only the port: the restart is announced.
    type(port(), QStringLiteral("3128"));
    click(save());
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::proxySave).callCount() == 2; }));
    drainEvents();
    // The port went from 8080 to 3128. Only a configuration that differs from the stored one
    // brings the hint about a restart.
    EXPECT_EQ(std::get<0>(fake->on(&ApiPort::proxySave).lastCall()),
              (ProxyConfig{ProxyMode::http, QStringLiteral("10.1.1.1"), 3128}));
    EXPECT_EQ(snackBars(), QStringList({QStringLiteral("已保存，重启应用后生效")}));

    // Refused as invalid: the core's message under the host, until one character is typed.
    fake->on(&ApiPort::proxySave)
        .failOnce(QStringLiteral("PROXY_CONFIG_INVALID"), QStringLiteral("主机名不合法"));
    // The fields pass the panel's own checks here, so the save does reach the core and is refused
    // there.
    click(save());
    ASSERT_TRUE(
        runUntil([&] { return key(QStringLiteral("proxy-panel-host-error"))->isVisibleTo(window.get()); }));
    EXPECT_EQ(key<QLabel>(QStringLiteral("proxy-panel-host-error"))->text(), QStringLiteral("主机名不合法"));
    // The core's message counts as a host error, so the same values cannot be sent again until the
    // host is edited.
    EXPECT_FALSE(save()->isEnabled());
    EXPECT_TRUE(snackBars().isEmpty());
    expectScreenSaved(window.get(), QStringLiteral("proxy-panel-host-error"));
    host()->setFocus();
    host()->end(false);
    host()->insert(QStringLiteral("2"));
    drainEvents();
    EXPECT_FALSE(key(QStringLiteral("proxy-panel-host-error"))->isVisibleTo(window.get()));
    EXPECT_TRUE(save()->isEnabled());

    // Any other failure: a notice, the values stay.
    fake->on(&ApiPort::proxySave).failOnce(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk"));
    click(save());
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::proxySave).callCount() == 4; }));
    drainEvents();
    EXPECT_EQ(snackBars(), QStringList({QStringLiteral("代理设置保存失败，请重试")}));
    EXPECT_EQ(host()->text(), QStringLiteral("10.1.1.12"));
    EXPECT_TRUE(save()->isEnabled());
}

TEST_F(ProxyPanelTest, AProbeResultFollowsTheModeItWasRunWith)
{
    fake->on(&ApiPort::proxyConfigGet)
        .reply(ProxyConfig{ProxyMode::socks5, QStringLiteral("127.0.0.1"), 1080});
    open();
    // The answer is held back so that the panel can be looked at while the probe is running.
    fake->on(&ApiPort::proxyProbe).hold();
    click(test());
    drainEvents();
    EXPECT_FALSE(test()->isEnabled());
    EXPECT_FALSE(save()->isEnabled()) << "one of probe and save at a time";
    // Only the buttons are locked during a probe; the fields can still be edited.
    EXPECT_TRUE(host()->isEnabled());
    fake->on(&ApiPort::proxyProbe)
        .release(0, ProbeResult{.ok = false,
                                .latencyMs = std::nullopt,
                                .reason = ProbeFailReason::proxyRefused,
                                .code = 5});
    ASSERT_TRUE(runUntil([&] { return !resultLine().isEmpty(); }));
    EXPECT_EQ(resultLine(), QStringLiteral("代理拒绝了连接（REP 0x05：连接被拒），请确认代理允许转发该地址"));
    // The probe gets the values in the form, not the stored ones, as separate arguments.
    EXPECT_EQ(fake->on(&ApiPort::proxyProbe).lastCall(),
              std::make_tuple(ProxyMode::socks5, QStringLiteral("127.0.0.1"), quint16(1080)));
    expectScreenSaved(window.get(), QStringLiteral("proxy-panel-result"));
    // The line keeps the wording of the SOCKS5 run. Code 5 read again for HTTP would lose its "REP
    // 0x05" form and no longer describe the probe that was made.
    click(key(QStringLiteral("proxy-panel-mode-http")));
    EXPECT_EQ(resultLine(), QStringLiteral("代理拒绝了连接（REP 0x05：连接被拒），请确认代理允许转发该地址"));

    // An exception counts as the gateway not reachable.
    fake->on(&ApiPort::proxyProbe).panic(QStringLiteral("boom"));
    click(test());
    // The text is the same as for a failed probe without a reason, so the user sees an ordinary
    // result; the exception itself goes to the log.
    ASSERT_TRUE(runUntil(
        [&] { return resultLine() == QStringLiteral("未能通过代理连接到服务器，请检查代理出口网络"); }));
    EXPECT_TRUE(hasProblemStartingWith(QStringLiteral("settings.network | 代理测试连接异常")));
}

// Both calls are held so that the panel can be deleted while its answer is still on the way. What
// resumes afterwards must neither touch the dead widgets nor show a notice.
TEST_F(ProxyPanelTest, ResultsAfterThePanelIsGoneAreDropped)
{
    auto* panel = open();
    fake->on(&ApiPort::proxyProbe).hold();
    fake->on(&ApiPort::proxySave).hold();
    click(test());
    drainEvents();
    delete panel;
    fake->on(&ApiPort::proxyProbe).release(0, probe(true, 3));
    ASSERT_TRUE(fake->settle());
    EXPECT_TRUE(snackBars().isEmpty());

    auto* again = open();
    click(save());
    drainEvents();
    delete again;
    // This save succeeds, and on a living panel it would bring the saved notice.
    fake->on(&ApiPort::proxySave).release(0);
    ASSERT_TRUE(fake->settle());
    EXPECT_TRUE(snackBars().isEmpty());
}

TEST_F(ProxyPanelTest, TheDialogAndThePageHoldThePanel)
{
    // The call that shows the dialog finishes only when the dialog is closed, so it is watched and
    // not awaited.
    auto dialog = watch(showProxyDialog(window.get()));
    drainEvents();
    ASSERT_NE(key(QStringLiteral("proxy-dialog")), nullptr);
    EXPECT_NE(findByKey(key(QStringLiteral("proxy-dialog")), QStringLiteral("proxy-settings-panel")),
              nullptr);
    runUntil([&] {
        return key<QLineEdit>(QStringLiteral("proxy-panel-host"))->text() == QStringLiteral("10.1.1.1");
    });
    expectScreenSaved(window.get(), QStringLiteral("proxy-dialog"));
    // Counted after the panel's own read. The new watcher accounts for one more read and the
    // closing for another, hence at least two more below.
    const auto reads = fake->on(&ApiPort::proxyConfigGet).callCount();
    auto watcher = providers->watch(proxyConfigProvider, [](const auto&) {});
    drainEvents();
    click(key(QStringLiteral("proxy-dialog-close")));
    ASSERT_TRUE(runUntil([&] { return dialog->done; }));
    EXPECT_TRUE(runUntil([&] { return fake->on(&ApiPort::proxyConfigGet).callCount() >= reads + 2; }))
        << "closing has the stored configuration read again";

    // The page holds the same panel with the same keys, so it is shown only after the dialog has
    // closed.
    auto* page = show(new ProxySettingsPage(window.get()));
    ASSERT_TRUE(runUntil([&] { return page->panel()->form()->state().loaded; }));
    EXPECT_EQ(findByKey<QLabel>(page, QStringLiteral("settings-app-bar-title"))->text(),
              QStringLiteral("网络代理"));
    EXPECT_NE(findByKey(page, QStringLiteral("proxy-settings-back")), nullptr);
    expectScreenSaved(window.get(), QStringLiteral("proxy-page"));
}

} // namespace proxy_settings_test

namespace proxy_settings_test {

// After "测试连接" the result line joins the dialog: the dialog grows to hold it, and the restart hint
// under it stays in view without scrolling, at the window's smallest size and a common one.
TEST_F(ProxyPanelTest, TheDialogGrowsWithTheTestResultAndKeepsTheRestartHintInView)
{
    // The window is resized before the dialog opens, so each pass lays the dialog out afresh for
    // its size.
    for (const QSize size : {QSize(1024, 600), QSize(1440, 800)}) {
        SCOPED_TRACE(size.height());
        window->resize(size);
        auto dialog = watch(showProxyDialog(window.get()));
        // The field may not exist yet on the first rounds, so the pointer is checked before the
        // text.
        ASSERT_TRUE(runUntil([&] {
            auto* hostInput = key<QLineEdit>(QStringLiteral("proxy-panel-host"));
            return hostInput != nullptr && hostInput->text() == QStringLiteral("10.1.1.1");
        }));
        fake->on(&ApiPort::proxyProbe).reply(probe(false, std::nullopt, ProbeFailReason::proxyRefused, 5));
        click(test());
        ASSERT_TRUE(runUntil([&] { return !resultLine().isEmpty(); }));
        drainEvents();
        auto* body = key<QAbstractScrollArea>(QStringLiteral("app-dialog-body"));
        ASSERT_NE(body, nullptr);
        // A scroll bar with a maximum of 0 has nowhere to go: the whole content fits.
        EXPECT_EQ(body->verticalScrollBar()->maximum(), 0) << "the body does not scroll";
        // The visible part of the body in window coordinates. The widgets below are mapped the
        // same way, so they can be compared however deeply they are nested.
        const QRect shown(body->viewport()->mapTo(window.get(), QPoint(0, 0)), body->viewport()->size());
        for (const char* part : {"proxy-panel-result", "proxy-panel-restart-hint"}) {
            QWidget* widget = key(QString::fromLatin1(part));
            ASSERT_NE(widget, nullptr) << part;
            // contains asks for the entire rectangle, so a widget cut off at the edge fails too.
            EXPECT_TRUE(shown.contains(QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size())))
                << part;
        }
        expectScreenSaved(window.get(), QStringLiteral("proxy-dialog-tested-%1").arg(size.height()));
        click(key(QStringLiteral("proxy-dialog-close")));
        // The dialog must be gone before the next pass, or the keys could find widgets of the old
        // one.
        ASSERT_TRUE(runUntil([&] { return dialog->done; }));
        drainEvents();
    }
}

} // namespace proxy_settings_test

namespace proxy_settings_test {

// 测试连接 is off while the probe runs: the focus does not go on to 关闭 (the next Enter would close
// the dialog) and is back on 测试连接 with the result.
TEST_F(ProxyPanelTest, TheFocusIsBackOnTheTestButtonWithTheResult)
{
    auto dialog = watch(showProxyDialog(window.get()));
    ASSERT_TRUE(runUntil([&] {
        auto* hostInput = key<QLineEdit>(QStringLiteral("proxy-panel-host"));
        return hostInput != nullptr && hostInput->text() == QStringLiteral("10.1.1.1");
    }));
    fake->on(&ApiPort::proxyProbe).hold();
    // The keyboard path matters here: the button has the focus at the moment the probe disables
    // it, and Qt then passes the focus on to the next widget in the tab order.
    test()->setFocus(Qt::TabFocusReason);
    pressKey(test(), Qt::Key_Return, QStringLiteral("\r"));
    drainEvents();
    ASSERT_FALSE(test()->isEnabled());
    EXPECT_NE(QApplication::focusWidget(), key(QStringLiteral("proxy-dialog-close")));
    // Sent to whatever has the focus now, as a second press by an impatient user would be.
    pressKey(QApplication::focusWidget(), Qt::Key_Return, QStringLiteral("\r"));
    drainEvents();
    ASSERT_FALSE(dialog->done) << "Enter while it probes closed the dialog";
    fake->on(&ApiPort::proxyProbe).release(0, probe(false, std::nullopt, ProbeFailReason::proxyRefused, 5));
    // The button is enabled again with the result, and only an enabled widget can take the focus,
    // so the check has to wait for the line.
    ASSERT_TRUE(runUntil([&] { return !resultLine().isEmpty(); }));
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), test());
    click(key(QStringLiteral("proxy-dialog-close")));
    ASSERT_TRUE(runUntil([&] { return dialog->done; }));
}

} // namespace proxy_settings_test

// The general settings section: inert until loaded, each choice stored at once, sliders stored at
// the end of a drag (or at once for a key), the terms card's three outcomes and its queued saves,
// and the proxy row's summary.
#include "kit/widgets/app_switch.h"
#include "kit/widgets/terms_editor.h"
#include "platform/async/detach.h"
#include "platform/router/router.h"
#include "settings/general/general_settings_body.h"
#include "settings/general/open_network_settings.h"
#include "settings/general/proxy_summary.h"
#include "settings_page_test_support.h"
#include "support/stub_router.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QWheelEvent>

#include <memory>

using namespace norvale;
using namespace norvale::core;
using namespace norvale::test;
using norvale::settings::GeneralSettingsBody;

namespace general_settings_body_test {

// Opens the network page and says when the whole flow is over.
QCoro::Task<void> openNetworkSettingsUntilDone(QPointer<QWidget> context, std::shared_ptr<bool> done)
{
    // Gives the flow its own task, started here with the widget pointer moved into it.
    QCoro::Task<void> opening = settings::openNetworkSettings(std::move(context));
    // Returns when the flow has ended, including the proxy read after the way back. If it threw,
    // the flag would stay false and the test's wait would fail.
    co_await std::move(opening);
    *done = true;
}

// Adds to the shared settings fixture a way to open the general section in its window, to read a
// label by key and to count saves. The section works on the same controller and stored values that
// the tests look at directly.
class GeneralBodyTest : public SettingsPageTest {
protected:
    GeneralSettingsBody* open() { return show(new GeneralSettingsBody(window.get())); }
    QString text(const QString& name)
    {
        auto* label = key<QLabel>(name);
        return label != nullptr ? label->text() : QStringLiteral("<none>");
    }
    // Waits until `count` writes of the seven keys have happened.
    bool saved(int count)
    {
        // One save writes seven keys, whichever setting changed. The count runs from the start of
        // the test, so a second save is awaited with saved(2), that is 14 writes. More writes than
        // that do not match either.
        return runUntil([&] { return writes().size() == count * 7; });
    }
};

TEST_F(GeneralBodyTest, BeforeTheLoadTheChoicesAreDimmedAndInertAndTheTermsCardIsEmpty)
{
    // The load needs the proxy settings too, so holding this one call keeps the whole section in
    // its loading state.
    fake->on(&ApiPort::proxyConfigGet).hold();
    (void)controller();
    open();
    auto* cantonese = key<QRadioButton>(QStringLiteral("settings-asr-language-yue-en"));
    ASSERT_NE(cantonese, nullptr);
    // Aims at the dot at the left end of the row, halfway down, where an enabled choice would
    // react.
    click(cantonese, QPoint(8, cantonese->height() / 2));
    drainEvents();
    // The starting value is unchanged, so the click was ignored and not just left unsaved.
    EXPECT_EQ(view().asrLanguage, AsrLanguage::zhEn);
    EXPECT_FALSE(cantonese->isChecked());
    EXPECT_TRUE(writes().isEmpty());
    auto* group = key(QStringLiteral("settings-asr-language-group"));
    // The pointer is used again after the load, so the section has to change this effect's opacity
    // and not put a new effect in its place.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(group->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.6);
    EXPECT_FALSE(key(QStringLiteral("settings-auto-pause-enabled"))->isEnabled());
    EXPECT_FALSE(key(QStringLiteral("settings-pause-timeout-minutes"))->isEnabled());
    // Neither the editor nor the retry button exists yet: still loading is a state of its own,
    // apart from loaded and failed.
    EXPECT_EQ(key(QStringLiteral("settings-work-terms")), nullptr);
    EXPECT_EQ(key(QStringLiteral("settings-work-terms-retry")), nullptr);
    EXPECT_EQ(text(QStringLiteral("settings-network-proxy-row-subtitle")), QStringLiteral("设置加载中…"));
    expectScreenSaved(window.get(), QStringLiteral("settings-general-loading"));

    // The call reaches the port some event turns later, and release(0) needs it to be held by
    // then.
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::proxyConfigGet).heldCount() == 1; }));
    fake->on(&ApiPort::proxyConfigGet)
        .release(0, ProxyConfig{.mode = ProxyMode::http, .host = QStringLiteral("p"), .port = 1});
    ASSERT_TRUE(runUntil([&] { return loadState().loaded; }));
    EXPECT_DOUBLE_EQ(dim->opacity(), 1.0);
    click(cantonese, QPoint(8, cantonese->height() / 2));
    // The view changes with the click itself; the write follows and is awaited on the next line.
    EXPECT_EQ(view().asrLanguage, AsrLanguage::yueEn);
    EXPECT_TRUE(saved(1));
    EXPECT_EQ(stored.value(QStringLiteral("asr_language")), QStringLiteral("yue-en"));
    EXPECT_NE(key(QStringLiteral("settings-work-terms")), nullptr);
    expectScreenSaved(window.get(), QStringLiteral("settings-general-loaded"));
}

TEST_F(GeneralBodyTest, AStoredCodeOfNoLanguageShowsTheFirstLanguage)
{
    // Has to be stored before load(), which is when the code is read and turned into a language.
    stored.insert(QStringLiteral("asr_language"), QStringLiteral("klingon"));
    load();
    open();
    EXPECT_TRUE(key<QRadioButton>(QStringLiteral("settings-asr-language-zh-en"))->isChecked());
    EXPECT_EQ(text(QStringLiteral("settings-asr-language-zh-en-hint")), QStringLiteral("推荐：中英混说会议"));
}

TEST_F(GeneralBodyTest, AChoiceIsTakenFromAnywhereAlongItsRow)
{
    load();
    open();
    struct Case {
        const char* key;
        const char* storedKey;
        const char* storedValue;
    };
    // The stored keys are spelled in two styles, asr_language beside noteStyle, and are compared
    // exactly as stored.
    const Case cases[] = {
        {"settings-asr-language-ja", "asr_language", "ja"},
        {"settings-note-style-detailed", "noteStyle", "detailed"},
        {"settings-close-behavior-tray", "close_behavior", "tray"},
    };
    // Grows with each case because saved() counts all writes since the test began.
    int saves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto* choice = key<QRadioButton>(QString::fromLatin1(c.key));
        ASSERT_NE(choice, nullptr);
        QWidget* group = choice->parentWidget();
        // A choice only as wide as its label would make the click below land near the text and
        // prove nothing about the row.
        EXPECT_GT(choice->width(), group->width() / 2) << "the row spans its card";
        // Far to the right of the dot and the label.
        click(choice, QPoint(choice->width() - 12, choice->height() / 2));
        EXPECT_TRUE(choice->isChecked());
        ASSERT_TRUE(saved(++saves));
        EXPECT_EQ(stored.value(QString::fromLatin1(c.storedKey)), QString::fromLatin1(c.storedValue));
    }
}

TEST_F(GeneralBodyTest, ADragShowsEveryStepAndStoresOnceAtTheReleaseAKeyStoresAtOnce)
{
    stored.insert(QStringLiteral("pause_timeout_minutes"), QStringLiteral("30"));
    load();
    open();
    auto* slider = key<QSlider>(QStringLiteral("settings-pause-timeout-minutes"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(text(QStringLiteral("settings-pause-timeout-minutes-value")), QStringLiteral("30 分钟"));
    // Puts the slider in its dragging state without mouse events; the positions set below then
    // count as moves of a drag.
    slider->setSliderDown(true);
    // Positions are steps of 5 minutes above 30, so position 1 shows 35 and position 42 shows 30 +
    // 5 * 42 = 240, the value stored at the end.
    for (int position = 1; position <= 42; ++position) {
        slider->setSliderPosition(position);
        const QString shown = QString::number(30 + 5 * position) + QStringLiteral(" 分钟");
        ASSERT_EQ(text(QStringLiteral("settings-pause-timeout-minutes-value")), shown);
        // The view follows each step although nothing is stored yet, so label and state do not
        // drift apart during a drag.
        ASSERT_EQ(view().pauseTimeoutMinutes, 30 + 5 * position);
    }
    drainEvents();
    EXPECT_TRUE(writes().isEmpty()) << "nothing stored while dragging";
    // Lifting the slider emits the release signal, and that is the point at which the value is
    // saved.
    slider->setSliderDown(false);
    EXPECT_TRUE(saved(1));
    drainEvents();
    // Events are run once more before this, so a second save from the same release would show up
    // as 14 writes.
    EXPECT_EQ(writes().size(), 7);
    EXPECT_EQ(stored.value(QStringLiteral("pause_timeout_minutes")), QStringLiteral("240"));

    // A key moves it without any drag or release.
    auto* minutes = key<QSlider>(QStringLiteral("settings-auto-pause-minutes"));
    minutes->setFocus();
    pressKey(minutes, Qt::Key_Right);
    EXPECT_EQ(view().autoPauseMinutes, 35);
    // Fourteen writes by now, as the drag's save is included in the count.
    EXPECT_TRUE(saved(2));
    EXPECT_EQ(stored.value(QStringLiteral("auto_pause_minutes")), QStringLiteral("35"));
    // The subtitle of the switch quotes the minutes, so it has to follow the slider as well.
    EXPECT_EQ(text(QStringLiteral("settings-auto-pause-enabled-subtitle")),
              QStringLiteral("无发言 35 分钟后自动暂停"));
}

TEST_F(GeneralBodyTest, TheWheelMovesOnlyAFocusedSliderAndThatChangeIsStored)
{
    load();
    open();
    auto* slider = key<QSlider>(QStringLiteral("settings-pause-timeout-minutes"));
    // One notch downwards is an angle of -120. The event can live on the stack because sendEvent
    // delivers it before returning.
    const auto wheel = [slider] {
        QWheelEvent event(QPointF(10, 5), slider->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &event);
    };
    wheel();
    drainEvents();
    // 150 is the value after a load with nothing stored.
    EXPECT_EQ(view().pauseTimeoutMinutes, 150) << "scrolling the page past it changes nothing";
    EXPECT_TRUE(writes().isEmpty());
    slider->setFocus();
    wheel();
    // How far one notch moves the slider is left open here; what matters is that it moved.
    EXPECT_NE(view().pauseTimeoutMinutes, 150);
    EXPECT_TRUE(saved(1));
}

TEST_F(GeneralBodyTest, TurningAutoPauseOffHidesTheMinutesSliderOnly)
{
    load();
    open();
    auto* toggle = key<kit::AppSwitch>(QStringLiteral("settings-auto-pause-enabled"));
    ASSERT_TRUE(toggle->isChecked());
    toggle->setFocus();
    // Works the switch by keyboard, which needs the focus set on the line before.
    pressKey(toggle, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_FALSE(view().autoPauseEnabled);
    EXPECT_TRUE(saved(1));
    EXPECT_EQ(stored.value(QStringLiteral("auto_pause_enabled")), QStringLiteral("false"));
    EXPECT_EQ(text(QStringLiteral("settings-auto-pause-enabled-subtitle")), QStringLiteral("已关闭"));
    // The slider is hidden but still exists, so it is found by its key and asked for its
    // visibility.
    EXPECT_FALSE(key(QStringLiteral("settings-auto-pause-minutes"))->isVisibleTo(window.get()));
    EXPECT_TRUE(key(QStringLiteral("settings-pause-timeout-minutes"))->isVisibleTo(window.get()));
}

TEST(ProxySummary, ReadsTheModeHostAndPort)
{
    struct Case {
        std::optional<ProxyConfig> config;
        QString expected;
    };
    // The host decides first: without one, a proxy that is off reads as not configured even with
    // port 8080. A port of 0 is left out. A proxy that is on with an empty host keeps the prefix
    // and shows neither host nor port.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("设置加载中…")},
        {ProxyConfig{ProxyMode::off, QStringLiteral("10.0.0.1"), 0}, QStringLiteral("已关闭 · 10.0.0.1")},
        {ProxyConfig{ProxyMode::off, QStringLiteral("10.0.0.1"), 3128},
         QStringLiteral("已关闭 · 10.0.0.1:3128")},
        {ProxyConfig{ProxyMode::http, QStringLiteral("proxy.corp"), 8080},
         QStringLiteral("已开启 · proxy.corp:8080")},
        {ProxyConfig{ProxyMode::socks5, QString(), 1080}, QStringLiteral("已开启 · ")},
        {ProxyConfig{ProxyMode::off, QString(), 0}, QStringLiteral("未配置")},
        {ProxyConfig{ProxyMode::off, QString(), 8080}, QStringLiteral("未配置")},
    };
    for (const Case& c : cases) {
        SettingsLoadState state;
        // No other field is set, so the difference between the texts has to come from the proxy
        // settings.
        state.proxyConfig = c.config;
        EXPECT_EQ(settings::proxySummary(state), c.expected);
    }
}

TEST_F(GeneralBodyTest, TermsSavesShowTheirOutcome)
{
    load();
    open();
    auto* editor = key<kit::TermsEditor>(QStringLiteral("settings-work-terms"));
    ASSERT_NE(editor, nullptr);

    // Success, twice: the second notice replaces the first.
    editor->input()->setText(QStringLiteral("Norvale"));
    // Saves the whole list with the new term in it; the text alone would stay a draft in the
    // input.
    editor->commitTerms();
    // Waits for the first save to land, as the second has to build on a list that already holds
    // the first term.
    ASSERT_TRUE(runUntil([&] { return loadState().workTerms == QStringList{QStringLiteral("Norvale")}; }));
    editor->input()->setText(QStringLiteral("OKR"));
    editor->commitTerms();
    ASSERT_TRUE(runUntil([&] { return loadState().workTerms.size() == 2; }));
    drainEvents();
    auto* messenger = kit::SnackBarMessenger::of(window.get());
    EXPECT_EQ(messenger->queuedCount(), 0) << "the first notice was hidden, not queued behind";
    EXPECT_EQ(snackBars(), QStringList({QStringLiteral("已保存，下一场会议生效")}));
    // One event for each save, with an empty argument list: the terms themselves are not recorded.
    EXPECT_EQ(events(),
              QStringList({QStringLiteral("terms_edited, []"), QStringLiteral("terms_edited, []")}));

    // Failure: the stored list stays; "重试" saves the same list again.
    fake->on(&ApiPort::setWorkBackground).failOnce(QStringLiteral("VAULT_LOCKED"), QStringLiteral("locked"));
    // The failure set up above covers one call, so this save fails and the retry below gets
    // through.
    editor->removeTerm(QStringLiteral("OKR"));
    ASSERT_TRUE(runUntil([&] { return messenger->current() != nullptr; }));
    // Made by the same function the notice uses, so a reworded message does not break the test.
    const QString message = errorMessageFor(QsException(QsErrorCode::vaultLocked, QStringLiteral("locked")));
    EXPECT_EQ(messenger->current()->message(),
              QStringLiteral("保存失败：") + message + QStringLiteral("（本次更改未保存）"));
    // The state keeps what is stored, although the editor asked for a list without the second
    // term.
    EXPECT_EQ(loadState().workTerms.size(), 2);
    expectScreenSaved(window.get(), QStringLiteral("settings-general-terms-save-failed"));
    // Emits the bar's action directly, as pressing its button would. The retry has to remember the
    // list that failed, since the state still holds the old one.
    Q_EMIT messenger->current()->actionPressed();
    ASSERT_TRUE(runUntil([&] { return loadState().workTerms == QStringList{QStringLiteral("Norvale")}; }));
    EXPECT_EQ(std::get<0>(fake->on(&ApiPort::setWorkBackground).lastCall()),
              QStringList{QStringLiteral("Norvale")});
}

TEST_F(GeneralBodyTest, TermsThatFailedToLoadShowTheRetryLineAndRefuseASave)
{
    // Set before load() so that the first read fails; the rest of the section loads and can be
    // used.
    fake->on(&ApiPort::getWorkBackground)
        .failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    load();
    open();
    EXPECT_EQ(key(QStringLiteral("settings-work-terms")), nullptr);
    EXPECT_EQ(text(QStringLiteral("settings-work-terms-failure-text")),
              QStringLiteral("术语加载失败，加载成功前不可编辑"));
    expectScreenSaved(window.get(), QStringLiteral("settings-general-terms-failed"));

    // A save attempted meanwhile is refused without writing.
    awaitTask(settings::saveTermsWithNotice(window.get(), {QStringLiteral("x")}));
    EXPECT_EQ(snackBars(), QStringList({QStringLiteral("术语加载未完成，本次更改未保存，请重试加载")}));
    // A refused save must not reach the port: writing over a list that was never read would
    // replace terms the user cannot see.
    EXPECT_EQ(fake->on(&ApiPort::setWorkBackground).callCount(), 0u);

    fake->on(&ApiPort::getWorkBackground)
        .failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    click(key(QStringLiteral("settings-work-terms-retry")));
    // The first read came from the load and the second from the retry button.
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::getWorkBackground).callCount() == 2; }))
        << fake->callNames().join(QStringLiteral(",")).toStdString();
    QStringList shown;
    // The notice appears some turns after the call is counted, so the bars are collected while
    // waiting, and the wait stops at the first one.
    runUntil([&] {
        shown << snackBars();
        return !shown.isEmpty();
    });
    EXPECT_EQ(shown, QStringList({QStringLiteral("术语加载失败，请重试")}));
    // A read that succeeds now has to swap the retry line for an editor filled with the answer.
    fake->on(&ApiPort::getWorkBackground).replyOnce(QStringList{QStringLiteral("A")});
    click(key(QStringLiteral("settings-work-terms-retry")));
    ASSERT_TRUE(runUntil([&] { return key(QStringLiteral("settings-work-terms")) != nullptr; }));
    EXPECT_EQ(key<kit::TermsEditor>(QStringLiteral("settings-work-terms"))->terms(),
              QStringList{QStringLiteral("A")});
}

TEST_F(GeneralBodyTest, TermsSavesRunOneAfterAnotherSoTheNewestListIsStoredAndShown)
{
    load();
    // Holding the answers keeps the first save open while the second is started.
    fake->on(&ApiPort::setWorkBackground).hold();
    auto older = watch(controller().saveWorkTerms({QStringLiteral("A")}));
    auto newer = watch(controller().saveWorkTerms({QStringLiteral("A"), QStringLiteral("B")}));
    drainEvents();
    ASSERT_EQ(fake->on(&ApiPort::setWorkBackground).callCount(), 1u) << "the newer save waits for the older";
    // Index 0 is the oldest call still held. Once it is released the second call takes that index,
    // so the later release uses 0 as well.
    fake->on(&ApiPort::setWorkBackground).release(0);
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::setWorkBackground).callCount() == 2; }));
    // The older save had finished before the newer one reached the port, so the two did not
    // overlap.
    EXPECT_TRUE(older->done);
    fake->on(&ApiPort::setWorkBackground).release(0);
    ASSERT_TRUE(runUntil([&] { return newer->done; }));
    EXPECT_EQ(std::get<0>(fake->on(&ApiPort::setWorkBackground).lastCall()),
              QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    // With overlapping saves the older answer could arrive last and put the list back to A alone.
    EXPECT_EQ(loadState().workTerms, QStringList({QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(GeneralBodyTest, ASignOutMidSaveLeavesTheNextUserAloneAndWritesNoWaitingList)
{
    load();
    fake->on(&ApiPort::setWorkBackground).hold();
    auto first = watch(controller().saveWorkTerms({QStringLiteral("A")}));
    auto waiting = watch(controller().saveWorkTerms({QStringLiteral("B")}));
    drainEvents();
    // Ends the user's scope with one save at the port and another waiting behind it, the moment a
    // sign-out would hit.
    providers->invalidateUserScope();
    fake->on(&ApiPort::setWorkBackground).release(0);
    // Both tasks have to finish; a waiting save that was simply forgotten would leave its caller
    // hanging.
    ASSERT_TRUE(runUntil([&] { return first->done && waiting->done; }));
    drainEvents();
    // The waiting list belonged to the user who left, so it is dropped and not written for the
    // next one.
    EXPECT_EQ(fake->on(&ApiPort::setWorkBackground).callCount(), 1u);
    // Neither blocked nor failed, just not saved, so there is no error for the caller to show.
    EXPECT_EQ(*waiting->value,
              (WorkTermsSaveResult{.blocked = false, .error = std::nullopt, .saved = false}));
    // The check waits for the new controller's own load, so an empty list is what it read and not
    // merely its starting state.
    ASSERT_TRUE(runUntil([&] { return loadState().loaded; }));
    EXPECT_TRUE(loadState().workTerms.isEmpty()) << "the new controller keeps its own state";
}

TEST_F(GeneralBodyTest, BackFromTheNetworkPageTheProxyIsReadAgainAndAFailedReadKeepsTheShownOne)
{
    test::StubRouter routes({"/settings", "/settings/network"}, QStringLiteral("/settings"));
    const std::shared_ptr<platform::Router> router = providers->read(platform::routerProvider);
    router->go(QStringLiteral("/settings"));
    load();
    const ProxyConfig changed{ProxyMode::http, QStringLiteral("proxy.corp"), 8080};
    struct Case {
        const char* name;
        bool fails;
    };
    // The order matters: the first turn makes `changed` the shown proxy, and the second, whose
    // read fails, has to keep it.
    for (const Case& c : {Case{"read again", false}, Case{"the read fails, with a warning", true}}) {
        SCOPED_TRACE(c.name);
        auto& reads = fake->on(&ApiPort::proxyConfigGet);
        if (c.fails) {
            reads.fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        } else {
            reads.reply(changed);
        }
        // Lines from the load or from the turn before must not count when the warning is looked
        // for.
        log.clear();
        // Shared with the detached coroutine, which may still hold it after this turn of the loop
        // has ended.
        const auto done = std::make_shared<bool>(false);
        platform::detach(QStringLiteral("test"),
                         openNetworkSettingsUntilDone(QPointer<QWidget>(window.get()), done));
        // Checked without running events, so the page has to be opened before the flow first
        // waits.
        ASSERT_EQ(router->location(), QStringLiteral("/settings/network"));
        // Going back is what the flow is waiting for; the proxy read follows, and `done` is set
        // after it.
        router->pop();
        ASSERT_TRUE(runUntil([&] { return *done; }));
        EXPECT_EQ(loadState().proxyConfig, std::optional<ProxyConfig>(changed));
        // The warning has to be there when the read fails and absent when it succeeds, so both
        // cases share one line.
        EXPECT_EQ(hasProblemStartingWith(QStringLiteral("settings | proxyConfigGet 重读失败: ")), c.fails);
    }
}

} // namespace general_settings_body_test

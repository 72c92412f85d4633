// Onboarding: the steps and their order, the first step chosen from the flags, the consent tick,
// finishing with the common terms and its failures, and a picture of every step.
#include "core/bridge_test_support.h"
#include "kit/app_snack_bar.h"
#include "kit/widgets/terms_editor.h"
#include "shell/navigation/app_locations.h"
#include "shell/onboarding/onboarding_controller.h"
#include "shell/onboarding/onboarding_page.h"
#include "shell/onboarding/onboarding_steps.h"
#include "shell/storage/app_storage.h"
#include "support/routes_test_support.h"
#include "support/widget_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::kit;
using core::ApiPort;

namespace {

// Checks onboarding first as a bare controller and then as a page mounted in the router rig. The
// controller tests build a state by hand, or let the providers derive it from the flags, and
// compare it after one call. The page tests act on widgets found by key; the rig's port plays the
// core, `settle()` lets its pending calls finish, and the asserts then read widgets, providers and
// call counts. `showStep` moves through the controller, so a test can open a later step without
// clicking through the ones before it. Pictures are saved at the states worth seeing.
TEST(OnboardingController, MovesBetweenThreeStepsKeepingTheTerms)
{
    using S = OnboardingStep;
    // The outer rows pin the ends: back on intro stays on intro and next on background stays on
    // background, so neither call can leave the range of steps.
    const std::tuple<S, S, S> moves[] = {// from, after next, after back
                                         {S::intro, S::auth, S::intro},
                                         {S::auth, S::background, S::intro},
                                         {S::background, S::background, S::auth}};
    for (const auto& [from, afterNext, afterBack] : moves) {
        // Each direction starts from its own controller, so the result of `next()` does not feed
        // into `back()`. Comparing whole states also proves that the term survives the move.
        OnboardingController forward(OnboardingState{from, {QStringLiteral("OKR")}});
        forward.next();
        EXPECT_EQ(forward.state(), (OnboardingState{afterNext, {QStringLiteral("OKR")}}));
        OnboardingController backward(OnboardingState{from, {QStringLiteral("OKR")}});
        backward.back();
        EXPECT_EQ(backward.state(), (OnboardingState{afterBack, {QStringLiteral("OKR")}}));
    }
}

// The first step comes from two flags that may be true, false or not yet known. Only true with
// true opens background. Signed in without consent gives intro rather than auth, so the consent is
// asked for again, and unknown flags count as no.
TEST(OnboardingController, StartsOnTheTermsOnlyWhenSignedInWithTheCurrentConsent)
{
    const std::tuple<std::optional<bool>, std::optional<bool>, OnboardingStep> cases[] = {
        {true, true, OnboardingStep::background},
        {true, false, OnboardingStep::intro},
        {false, true, OnboardingStep::intro},
        {std::nullopt, std::nullopt, OnboardingStep::intro}};
    for (const auto& [authed, consent, step] : cases) {
        // A new provider scope for each row, with both flags set before the controller is first
        // read, so its initial state is built from this row and not from a controller made for an
        // earlier one.
        platform::ScopedProviders providers;
        providers->notifier(authedProvider).set(authed);
        providers->notifier(consentAcceptedProvider).set(consent);
        EXPECT_EQ(providers->read(onboardingControllerProvider).step, step);
    }
}

// Runs each test against the whole router rig with the onboarding page already open on its first
// step.
class OnboardingPageTest : public ::testing::Test {
protected:
    OnboardingPageTest()
    {
        // Only the consent version has a stored value, which gives a tick something to record.
        // Every other key answers as never set.
        rig.port->on(&ApiPort::configGet).handle([](const QString& key) -> std::optional<QString> {
            return key == QLatin1String("consent_version") ? std::optional(QStringLiteral("1.9"))
                                                           : std::nullopt;
        });
        // The flags and the port's answers are in place before `start()`, because the tests expect
        // the onboarding page to be up as soon as their body begins.
        rig.setFlags(false, false, false);
        rig.start(1000, 720);
    }
    QWidget* page() { return rig.find(QStringLiteral("page-onboarding")); }
    template <typename T = QWidget> T* key(const char* name)
    {
        return rig.find<T>(QString::fromLatin1(name));
    }
    OnboardingController& controller() { return rig.providers->notifier(onboardingControllerProvider); }
    // Walks one step at a time and reads the provider before each move. Intro is reached with
    // `back()`, the other steps with `next()`, so a target other than intro must lie ahead of or
    // at the current step: from background, `next()` stays put and a walk to auth would not end.
    void showStep(OnboardingStep step)
    {
        while (rig.providers->read(onboardingControllerProvider).step != step) {
            if (step == OnboardingStep::intro) {
                controller().back();
            } else {
                controller().next();
            }
        }
        // Callers look up widgets of the new step at once, so the events queued by the change have
        // to run first.
        test::drainEvents();
    }

    test::AppRouterRig rig;
};

// Follows the tick from the locked start button to the next step and back again, counting the
// writes to the core on the way.
TEST_F(OnboardingPageTest, TheConsentTickStoresItAndUnlocksTheStart)
{
    ASSERT_NE(key("onboarding-intro"), nullptr);
    EXPECT_EQ(key<QLabel>("onboarding-step-text")->text(), QStringLiteral("第 1 步 / 共 3 步"));
    EXPECT_FALSE(key<QPushButton>("onboarding-intro-next")->isEnabled());
    EXPECT_TRUE(rig.shows(QStringLiteral("onboarding-intro-hint")));
    test::saveScreen(rig.window.get(), QStringLiteral("onboarding-intro"));

    key<QCheckBox>("onboarding-consent-checkbox")->click();
    // The click only starts the store. The tick, the button and the flag are checked after the
    // port has answered, since they depend on its result.
    ASSERT_TRUE(rig.port->settle());
    EXPECT_TRUE(key<QCheckBox>("onboarding-consent-checkbox")->isChecked());
    EXPECT_TRUE(key<QPushButton>("onboarding-intro-next")->isEnabled());
    EXPECT_FALSE(rig.shows(QStringLiteral("onboarding-intro-hint")));
    EXPECT_EQ(rig.providers->read(consentAcceptedProvider), true);
    // One tick makes two writes, the consent version and its time. The count is kept for the next
    // check, where it must not grow.
    EXPECT_EQ(rig.port->on(&ApiPort::configSet).callCount(), 2u);

    key<QCheckBox>("onboarding-consent-checkbox")->click();
    ASSERT_TRUE(rig.port->settle());
    EXPECT_EQ(rig.port->on(&ApiPort::configSet).callCount(), 2u) << "clearing the box stores nothing";

    // `click()` does nothing on a disabled button, so reaching the auth step also shows that the
    // button stayed enabled after the second click on the box.
    key<QPushButton>("onboarding-intro-next")->click();
    test::drainEvents();
    EXPECT_NE(key("onboarding-auth"), nullptr);
    EXPECT_EQ(key<QLabel>("onboarding-step-text")->text(), QStringLiteral("第 2 步 / 共 3 步"));
    EXPECT_NE(key("login-form"), nullptr);
    test::saveScreen(rig.window.get(), QStringLiteral("onboarding-auth"));
    key<QPushButton>("onboarding-auth-back")->click();
    test::drainEvents();
    EXPECT_FALSE(key<QCheckBox>("onboarding-consent-checkbox")->isChecked()) << "a new view starts empty";
}

// The label is a widget apart from the checkbox, so it has to pass a click on. The same two writes
// and the same flag as for a direct tick are expected.
TEST_F(OnboardingPageTest, AClickOnTheConsentLabelTicksTheBox)
{
    auto* label = key<QLabel>("onboarding-consent-label");
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("已阅读并同意"));
    auto* box = key<QCheckBox>("onboarding-consent-checkbox");

    // A press that leaves the label before its release is no click.
    const QPoint inside = label->rect().center();
    test::sendMouse(label, QEvent::MouseButtonPress, inside);
    // The release lies 40 pixels beyond the right edge at the same height: for a label 80 wide, x
    // is 120 and outside its rectangle.
    test::sendMouse(label, QEvent::MouseButtonRelease, QPoint(label->width() + 40, inside.y()));
    test::drainEvents();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(rig.port->on(&ApiPort::configSet).callCount(), 0u);

    test::click(label);
    ASSERT_TRUE(rig.port->settle());
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(key<QPushButton>("onboarding-intro-next")->isEnabled());
    EXPECT_EQ(rig.providers->read(consentAcceptedProvider), true);
    EXPECT_EQ(rig.port->on(&ApiPort::configSet).callCount(), 2u) << "stored as a tick of the box is";
}

// Space on the box reached by Tab ticks it and leaves the focus there while the consent is stored
// and after, so the next Tab goes on from the box.
TEST_F(OnboardingPageTest, SpaceTicksTheBoxAndTheFocusStaysOnIt)
{
    // The same pointer is compared with the focus widget before and after the store, so a checkbox
    // rebuilt along the way would fail the test.
    auto* box = key<QCheckBox>("onboarding-consent-checkbox");
    ASSERT_NE(box, nullptr);
    box->setFocus(Qt::TabFocusReason);
    test::pressKey(box, Qt::Key_Space, QStringLiteral(" "));
    // Events are drained here without `settle()`, so the focus is looked at while the store is
    // still under way.
    test::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), box) << "while the consent is stored";
    ASSERT_TRUE(rig.port->settle());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), box) << "once it is stored";
    EXPECT_EQ(rig.providers->read(consentAcceptedProvider), true);
}

// Enter on a step's button brings the next step with the focus in it: the sign-in step on the phone
// field, the terms step on its field, the first step again (上一步) on its page, not the title bar
// after the old step.
TEST_F(OnboardingPageTest, EnterOnAStepsButtonPutsTheFocusInTheNextStep)
{
    // The start button is disabled until the consent is stored, and a disabled button would
    // neither take the focus nor react to Enter.
    key<QCheckBox>("onboarding-consent-checkbox")->click();
    ASSERT_TRUE(rig.port->settle());
    auto* start = key<QPushButton>("onboarding-intro-next");
    start->setFocus(Qt::TabFocusReason);
    test::pressKey(start, Qt::Key_Return, QStringLiteral("\r"));
    test::drainEvents();
    ASSERT_NE(key("onboarding-auth"), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), key("login-phone"));

    // Signed in from the code field: the terms step opens on its field.
    key("login-code")->setFocus(Qt::TabFocusReason);
    // The controller moves on directly, without a sign-in being run, while the focus sits in a
    // field of the step that is about to go.
    controller().next();
    test::drainEvents();
    ASSERT_NE(key("onboarding-background"), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), key("bg-terms"));
    controller().back();
    test::drainEvents();

    auto* back = key<QPushButton>("onboarding-auth-back");
    back->setFocus(Qt::TabFocusReason);
    test::pressKey(back, Qt::Key_Return, QStringLiteral("\r"));
    test::drainEvents();
    ASSERT_NE(key("onboarding-intro"), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), page()) << "the next Tab starts the step from its top";
}

TEST_F(OnboardingPageTest, AFailedConsentStoreLeavesTheBoxEmpty)
{
    // Only the first write fails. A single call in the count below shows that the second write is
    // not tried after it.
    rig.port->on(&ApiPort::configSet).failOnce(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk full"));
    key<QCheckBox>("onboarding-consent-checkbox")->click();
    ASSERT_TRUE(rig.port->settle());
    EXPECT_FALSE(key<QCheckBox>("onboarding-consent-checkbox")->isChecked());
    EXPECT_FALSE(key<QPushButton>("onboarding-intro-next")->isEnabled());
    EXPECT_EQ(rig.port->on(&ApiPort::configSet).callCount(), 1u) << "no version without its time";
    SnackBarView* snack = SnackBarMessenger::of(rig.window.get())->current();
    ASSERT_NE(snack, nullptr);
    // Just the start is compared, as the text goes on with the reason of the failure.
    EXPECT_TRUE(snack->message().startsWith(QStringLiteral("同意记录保存失败，请重试：")));
    // The fake clock stops 100 ms short of the 4 seconds, so a bar with a shorter life would
    // already be gone.
    rig.clock->advance(3900);
    EXPECT_NE(SnackBarMessenger::of(rig.window.get())->current(), nullptr) << "up for 4 seconds";
}

// With a remembered account the auth step shows its masked phone number, and the switch button
// must still lead to the login form although the user is signed in.
TEST_F(OnboardingPageTest, ASignedInUserSeesTheAccountAndMaySwitch)
{
    // The account is stored before the auth step is shown, so the step finds a number for its
    // label when it opens.
    QDir().mkpath(rig.base() + QStringLiteral("/Norvale"));
    (void)test::awaitTask(
        AppStorage::fromEnvironment().rememberAccount(QStringLiteral("138****8000"), QStringLiteral("u-1")));
    rig.providers->notifier(authedProvider).set(true);
    showStep(OnboardingStep::auth);
    EXPECT_EQ(key<QLabel>("onboarding-auth-label")->text(), QStringLiteral("138****8000"));
    test::saveScreen(rig.window.get(), QStringLiteral("onboarding-auth-ready"));
    key<QPushButton>("onboarding-auth-switch")->click();
    test::drainEvents();
    EXPECT_NE(key("login-form"), nullptr);
}

// One press of the finish button: the terms entered, which of the two writes fails, and whether
// onboarding should be complete afterwards.
struct FinishCase {
    const char* name;
    QStringList terms;
    bool termsFail;
    bool onboardedFails;
    // Expected value of the onboarded flag. When false, the error and the buttons enabled again
    // are checked in place of the move to home.
    bool finished;
};

TEST_F(OnboardingPageTest, FinishingSavesTheTermsThenTheOnboardedKey)
{
    const FinishCase cases[] = {
        {"no terms", {}, false, false, true},
        {"one term", {QStringLiteral("OKR")}, false, false, true},
        {"terms fail", {QStringLiteral("OKR")}, true, false, false},
        {"onboarded fails", {QStringLiteral("OKR")}, false, true, false},
    };
    for (const FinishCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one rig, and a finished one leaves the onboarded flag true and the
        // router on home, so flags and location are put back before each case.
        rig.providers->notifier(onboardedProvider).set(false);
        rig.providers->notifier(authedProvider).set(true);
        rig.providers->notifier(consentAcceptedProvider).set(true);
        rig.router->go(locations::onboarding);
        test::drainEvents();
        showStep(OnboardingStep::background);
        controller().setTerms(c.terms);
        if (c.termsFail) {
            rig.port->on(&ApiPort::setWorkBackground)
                .failOnce(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"));
        }
        if (c.onboardedFails) {
            // The consent was set through its provider and not by a tick, so no consent write uses
            // up this failure and it meets the onboarded key.
            rig.port->on(&ApiPort::configSet).failOnce(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"));
        }
        // The port counts calls over all cases, so the number is taken before the press. One more
        // than that is expected even for an empty list: finishing without terms still saves.
        const std::size_t saves = rig.port->on(&ApiPort::setWorkBackground).callCount();
        // Drops the lines of earlier cases, so the completion line found below can only come from
        // this one.
        rig.logs.clear();
        key<QPushButton>("bg-submit")->click();
        ASSERT_TRUE(rig.port->settle());
        ASSERT_EQ(rig.port->on(&ApiPort::setWorkBackground).callCount(), saves + 1);
        EXPECT_EQ(std::get<0>(rig.port->on(&ApiPort::setWorkBackground).lastCall()), c.terms);
        EXPECT_EQ(rig.providers->read(onboardedProvider), c.finished);
        if (c.finished) {
            EXPECT_EQ(rig.router->location(), locations::home)
                << rig.logs.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(
                rig.logs.contains(QStringLiteral("onboarding: background step done, onboarding complete")));
            continue;
        }
        EXPECT_TRUE(rig.shows(QStringLiteral("bg-error")));
        EXPECT_TRUE(key<QPushButton>("bg-submit")->isEnabled()) << "it can be finished again";
        EXPECT_TRUE(key<QPushButton>("onboarding-bg-back")->isEnabled());
        if (c.onboardedFails) {
            EXPECT_EQ(controller().state().terms, c.terms) << "the terms were kept";
            test::saveScreen(rig.window.get(), QStringLiteral("onboarding-background-error"));
        }
    }
}

TEST_F(OnboardingPageTest, TermsStepScreen)
{
    rig.providers->notifier(authedProvider).set(true);
    showStep(OnboardingStep::background);
    EXPECT_EQ(key<QLabel>("onboarding-step-text")->text(), QStringLiteral("第 3 步 / 共 3 步"));
    test::saveScreen(rig.window.get(), QStringLiteral("onboarding-background"));
}

} // namespace

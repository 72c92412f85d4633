/*
 * Holds the current onboarding step and the terms typed so far, and moves the step one place
 * forward or back. Each change copies the whole state, edits one member and hands the copy to
 * setState, so a step change keeps the terms.
 */
#include "shell/onboarding/onboarding_controller.h"

#include "shell/session/auth_flags.h"

namespace norvale::shell {

QString onboardingStepText(OnboardingStep step)
{
    // background shares the final return, so an enumerator without a case of its own would also
    // read as background.
    switch (step) {
    case OnboardingStep::intro:
        return QStringLiteral("OnboardingStep.intro");
    case OnboardingStep::auth:
        return QStringLiteral("OnboardingStep.auth");
    case OnboardingStep::background:
        break;
    }
    return QStringLiteral("OnboardingStep.background");
}

void OnboardingController::next()
{
    OnboardingState moved = state();
    moved.step = moved.step == OnboardingStep::intro ? OnboardingStep::auth : OnboardingStep::background;
    setState(std::move(moved));
}

void OnboardingController::back()
{
    OnboardingState moved = state();
    moved.step = moved.step == OnboardingStep::background ? OnboardingStep::auth : OnboardingStep::intro;
    setState(std::move(moved));
}

void OnboardingController::setTerms(const QStringList& terms)
{
    OnboardingState changed = state();
    changed.terms = terms;
    setState(std::move(changed));
}

std::unique_ptr<OnboardingController> createOnboardingController(platform::Ref ref)
{
    // Both flags must equal true; a signed-in user without the current consent still starts at
    // intro.
    const bool ready = ref.read(authedProvider) == true && ref.read(consentAcceptedProvider) == true;
    return std::make_unique<OnboardingController>(
        OnboardingState{.step = ready ? OnboardingStep::background : OnboardingStep::intro, .terms = {}});
}

} // namespace norvale::shell

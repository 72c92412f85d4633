#pragma once

// Which onboarding step is shown and the common terms entered so far.
//
//     providers().notifier(onboardingControllerProvider).next();
//     detach(QStringLiteral("onboarding"), finishOnboarding(QPointer<QWidget>(step), terms));

#include "platform/state/provider_container.h"

#include <QString>
#include <QStringList>

namespace norvale::shell {

enum class OnboardingStep { intro, auth, background };
// "OnboardingStep.intro" and so on.
QString onboardingStepText(OnboardingStep step);

struct OnboardingState {
    OnboardingStep step = OnboardingStep::intro;
    QStringList terms;
    bool operator==(const OnboardingState&) const = default;
};

class OnboardingController final : public platform::StateNotifier<OnboardingState> {
public:
    explicit OnboardingController(OnboardingState initial) : StateNotifier(std::move(initial)) {}
    // intro → auth → background, which stays.
    void next();
    // background → auth → intro, which stays.
    void back();
    void setTerms(const QStringList& terms);
};

// The terms step on a signed-in user with the current consent, else the welcome step.
std::unique_ptr<OnboardingController> createOnboardingController(platform::Ref ref);

inline const platform::NotifierProvider<OnboardingController> onboardingControllerProvider{
    QStringLiteral("onboardingControllerProvider"), &createOnboardingController};

} // namespace norvale::shell

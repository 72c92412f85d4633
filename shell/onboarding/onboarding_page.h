#pragma once

// The page of /onboarding: the view of the current step, made anew on every change of the step.
// The route puts the title bar above it.

#include "platform/async/stream.h"
#include "shell/onboarding/onboarding_controller.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace norvale::shell {

class OnboardingPage : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPage(QWidget* parent = nullptr);
    QWidget* stepView() const { return m_view; }

private:
    void show(OnboardingStep step);

    std::optional<OnboardingStep> m_step;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_view;
    platform::Subscription m_watch;
};

} // namespace norvale::shell

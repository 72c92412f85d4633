#include "shell/onboarding/onboarding_page.h"

#include "platform/router/start_focus.h"
#include "shell/onboarding/onboarding_steps.h"

#include <QApplication>
#include <QVBoxLayout>

namespace norvale::shell {

OnboardingPage::OnboardingPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-onboarding"));
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    platform::ProviderContainer& container = platform::providers();
    m_watch = container.watch(onboardingControllerProvider,
                              [this](const OnboardingState& state) { show(state.step); });
    show(container.read(onboardingControllerProvider).step);
}

void OnboardingPage::show(OnboardingStep step)
{
    if (m_step == step && m_view) {
        return;
    }
    m_step = step;
    // A step left by the keyboard (Enter on 开始使用) hands the focus to the next one, not to
    // whatever follows the old step in the window's Tab order.
    const QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = m_view && (focused == this || isAncestorOf(focused));
    if (m_view) {
        // Maybe inside a click of the old step: it goes on a later turn.
        m_layout->removeWidget(m_view);
        m_view->hide();
        m_view->deleteLater();
    }
    switch (step) {
    case OnboardingStep::intro:
        m_view = new OnboardingIntroStep(this);
        break;
    case OnboardingStep::auth:
        m_view = new OnboardingLoginStep(this);
        break;
    case OnboardingStep::background:
        m_view = new OnboardingTermsStep(this);
        break;
    }
    m_layout->addWidget(m_view);
    m_view->show();
    if (hadFocus && !platform::focusStartField(m_view)) {
        setFocus(Qt::OtherFocusReason);
    }
}

} // namespace norvale::shell

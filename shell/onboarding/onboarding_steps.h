#pragma once

// The three onboarding steps, each made anew whenever the step changes.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvale::shell {

class OnboardingStepFrame;

// Where data is stored, and the policy consent (tick, then "开始使用").
class OnboardingIntroStep : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingIntroStep(QWidget* parent = nullptr);
    // The consent box's change: only a tick while not busy stores the consent.
    void acceptConsent(bool value);
    bool ticked() const { return m_ticked; }
    bool busy() const { return m_busy; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<void> storeConsent(QPointer<OnboardingIntroStep> step);
    void refresh();

    bool m_ticked = false;
    bool m_busy = false;
    QCheckBox* m_box = nullptr;
    QLabel* m_consentLabel = nullptr;
    QPushButton* m_start = nullptr;
    QLabel* m_hint = nullptr;
};

// The account: "账号已就绪" for a signed-in user, otherwise (or after "更换账号") the sign-in form.
class OnboardingLoginStep : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingLoginStep(QWidget* parent = nullptr);
    bool switching() const { return m_switching; }

private:
    void rebuild();

    bool m_switching = false;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
};

// The common terms and "完成设置".
class OnboardingTermsStep : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingTermsStep(QWidget* parent = nullptr);
    // Saves the terms, then the onboarded key (tag onboarding); a failure shows its message.
    void finishOnboarding();
    bool busy() const { return m_busy; }
    const std::optional<QString>& errorText() const { return m_errorText; }

private:
    static QCoro::Task<void> runFinish(QPointer<OnboardingTermsStep> step);
    void refresh();

    bool m_busy = false;
    std::optional<QString> m_errorText;
    QLabel* m_error = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_submit = nullptr;
};

} // namespace norvale::shell

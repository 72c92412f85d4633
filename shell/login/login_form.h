#pragma once

// The sign-in form: phone number, SMS code with its send button and countdown, the failure line,
// the proxy hint for network failures and the consent line. Used by the sign-in page and by the
// sign-in step of onboarding.
//
//     auto* form = new LoginForm([page = QPointer(this)]() -> QCoro::Task<void> { ... }, parent);

#include "core/errors/qs_error_code.h"
#include "platform/async/stream.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale::platform {
class AppTimer;
} // namespace norvale::platform

namespace norvale::shell {

// The waiting time named by a service message ("请 45 秒后再试"): ASCII digits that fit an int and
// are at least 1; none otherwise.
std::optional<int> parseRetryAfter(const QString& message);

class LoginForm : public QWidget {
    Q_OBJECT
public:
    // `onSuccess` runs after a successful sign-in (and the account-switch reset), awaited.
    explicit LoginForm(std::function<QCoro::Task<void>()> onSuccess, QWidget* parent = nullptr);
    ~LoginForm() override;

    // The send button: asks for a code for the phone number as typed.
    void sendCode();
    // The sign-in button, and Enter in the code field: signs in when the sign-in button's rule
    // allows it (not busy, both fields filled), else does nothing.
    void submit();
    // Counts down from `seconds`, one a second, on the app clock; a running countdown restarts.
    void startCountdown(int seconds);

    bool busy() const { return m_busy; }
    bool sending() const { return m_sending; }
    int countdownSeconds() const { return m_countdownSeconds; }
    std::optional<qint64> codeValiditySeconds() const { return m_codeValiditySeconds; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    std::optional<core::QsErrorCode> errorCode() const { return m_errorCode; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* codeField() const { return m_code; }

private:
    static QCoro::Task<void> runSendCode(QPointer<LoginForm> form, QString phone);
    static QCoro::Task<void> runSubmit(QPointer<LoginForm> form, QString phone, QString code);
    bool canSend() const;
    bool canSubmit() const;
    bool proxyInEffect() const;
    void onTick();
    void refresh();
    void keepFocusInTheCodeField(const QWidget* turningOff);

    std::function<QCoro::Task<void>()> m_onSuccess;
    bool m_busy = false;
    bool m_sending = false;
    std::optional<QString> m_errorText;
    std::optional<core::QsErrorCode> m_errorCode;
    int m_countdownSeconds = 0;
    std::optional<qint64> m_codeValiditySeconds;
    platform::AppTimer* m_countdownTimer = nullptr;

    QLineEdit* m_phone = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_expireHint = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_proxyHint = nullptr;
    QPushButton* m_submit = nullptr;
    platform::Subscription m_proxyWatch;
};

} // namespace norvale::shell

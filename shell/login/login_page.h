#pragma once

// The sign-in page of /auth (key page-auth): the proxy entry at the top right and, centred, the
// logo, the product name, the tagline and the sign-in form. The route puts the title bar above it.

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLayout;
class QVBoxLayout;

namespace norvale::shell {

class LoginForm;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);
    LoginForm* form() const { return m_form; }

private:
    LoginForm* m_form = nullptr;
};

// The sign-in page's onSuccess: the flags refreshed, then /home while the page is still shown (the
// redirect sends an unfinished onboarding or an old consent to /onboarding instead).
QCoro::Task<void> onLoginSucceeded(QPointer<QWidget> page);

// The column of the sign-in screens, centred and scrollable, at most 384 wide, with the logo of
// size 56 on top; returns where the content goes.
QVBoxLayout* centredAuthColumn(QWidget* page, QLayout* into);

} // namespace norvale::shell

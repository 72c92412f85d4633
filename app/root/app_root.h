#pragma once

#include "platform/async/stream.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace norvale::app {

// The application's root: on every change of the bootstrap or of the sign-in flags it shows one of
// the already-running screen (the bootstrap failed with ALREADY_RUNNING), the start-up failure
// screen (any other failure, kept while a retry runs), the splash (not completed yet, or one of
// the signed-in, onboarded and consent flags still unknown) or the routed application. Watching
// the bootstrap and the start-up read of the flags starts them.
class AppRoot : public QWidget {
    Q_OBJECT
public:
    explicit AppRoot(QWidget* parent = nullptr);
    ~AppRoot() override;

    enum class Screen { none, splash, startupFailure, alreadyRunning, application };
    Screen screen() const { return m_screen; }
    QWidget* currentScreen() const { return m_current; }

private:
    void rebuild();
    void showScreen(Screen screen, QWidget* widget);
    QWidget* buildApplication();

    Screen m_screen = Screen::none;
    QPointer<QWidget> m_current;
    QVBoxLayout* m_layout = nullptr;
    platform::Subscription m_bootstrapWatch;
    platform::Subscription m_authInitWatch;
    platform::Subscription m_authedWatch;
    platform::Subscription m_onboardedWatch;
    platform::Subscription m_consentWatch;
    platform::Subscription m_authState;
    platform::Subscription m_settingsOnLogin;
    platform::Subscription m_logoutCleanup;
    platform::Subscription m_updateWatch;
};

} // namespace norvale::app

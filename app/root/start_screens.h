#pragma once

// The screens the app root shows before the routed application: the splash while the bootstrap
// runs, the start-up failure with its retry, and the page of a second instance that ends the
// process.

#include "platform/async/clock.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvale::app {

// After this long the splash offers a retry.
inline constexpr qint64 kSlowStartMs = 30000;

// The product name above a spinner; after 30 seconds "启动时间过长，请重试" and a retry button
// (key splash-retry) that runs the bootstrap again and waits another 30 seconds.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

    bool showRetry() const { return m_showRetry; }

private:
    void setShowRetry(bool show);
    void retry();
    void startSlowStartTimer();
    // Built the first time it is shown: most starts never need it, and every start waits for the
    // splash's first frame.
    void buildRetryBox();

    bool m_showRetry = false;
    QPointer<platform::AppTimer> m_slowStartTimer;
    QVBoxLayout* m_centre = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_retryBox = nullptr;
};

// "启动失败" with the error that failed the bootstrap (an ApiError as its code and message on two
// lines, anything else as its own text) and a retry button.
class StartupFailureScreen : public QWidget {
    Q_OBJECT
public:
    StartupFailureScreen(std::exception_ptr error, std::function<void()> onRetry, QWidget* parent = nullptr);

    const std::exception_ptr& error() const { return m_error; }

private:
    std::exception_ptr m_error;
    std::function<void()> m_onRetry;
};

// The text shown for a start-up failure.
QString startupFailureText(std::exception_ptr error);

// Shown when another instance already runs: after its first frame the process ends through the hard
// exit with the reason "already_running".
class AlreadyRunningScreen : public QWidget {
    Q_OBJECT
public:
    explicit AlreadyRunningScreen(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_exitScheduled = false;
};

} // namespace norvale::app

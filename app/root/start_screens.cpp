/*
 * Builds the pages shown before the application or in place of it: the splash, the start-up
 * failure page and the already-running notice. All three stand in the frame made by framePage().
 * The splash offers a retry only after its slow-start timer has fired, and then invalidates the
 * bootstrap provider itself; the failure page offers one at once and leaves the work to the
 * callback it was given. The already-running page has no retry and schedules the exit from its
 * first paint.
 */
#include "app/root/start_screens.h"

#include "app/exit/hard_exit.h"
#include "app/root/app_title_bar.h"
#include "core/bridge/core_errors.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/loading_view.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/router/start_focus.h"
#include "platform/state/provider_container.h"
#include "shell/bootstrap/bootstrap.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace norvale::app {

namespace {

// The page frame of the start screens: the title bar on top, `content` centred below it.
QVBoxLayout* framePage(QWidget* page, const QString& key)
{
    page->setObjectName(key);
    page->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppTitleBar(page));
    auto* centre = new QVBoxLayout();
    centre->setContentsMargins(24, 24, 24, 24);
    centre->setSpacing(0);
    // Half of the centring: each screen adds an equal stretch after its own content, without which
    // that content would be pushed to the bottom.
    centre->addStretch(1);
    outer->addLayout(centre, 1);
    return centre;
}

QLabel* centredLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = kit::createPlainLabel(text, font, color, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    QVBoxLayout* centre = framePage(this, QStringLiteral("splash-screen"));
    QLabel* name =
        centredLabel(QStringLiteral("Norvale"), theme.font(30, QFont::DemiBold), theme.scheme.primary, this);
    centre->addWidget(name, 0, Qt::AlignHCenter);
    centre->addSpacing(24);

    // Kept because buildRetryBox() runs later and has to insert its box into this layout next to
    // the spinner.
    m_centre = centre;
    m_spinner = new kit::LoadingRing(this);
    m_spinner->setObjectName(QStringLiteral("splash-spinner"));
    centre->addWidget(m_spinner, 0, Qt::AlignHCenter);

    centre->addStretch(1);

    startSlowStartTimer();
}

void SplashScreen::startSlowStartTimer()
{
    // Removes a timer left from an earlier start, so at most one is pending and each retry gets
    // the full kSlowStartMs. Deleting a null pointer has no effect, which covers the first call.
    delete m_slowStartTimer.data();
    m_slowStartTimer = platform::AppTimer::singleShot(this, kSlowStartMs, [this] { setShowRetry(true); });
}

void SplashScreen::buildRetryBox()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    m_retryBox = new QWidget(this);
    auto* retryColumn = new QVBoxLayout(m_retryBox);
    retryColumn->setContentsMargins(0, 0, 0, 0);
    retryColumn->setSpacing(12);
    QLabel* slow = centredLabel(QStringLiteral("启动时间过长，请重试"), theme.font(13),
                                kit::appColorsOf(this).secondaryText, m_retryBox);
    slow->setObjectName(QStringLiteral("splash-slow-text"));
    retryColumn->addWidget(slow, 0, Qt::AlignHCenter);
    QPushButton* retryButton =
        kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("重试"), m_retryBox);
    retryButton->setObjectName(QStringLiteral("splash-retry"));
    // Marks the button that focusStartField() is to find when setShowRetry() moves the focus into
    // the page.
    platform::markStartFocus(retryButton);
    connect(retryButton, &QPushButton::clicked, this, &SplashScreen::retry);
    retryColumn->addWidget(retryButton, 0, Qt::AlignHCenter);
    // Where the spinner stands, which it gives up while the box shows.
    m_centre->insertWidget(m_centre->indexOf(m_spinner) + 1, m_retryBox, 0, Qt::AlignHCenter);
}

void SplashScreen::setShowRetry(bool show)
{
    m_showRetry = show;
    // The box is built at the first slow start and then kept, so later calls only show or hide it;
    // a quick start never creates it.
    if (show && m_retryBox == nullptr) {
        buildRetryBox();
    }
    m_spinner->setVisible(!show);
    if (m_retryBox != nullptr) {
        // Has to come before the box is hidden: Qt moves the focus on when the focused widget
        // disappears, so the screen takes it first.
        if (!show && m_retryBox->isAncestorOf(window()->focusWidget())) {
            setFocus(Qt::OtherFocusReason); // not on to the title bar
        }
        m_retryBox->setVisible(show);
    }
    // Enter retries once the offer shows, unless the focus is somewhere else the user put it.
    const QWidget* focused = window()->focusWidget();
    // After a retry started from the button, the screen itself holds the focus. Accepting that
    // case lets a second offer take Enter as the first one did.
    if (show && (focused == nullptr || focused == this)) {
        platform::focusStartField(this);
    }
}

// AppRoot keeps this same splash while the bootstrap loads, so the screen resets itself: it asks
// for a new run, brings the spinner back and starts the wait again.
void SplashScreen::retry()
{
    platform::providers().invalidate(shell::bootstrapProvider);
    setShowRetry(false);
    startSlowStartTimer();
}

// Picks the text by the exception's type. An ApiError with code BUSY and message "try later" gives
// two lines, BUSY and then try later; another standard exception gives its what() text, and
// anything else the general description.
QString startupFailureText(std::exception_ptr error)
{
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so null skips the handlers and
        // goes on to describeException() below.
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const core::ApiError& apiError) {
        return apiError.code() + QLatin1Char('\n') + apiError.message();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return platform::describeException(error);
}

// The error is kept as well as shown: AppRoot::rebuild() compares it with the bootstrap's current
// error and replaces the page when the two differ.
StartupFailureScreen::StartupFailureScreen(std::exception_ptr error, std::function<void()> onRetry,
                                           QWidget* parent)
    : QWidget(parent), m_error(std::move(error)), m_onRetry(std::move(onRetry))
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    QVBoxLayout* centre = framePage(this, QStringLiteral("startup-failure-screen"));
    centre->addWidget(new kit::AppIconView(kit::AppIcon::errorOutline, 48, theme.scheme.error, this), 0,
                      Qt::AlignHCenter);
    centre->addSpacing(16);
    centre->addWidget(centredLabel(QStringLiteral("启动失败"), theme.font(20, QFont::DemiBold),
                                   theme.scheme.onSurface, this),
                      0, Qt::AlignHCenter);
    centre->addSpacing(12);
    // Reads m_error, since the parameter of the same content has been moved from in the
    // initialiser list.
    QLabel* message =
        centredLabel(startupFailureText(m_error), theme.font(12), kit::appColorsOf(this).secondaryText, this);
    message->setObjectName(QStringLiteral("startup-failure-message"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Across the whole width: a wrapped label aligned in its cell would be cut to its first lines.
    centre->addWidget(message);
    centre->addSpacing(24);
    QPushButton* retryButton =
        kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("重试"), this);
    retryButton->setObjectName(QStringLiteral("startup-failure-retry"));
    // Enter on the page retries.
    platform::markStartFocus(retryButton);
    connect(retryButton, &QPushButton::clicked, this, [this] {
        // With no callback the click does nothing; calling an empty std::function would throw.
        if (m_onRetry) {
            m_onRetry();
        }
    });
    centre->addWidget(retryButton, 0, Qt::AlignHCenter);
    centre->addStretch(1);
}

AlreadyRunningScreen::AlreadyRunningScreen(QWidget* parent) : QWidget(parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    QVBoxLayout* centre = framePage(this, QStringLiteral("already-running-screen"));
    centre->addWidget(centredLabel(QStringLiteral("Norvale 已在运行"), theme.font(20, QFont::DemiBold),
                                   theme.scheme.onSurface, this),
                      0, Qt::AlignHCenter);
    centre->addStretch(1);
}

// Tying the exit to painting means the process does not end before the notice has been drawn; a
// screen that is never painted schedules no exit.
void AlreadyRunningScreen::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Qt repaints a widget whenever it is exposed or resized. The flag is set before the call is
    // queued, so further paints do not queue a second exit.
    if (m_exitScheduled) {
        return;
    }
    m_exitScheduled = true;
    // The frame being painted is shown first; the exit runs on the next turn of the loop.
    QMetaObject::invokeMethod(
        this, [] { platform::detach(QStringLiteral("exit"), hardExit(QStringLiteral("already_running"))); },
        Qt::QueuedConnection);
}

} // namespace norvale::app

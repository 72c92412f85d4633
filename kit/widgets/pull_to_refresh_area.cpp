#include "kit/widgets/pull_to_refresh_area.h"

#include "kit/widgets/loading_view.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace norvale::kit {

namespace {

constexpr int kIndicatorSize = 28;
// A wheel notch (120 units) pulls this many pixels.
constexpr int kWheelNotchPixels = 40;
// A wheel pull that rests this long without reaching the threshold is let go.
constexpr qint64 kWheelRestMs = 400;

} // namespace

QCoro::Task<void> runPullRefresh(QPointer<PullToRefreshArea> area,
                                 std::function<QCoro::Task<void>()> onRefresh)
{
    if (onRefresh) {
        QCoro::Task<void> refreshing = onRefresh();
        co_await std::move(refreshing);
    }
    if (area) {
        area->finishRefresh();
    }
}

PullToRefreshArea::PullToRefreshArea(std::function<QCoro::Task<void>()> onRefresh, QWidget* parent)
    : QScrollArea(parent), m_onRefresh(std::move(onRefresh))
{
    m_indicator = new LoadingRing(this, kIndicatorSize, 3, 3);
    m_indicator->setObjectName(QStringLiteral("pull-to-refresh-indicator"));
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->hide();
    m_wheelRest = new platform::AppTimer(this);
    connect(m_wheelRest, &platform::AppTimer::timeout, this, [this] {
        m_wheelHeld = false;
        if (!m_refreshing && !m_dragging) {
            setPull(0);
        }
    });
    // Presses over the content's own controls never reach the viewport, so the drag is followed
    // on the way to them.
    qApp->installEventFilter(this);
}

PullToRefreshArea::~PullToRefreshArea()
{
    qApp->removeEventFilter(this);
}

void PullToRefreshArea::refresh()
{
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    m_wheelRest->stop();
    setPull(kPullThreshold);
    Q_EMIT refreshStarted();
    platform::detach(QStringLiteral("pull_to_refresh"), runPullRefresh(this, m_onRefresh));
}

void PullToRefreshArea::finishRefresh()
{
    m_refreshing = false;
    setPull(0);
    Q_EMIT refreshFinished();
}

bool PullToRefreshArea::atTop() const
{
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() <= bar->minimum();
}

void PullToRefreshArea::setPull(int distance)
{
    m_pull = std::max(0, distance);
    m_indicator->setVisible(m_pull > 0 || m_refreshing);
    placeIndicator();
}

void PullToRefreshArea::placeIndicator()
{
    const int shown = m_refreshing ? kPullThreshold : std::min(m_pull, kPullThreshold);
    const int y = -kIndicatorSize + shown * (kIndicatorSize + 16) / kPullThreshold;
    m_indicator->move((width() - kIndicatorSize) / 2, y);
    m_indicator->raise();
}

void PullToRefreshArea::cancelPress(const QMouseEvent& move)
{
    // The press became a pull: what it went to is let go of with a release away from it, so a row
    // or a button is no longer drawn pressed and does not take the pull's end for a click.
    QPointer<QWidget> pressed = m_pressedOn;
    m_pressedOn.clear();
    if (!pressed) {
        return;
    }
    const QPointF away(-1, -1);
    QMouseEvent release(QEvent::MouseButtonRelease, away, pressed->mapToGlobal(away), Qt::LeftButton,
                        Qt::NoButton, move.modifiers());
    m_cancellingPress = true;
    QCoreApplication::sendEvent(pressed, &release);
    m_cancellingPress = false;
}

void PullToRefreshArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeIndicator();
}

void PullToRefreshArea::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (dy > 0 && atTop() && m_wheelHeld) {
        // Still the flick that refreshed: it pulls nothing more until the wheel rests.
        m_wheelRest->start(kWheelRestMs);
        event->accept();
        return;
    }
    if (dy > 0 && atTop() && !m_refreshing) {
        setPull(m_pull + dy * kWheelNotchPixels / 120);
        if (m_pull >= kPullThreshold) {
            refresh();
            m_wheelHeld = true;
            m_wheelRest->start(kWheelRestMs);
        } else {
            m_wheelRest->start(kWheelRestMs);
        }
        event->accept();
        return;
    }
    if (dy < 0 && m_pull > 0 && !m_refreshing) {
        setPull(0);
    }
    QScrollArea::wheelEvent(event);
}

bool PullToRefreshArea::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return QScrollArea::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !(widget == viewport() || viewport()->isAncestorOf(widget))) {
        return QScrollArea::eventFilter(watched, event);
    }
    if (m_cancellingPress) {
        return QScrollArea::eventFilter(watched, event);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const int y = mapFromGlobal(mouse->globalPosition().toPoint()).y();
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton && !m_refreshing) {
            // Seen on its way up from the widget under the pointer: the last one to see it is the
            // one that took it.
            m_pressedOn = widget;
            m_dragging = true;
            m_pulledByDrag = false;
            m_dragStartY = y;
        }
        break;
    case QEvent::MouseMove:
        if (m_dragging && (mouse->buttons() & Qt::LeftButton)) {
            const int pulled = y - m_dragStartY;
            if (atTop() && pulled > 8 && !m_pulledByDrag) {
                m_pulledByDrag = true;
                cancelPress(*mouse);
            }
            if (m_pulledByDrag) {
                setPull(pulled);
                return true;
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging && mouse->button() == Qt::LeftButton) {
            m_dragging = false;
            if (m_pulledByDrag) {
                m_pulledByDrag = false;
                if (m_pull >= kPullThreshold) {
                    refresh();
                } else {
                    setPull(0);
                }
                // A pull is no tap on what it started on.
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace norvale::kit

/*
 * Draws the strip at the top of the window and turns pointer input on it into calls on the shared
 * platform::windowManager(). The bar lays out a logo, a stretching drag area and three buttons.
 * The drag area remembers where the left button went down, to tell a drag from a click, while each
 * button runs the callback it was built with. The maximised and full-screen states are not stored
 * here but asked of the window manager at the moment they matter.
 */
#include "app/root/app_title_bar.h"

#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/modal_overlay.h"
#include "kit/widgets/app_logo.h"
#include "platform/desktop/window_manager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <optional>
#include <utility>

namespace norvale::app {

namespace {

// The empty part of the bar: dragging it moves the window, a double click toggles maximised. The
// system move starts only once the pointer has travelled the drag distance: a window manager takes
// the pointer for the move, so starting on the press would swallow the second click of a double
// click.
class TitleBarDragArea : public QWidget {
public:
    explicit TitleBarDragArea(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("window-title-bar-drag"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // A press of any button forgets the earlier one first, so a right press during a left hold
        // also cancels the pending drag.
        m_pressedAt.reset();
        if (event->button() == Qt::LeftButton) {
            m_pressedAt = event->globalPosition().toPoint();
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)) {
            return;
        }
        // The Manhattan length adds both axes. With a start distance of 10, a move of 6 across and
        // 3 down gives 9 and waits; 6 across and 4 down gives 10 and goes on.
        const QPoint travelled = event->globalPosition().toPoint() - *m_pressedAt;
        if (travelled.manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        // Cleared before the move starts, so one press starts at most one system move. In full
        // screen the press is used up without moving anything.
        m_pressedAt.reset();
        platform::WindowManager& window = platform::windowManager();
        if (!window.isFullScreen()) {
            window.startDragging();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_pressedAt.reset();
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Without this, moving the pointer with the button still held after the second click could
        // drag the window that was just toggled.
        m_pressedAt.reset();
        if (event->button() == Qt::LeftButton) {
            toggleMaximized();
        }
    }

public:
    // Static, so that the maximise button can use it as its callback without a drag area at hand.
    static void toggleMaximized()
    {
        platform::WindowManager& window = platform::windowManager();
        if (window.isMaximized()) {
            window.unmaximize();
        } else {
            window.maximize();
        }
    }

private:
    std::optional<QPoint> m_pressedAt;
};

} // namespace

// The isClose flag changes only the hover colours; what a click does comes entirely from
// onPressed.
TitleBarButton::TitleBarButton(kit::AppIcon icon, qreal iconSize, const QString& tooltip, bool isClose,
                               std::function<void()> onPressed, QWidget* parent)
    : kit::Pressable(parent), m_icon(icon), m_iconSize(iconSize), m_isClose(isClose)
{
    setFixedSize(44, 32);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusRingRadius(0);
    unsetCursor();
    // An empty function is left unconnected, because calling one throws std::bad_function_call.
    if (onPressed) {
        connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
    }
}

void TitleBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    QColor iconColor = colors.primaryText;
    if (isHovered()) {
        if (m_isClose) {
            painter.fillRect(rect(), kit::appThemeOf(this).scheme.error);
            iconColor = Qt::white;
        } else {
            painter.fillRect(rect(), kit::withOpacity(colors.primaryText, 0.08));
        }
    }
    const QRectF box(QPointF(0, 0), QSizeF(m_iconSize, m_iconSize));
    // Moves the icon's square so that its centre lands on the button's. QRect::center() works in
    // whole pixels: for 44 by 32 it is (21, 15), so an icon of size 14 is drawn from (14, 8).
    kit::paintAppIcon(painter, box.translated(QPointF(rect().center()) - box.center()), m_icon, iconColor);
}

AppTitleBar::AppTitleBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kit::kWindowTitleBarKey));
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 0, 1);
    row->setSpacing(0);
    auto* logo = new kit::AppLogo(20, this);
    row->addWidget(logo, 0, Qt::AlignVCenter);
    // The one item with a stretch factor: it takes the width the others leave and so pushes the
    // buttons to the right edge.
    row->addWidget(new TitleBarDragArea(this), 1);
    auto* minimize = new TitleBarButton(
        kit::AppIcon::horizontalRule, 14, QStringLiteral("最小化"), false,
        [] { platform::windowManager().minimize(); }, this);
    minimize->setObjectName(QStringLiteral("window-title-bar-minimize"));
    auto* maximize = new TitleBarButton(kit::AppIcon::cropSquare, 12, QStringLiteral("最大化"), false,
                                        &TitleBarDragArea::toggleMaximized, this);
    maximize->setObjectName(QStringLiteral("window-title-bar-maximize"));
    auto* close = new TitleBarButton(
        kit::AppIcon::close, 14, QStringLiteral("关闭"), true, [] { platform::windowManager().close(); },
        this);
    close->setObjectName(QStringLiteral("window-title-bar-close"));
    row->addWidget(minimize);
    row->addWidget(maximize);
    row->addWidget(close);
}

void AppTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    painter.fillRect(rect(), colors.titleBarBackground);
    // The border goes on after the background, which covers the full height; in a bar 32 high it
    // is the row at y = 31.
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors.border);
}

} // namespace norvale::app

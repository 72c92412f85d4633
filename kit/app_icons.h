#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <functional>
#include <initializer_list>

class QPainter;
class QPainterPath;

namespace norvale::shell {

// The kit's icons, drawn in code on a 24-unit grid.
enum class AppIcon {
    errorOutline,   // a ring with an exclamation mark
    checkCircle,    // a filled disc with a check cut out
    sparkle,        // a large and a small four-pointed star
    image,          // a framed picture with a mountain and a sun
    close,          // a cross
    checklist,      // three lines, the first two ticked
    home,           // the outline of a house with a door
    history,        // a clock face inside a turning arrow
    questionAnswer, // two overlapping speech bubbles, outlined
    settings,       // an outlined gear
    add,            // a plus
    uploadFile,     // a page with an arrow pointing up
    personOutline,  // the outline of a head and shoulders
    person,         // a filled head and shoulders
    chevronRight,   // an angle pointing right
    cloudOff,       // the outline of a cloud, struck through
};

// The outline of `line` drawn `width` wide with round caps and joins, as a path to fill.
QPainterPath roundStroke(const QPainterPath& line, qreal width);

// Readies `painter` for a glyph on the 24-unit grid drawn into `rect` (square for every icon set):
// antialiased, the grid's origin at the rectangle's top left, lines `strokeWidth` units wide in
// `color` with round caps and joins, no fill. Puts the painter back as it was when it goes.
class IconGridScope {
public:
    IconGridScope(QPainter& painter, const QRectF& rect, const QColor& color, qreal strokeWidth);
    ~IconGridScope();
    IconGridScope(const IconGridScope&) = delete;
    IconGridScope& operator=(const IconGridScope&) = delete;

private:
    QPainter& m_painter;
};

// Draws `icon` in `color`, fitted into `rect`.
void paintAppIcon(QPainter& painter, const QRectF& rect, AppIcon icon, const QColor& color);

// The icon as a QIcon of `size` logical pixels (sharp at device pixel ratios 1 and 2).
QIcon appIcon(AppIcon icon, const QColor& color, int size);

// The icon as an image of `size` logical pixels at `devicePixelRatio`, transparent elsewhere.
QImage appIconImage(AppIcon icon, const QColor& color, int size, qreal devicePixelRatio = 2.0);

// Draws an icon's glyph into the given rectangle (in logical pixels).
using IconPainter = std::function<void(QPainter&, const QRectF&)>;
// Draws a glyph into the given rectangle in the given colour.
using TintedIconPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// An icon of `size` logical pixels painted by `paint` once per device pixel ratio in `ratios`,
// transparent elsewhere.
QIcon paintedIcon(int size, const IconPainter& paint, std::initializer_list<qreal> ratios = {1.0, 2.0});
// The same for a glyph drawn in `color`.
QIcon paintedIcon(int size, const QColor& color, const TintedIconPainter& paint,
                  std::initializer_list<qreal> ratios = {1.0, 2.0});

// The painter of one icon of a set whose own painter takes the icon after the rectangle.
template <typename Icon>
TintedIconPainter iconPainter(void (*paint)(QPainter&, const QRectF&, Icon, const QColor&), Icon icon)
{
    return [paint, icon](QPainter& painter, const QRectF& rect, const QColor& color) {
        paint(painter, rect, icon, color);
    };
}

// A fixed-size widget, transparent for the mouse, that shows one glyph painted by `paint`.
class PaintedIconView : public QWidget {
    Q_OBJECT
public:
    PaintedIconView(int size, const QColor& color, TintedIconPainter paint, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TintedIconPainter m_paint;
    QColor m_color;
};

// A fixed-size widget that shows one icon.
class AppIconView : public QWidget {
    Q_OBJECT
public:
    AppIconView(AppIcon icon, int size, const QColor& color, QWidget* parent = nullptr);

    AppIcon icon() const { return m_icon; }
    void setIcon(AppIcon icon);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    QColor m_color;
};

} // namespace norvale::shell

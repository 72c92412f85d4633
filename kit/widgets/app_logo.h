#pragma once

#include <QWidget>

class QPainter;

namespace norvale::kit {

// Paints the application mark on a square: the blue rounded tile with its highlight, sheen and rim,
// and the white "M" polyline, drawn thicker for small sizes.
class AppLogoPainter {
public:
    explicit AppLogoPainter(bool small) : m_small(small) {}

    bool small() const { return m_small; }
    // The stroke width of the mark in 1024ths of the side.
    qreal markWidth() const { return m_small ? 140 : 100; }

    // Paints on the square of side `side` whose top left corner is the painter's origin.
    void paint(QPainter& painter, qreal side) const;
    // Only a change of `small` changes the picture.
    bool shouldRepaint(const AppLogoPainter& old) const { return old.m_small != m_small; }

private:
    bool m_small;
};

// The application mark at a size of `size` logical pixels (20 in the title bar, 28 in the sidebar,
// 56 on the sign-in and onboarding screens); sizes up to 32 use the thick mark.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    explicit AppLogo(qreal size, QWidget* parent = nullptr);

    qreal logoSize() const { return m_size; }
    void setLogoSize(qreal size);
    const AppLogoPainter& logoPainter() const { return m_painter; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    AppLogoPainter m_painter;
};

} // namespace norvale::kit

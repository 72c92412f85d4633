#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace norvale::kit {

// A filled circle of one colour, `diameter` across, and on it, when given, a short text (a
// speaker's initial) centred in the widget's font. It can be drawn smaller about its centre and
// faded, as a pulse does; it is drawn whole by default.
class ColorDot : public QWidget {
    Q_OBJECT
public:
    ColorDot(int diameter, const QColor& color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    void setText(const QString& text, const QColor& textColor = Qt::white);
    QString text() const { return m_text; }

    // The circle's size as a share of the diameter, and its opacity; 1 and 1 draw it whole.
    void setScale(qreal scale);
    qreal scale() const { return m_scale; }
    void setFillOpacity(qreal opacity);
    qreal fillOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QString m_text;
    QColor m_textColor;
    qreal m_scale = 1;
    qreal m_opacity = 1;
};

} // namespace norvale::kit

/*
 * Draws one line of text, shortened to the current width at paint time. The full text is kept
 * throughout, so widening the widget brings back what was cut. Changes to the text or the minimum
 * width also tell the layout to ask for the size hints again, while colour and alignment only need
 * a repaint.
 */
#include "kit/widgets/elided_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace norvale::kit {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent)
{
    setText(text);
}

void ElidedLabel::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    if (m_fullTextToolTip) {
        setToolTip(text);
    }
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const
{
    // Margins wider than the widget would make the width negative, so it is held at 0.
    return fontMetrics().elidedText(m_text, Qt::ElideRight, qMax(0, contentsRect().width()));
}

void ElidedLabel::setColor(const QColor& color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    if (alignment != m_alignment) {
        m_alignment = alignment;
        update();
    }
}

void ElidedLabel::setFullTextToolTip(bool on)
{
    m_fullTextToolTip = on;
    // Turning this off clears the tooltip, including one set from outside.
    setToolTip(on ? m_text : QString());
}

void ElidedLabel::setMinimumEllipses(int count)
{
    m_minimumEllipses = qMax(0, count);
    updateGeometry();
}

// Whole pixels that hold the text's exact width and the font's full height: given that room, the
// text is drawn whole.
QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    // Rounding up matters: an advance of 80.3 needs 81 pixels, since 80 would already bring in the
    // ellipsis.
    return QSize(qCeil(metrics.horizontalAdvance(m_text)) + margins.left() + margins.right(),
                 qCeil(metrics.height()) + margins.top() + margins.bottom());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // With a count of 0 only the margins remain in the width; the height still holds a full line.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * m_minimumEllipses + margins.left() +
                     margins.right(),
                 qCeil(QFontMetricsF(font()).height()) + margins.top() + margins.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // Setting an invalid colour goes back to the palette's.
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), int(m_alignment) | Qt::TextSingleLine, shownText());
}

} // namespace norvale::kit

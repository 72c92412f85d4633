/*
 * Stacks a header row over a body column and paints the rounded background and border itself. The
 * highlight flag picks the border's colour and width at paint time, so changing it needs only a
 * repaint and never moves the children.
 */
#include "shared/meeting_form/form_section_card.h"

#include "kit/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace norvale::shared {

FormSectionCard::FormSectionCard(const QString& title, const QColor& borderColor, QWidget* parent)
    : QFrame(parent), m_borderColor(borderColor)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    m_header = new QHBoxLayout;
    m_header->setContentsMargins(0, 0, 0, 0);
    QLabel* titleLabel = kit::createPlainLabel(title, theme.font(16, QFont::DemiBold),
                                               kit::appColorsOf(parent).primaryText, this);
    titleLabel->setObjectName(QStringLiteral("form-section-title"));
    // The stretch of 1 gives the title all the spare width, which pushes a trailing control to the
    // right edge.
    m_header->addWidget(titleLabel, 1);
    column->addLayout(m_header);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    column->addLayout(m_body);
}

void FormSectionCard::setTrailing(QWidget* trailing)
{
    if (m_trailing) {
        // Deletion waits for the event loop, so a control can be replaced from within its own
        // signal handler. Passing null just removes the old one.
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (trailing) {
        m_header->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void FormSectionCard::setHighlighted(bool highlighted)
{
    if (m_highlighted != highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

void FormSectionCard::paintEvent(QPaintEvent*)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = m_highlighted ? 1.5 : 0.5;
    painter.setPen(QPen(m_highlighted ? theme.scheme.primary : m_borderColor, width));
    painter.setBrush(theme.scheme.surface);
    // A pen stroke is centred on its path, so the rectangle shrinks by half the width on each
    // side: 0.75 px for the 1.5 px border. Without that the outer half of the stroke would be
    // clipped at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
}

} // namespace norvale::shared

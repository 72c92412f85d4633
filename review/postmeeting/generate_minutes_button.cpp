/*
 * Draws a push button whose icon and text are child widgets in its own layout, not the button's
 * built-in ones. Switching the generating state changes the icon page, the label and the
 * accessible name together. The label's color is set separately, at construction and whenever the
 * enabled state changes.
 */
#include "review/postmeeting/generate_minutes_button.h"

#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/busy_indicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

namespace norvale::review {

GenerateMinutesButton::GenerateMinutesButton(const QString& key, QWidget* parent) : QPushButton(parent)
{
    setObjectName(key);
    kit::styleAppButton(this, kit::AppButtonStyle::filled);
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addStretch(1);
    // Page 0 is the sparkle and page 1 the progress ring; setGenerating relies on this order. The
    // fixed size keeps the text from shifting when they swap.
    m_icon = new QStackedWidget(this);
    m_icon->setFixedSize(18, 18);
    m_icon->addWidget(new kit::AppIconView(kit::AppIcon::sparkle, 18, theme.scheme.onPrimary, m_icon));
    m_icon->addWidget(new kit::BusyIndicator(16, m_icon));
    // Lets clicks on the icon reach the button beneath, as is done for the label.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setFont(theme.font(14, QFont::DemiBold));
    row->addWidget(m_label);
    row->addStretch(1);
    setMinimumHeight(40);
    setGenerating(false);
    updateLabelColor();
}

void GenerateMinutesButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateLabelColor();
    }
}

void GenerateMinutesButton::updateLabelColor()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    // The label has its own style sheet, so its disabled color has to be chosen here.
    m_label->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(kit::cssColor(isEnabled() ? theme.scheme.onPrimary : kit::appColorsOf(this).secondaryText)));
}

void GenerateMinutesButton::setGenerating(bool generating)
{
    m_generating = generating;
    m_icon->setCurrentIndex(generating ? 1 : 0);
    m_label->setText(label());
    // The button's own text stays empty, so assistive tools need the name set explicitly.
    setAccessibleName(label());
}

QString GenerateMinutesButton::label() const
{
    return m_generating ? QStringLiteral("正在生成智能纪要") : QStringLiteral("生成智能纪要");
}

} // namespace norvale::review

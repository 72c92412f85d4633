/*
 * Builds a placeholder column once, in the constructor, in one of two forms chosen by whether an
 * icon is given. Equal stretches at the top and bottom keep the content vertically centred in
 * both. Child widgets get fixed object names, by which they can be found from outside.
 */
#include "kit/widgets/empty_state_view.h"

#include "kit/app_buttons.h"
#include "kit/app_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::kit {

namespace {

QLabel* centredText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = createPlainLabel(text, font, color, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

EmptyStateView::EmptyStateView(EmptyStateContent content, const QString& key, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(key);
    const AppTheme& theme = appThemeOf(parent);
    const QColor secondary = appColorsOf(parent).secondaryText;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    // This form returns early, so a subtitle or action passed without an icon is ignored, and it
    // has to add its own closing stretch.
    if (!content.icon) {
        column->addSpacing(16);
        auto* title = centredText(content.title, theme.font(13), secondary, this);
        title->setObjectName(QStringLiteral("empty-state-title"));
        column->addWidget(title);
        column->addSpacing(16);
        column->addStretch(1);
        return;
    }
    // The horizontal alignment keeps the icon at its own size instead of stretching it across the
    // column.
    column->addWidget(new AppIconView(*content.icon, 32, secondary, this), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* title = centredText(content.title, theme.font(16, QFont::DemiBold), theme.scheme.onSurface, this);
    title->setObjectName(QStringLiteral("empty-state-title"));
    column->addWidget(title);
    if (content.subtitle) {
        column->addSpacing(6);
        auto* subtitle = centredText(*content.subtitle, theme.font(13), secondary, this);
        subtitle->setObjectName(QStringLiteral("empty-state-subtitle"));
        column->addWidget(subtitle);
    }
    // A label without a callback would give a dead button, and a callback without a label a blank
    // one, so either alone adds nothing.
    if (content.actionLabel && content.onAction) {
        column->addSpacing(16);
        auto* button = createAppButton(AppButtonStyle::filled, *content.actionLabel, this);
        button->setObjectName(QStringLiteral("empty-state-action"));
        // The lambda holds its own copy of the callback, because `content` is gone once the
        // constructor returns.
        connect(button, &QPushButton::clicked, this, [callback = content.onAction] { callback(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

} // namespace norvale::kit

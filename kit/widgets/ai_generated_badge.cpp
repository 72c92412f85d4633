/*
 * Builds a fixed-size row of an icon and a label in the constructor, both in one colour looked up
 * from the parent.
 */
#include "kit/widgets/ai_generated_badge.h"

#include "kit/app_icons.h"
#include "kit/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace norvale::kit {

AiGeneratedBadge::AiGeneratedBadge(const QString& key, QWidget* parent) : QWidget(parent)
{
    setObjectName(key);
    const AppTheme& theme = appThemeOf(parent);
    const QColor color = appColorsOf(parent).secondaryText;
    setAccessibleName(QStringLiteral("本内容由人工智能生成，仅供参考"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(new AppIconView(AppIcon::sparkle, 12, color, this), 0, Qt::AlignVCenter);
    QLabel* text = createPlainLabel(QStringLiteral("AI 生成 · 仅供参考"), theme.font(12), color, this);
    row->addWidget(text, 0, Qt::AlignVCenter);
    // Fixed both ways, so a surrounding layout keeps the badge at its size hint instead of
    // stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace norvale::kit

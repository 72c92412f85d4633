/*
 * Builds the head of a speakers list from the theme found through the parent widget. Title and
 * hint share a header widget with its own layout, and the divider follows it in the caller's
 * column.
 */
#include "shared/speakers/speakers_list_header.h"

#include "kit/app_theme.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace norvale::shared {

QLabel* addSpeakersListHeader(QVBoxLayout* column, QWidget* parent, const SpeakersListHeaderLook& look)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* header = new QWidget(parent);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(look.margins);
    headerColumn->setSpacing(look.spacing);
    headerColumn->addWidget(kit::createPlainLabel(look.title, theme.font(look.titleSize, look.titleWeight),
                                                  colors.primaryText, header));
    // The hint belongs to the header, so the caller gets a pointer to use, not to delete.
    auto* hint = kit::createPlainLabel(QStringLiteral("输入常用称呼标注（会上通常这样称呼），如：小明、王总"),
                                       theme.font(12), colors.secondaryText, header);
    hint->setWordWrap(true);
    headerColumn->addWidget(hint);
    column->addWidget(header);
    // The divider goes into the column rather than the header, so the look's margins do not inset
    // it and it stays when the hint is hidden.
    auto* divider = new QFrame(parent);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(kit::cssColor(colors.border)));
    column->addWidget(divider);
    return hint;
}

} // namespace norvale::shared

/*
 * Builds the top of a speakers list: a title with a hint on labelling below it, then a dividing
 * line. Both parts are appended to the caller's column, so the list itself has to be added
 * afterwards.
 */
#include "capture/speakers/speakers_list_header.h"

#include "kit/app_theme.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace norvale::capture {

QLabel* addSpeakersListHeader(QVBoxLayout* column, QWidget* parent, const SpeakersListHeaderLook& look)
{
    const shell::AppTheme& theme = shell::appThemeOf(parent);
    const shell::AppColors& colors = shell::appColorsOf(parent);
    auto* header = new QWidget(parent);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(look.margins);
    headerColumn->setSpacing(look.spacing);
    headerColumn->addWidget(shell::createPlainLabel(look.title, theme.font(look.titleSize, look.titleWeight),
                                                    colors.primaryText, header));
    auto* hint =
        shell::createPlainLabel(QStringLiteral("输入常用称呼标注（会上通常这样称呼），如：小明、王总"),
                                theme.font(12), colors.secondaryText, header);
    hint->setWordWrap(true);
    headerColumn->addWidget(hint);
    column->addWidget(header);
    // A child of parent rather than of header, so look.margins does not shorten the line.
    auto* divider = new QFrame(parent);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(shell::cssColor(colors.border)));
    column->addWidget(divider);
    // Returned so the caller can name or hide it; header still owns it.
    return hint;
}

} // namespace norvale::capture

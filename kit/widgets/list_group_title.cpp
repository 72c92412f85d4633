/*
 * Styles a label once, at construction, from the parent's theme and colours; the plain-text format
 * shows any markup in the label literally.
 */
#include "kit/widgets/list_group_title.h"

#include "kit/app_theme.h"

namespace norvale::kit {

ListGroupTitle::ListGroupTitle(const QString& label, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(label);
    setFont(appThemeOf(parent).font(13, QFont::Medium));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, appColorsOf(parent).secondaryText);
    setPalette(colours);
    setContentsMargins(4, 12, 4, 6);
}

} // namespace norvale::kit

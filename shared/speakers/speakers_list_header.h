#pragma once

// The head both speakers panels put above their rows: a title over the labelling hint, and a
// hairline divider under them.

#include <QFont>
#include <QMargins>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace norvale::shared {

// What differs between the panels: the title, its font, and the room around the title and hint.
struct SpeakersListHeaderLook {
    QString title;
    int titleSize = 16;
    QFont::Weight titleWeight = QFont::DemiBold;
    QMargins margins;
    int spacing = 4;
};

// Adds the head to `column`, the layout of `parent`: the title over "输入常用称呼标注（会上通常这样
// 称呼），如：小明、王总" (12 px, wrapped), then the divider. Returns the hint, for a panel that shows it
// only at times.
QLabel* addSpeakersListHeader(QVBoxLayout* column, QWidget* parent, const SpeakersListHeaderLook& look);

} // namespace norvale::shared

#pragma once

// A compact checkable button: one segment of a two-segment selector or a toggle of the bar, drawn
// with the accent on a light accent background while checked.

#include <QString>

class QPushButton;
class QWidget;

namespace norvale::review {

enum class SegmentEdge { first, last, alone };

QPushButton* createSegmentButton(const QString& label, const QString& key, SegmentEdge edge, QWidget* parent);

} // namespace norvale::review

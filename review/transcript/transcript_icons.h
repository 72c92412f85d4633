#pragma once

// The icons of the transcript drawer that the kit does not have: stars, a pencil, undo and
// find-and-replace.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace norvale::review {

enum class TranscriptIcon { starFilled, starOutline, edit, undo, findReplace };

void paintTranscriptIcon(QPainter& painter, const QRectF& rect, TranscriptIcon icon, const QColor& color);
QIcon transcriptIcon(TranscriptIcon icon, const QColor& color, int size);

} // namespace norvale::review

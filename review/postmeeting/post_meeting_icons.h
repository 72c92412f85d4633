#pragma once

#include <QColor>
#include <QIcon>

class QPainter;

namespace norvale::review {

// The icons of the post-meeting header and its export menu, drawn in code on a 24-unit grid.
enum class PostMeetingIcon {
    chevronLeft,    // an angle pointing left
    pencil,         // a pencil, tip down-left
    document,       // a page with lines, outlined
    documentFilled, // the same page filled, its lines cut out
    chat,           // two speech bubbles, outlined
    chatFilled,     // the front bubble filled
    download,       // an arrow down onto a tray
    share,          // three joined dots
    arrowForward,   // an arrow pointing right
    link,           // two chain links
    table,          // a page with a grid (Word entries)
};

void paintPostMeetingIcon(QPainter& painter, const QRectF& rect, PostMeetingIcon icon, const QColor& color);
QIcon postMeetingIcon(PostMeetingIcon icon, const QColor& color, int size);

} // namespace norvale::review

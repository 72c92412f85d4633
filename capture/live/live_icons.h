#pragma once

// The icons of the live page that the UI kit does not have.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace norvale::capture {

enum class LiveIcon {
    mic,
    micOff,
    pause,
    stop,
    play,
    pauseCircle,
    star,
    starOutline,
    soundWave,
    arrowDown,
    people
};

void paintLiveIcon(QPainter& painter, const QRectF& rect, LiveIcon icon, const QColor& color);
QIcon liveIcon(LiveIcon icon, const QColor& color, int size);

} // namespace norvale::capture

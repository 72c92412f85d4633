#pragma once

// The icons of the home and meetings pages that the UI kit does not have; the kit's own ones are
// reachable here too, so a row can hold either.

#include "kit/app_icons.h"

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace norvale::library {

enum class LibraryIcon {
    mic,           // a microphone on its stand
    dot,           // a filled disc
    errorOutline,  // the kit's ring with an exclamation mark
    eventNote,     // a calendar page with lines
    uploadFile,    // the kit's page with an arrow up
    audioFile,     // a page with a note
    document,      // a page with lines
    openFolder,    // an opened folder
    warning,       // a triangle with an exclamation mark
    pauseCircle,   // a ring with two bars
    deleteOutline, // a bin
    editOutline,   // a pencil
    restore,       // a turning arrow around a clock hand
    arrowForward,  // an arrow pointing right
    close,         // the kit's cross
    chevronRight,  // the kit's angle pointing right
};

void paintLibraryIcon(QPainter& painter, const QRectF& rect, LibraryIcon icon, const QColor& color);
QIcon libraryIcon(LibraryIcon icon, const QColor& color, int size);

// A fixed-size widget that shows one icon.
class LibraryIconView : public shell::PaintedIconView {
    Q_OBJECT
public:
    LibraryIconView(LibraryIcon icon, int size, const QColor& color, QWidget* parent = nullptr);

    LibraryIcon icon() const { return m_icon; }

private:
    LibraryIcon m_icon;
};

} // namespace norvale::library

#include "runner/first_frame_show.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace norvale::runner {

FirstFrameShow::FirstFrameShow(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool FirstFrameShow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::ChildAdded && !m_pending &&
        static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
        // The app builds its screen in the same turn of the event loop; show on the next one.
        m_pending = true;
        QTimer::singleShot(0, this, &FirstFrameShow::showOnce);
    }
    return QObject::eventFilter(watched, event);
}

void FirstFrameShow::showOnce()
{
    m_window->removeEventFilter(this);
    m_window->show();
    // Every widget shown with the window has asked for its repaint by a posted event. Taken now,
    // they are part of the window's first frame; left in the queue until the window is exposed,
    // they would paint the whole screen again right after it, and the next frame would have to wait
    // for the display to take both.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    deleteLater();
}

} // namespace norvale::runner

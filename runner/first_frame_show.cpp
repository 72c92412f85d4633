#include "runner/first_frame_show.h"

#include <QChildEvent>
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
    deleteLater();
}

} // namespace norvale::runner

#include "shell/entry/first_paint.h"

#include "platform/async/clock.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace norvale::shell::detail {

namespace {

// Watches one widget for its first paint; owned by the application object so that it outlives
// the widget, and gone once it has resumed its waiter.
class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget* widget, qint64 timeoutMs, std::coroutine_handle<> waiter)
        : QObject(QCoreApplication::instance()), m_widget(widget), m_waiter(waiter)
    {
        widget->installEventFilter(this);
        m_timeout = platform::appClock().startTimer(timeoutMs, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            // Queued: the frame this paint belongs to is flushed before the waiter goes on.
            QMetaObject::invokeMethod(this, &FirstPaintWatch::finish, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void finish()
    {
        if (m_done) {
            return;
        }
        m_done = true;
        m_timeout.reset();
        if (m_widget) {
            m_widget->removeEventFilter(this);
        }
        const std::coroutine_handle<> waiter = m_waiter;
        deleteLater();
        waiter.resume();
    }

    QPointer<QWidget> m_widget;
    std::coroutine_handle<> m_waiter;
    std::unique_ptr<platform::TimerHandle> m_timeout;
    bool m_done = false;
};

} // namespace

void FirstPaintAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    new FirstPaintWatch(widget, timeoutMs, waiter);
}

} // namespace norvale::shell::detail

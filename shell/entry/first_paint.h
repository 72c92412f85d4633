#pragma once

#include <QPointer>
#include <QWidget>

#include <coroutine>

namespace norvale::shell {

namespace detail {
struct FirstPaintAwaiter {
    QPointer<QWidget> widget;
    qint64 timeoutMs;
    bool await_ready() const noexcept { return widget.isNull(); }
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}
};
} // namespace detail

// Suspends the awaiting coroutine until `widget` has been painted and that frame has gone to the
// screen, or for `timeoutMs` of appClock() time at the most (a window that is never shown, or
// shown where nothing paints it, or a widget deleted first). Resumes it once, from the event loop.
inline detail::FirstPaintAwaiter firstPaintOf(QWidget* widget, qint64 timeoutMs)
{
    return detail::FirstPaintAwaiter{widget, timeoutMs};
}

} // namespace norvale::shell

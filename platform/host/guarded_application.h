#pragma once

// The host's application object. An exception that escapes the handler of an event (a slot, a
// timer, a queued call, on any thread) would end the program with nothing recorded; here it goes to
// the app's platform handler and the program goes on.

#include "platform/host/app_entry.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QMetaEnum>

#include <atomic>
#include <cstdio>

namespace norvale::platform {

// Which handler failed, for the crash entry: "the handler of event Timer (1) of QTimer".
inline QByteArray eventHandlerText(int eventType, const char* className)
{
    const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(eventType);
    return QByteArray("the handler of event ") + (name != nullptr ? name : "User") + " (" +
           QByteArray::number(eventType) + ") of " + (className != nullptr ? className : "an object");
}

// Delivers one event through `deliver` (the application's own notify). An exception escaping it is
// handed to `report` while it is being handled, or written to standard error when there is no
// reporter or it does not take it; the event then counts as not handled.
template <typename Deliver>
bool deliverGuarded(Deliver&& deliver, NorvaleAppReportEventErrorFn report, const QObject* receiver,
                    const QEvent* event) noexcept
{
    // Taken before: the handler may delete the receiver before it throws.
    const int eventType = event != nullptr ? static_cast<int>(event->type()) : 0;
    const char* className = receiver != nullptr ? receiver->metaObject()->className() : nullptr;
    try {
        return deliver();
    } catch (...) {
        try {
            const QByteArray where = eventHandlerText(eventType, className);
            if (report == nullptr || report(where.constData()) == 0) {
                std::fprintf(stderr, "Norvale: an exception escaped %s\n", where.constData());
            }
        } catch (...) {
            // Nothing left to tell it with.
        }
        return false;
    }
}

class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    // The app's handler, once its library is loaded.
    void setEventErrorReporter(NorvaleAppReportEventErrorFn report) { m_report.store(report); }

    bool notify(QObject* receiver, QEvent* event) override
    {
        return deliverGuarded([&] { return QApplication::notify(receiver, event); }, m_report.load(),
                              receiver, event);
    }

private:
    std::atomic<NorvaleAppReportEventErrorFn> m_report{nullptr};
};

} // namespace norvale::platform

#pragma once

// The answer of a dialog or menu its caller awaits, without a nested event loop.
//
//     OverlayAnswer<std::optional<bool>> answer(overlay, std::nullopt);
//     connect(confirm, &QPushButton::clicked, overlay, [answer] { answer.finish(true); });
//     overlay->open();
//     const std::optional<bool> result = co_await answer.wait();
//
// `finish` dismisses the overlay and answers; a request to dismiss (the scrim, Escape) answers the
// dismissed value. When the window takes the overlay (or the menu) down with the answer still open,
// the dismissed value comes on the next turn of the event loop, so the caller never resumes in the
// middle of the window's destruction. The first answer stands.

#include "kit/modal_overlay.h"
#include "platform/async/completer.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <utility>

namespace norvale::kit {

// Completes `answer` with `gone` on the next turn of the event loop once `owner` is destroyed
// (nothing when it was answered before).
template <typename T> void answerWhenDestroyed(QObject* owner, platform::Completer<T> answer, T gone)
{
    QObject::connect(owner, &QObject::destroyed, qApp, [answer, gone] {
        QMetaObject::invokeMethod(
            qApp, [answer, gone]() mutable { answer.complete(gone); }, Qt::QueuedConnection);
    });
}

// A menu's answer when nothing was chosen: `none` a turn after the menu hides (the chosen action's
// signal comes after the hiding, so a choice made meanwhile wins), or once the menu is destroyed.
template <typename T> void answerWhenMenuCloses(QMenu* menu, platform::Completer<T> answer, T none)
{
    QObject::connect(menu, &QMenu::aboutToHide, qApp, [answer, none] {
        QMetaObject::invokeMethod(
            qApp, [answer, none]() mutable { answer.complete(none); }, Qt::QueuedConnection);
    });
    answerWhenDestroyed(menu, std::move(answer), std::move(none));
}

template <typename T> class OverlayAnswer {
public:
    OverlayAnswer(ModalOverlay* overlay, T dismissed) : m_overlay(overlay)
    {
        QObject::connect(overlay, &ModalOverlay::dismissRequested, overlay,
                         [answer = *this, dismissed] { answer.finish(dismissed); });
        answerWhenDestroyed(overlay, m_answer, std::move(dismissed));
    }

    // Dismisses the overlay (when it is still there) and answers `value`.
    void finish(T value) const
    {
        if (m_overlay) {
            m_overlay->dismiss();
        }
        platform::Completer<T> answer = m_answer;
        answer.complete(std::move(value));
    }

    auto wait() const { return m_answer.wait(); }

private:
    QPointer<ModalOverlay> m_overlay;
    platform::Completer<T> m_answer;
};

} // namespace norvale::kit

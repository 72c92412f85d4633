/*
 * Builds input events on the stack and delivers them with sendEvent(), so the target has handled
 * each one before the call returns. Clicks and shortcuts are made up of the simpler mouse and key
 * functions.
 */
#include "support/widget_input.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace norvale::test {

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    const QPointF local(at);
    // The held buttons are those after the event: none once released, while a move with the
    // default button reads as a left-button drag.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void click(QWidget* target, std::optional<QPoint> at)
{
    const QPoint point = at.value_or(target->rect().center());
    sendMouse(target, QEvent::MouseButtonPress, point);
    sendMouse(target, QEvent::MouseButtonRelease, point);
}

void pressKey(QWidget* target, int key, const QString& text)
{
    // Naming the modifiers explicitly selects the other overload, which does the sending.
    pressKey(target, key, Qt::NoModifier, text);
}

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void pressShortcut(QWidget* target, QKeySequence::StandardKey shortcut)
{
    const QKeySequence keys(shortcut);
    // A shortcut may have several chords, sent in order; one without a binding on this platform
    // has a count of 0 and sends nothing.
    for (int i = 0; i < keys.count(); ++i) {
        pressKey(target, keys[i].key(), keys[i].keyboardModifiers());
    }
}

void hoverEnter(QWidget* target, QPoint at)
{
    const QPointF local(at);
    // The second argument is the position in the window or scene; the local point stands in for
    // it.
    QEnterEvent enter(local, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &enter);
}

void hoverLeave(QWidget* target)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(target, &leave);
}

} // namespace norvale::test

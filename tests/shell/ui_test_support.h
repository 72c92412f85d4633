#pragma once

// Small helpers shared by the UI kit tests: a themed host window, and mouse and key events sent
// straight to a widget.

#include "shell/ui/app_theme.h"
#include "support/harness.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace norvale::test {

// A shown top-level window of `width` x `height` in the application theme.
inline std::unique_ptr<QWidget> themedWindow(int width = 1024, int height = 640)
{
    auto window = std::make_unique<QWidget>();
    shell::applyAppTheme(window.get());
    window->resize(width, height);
    window->show();
    window->activateWindow();
    runUntil([&] { return window->isActiveWindow(); }, 2000);
    return window;
}

inline void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF local(at);
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press and release at `at` (the centre when not given).
inline void click(QWidget* target, std::optional<QPoint> at = std::nullopt)
{
    const QPoint point = at.value_or(target->rect().center());
    sendMouse(target, QEvent::MouseButtonPress, point);
    sendMouse(target, QEvent::MouseButtonRelease, point);
}

inline void pressKey(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

} // namespace norvale::test

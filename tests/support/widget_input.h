#pragma once

// Mouse, key and hover events sent straight to a widget, as a user's would arrive. Points are in
// the target's own coordinates.

#include <QEvent>
#include <QKeySequence>
#include <QPoint>
#include <QString>

#include <optional>

class QWidget;

namespace norvale::test {

// One mouse event of `type` (press, release, double click, move) at `at`.
void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton);

// A press and release at `at` (the centre when not given).
void click(QWidget* target, std::optional<QPoint> at = std::nullopt);

// A key press and release; `text` is what the key types, if anything.
void pressKey(QWidget* target, int key, const QString& text = QString());
void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text = QString());
// The platform's keys of a standard shortcut (Paste, Undo, ...), pressed and released.
void pressShortcut(QWidget* target, QKeySequence::StandardKey shortcut);

// The pointer entering the widget at `at`, and leaving it.
void hoverEnter(QWidget* target, QPoint at = QPoint(5, 5));
void hoverLeave(QWidget* target);

} // namespace norvale::test

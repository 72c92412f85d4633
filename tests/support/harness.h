#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QWidget>

#include <functional>

namespace norvale::test {

// Runs the event loop until `condition` holds or `timeoutMs` of real time passed.
// Returns whether the condition held.
bool runUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the event loop for pending events only (posted events, zero timers).
void drainEvents(int rounds = 3);

// Finds a descendant (or the root itself) whose objectName is `key`.
QWidget* findByKey(QWidget* root, const QString& key);

template <typename T> T* findByKey(QWidget* root, const QString& key)
{
    return qobject_cast<T*>(findByKey(root, key));
}

// Renders `widget` into `<build>/screens/<name>.png` for people to look at; returns the path,
// or an empty string when the picture could not be written.
QString saveScreen(QWidget* widget, const QString& name);
// The same as an expectation: the running test fails when the picture could not be written.
void expectScreenSaved(QWidget* widget, const QString& name);

// The environment for a child process that runs this test executable again (with a
// --gtest_filter): the current one without ctest's sharding variables, which would otherwise hide
// the filtered test in another shard.
QProcessEnvironment childTestEnvironment();

// A fresh folder under the system temp folder, removed by the caller's QTemporaryDir if wanted.
QString screensDir();

} // namespace norvale::test

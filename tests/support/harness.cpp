/*
 * Turns the Qt event loop by hand so that tests can wait for a condition or let pending work
 * settle. It also finds widgets by object name and prepares the environment of child test
 * processes. Saving a screen shows the widget, drains events, then grabs it into a PNG; an empty
 * path means failure.
 */
#include "support/harness.h"

#include "support/test_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>

namespace norvale::test {

bool runUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // Tested after the condition, so a condition that already holds succeeds even with a
        // timeout of 0.
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone does not carry out deleteLater() when no event loop is running
        // around it, so those deletions are sent here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!condition()) {
            QThread::usleep(200);
        }
    }
    return true;
}

void drainEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QWidget* findByKey(QWidget* root, const QString& key)
{
    if (root == nullptr) {
        return nullptr;
    }
    if (root->objectName() == key) {
        return root;
    }
    return root->findChild<QWidget*>(key, Qt::FindChildrenRecursively);
}

QProcessEnvironment childTestEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these inherited, a child test program would run just its shard and might skip the test
    // it was started for.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.remove(QStringLiteral("GTEST_SHARD_STATUS_FILE"));
    return env;
}

QString screensDir()
{
    const QString screens = builtScreensDir();
    QDir().mkpath(screens);
    return screens;
}

QString saveScreen(QWidget* widget, const QString& name)
{
    if (widget == nullptr) {
        return {};
    }
    if (!widget->isVisible()) {
        widget->show();
    }
    drainEvents();
    const QString path = screensDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    const QPixmap picture = widget->grab();
    return picture.save(path, "PNG") ? path : QString();
}

void expectScreenSaved(QWidget* widget, const QString& name)
{
    EXPECT_FALSE(saveScreen(widget, name).isEmpty()) << name.toStdString();
}

} // namespace norvale::test

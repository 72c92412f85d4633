#include "e2e/x_screen.h"

#include "support/test_paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace norvale::e2e {

namespace {

// Runs an X tool to its end; its standard output, empty when it failed.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end";
        return {};
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

bool viewable(const QString& id)
{
    return runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
        .contains(QStringLiteral("Map State: IsViewable"));
}

} // namespace

QList<XWindow> xWindows()
{
    // 0x600001 "Norvale": ("norvale.exe" "Norvale.exe")  1446x806+10+10  +10+10
    // 0x400009 (has no name): ("explorer.exe" "explorer.exe")  1x1+0+0  +0+0
    static const QRegularExpression line(QStringLiteral(
        R"re(^\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((?:"([^"]*)"[^)]*)?\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)re"));
    const QString tree =
        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    QList<XWindow> windows;
    for (const QString& text : tree.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch()) {
            continue;
        }
        XWindow window;
        window.id = match.captured(1);
        window.name = match.captured(2);
        window.program = match.captured(3).toLower();
        window.rect = QRect(match.captured(6).toInt(), match.captured(7).toInt(), match.captured(4).toInt(),
                            match.captured(5).toInt());
        // A window of 1x1 is one of wine's hidden helpers: not worth asking the server about.
        window.viewable = window.rect.width() > 1 && viewable(window.id);
        windows << window;
    }
    return windows;
}

XWindow shownXWindow(const QString& name)
{
    for (const XWindow& window : xWindows()) {
        if (window.viewable && window.name == name) {
            return window;
        }
    }
    return {};
}

bool pollUntil(const std::function<bool()>& holds, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!holds()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(200);
    }
    return true;
}

bool waitForShownXWindow(const QString& name, int timeoutMs)
{
    return pollUntil([&name] { return !shownXWindow(name).id.isEmpty(); }, timeoutMs);
}

QImage grabXScreen()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screen.png"));
    runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    return QImage(file);
}

void saveXScreen(const QString& name)
{
    // Wine puts a frame on the X screen a moment after the program has drawn it: the screen is
    // saved once two grabs a little apart are alike, or as it is after ten seconds of change.
    QImage screen = grabXScreen();
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QThread::msleep(300);
        QImage next = grabXScreen();
        const bool settled = next == screen;
        screen = std::move(next);
        if (settled) {
            break;
        }
    }
    const QString folder = norvale::test::builtScreensDir();
    QDir().mkpath(folder);
    screen.save(folder + QStringLiteral("/windows-x-") + name + QStringLiteral(".png"));
}

namespace {

bool runXdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

bool xRaise(const QString& id)
{
    return runXdotool({QStringLiteral("windowraise"), id});
}

bool xClick(QPoint at, int button)
{
    return runXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                       QStringLiteral("click"), QString::number(button)});
}

} // namespace norvale::e2e

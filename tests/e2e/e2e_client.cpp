/*
 * Runs the real program as a child process and plays a user's steps on it through a socket. The
 * test listens first, starts the program with an environment naming that socket, and waits for the
 * driver to connect back and greet; only then can steps be sent. Each step is one line of JSON
 * with an id, and call() reads lines until the answer with that id comes or time runs out. Steps
 * that must succeed pass their answer through expectOk(), which records a test failure and lets
 * the test go on, so callers check the returned value. Natively the link is a local socket and
 * under wine a loopback TCP one; past the start, both are used through the same m_socket.
 */
#include "e2e_client.h"

#include "support/test_paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <iostream>

namespace norvale::e2e {

namespace {

// mkpath() makes missing parents too and accepts a folder that is already there, so a repeated
// call does no harm. The mode is set afterwards to leave access to the owner alone whatever the
// umask, as a runtime folder for XDG_RUNTIME_DIR has to have it. The path is handed back so that
// the call can stand inside an expression.
QString makeFolder(const QString& path)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

// A path of this machine as a program under wine names it (wine's drive Z: is the root); a path
// on another of wine's drives (N:\...) is one already.
QString windowsPath(const QString& path)
{
    // "/tmp/a" becomes "Z:\tmp\a", while "N:/x/y" matches the drive pattern, gets no prefix and
    // becomes "N:\x\y". The path has to be absolute: "a/b" would become "Z:a\b", which is relative
    // to the drive's current folder.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    const QString prefix = drive.match(path).hasMatch() ? QString() : QStringLiteral("Z:");
    return prefix + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

QString programPath(const QString& path)
{
    return runsUnderWine() ? windowsPath(path) : path;
}

bool runsUnderWine()
{
    // An unset variable and an empty one both mean a native run. The same variable locates the
    // bundle in startUnderWine() and killHard(), so it must keep its value for the whole run.
    return !qEnvironmentVariable("NORVALE_E2E_WINDOWS_BUNDLE").isEmpty();
}

E2eHome::E2eHome()
{
    appData = makeFolder(root.filePath(QStringLiteral("appdata")));
    instanceDir = makeFolder(root.filePath(QStringLiteral("instance")));
    runtimeDir = makeFolder(root.filePath(QStringLiteral("runtime")));
    // Only the path is fixed here. Unlike the folders above, the file is not created.
    script = root.filePath(QStringLiteral("script.txt"));
}

E2eRun::E2eRun(const E2eHome& home, QString name) : m_home(home), m_name(std::move(name))
{
    // The option has to be set before listen(), since it decides the access rights the socket is
    // created with.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // The run's name is part of the file name, so runs of one home with different names keep their
    // output apart, while runs sharing a name add to one file.
    m_consoleFile = m_home.root.filePath(m_name + QStringLiteral("-console.txt"));
}

E2eRun::~E2eRun()
{
    // A test that returned early may leave the program running. It is killed and waited for here,
    // while the members it depends on still exist; the wait is bounded so that a stuck child
    // cannot hold up the test forever.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

// Gives true only once the driver has greeted, so a true result means that steps can be sent. The
// wine variant takes over completely and uses the TCP server in place of the local one.
bool E2eRun::start()
{
    if (runsUnderWine()) {
        return startUnderWine(QProcessEnvironment::systemEnvironment());
    }
    // Listening comes before the program is started, so the driver finds the socket there however
    // early it connects.
    const QString socketPath = m_socketDir.filePath(QStringLiteral("driver"));
    if (!m_server.listen(socketPath)) {
        ADD_FAILURE() << "cannot listen on " << socketPath.toStdString();
        return false;
    }
    // A new user's environment: no test-mode variable, whatever this test process has.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("NORVALE_TEST_MODE"));
    // The offscreen platform draws into memory, so no display is needed.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No session bus: under the sanitizers a helper the D-Bus library forks to find one can hang
    // the start now and then, and nothing in these runs needs a bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), norvale::test::e2ePluginDir());
    // Qt itself loads the generic plugins named here while the GUI application starts, searching
    // the plugin path set above. The program needs no argument for it.
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("norvale-e2e"));
    env.insert(QStringLiteral("NORVALE_E2E_SOCKET"), socketPath);
    env.insert(QStringLiteral("NORVALE_E2E_SCREENS"), norvale::test::builtScreensDir());
    env.insert(QStringLiteral("APPDATA"), m_home.appData);
    env.insert(QStringLiteral("QS_CORE_INSTANCE_DIR"), m_home.instanceDir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.runtimeDir);
    env.insert(QStringLiteral("QS_CORE_SCRIPT"), m_home.script);
    env.insert(QStringLiteral("QS_CORE_TIME_SCALE"), QString::number(kTimeScale));
    env.insert(QStringLiteral("QS_CORE_SMS_CODE"), QString::fromLatin1(kSmsCode));
    // With no placeholder given the variable is left alone rather than set to an empty text, so a
    // value inherited from the test's own environment would still apply.
    if (!m_home.notePlaceholder.isEmpty()) {
        env.insert(QStringLiteral("QS_CORE_NOTE_PLACEHOLDER"), m_home.notePlaceholder);
    }
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Errors and normal output land in one file in the order written. Appending keeps what an
    // earlier start wrote, and console() can read the file while the program still runs.
    m_process.setStandardOutputFile(m_consoleFile, QIODevice::Append);
    m_process.start((norvale::test::bundleDir() + QStringLiteral("/Norvale")), {});
    if (!m_process.waitForStarted(30000)) {
        ADD_FAILURE() << "the program did not start: " << m_process.errorString().toStdString();
        return false;
    }
    if (!m_server.waitForNewConnection(60000)) {
        ADD_FAILURE() << "the driver did not connect; console:\n" << console().toStdString();
        return false;
    }
    // The server stays the owner of the socket, so it is not deleted here and must not be used
    // after the server is gone.
    m_socket = m_server.nextPendingConnection();
    // The driver greets first.
    const QJsonObject hello = call({}, 30000);
    // On a timeout call() gives an object without "hello", which reads as false. No failure is
    // recorded in that case, so the caller has to check the result.
    return hello.value(QStringLiteral("hello")).toBool();
}

// The same settings as above, in the forms a Windows program takes them. Wine keeps variables
// named QT_* from Windows programs and puts its own profile's APPDATA in place of ours: those are
// set inside, by a batch file that then starts the program and ends with its exit code.
bool E2eRun::startUnderWine(const QProcessEnvironment& base)
{
    // Port 0 lets the system pick a free port, so parallel tests do not collide. The number is
    // known only after listen(), and serverPort() then supplies it: port 40123 is passed on as
    // "tcp:40123".
    if (!m_tcpServer.listen(QHostAddress::LocalHost, 0)) {
        ADD_FAILURE() << "cannot listen on the loopback: " << m_tcpServer.errorString().toStdString();
        return false;
    }
    const QString bundle = qEnvironmentVariable("NORVALE_E2E_WINDOWS_BUNDLE");
    QProcessEnvironment env = base;
    env.remove(QStringLiteral("NORVALE_TEST_MODE"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("NORVALE_E2E_SOCKET"), QStringLiteral("tcp:%1").arg(m_tcpServer.serverPort()));
    // The same steps' screens of the Windows program go beside the Linux program's, in a folder of
    // their own.
    env.insert(QStringLiteral("NORVALE_E2E_SCREENS"),
               windowsPath(makeFolder(norvale::test::builtScreensDir() + QStringLiteral("/wine"))));
    env.insert(QStringLiteral("QS_CORE_INSTANCE_DIR"), windowsPath(m_home.instanceDir));
    env.insert(QStringLiteral("QS_CORE_SCRIPT"), windowsPath(m_home.script));
    env.insert(QStringLiteral("QS_CORE_TIME_SCALE"), QString::number(kTimeScale));
    env.insert(QStringLiteral("QS_CORE_SMS_CODE"), QString::fromLatin1(kSmsCode));
    if (!m_home.notePlaceholder.isEmpty()) {
        env.insert(QStringLiteral("QS_CORE_NOTE_PLACEHOLDER"), m_home.notePlaceholder);
    }
    // The batch file is read in the console's code page (GBK on a Chinese Windows), so it holds
    // ASCII only: the user's folder, Chinese here, comes in through a variable of its own, which
    // wine hands over as it is. It lies in a folder with an ASCII name for the same reason.
    env.insert(QStringLiteral("NORVALE_E2E_APPDATA"), windowsPath(m_home.appData));
    const QString launcher = m_socketDir.filePath(m_name + QStringLiteral("-start.cmd"));
    QFile script(launcher);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << launcher.toStdString();
        return false;
    }
    // The order matters: the variables must be set before the program's line, and %ERRORLEVEL%
    // must be read straight after it, before another command changes it. The quotes around each
    // whole assignment keep characters such as & from being taken as commands. Only the lines with
    // %1 go through arg(); the other percent signs are for cmd.
    const QStringList lines{
        QStringLiteral("@echo off"),
        QStringLiteral("set \"QT_PLUGIN_PATH=%1\"")
            .arg(windowsPath(qEnvironmentVariable("NORVALE_E2E_WINDOWS_PLUGINS"))),
        QStringLiteral("set \"QT_QPA_GENERIC_PLUGINS=norvale-e2e\""),
        QStringLiteral("set \"APPDATA=%NORVALE_E2E_APPDATA%\""),
        QStringLiteral("\"%1\"").arg(windowsPath(bundle + QStringLiteral("/Norvale.exe"))),
        QStringLiteral("exit /b %ERRORLEVEL%"),
    };
    // join() puts line ends only between the lines, so the last one gets its own. Closing the file
    // writes out what is buffered before wine reads it.
    script.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    script.close();

    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_consoleFile, QIODevice::Append);
    // Once in a long while wine starts nothing at all on a busy machine (no output, no window):
    // that start is told in the test's output with wine's processes, and wine is started afresh
    // once. This run holds the prefix alone (wine_test.sh's lock).
    for (int attempt = 0;; ++attempt) {
        // At most two rounds are made, attempts 0 and 1. A connection leaves the loop, and a
        // second miss returns false.
        m_process.start(QStringLiteral("wine"),
                        {QStringLiteral("cmd"), QStringLiteral("/c"), windowsPath(launcher)});
        // A wine command that cannot be run at all fails at once; only a missing connection leads
        // to a second start.
        if (!m_process.waitForStarted(30000)) {
            ADD_FAILURE() << "wine did not start: " << m_process.errorString().toStdString();
            return false;
        }
        if (m_tcpServer.waitForNewConnection(120000)) {
            break;
        }
        // The list is taken before anything is killed, so it shows the processes as they were
        // while the driver failed to connect. Lines are kept if they mention wine or .exe in any
        // letter case.
        QProcess processes;
        processes.start(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("pid,etime,stat,args")});
        processes.waitForFinished(10000);
        const QString wine = QString::fromLocal8Bit(processes.readAllStandardOutput())
                                 .split(QLatin1Char('\n'))
                                 .filter(QRegularExpression(QStringLiteral("wine|\\.exe"),
                                                            QRegularExpression::CaseInsensitiveOption))
                                 .join(QLatin1Char('\n'));
        if (attempt == 1) {
            ADD_FAILURE() << "the driver did not connect; console:\n"
                          << console().toStdString() << "\nwine's processes:\n"
                          << wine.toStdString();
            return false;
        }
        std::cerr << m_name.toStdString()
                  << ": the driver did not connect in 120 s; wine is started again. Console:\n"
                  << console().toStdString() << "\nwine's processes:\n"
                  << wine.toStdString() << std::endl;
        // QProcess refuses a new start while the old child runs, so that one is ended first. Then
        // -k ends what is left in the prefix and -w waits until its server is gone, otherwise the
        // next start could join the dying one. Both commands take this process's environment, on
        // which the launch environment is based, so they address the same prefix.
        m_process.kill();
        m_process.waitForFinished(30000);
        QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-k")});
        QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-w")});
    }
    m_socket = m_tcpServer.nextPendingConnection();
    const QJsonObject hello = call({}, 60000);
    return hello.value(QStringLiteral("hello")).toBool();
}

// The socket is held by a common base type without a connection state, so the concrete type is
// found by casting. With no socket yet, both casts give null and the answer is false.
bool E2eRun::connected() const
{
    if (auto* local = qobject_cast<QLocalSocket*>(m_socket)) {
        return local->state() == QLocalSocket::ConnectedState;
    }
    if (auto* tcp = qobject_cast<QTcpSocket*>(m_socket)) {
        return tcp->state() == QAbstractSocket::ConnectedState;
    }
    return false;
}

// Sends one request and blocks until its answer, with no event loop needed. Failures of the link
// come back in the same form as a refusal by the driver, with "ok" false and an "error" text, so
// callers treat both alike.
QJsonObject E2eRun::call(QJsonObject request, int timeoutMs)
{
    if (m_socket == nullptr) {
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("not connected")}};
    }
    // An empty request sends nothing and only listens. Its id is 0, which is also what toInt()
    // gives for a line without an id, and so the greeting is matched.
    const int id = request.isEmpty() ? 0 : m_nextId++;
    if (id != 0) {
        request.insert(QStringLiteral("id"), id);
        // Compact JSON holds no raw line break, as one inside a text is escaped, so the added one
        // marks the end of exactly one message. The flush below pushes the bytes out without
        // waiting for the event loop.
        m_socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        if (auto* local = qobject_cast<QLocalSocket*>(m_socket)) {
            local->flush();
        } else if (auto* tcp = qobject_cast<QTcpSocket*>(m_socket)) {
            tcp->flush();
        }
    }
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // One read can bring half a line or several. A part stays in m_buffer until the rest
        // arrives, and further whole lines stay there for the next round or the next call.
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            const QJsonObject answer = QJsonDocument::fromJson(line).object();
            // A line with another id is dropped. If request 7 timed out and its answer comes while
            // request 8 is waiting, the line for 7 is thrown away and reading goes on until 8 is
            // answered.
            if (answer.value(QStringLiteral("id")).toInt() == id) {
                return answer;
            }
            continue;
        }
        // This is checked only when the buffer holds no whole line, so an answer already read
        // still counts even if the time has just run out.
        if (deadline.hasExpired() || !connected()) {
            return {{QStringLiteral("ok"), false},
                    {QStringLiteral("error"), deadline.hasExpired()
                                                  ? QStringLiteral("no answer in time")
                                                  : QStringLiteral("the program went away")}};
        }
        // Waiting in slices of 100 ms lets the deadline and the connection be checked again in
        // between. bytesAvailable() also picks up data that was already there when the wait gave
        // up.
        if (m_socket->waitForReadyRead(100) || m_socket->bytesAvailable() > 0) {
            m_buffer += m_socket->readAll();
        }
    }
}

// An answer without an "ok" field counts as failed. The failure does not abort the test, and it
// quotes the whole answer so that the driver's reason is seen.
bool E2eRun::expectOk(const QJsonObject& answer, const QString& what)
{
    if (answer.value(QStringLiteral("ok")).toBool()) {
        return true;
    }
    ADD_FAILURE() << m_name.toStdString() << ": " << what.toStdString()
                  << " failed: " << QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
    return false;
}

// The driver is given timeoutMs and the answer is awaited 15 s longer, so that its own report of a
// timeout can arrive before call() gives up: a wait of 10000 ms leaves call() 25000 ms. The other
// waits here do the same.
bool E2eRun::wait(const QString& key, const QString& text, int timeoutMs)
{
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("wait")},
                        {QStringLiteral("key"), key},
                        {QStringLiteral("timeout"), timeoutMs}};
    // An empty text means that the text does not matter, so the field is left out; this method
    // cannot wait for a text to become empty.
    if (!text.isEmpty()) {
        request.insert(QStringLiteral("text"), text);
    }
    return expectOk(call(request, timeoutMs + 15000), QStringLiteral("wait for %1 %2").arg(key, text));
}

// Gives the key the driver reports, or an empty string after a failure that has already been
// recorded.
QString E2eRun::waitAny(const QStringList& keys, int timeoutMs)
{
    const QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("waitAny")},
                              {QStringLiteral("keys"), QJsonArray::fromStringList(keys)},
                              {QStringLiteral("timeout"), timeoutMs}};
    const QJsonObject answer = call(request, timeoutMs + 15000);
    if (!expectOk(answer, QStringLiteral("wait for one of ") + keys.join(QStringLiteral(", ")))) {
        return {};
    }
    return answer.value(QStringLiteral("key")).toString();
}

// Uses the same "wait" command as wait(), with the expected last entries sent as an array in their
// order.
bool E2eRun::waitTail(const QString& key, const QStringList& tail, int timeoutMs)
{
    const QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("wait")},
                              {QStringLiteral("key"), key},
                              {QStringLiteral("tail"), QJsonArray::fromStringList(tail)},
                              {QStringLiteral("timeout"), timeoutMs}};
    return expectOk(call(request, timeoutMs + 15000),
                    QStringLiteral("wait for %1 ending with %2").arg(key, tail.join(QStringLiteral(" / "))));
}

bool E2eRun::waitEnabled(const QString& key, int timeoutMs)
{
    const QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("wait")},
                              {QStringLiteral("key"), key},
                              {QStringLiteral("enabled"), true},
                              {QStringLiteral("timeout"), timeoutMs}};
    return expectOk(call(request, timeoutMs + 15000), QStringLiteral("wait for %1 enabled").arg(key));
}

// A text that does not appear is a test failure here; shows() asks the same question without
// recording one.
bool E2eRun::waitText(const QString& text, int timeoutMs, bool exact)
{
    const QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("waitText")},
                              {QStringLiteral("text"), text},
                              {QStringLiteral("exact"), exact},
                              {QStringLiteral("timeout"), timeoutMs}};
    return expectOk(call(request, timeoutMs + 15000), QStringLiteral("wait for text ") + text);
}

bool E2eRun::waitGone(const QString& key, int timeoutMs)
{
    const QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("waitGone")},
                              {QStringLiteral("key"), key},
                              {QStringLiteral("timeout"), timeoutMs}};
    return expectOk(call(request, timeoutMs + 15000), QStringLiteral("wait for %1 to go").arg(key));
}

bool E2eRun::click(const QString& key)
{
    return expectOk(call({{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("key"), key}}),
                    QStringLiteral("click ") + key);
}

bool E2eRun::clickText(const QString& text)
{
    return expectOk(
        call({{QStringLiteral("cmd"), QStringLiteral("clickText")}, {QStringLiteral("text"), text}}),
        QStringLiteral("click the widget saying ") + text);
}

// The row number is passed on as it is. In the message it is filled in before the key, since a
// number cannot contain a placeholder that the second arg() would replace.
bool E2eRun::clickRow(const QString& key, int row)
{
    return expectOk(call({{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                          {QStringLiteral("key"), key},
                          {QStringLiteral("row"), row}}),
                    QStringLiteral("click row %1 of %2").arg(row).arg(key));
}

bool E2eRun::clickAction(const QString& key)
{
    return expectOk(
        call({{QStringLiteral("cmd"), QStringLiteral("clickAction")}, {QStringLiteral("key"), key}}),
        QStringLiteral("click the menu action ") + key);
}

// An empty result can be an empty reply or a failed command; only the recorded failure tells them
// apart.
QString E2eRun::core(const QString& command)
{
    const QJsonObject answer =
        call({{QStringLiteral("cmd"), QStringLiteral("core")}, {QStringLiteral("command"), command}});
    return expectOk(answer, QStringLiteral("core ") + command)
               ? answer.value(QStringLiteral("reply")).toString()
               : QString();
}

// Meant for a test that branches on what is on the screen: false is an ordinary result and records
// nothing. It is also what a lost connection gives.
bool E2eRun::shows(const QString& text, int timeoutMs)
{
    const QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("waitText")},
                              {QStringLiteral("text"), text},
                              {QStringLiteral("timeout"), timeoutMs}};
    return call(request, timeoutMs + 15000).value(QStringLiteral("ok")).toBool();
}

// The widget can be disabled again between the wait and the typing, so the pair is tried up to
// three times. The typing goes through call() directly, because expectOk() would already fail the
// test on a refusal that the next round may overcome.
bool E2eRun::typeOnceEnabled(const QString& key, const QString& text)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!waitEnabled(key)) {
            return false;
        }
        const QJsonObject answer = call({{QStringLiteral("cmd"), QStringLiteral("type")},
                                         {QStringLiteral("key"), key},
                                         {QStringLiteral("text"), text}});
        if (answer.value(QStringLiteral("ok")).toBool()) {
            return true;
        }
        // Only this refusal is worth another try. Other errors are recorded at once, and the match
        // relies on the exact beginning of the driver's message.
        if (!answer.value(QStringLiteral("error"))
                 .toString()
                 .startsWith(QStringLiteral("widget is disabled"))) {
            return expectOk(answer, QStringLiteral("type into ") + key);
        }
    }
    ADD_FAILURE() << m_name.toStdString() << ": " << key.toStdString()
                  << " never stayed enabled to be typed into";
    return false;
}

bool E2eRun::type(const QString& key, const QString& text)
{
    return expectOk(call({{QStringLiteral("cmd"), QStringLiteral("type")},
                          {QStringLiteral("key"), key},
                          {QStringLiteral("text"), text}}),
                    QStringLiteral("type into ") + key);
}

// Two fields are easily mixed up: "key" names the widget, while the key sequence to press travels
// as "name".
bool E2eRun::key(const QString& key, const QString& sequence)
{
    return expectOk(call({{QStringLiteral("cmd"), QStringLiteral("key")},
                          {QStringLiteral("key"), key},
                          {QStringLiteral("name"), sequence}}),
                    QStringLiteral("press %1 in %2").arg(sequence, key));
}

// Hands back the raw answer and records no failure, so the caller must look at "ok" before relying
// on other fields.
QJsonObject E2eRun::get(const QString& key)
{
    return call({{QStringLiteral("cmd"), QStringLiteral("get")}, {QStringLiteral("key"), key}});
}

bool E2eRun::answerFileDialog(const QString& path, int timeoutMs)
{
    return fileDialog({{QStringLiteral("path"), path}}, timeoutMs).value(QStringLiteral("ok")).toBool();
}

// The answer is returned even when it failed, with the failure already recorded, so callers can
// read further fields from it.
QJsonObject E2eRun::fileDialog(const QJsonObject& answerWith, int timeoutMs)
{
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("fileDialog")},
                        {QStringLiteral("timeout"), timeoutMs}};
    // Under wine the program names files and folders as Windows does.
    for (auto it = answerWith.begin(); it != answerWith.end(); ++it) {
        // Only "path" and "dir" are translated; other values pass unchanged. The fields go in
        // after "cmd" and "timeout", so a field of either name in answerWith would replace the one
        // set above.
        const bool named = it.key() == QLatin1String("path") || it.key() == QLatin1String("dir");
        request.insert(it.key(), named ? QJsonValue(programPath(it.value().toString())) : it.value());
    }
    const QJsonObject answer = call(request, timeoutMs + 15000);
    expectOk(answer, QStringLiteral("answer the file dialog"));
    return answer;
}

// Succeeding takes both an "ok" and the name of a file. An "ok" without a file gives false but
// records no failure.
bool E2eRun::screen(const QString& step)
{
    const QJsonObject answer =
        call({{QStringLiteral("cmd"), QStringLiteral("screen")}, {QStringLiteral("name"), step}});
    return expectOk(answer, QStringLiteral("screen ") + step) &&
           !answer.value(QStringLiteral("file")).toString().isEmpty();
}

// Gives the exit code of a normal end, and -1 if the process did not finish in time or crashed.
// Under wine the code is the one the batch file passes on from the program.
int E2eRun::waitForExit(int timeoutMs)
{
    if (!m_process.waitForFinished(timeoutMs)) {
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void E2eRun::killHard()
{
    if (runsUnderWine()) {
        // The program runs under the batch file's cmd: it is the Windows process of the bundle's
        // Norvale.exe that is killed, as a crash would end it.
        // The bundle's folder was unzipped into a folder of its own, whose name no other run has.
        const QString bundle =
            QFileInfo(qEnvironmentVariable("NORVALE_E2E_WINDOWS_BUNDLE")).absoluteDir().dirName();
        // For a bundle at /tmp/x1/bundle the folder's name is "x1" and the pattern
        // "x1.*Norvale\.exe". With -f it is matched against whole command lines, and the escaping
        // keeps special characters in the folder's name literal.
        QProcess::execute(QStringLiteral("pkill"),
                          {QStringLiteral("-KILL"), QStringLiteral("-f"),
                           QRegularExpression::escape(bundle) + QStringLiteral(".*Norvale\\.exe")});
        // With the program gone, the batch file runs on to its last line and wine ends by itself,
        // which is what is waited for here.
        m_process.waitForFinished(30000);
        return;
    }
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the program gets no chance to save or tidy up. The wait
    // collects the dead child, after which running() says false.
    m_process.waitForFinished(30000);
}

bool E2eRun::running() const
{
    // A process still starting counts as running. Qt updates the state while it handles the
    // child's end, in one of the wait calls or in the event loop, so this can stay true for a
    // while after the program has gone.
    return m_process.state() != QProcess::NotRunning;
}

QString E2eRun::console() const
{
    // Reads the whole file from the beginning, including the output of earlier starts under the
    // same name. If it cannot be opened, as before the first start, the result is empty.
    QFile file(m_consoleFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace norvale::e2e

#pragma once

#include <QDir>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace norvale::e2e {

// The code the simulated sign-in service accepts in these runs: a value no default has, so a log
// line holding it can only come from the sign-in.
inline constexpr char kSmsCode[] = "482915";

// Simulated milliseconds per real millisecond in these runs.
inline constexpr int kTimeScale = 8;

// The folders one user's installation lives in, kept across the runs of one road.
struct E2eHome {
    E2eHome();
    // A user's folder as a Chinese user names it, with blanks: every file of the runs lies under it.
    QTemporaryDir root{QDir::tempPath() + QStringLiteral("/Norvale 张三 的文件-XXXXXX")};
    QString appData;
    QString instanceDir;
    QString runtimeDir;
    QString script; // the transcript the simulated speech service hears
    // What the stand-in answers as the minutes text of a meeting without minutes (none: blank).
    QString notePlaceholder;
};

// Whether the runs start the Windows bundle under wine instead of this build's program: the
// unzipped bundle's folder is in NORVALE_E2E_WINDOWS_BUNDLE and the Windows build of the driver
// under NORVALE_E2E_WINDOWS_PLUGINS (scripts/wine_e2e.sh sets both, inside wine_test.sh's prefix
// and screen).
bool runsUnderWine();
// A path of this machine as the program names it: under wine the Windows form (drive Z:,
// backslashes); a path that starts with another drive's letter is one of wine's already.
QString programPath(const QString& path);

// One run of the bundle's program with the driver loaded into it. Requests block the test until
// the driver answers; a failed request records a test failure naming the request. Under wine the
// driver connects over the loopback (a local socket of Qt is a named pipe there).
class E2eRun {
public:
    explicit E2eRun(const E2eHome& home, QString name);
    ~E2eRun();

    // Starts the program and waits for the driver to connect.
    bool start();

    QJsonObject call(QJsonObject request, int timeoutMs = 30000);

    bool wait(const QString& key, const QString& text = {}, int timeoutMs = 30000);
    // The first of `keys` that shows within the time-out; empty (and a test failure) when none does.
    QString waitAny(const QStringList& keys, int timeoutMs = 30000);
    bool waitEnabled(const QString& key, int timeoutMs = 30000);
    // Waits until the lines of the widget's deep text end with `tail`, after at least one other line.
    bool waitTail(const QString& key, const QStringList& tail, int timeoutMs = 30000);
    // Waits for a visible widget whose text holds `text` (is exactly `text`, with `exact`).
    bool waitText(const QString& text, int timeoutMs = 30000, bool exact = false);
    bool waitGone(const QString& key, int timeoutMs = 30000);
    bool click(const QString& key);
    // Clicks the visible widget whose text is exactly `text`.
    bool clickText(const QString& text);
    // Moves onto and clicks a row of the item view with that key.
    bool clickRow(const QString& key, int row);
    // Clicks the action with that key in the menu shown.
    bool clickAction(const QString& key);
    // Whether `text` shows anywhere within the time-out; no test failure when it does not.
    bool shows(const QString& text, int timeoutMs);
    bool type(const QString& key, const QString& text);
    // Types once the field is enabled, again when it was disabled in between: a field that is
    // enabled for its first frame and then waits for a load, as a user sees it greyed and waits.
    bool typeOnceEnabled(const QString& key, const QString& text);
    bool key(const QString& key, const QString& sequence);
    QJsonObject get(const QString& key);
    bool answerFileDialog(const QString& path, int timeoutMs = 30000);
    // Answers the shown file dialog with `answerWith` ({path}, {dir}: the suggested name kept, saved
    // there; {cancel}); the driver's answer: the dialog's title, and for Windows' own dialog what it
    // offered (name: the suggested name, types: its file types).
    QJsonObject fileDialog(const QJsonObject& answerWith, int timeoutMs = 30000);
    // A line for the stand-in core's test export inside the program ("log": its call log); the reply.
    QString core(const QString& command);
    // Saves e2e-<step>.png into the screens folder.
    bool screen(const QString& step);

    // Waits for the program to end by itself; its exit code, or -1 when it did not end or crashed.
    int waitForExit(int timeoutMs = 30000);
    void killHard();
    bool running() const;

    // Everything the program wrote to its standard streams.
    QString console() const;

private:
    bool expectOk(const QJsonObject& answer, const QString& what);
    bool startUnderWine(const QProcessEnvironment& env);
    bool connected() const;

    const E2eHome& m_home;
    QString m_name;
    QTemporaryDir m_socketDir;
    QLocalServer m_server;
    QTcpServer m_tcpServer;
    QIODevice* m_socket = nullptr;
    QProcess m_process;
    QString m_consoleFile;
    QByteArray m_buffer;
    int m_nextId = 1;
};

} // namespace norvale::e2e

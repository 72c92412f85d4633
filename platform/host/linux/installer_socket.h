#pragma once

// The installer channel on Linux: a local socket at a per-user path. An installer (or the small
// sender built with the tests) connects and writes one line
//
//     installerShutdown <first tag> <second tag>\n
//
// with the two tags of installer_tags.h in hexadecimal. A line with the right tags from a peer of
// our own user hands `installerShutdown` to the application's handler (installer_channel.h);
// anything else is ignored and reported through `report`.
//
//     InstallerSocketServer server([](const QString& line) { core::logWarn(u"installer"_s, line); });
//     server.listen();

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSocketNotifier;

namespace norvale::platform {

// The folder of the channel: $XDG_RUNTIME_DIR/norvale, else /tmp/norvale-<uid>. Made 0700 when
// missing; none when it exists but is not a folder of ours that only we can enter.
std::optional<QString> installerSocketFolder();
// The socket's path inside that folder.
std::optional<QString> installerSocketPath();
// The request line an installer writes, with its newline.
QByteArray installerShutdownLine();

// Closes every listening server and removes its socket file. The native hard exit ends the
// process without running destructors, so the exit calls this before it. UI thread only.
void closeInstallerSocketsForExit();

class InstallerSocketServer final : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(const QString& line)>;

    explicit InstallerSocketServer(Report report, QObject* parent = nullptr);
    ~InstallerSocketServer() override;

    // Listens at installerSocketPath(). A socket left there by a dead copy is removed first; one
    // that a running copy still listens on is left alone, and this one does not listen.
    bool listen();
    bool isListening() const;
    QString path() const;

private:
    class Peer;
    friend void closeInstallerSocketsForExit();

    void close();
    void accept();
    void read(Peer* peer);

    Report m_report;
    int m_fd = -1;
    QString m_path;
    QSocketNotifier* m_notifier = nullptr;
};

// Whether `line` (without its newline) is the installer's request with the right tags.
bool isInstallerShutdownRequest(const QByteArray& line);

} // namespace norvale::platform

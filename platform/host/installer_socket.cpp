/*
 * Listens on a local socket in a per-user folder and turns a well-formed request line into the
 * application's shutdown call. listen() finds the path, clears a socket file that nobody answers
 * on and starts the server. From then on Qt signals drive the work, so the thread needs a running
 * event loop: accept() checks the peer's user id and starts its timeout, and read() takes one
 * line, matches it and passes the method name to the installer channel. A timeout ends a
 * connection without a report.
 */
#include "platform/host/installer_socket.h"

#include "platform/host/installer_channel.h"
#include "platform/host/installer_tags.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvale::platform {

namespace {

// A request is one short line; a peer that sends more, or nothing for long, is dropped.
constexpr qint64 kMaxLineBytes = 128;
constexpr int kReadTimeoutMs = 2000;
constexpr auto kSocketName = "installer.sock";

// lstat does not follow links, so a link to a folder fails the S_ISDIR test. The mask wants no
// group or other bits: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and fails.
bool isPrivateFolderOfOurs(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// The user id of the process at the other end, where the system tells it.
std::optional<uid_t> peerUid(const QLocalSocket& socket)
{
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

} // namespace

// With XDG_RUNTIME_DIR set to /run/user/1000 this gives /run/user/1000/norvale, without it
// /tmp/norvale-1000 for uid 1000. EEXIST is accepted because an earlier run may have made the
// folder; the check after it covers both cases.
std::optional<QString> installerSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() ? QDir(runtime).filePath(QStringLiteral("norvale"))
                                              : QStringLiteral("/tmp/norvale-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    if (!isPrivateFolderOfOurs(native)) {
        return std::nullopt; // planted by someone else, a link, or open to others
    }
    return folder;
}

std::optional<QString> installerSocketPath()
{
    const std::optional<QString> folder = installerSocketFolder();
    if (!folder) {
        return std::nullopt;
    }
    return QDir(*folder).filePath(QString::fromLatin1(kSocketName));
}

QByteArray installerShutdownLine()
{
    return QByteArray(kInstallerShutdownMethod) + ' ' +
           QByteArray::number(static_cast<qulonglong>(kInstallerShutdownFirstTag), 16) + ' ' +
           QByteArray::number(static_cast<qulonglong>(kInstallerShutdownSecondTag), 16) + '\n';
}

// Expects the line without its newline. Sixteen hex digits are 64 bits, so a captured number
// cannot overflow the parse; isInstallerShutdownTagPair then decides on the two together.
bool isInstallerShutdownRequest(const QByteArray& line)
{
    static const QRegularExpression pattern(
        QStringLiteral("^installerShutdown ([0-9a-fA-F]{1,16}) ([0-9a-fA-F]{1,16})$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(line));
    if (!match.hasMatch()) {
        return false;
    }
    bool firstOk = false;
    bool secondOk = false;
    const qulonglong first = match.captured(1).toULongLong(&firstOk, 16);
    const qulonglong second = match.captured(2).toULongLong(&secondOk, 16);
    return firstOk && secondOk && isInstallerShutdownTagPair(first, second);
}

InstallerSocketServer::InstallerSocketServer(Report report, QObject* parent)
    : QObject(parent), m_report(std::move(report))
{
}

InstallerSocketServer::~InstallerSocketServer()
{
    if (m_server && m_server->isListening()) {
        m_server->close(); // removes our socket file
    }
}

bool InstallerSocketServer::isListening() const
{
    return m_server && m_server->isListening();
}

QString InstallerSocketServer::path() const
{
    return m_server ? m_server->fullServerName() : QString();
}

bool InstallerSocketServer::listen()
{
    const std::optional<QString> path = installerSocketPath();
    if (!path) {
        m_report(QStringLiteral("installer channel: no private folder for the socket"));
        return false;
    }
    // The file may belong to a live listener or be a leftover, and connecting tells which. A
    // leftover has to go, since binding to an existing path fails.
    if (QFile::exists(*path)) {
        QLocalSocket probe;
        probe.connectToServer(*path);
        if (probe.waitForConnected(200)) {
            probe.disconnectFromServer();
            m_report(QStringLiteral("installer channel: another copy listens already"));
            return false;
        }
        QLocalServer::removeServer(*path); // left by a copy that died
    }
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(*path)) {
        m_report(QStringLiteral("installer channel: listen failed: ") + m_server->errorString());
        return false;
    }
    ::chmod(QFile::encodeName(*path).constData(), 0600);
    connect(m_server, &QLocalServer::newConnection, this, &InstallerSocketServer::accept);
    return true;
}

void InstallerSocketServer::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<uid_t> uid = peerUid(*socket);
        if (!uid || *uid != ::getuid()) {
            m_report(QStringLiteral("installer channel: a peer of another user was refused"));
            socket->abort();
            // abort() emits disconnected only if the socket was not already unconnected, so
            // deletion is requested here too; a second deleteLater does no harm.
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // The socket is the timer's context, so the call is dropped if the socket is deleted
        // first.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void InstallerSocketServer::read(QLocalSocket* socket)
{
    // A request may arrive in pieces: without a newline the bytes stay buffered for the next
    // readyRead, until more than 128 have gathered.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLineBytes) {
            m_report(QStringLiteral("installer channel: an overlong request was ignored"));
            socket->abort();
        }
        return;
    }
    // Takes at most 129 bytes, room for 128 and the newline. A longer line comes back cut, without
    // its newline, and fails the pattern.
    QByteArray line = socket->readLine(kMaxLineBytes + 1);
    socket->disconnectFromServer();
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (!isInstallerShutdownRequest(line)) {
        m_report(
            QStringLiteral("installer channel: an unknown request of %1 bytes was ignored").arg(line.size()));
        return;
    }
    if (!deliverInstallerMethod(QString::fromLatin1(kInstallerShutdownMethod))) {
        m_report(QStringLiteral("installer channel: no handler for the request"));
    }
}

} // namespace norvale::platform

/*
 * Opens a local socket in a folder only this user can enter, and turns one correct request line
 * into a call of deliverInstallerMethod(). listen() binds the socket file and sets a notifier that
 * calls accept(); accept() gives each connection of the same user a Peer, whose own notifier calls
 * read() until a newline has come. Servers that listen also stand in one shared list, which lets
 * the exit close them without their destructors. That list has no lock.
 */
#include "platform/host/linux/installer_socket.h"

#include "platform/host/installer_channel.h"
#include "platform/host/installer_tags.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace norvale::platform {

namespace {

// A request is one short line; a peer that sends more, or nothing for long, is dropped.
constexpr qint64 kMaxLineBytes = 128;
constexpr int kReadTimeoutMs = 2000;
constexpr auto kSocketName = "installer.sock";

// The servers that listen now (normally one), for the exit to close.
std::vector<InstallerSocketServer*>& listeningServers()
{
    // A server joins the list when listen() succeeds and close(), which the destructor also calls,
    // takes it out, so the list holds no dead pointers.
    static std::vector<InstallerSocketServer*> servers;
    return servers;
}

// lstat() looks at the path itself, so a symbolic link fails the folder test whatever it points
// to. A mode of 0750 fails as well, since 0750 & 077 leaves 050.
bool isPrivateFolderOfOurs(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// The user id of the process at the other end, where the system tells it.
std::optional<uid_t> peerUid(int fd)
{
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

// The address of the socket file at `path`; none when the path does not fit.
std::optional<sockaddr_un> socketAddress(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs a closing zero byte inside sun_path, hence ">=": of 108 bytes, 107 can be
    // used. The zeroed struct supplies that byte.
    if (native.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    return address;
}

// Whether a running copy accepts connections on the socket at `address`: a socket file whose copy
// died refuses at once, a live one with a full queue says so instead of making us wait.
bool someoneListens(const sockaddr_un& address)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        return false;
    }
    // The errno test belongs in this expression, before close() can change the value.
    const bool connected =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
        errno == EAGAIN;
    ::close(probe);
    return connected;
}

// Reads errno, so call it before any other system call, such as the close() of a failed socket.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

std::optional<QString> installerSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() ? QDir(runtime).filePath(QStringLiteral("norvale"))
                                              : QStringLiteral("/tmp/norvale-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    // A folder that is there already is no failure yet; the check of owner and mode below decides.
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
    // The tags go out as hexadecimal without prefix or padding, which is the form the pattern in
    // isInstallerShutdownRequest() takes.
    return QByteArray(kInstallerShutdownMethod) + ' ' +
           QByteArray::number(static_cast<qulonglong>(kInstallerShutdownFirstTag), 16) + ' ' +
           QByteArray::number(static_cast<qulonglong>(kInstallerShutdownSecondTag), 16) + '\n';
}

bool isInstallerShutdownRequest(const QByteArray& line)
{
    // Sixteen hexadecimal digits are exactly 64 bits, so a tag that matches the pattern cannot
    // overflow in the conversion below.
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

// One connection: its bytes until a line is complete, dropped when it sends too much or nothing
// for long.
class InstallerSocketServer::Peer final : public QObject {
public:
    // Takes over `fd`, which closeLink() closes later. As a child of the server, the peer also
    // goes when the server is destroyed.
    Peer(int fd, InstallerSocketServer* server) : QObject(server), fd(fd)
    {
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, server, [server, this] { server->read(this); });
        // Data does not restart this timer: the whole line has to arrive within 2000 ms of the
        // connection. With the peer as its context, it does not fire on a deleted one.
        QTimer::singleShot(kReadTimeoutMs, this, [this] { drop(); });
    }
    ~Peer() override { closeLink(); }

    // Deletion waits for the event loop, because read() calls this while the peer's own notifier
    // is still emitting.
    void drop()
    {
        closeLink();
        deleteLater();
    }

    // May run twice, from drop() and then the destructor; the -1 makes the second call do nothing.
    // The notifier is switched off first, as the system may give a closed descriptor's number to
    // another file.
    void closeLink()
    {
        if (fd >= 0) {
            notifier->setEnabled(false);
            ::close(fd);
            fd = -1;
        }
    }

    int fd;
    QSocketNotifier* notifier = nullptr;
    QByteArray bytes;
};

InstallerSocketServer::InstallerSocketServer(Report report, QObject* parent)
    : QObject(parent), m_report(std::move(report))
{
}

InstallerSocketServer::~InstallerSocketServer()
{
    close();
}

void InstallerSocketServer::close()
{
    if (m_fd < 0) {
        return;
    }
    // The notifier must go before the descriptor it watches is closed.
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(QFile::encodeName(m_path).constData()); // our socket file
    m_path.clear();
    std::erase(listeningServers(), this);
}

void closeInstallerSocketsForExit()
{
    // A copy, because close() erases the server from the list this loop would otherwise be
    // walking.
    const std::vector<InstallerSocketServer*> servers = listeningServers();
    for (InstallerSocketServer* server : servers) {
        server->close();
    }
}

bool InstallerSocketServer::isListening() const
{
    return m_fd >= 0;
}

QString InstallerSocketServer::path() const
{
    return m_path;
}

bool InstallerSocketServer::listen()
{
    const std::optional<QString> path = installerSocketPath();
    if (!path) {
        m_report(QStringLiteral("installer channel: no private folder for the socket"));
        return false;
    }
    const std::optional<sockaddr_un> address = socketAddress(*path);
    if (!address) {
        m_report(QStringLiteral("installer channel: the socket path is too long"));
        return false;
    }
    // After the path checks, so that their failure leaves a listening server as it was; before the
    // lstat(), so that the server does not take its own socket for another copy.
    close();
    const QByteArray native = QFile::encodeName(*path);
    struct stat existing {};
    // bind() fails while a file of that name exists, so a leftover has to go first.
    if (::lstat(native.constData(), &existing) == 0) {
        if (someoneListens(*address)) {
            m_report(QStringLiteral("installer channel: another copy listens already"));
            return false;
        }
        ::unlink(native.constData()); // left by a copy that died
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_report(QStringLiteral("installer channel: listen failed: ") + systemError());
        return false;
    }
    // The order matters: the file's mode is narrowed to 0600 before listen() lets connections in.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::chmod(native.constData(), 0600) != 0 || ::listen(fd, 8) != 0) {
        m_report(QStringLiteral("installer channel: listen failed: ") + systemError());
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = *path;
    listeningServers().push_back(this);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstallerSocketServer::accept);
    return true;
}

void InstallerSocketServer::accept()
{
    // One activation may stand for several waiting connections. The descriptor does not block, so
    // accept4() fails once the queue is empty and ends the loop.
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return; // none left waiting, or the peer gave up already
        }
        const std::optional<uid_t> uid = peerUid(fd);
        if (!uid || *uid != ::getuid()) {
            m_report(QStringLiteral("installer channel: a peer of another user was refused"));
            ::close(fd);
            continue;
        }
        new Peer(fd, this);
    }
}

void InstallerSocketServer::read(Peer* peer)
{
    char chunk[kMaxLineBytes + 1];
    // Always at least 1, since a peer kept open without a newline holds at most 128 bytes; with
    // 100 held, it is 29. A result of 0 from recv() therefore means that the other end closed.
    const qsizetype room = kMaxLineBytes + 1 - peer->bytes.size();
    const ssize_t got = ::recv(peer->fd, chunk, static_cast<size_t>(room), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (got <= 0) {
        peer->drop(); // gone before a whole line
        return;
    }
    peer->bytes.append(chunk, got);
    const qsizetype end = peer->bytes.indexOf('\n');
    if (end < 0) {
        // The newline is not counted: 128 bytes and a newline pass, 129 bytes without one do not.
        if (peer->bytes.size() > kMaxLineBytes) {
            m_report(QStringLiteral("installer channel: an overlong request was ignored"));
            peer->drop();
        }
        return;
    }
    // Bytes after the first newline are ignored.
    const QByteArray line = peer->bytes.left(end);
    peer->drop(); // one request a connection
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

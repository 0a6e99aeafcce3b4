#include "ui/SingleInstance.h"

#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <vector>

namespace ui {

namespace {

constexpr char kRaise[] = "raise";
constexpr char kDone[] = "ok\n";
// The answer of an app that will show no window: it is quitting, or its window is gone.
constexpr char kEnding[] = "ending\n";
// What the lock file holds while its holder quits.
constexpr char kClosing[] = "closing\n";
// Launchers' tokens are short; anything longer or with other bytes is no token of theirs.
constexpr int kMaxToken = 255;
constexpr int kMaxLine = kMaxToken + 16;
// How long one wait for the first start lasts before the lock is tried again.
constexpr int kSliceMs = 100;
constexpr int kRetryMs = 50;

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool plainToken(const QByteArray& token) {
    return !token.isEmpty() && token.size() <= kMaxToken &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// Why `dir` is not a folder that only `user` can reach, or nothing when it is one. A missing one
// is made: the user's runtime folder may not exist yet.
QString folderProblem(const QString& dir, uid_t user) {
    if (dir.isEmpty()) return QStringLiteral("no private runtime folder (XDG_RUNTIME_DIR)");
    // The lock would be found from the working folder and the socket from the temporary one.
    if (!QDir::isAbsolutePath(dir))
        return QStringLiteral("the runtime folder %1 is not an absolute path").arg(dir);
    const QByteArray path = QFile::encodeName(dir);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 && errno == ENOENT &&
        ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot make the runtime folder %1: %2").arg(dir, errnoText());
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("cannot look at the runtime folder %1: %2").arg(dir, errnoText());
    // A link could be turned elsewhere after this check.
    if (S_ISLNK(st.st_mode)) return QStringLiteral("the runtime folder %1 is a link").arg(dir);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("the runtime folder %1 is not a folder").arg(dir);
    if (st.st_uid != user)
        return QStringLiteral("the runtime folder %1 belongs to user id %2")
            .arg(dir)
            .arg(st.st_uid);
    if ((st.st_mode & 07777) != 0700)
        return QStringLiteral("the runtime folder %1 has mode %2, not 0700")
            .arg(dir)
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

std::optional<uid_t> peerCredentials(qintptr fd) {
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
        size != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

// The user's runtime folder. The base-directory rules say a relative XDG_RUNTIME_DIR is to be
// ignored: it is taken as unset, and the private folder that stands in for it is used, as Qt
// names it.
QString userRuntimeFolder() {
    const QString fromEnvironment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (fromEnvironment.isEmpty() || QDir::isAbsolutePath(fromEnvironment))
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    platform::log("SingleInstance: XDG_RUNTIME_DIR is not an absolute path (" +
                  fromEnvironment.toStdString() + "); ignored");
    const uid_t uid = ::geteuid();
    QString user = QString::number(uid);
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        user = QFile::decodeName(found->pw_name);
    return QDir::tempPath() + QStringLiteral("/runtime-") + user;
}

// A short name for the folder: socket paths are limited to about a hundred bytes.
QString nameFor(const std::filesystem::path& dataFolder) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(dataFolder, ec);
    if (ec) canonical = std::filesystem::absolute(dataFolder, ec);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString(canonical.string()), QCryptographicHash::Sha256);
    return QStringLiteral("ecm-catalogue-") + QString::fromLatin1(digest.toHex().left(24));
}

} // namespace

SingleInstance::SingleInstance(const std::filesystem::path& dataFolder, Options options,
                               QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    const QString folder = options_.runtimeFolder ? *options_.runtimeFolder : userRuntimeFolder();
    const QString base = folder + QLatin1Char('/') + nameFor(dataFolder);
    socketPath_ = base + QStringLiteral(".socket");
    lockPath_ = base + QStringLiteral(".lock");
    folderProblem_ = folderProblem(folder, options_.user);
}

SingleInstance::~SingleInstance() {
    stopListening();
    // Held on purpose: the kernel lets go of it when the process ends.
    if (lockFd_ >= 0 && !holdUntilExit_) ::close(lockFd_);
}

QByteArray SingleInstance::activationTokenFromEnvironment() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(name);
        if (plainToken(token)) return token;
    }
    return {};
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds patience) {
    auto alone = [this](const QString& why) {
        reason_ = why + QStringLiteral("; this start runs alone and a second start on its data "
                                       "folder will not be noticed");
        platform::log("SingleInstance: " + reason_.toStdString());
        return Role::Alone;
    };
    if (!folderProblem_.isEmpty()) return alone(folderProblem_);
    // Not through a link: it could point anywhere the user may write.
    lockFd_ = ::open(QFile::encodeName(lockPath_).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) return alone(QStringLiteral("cannot open %1: %2").arg(lockPath_, errnoText()));
    if (takeLock()) {
        listen();
        return Role::Primary;
    }
    const Role role = handOver(patience);
    if (role != Role::Primary) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    return role;
}

bool SingleInstance::takeLock() {
    int locked;
    while ((locked = ::flock(lockFd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) return false;
    // A holder that crashed while quitting left its word behind.
    if (::ftruncate(lockFd_, 0) != 0)
        platform::log("SingleInstance: cannot clear " + lockPath_.toStdString() + ": " +
                      std::strerror(errno));
    return true;
}

bool SingleInstance::holderIsClosing() const {
    char text[sizeof kClosing] = {};
    const ssize_t n = ::pread(lockFd_, text, sizeof text - 1, 0);
    return n == ssize_t(sizeof kClosing - 1) && std::strcmp(text, kClosing) == 0;
}

void SingleInstance::quitting() {
    if (lockFd_ >= 0) {
        const ssize_t n = ::pwrite(lockFd_, kClosing, sizeof kClosing - 1, 0);
        if (n != ssize_t(sizeof kClosing - 1))
            platform::log("SingleInstance: cannot mark " + lockPath_.toStdString() +
                          " as closing; a start meanwhile may give up waiting");
    }
    stopListening();
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket already there is a crashed app's.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_)) {
        platform::log("SingleInstance: cannot listen on " + socketPath_.toStdString() + ": " +
                      server_->errorString().toStdString() +
                      "; a second start will not reach this one");
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void SingleInstance::setShowsWindow(std::function<bool()> showsWindow) {
    showsWindow_ = std::move(showsWindow);
}

void SingleInstance::stopListening() {
    if (!server_) return;
    // Removes the socket file and ends the connections taken (children of the server).
    server_->close();
    delete server_;
    server_ = nullptr;
}

bool SingleInstance::trusted(const QLocalSocket& socket, QString* why) const {
    const qintptr fd = socket.socketDescriptor();
    const std::optional<uid_t> peer =
        options_.peerUser ? options_.peerUser(fd) : peerCredentials(fd);
    if (peer && *peer == options_.user) return true;
    *why = peer ? QStringLiteral("the other end of %1 is user id %2, not this user")
                      .arg(socketPath_)
                      .arg(*peer)
                : QStringLiteral("cannot tell who is at the other end of %1").arg(socketPath_);
    return false;
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (QString why; !trusted(*socket, &why)) {
        platform::log("SingleInstance: " + why.toStdString() + "; not answered");
        socket->abort();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // One short line; anything longer is no message of ours.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxLine) socket->abort();
            return;
        }
        QByteArray line = socket->readLine(kMaxLine + 1);
        if (line.endsWith('\n') && line.startsWith(kRaise)) {
            line.chop(1);
            QByteArray token;
            if (line.size() > qsizetype(sizeof kRaise) && line.at(sizeof kRaise - 1) == ' ')
                token = line.mid(sizeof kRaise);
            if (line == kRaise || !token.isEmpty()) {
                if (showsWindow_ && !showsWindow_()) {
                    socket->write(kEnding);
                    socket->flush();
                } else {
                    socket->write(kDone);
                    socket->flush();
                    emit raiseRequested(plainToken(token) ? token : QByteArray());
                }
            }
        }
        socket->disconnectFromServer();
    });
}

SingleInstance::Role SingleInstance::handOver(std::chrono::milliseconds patience) {
    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return int(std::max<qint64>(0, patience.count() - clock.elapsed())); };
    QByteArray message = kRaise;
    if (const QByteArray token = activationTokenFromEnvironment(); !token.isEmpty())
        message += ' ' + token;
    message += '\n';
    QLocalSocket socket;
    QByteArray answer;
    QString trouble;
    bool saidWaiting = false;
    bool closingSeen = false;
    bool ending = false;
    for (;;) {
        // The first start may hold the lock and not listen yet, or be closing and listen no more.
        if (socket.state() != QLocalSocket::ConnectedState) {
            socket.abort();
            socket.connectToServer(socketPath_);
            if (!socket.waitForConnected(std::min(left(), kSliceMs))) {
                trouble = QStringLiteral("does not answer at %1 (%2)")
                              .arg(socketPath_, socket.errorString());
            } else if (!trusted(socket, &trouble)) {
                socket.abort();
            } else {
                answer.clear();
                socket.write(message);
                socket.flush();
            }
        }
        if (socket.state() == QLocalSocket::ConnectedState) {
            while (!answer.contains('\n') && answer.size() <= kMaxLine &&
                   socket.waitForReadyRead(std::min(left(), kSliceMs)))
                answer += socket.readAll();
            if (answer == kEnding) {
                ending = true;
                socket.abort();
                trouble = QStringLiteral("is ending and shows no window (%1)").arg(socketPath_);
            } else if (answer.contains('\n') || answer.size() > kMaxLine) {
                if (answer == kDone) return Role::HandedOver;
                reason_ = QStringLiteral("another ecm-catalogue runs on this data folder and "
                                         "did not answer as expected at ") +
                          socketPath_;
                return Role::Failed;
            } else {
                trouble = socket.state() == QLocalSocket::ConnectedState
                              ? QStringLiteral("does not answer at ") + socketPath_
                              : QStringLiteral("closed the connection at %1 without an answer")
                                    .arg(socketPath_);
            }
        }
        // An app that has ended, or was closing, leaves the lock to this one.
        if (takeLock()) {
            listen();
            return Role::Primary;
        }
        if (!closingSeen && (ending || holderIsClosing())) {
            closingSeen = true;
            patience = std::max(patience, std::chrono::milliseconds(clock.elapsed()) +
                                              options_.closingPatience);
            platform::log("SingleInstance: the app on this data folder is quitting; waiting up "
                          "to " +
                          std::to_string(left()) + " ms for it to end");
        }
        if (left() == 0) {
            reason_ =
                QStringLiteral("another ecm-catalogue runs on this data folder and ") + trouble;
            return Role::Failed;
        }
        if (!saidWaiting) {
            saidWaiting = true;
            platform::log("SingleInstance: no answer yet from the app on this data folder (" +
                          trouble.toStdString() + "); trying again for " + std::to_string(left()) +
                          " ms");
        }
        if (options_.triedInVain) options_.triedInVain();
        if (socket.state() != QLocalSocket::ConnectedState)
            QThread::msleep(unsigned(std::min(left(), kRetryMs)));
    }
}

} // namespace ui

#include "ui/SingleInstance.h"

#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ui {

namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kDone[] = "ok\n";

// The user's private runtime folder (XDG_RUNTIME_DIR, or one Qt makes with owner-only access).
QString runtimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    QDir().mkpath(dir);
    return dir;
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

SingleInstance::SingleInstance(const std::filesystem::path& dataFolder, QObject* parent)
    : QObject(parent) {
    const QString base = runtimeFolder() + QLatin1Char('/') + nameFor(dataFolder);
    socketPath_ = base + QStringLiteral(".socket");
    lockPath_ = base + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close(); // removes the socket file
    if (lockFd_ >= 0) ::close(lockFd_);
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds patience) {
    lockFd_ = ::open(lockPath_.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        // Without a lock nothing tells two starts apart: this one runs.
        platform::log("SingleInstance: cannot open " + lockPath_.toStdString() + ": " +
                      std::strerror(errno) + "; a second start will not be noticed");
        return Role::Primary;
    }
    int locked;
    while ((locked = ::flock(lockFd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0) {
        listen();
        return Role::Primary;
    }
    ::close(lockFd_);
    lockFd_ = -1;
    return handOver(patience);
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
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // One short line; anything longer is no message of ours.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64) socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(64);
                if (line == kRaise) {
                    socket->write(kDone);
                    socket->flush();
                    emit raiseRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

SingleInstance::Role SingleInstance::handOver(std::chrono::milliseconds patience) {
    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return int(std::max<qint64>(0, patience.count() - clock.elapsed())); };
    QLocalSocket socket;
    // The first start may hold the lock and not listen yet.
    for (;;) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(left())) break;
        if (left() == 0) {
            reason_ = QStringLiteral("another ecm-catalogue runs on this data folder and does "
                                     "not answer at ") +
                      socketPath_ + QStringLiteral(" (") + socket.errorString() +
                      QStringLiteral(")");
            return Role::Failed;
        }
        socket.abort();
        QThread::msleep(50);
    }
    socket.write(kRaise);
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(left()))
        answer += socket.readAll();
    if (answer != kDone) {
        reason_ = QStringLiteral("another ecm-catalogue runs on this data folder and did not "
                                 "answer at ") +
                  socketPath_;
        return Role::Failed;
    }
    return Role::HandedOver;
}

} // namespace ui

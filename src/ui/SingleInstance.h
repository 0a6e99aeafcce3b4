#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <memory>

class QLocalServer;

namespace ui {

// One running app per data folder. The first start holds a lock named after the folder and
// listens on a local socket beside it (in the user's private runtime folder); a second start
// finds the lock taken, asks the first through the socket to bring its window to the front and
// ends. The kernel lets go of the lock of a process that dies, so a crashed app leaves only a
// stale socket, which the next first start replaces.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process serves the data folder
        HandedOver, // another one does, and was asked to come to the front
        Failed,     // another one does, but did not answer in time (see reason())
    };

    explicit SingleInstance(const std::filesystem::path& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides the role; a second start waits at most `patience` for the first to answer.
    Role claim(std::chrono::milliseconds patience = std::chrono::seconds(5));
    QString reason() const { return reason_; }
    // The socket a first start listens on.
    QString socketPath() const { return socketPath_; }

signals:
    // A second start asked for the window.
    void raiseRequested();

private:
    bool listen();
    Role handOver(std::chrono::milliseconds patience);

    QString socketPath_;
    QString lockPath_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    QString reason_;
};

} // namespace ui

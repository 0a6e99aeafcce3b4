#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

class QLocalServer;
class QLocalSocket;

namespace ui {

// How a start finds the others (see SingleInstance).
struct SingleInstanceOptions {
    // The folder of the lock and the socket; unset: the user's runtime folder (XDG_RUNTIME_DIR
    // when it is an absolute path, else a private folder under the temporary folder), an empty
    // one: none to be had. A relative one is no folder to share.
    std::optional<QString> runtimeFolder;
    // The user who must own that folder and be at the other end of the socket.
    uid_t user = ::geteuid();
    // Tests' fault points: called after each try that got no answer, and asked for the user
    // at the other end of a connected socket (nullopt: unknown).
    std::function<void()> triedInVain;
    std::function<std::optional<uid_t>(qintptr socket)> peerUser;
    // How long a second start waits, beyond its own patience, for a first one that said it is
    // quitting: it ends on its own, soon.
    std::chrono::milliseconds closingPatience = std::chrono::seconds(30);
};

// One running app per data folder. The first start holds a lock named after the folder and
// listens on a local socket beside it, both in the user's private runtime folder (owned by the
// user, mode 0700); a second start finds the lock taken, asks the first through the socket to
// bring its window to the front, passing its activation token, and ends. The kernel lets go of
// the lock of a process that ends, so a crashed app leaves only a stale socket, which the next
// first start replaces, and a second start that meets a first one closing becomes the instance
// once it has gone, as does one that the first start tells that it will show no window. Without a
// private folder nothing is shared with other users: the start runs alone.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process serves the data folder
        Alone,      // no private folder or lock: this process runs unnoticed (see reason())
        HandedOver, // another one does, and was asked to come to the front
        Failed,     // another one does, but did not answer in time (see reason())
    };

    using Options = SingleInstanceOptions;

    explicit SingleInstance(const std::filesystem::path& dataFolder, Options options = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides the role; a second start tries for at most `patience` to reach the first or to
    // take its place.
    Role claim(std::chrono::milliseconds patience = std::chrono::seconds(5));
    QString reason() const { return reason_; }
    // The socket a first start listens on.
    QString socketPath() const { return socketPath_; }
    // Asked before a start is answered: whether this app shows its window for it. When not (it
    // is quitting, or its window is gone), the start is told so and waits for this app to end,
    // then serves the folder itself.
    void setShowsWindow(std::function<bool()> showsWindow);
    // The lock stays taken until the process ends, not only until this object goes: what the
    // app closes after main() has returned (its store) is still its own then.
    void holdLockUntilExit() { holdUntilExit_ = true; }
    // An app that quits answers no more: a start from now on waits for the lock instead.
    void stopListening();
    // Stops listening and tells the starts from now on that this app is ending, so that they
    // wait for it (up to closingPatience) and then serve the folder themselves.
    void quitting();

    // The token a start was given to bring a window to the front (XDG_ACTIVATION_TOKEN, else
    // DESKTOP_STARTUP_ID); empty when none or not a plain token.
    static QByteArray activationTokenFromEnvironment();

signals:
    // A second start asked for the window; its activation token, when it had one.
    void raiseRequested(const QByteArray& activationToken);

private:
    bool takeLock();
    bool holderIsClosing() const;
    bool listen();
    Role handOver(std::chrono::milliseconds patience);
    bool trusted(const QLocalSocket& socket, QString* why) const;
    void serve(QLocalSocket* socket);

    Options options_;
    QString folderProblem_;
    QString socketPath_;
    QString lockPath_;
    int lockFd_ = -1;
    bool holdUntilExit_ = false;
    QLocalServer* server_ = nullptr;
    std::function<bool()> showsWindow_;
    QString reason_;
};

} // namespace ui

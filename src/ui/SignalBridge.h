#pragma once

#include <QObject>
#include <initializer_list>

class QSocketNotifier;

namespace ui {

// Turns POSIX signals into a Qt signal on the thread that made the bridge. The handler only
// writes the signal's number into a pipe (async-signal-safe); the event loop reads it and emits
// `received`, so whatever the app does about a signal runs as ordinary code on the main loop.
// Signals named in `once` are caught only the first time: as soon as any of the bridge's signals
// has come, they get back the handlers the bridge replaced (the default ones, in an app), so a
// second Ctrl+C ends a quit that hangs. One bridge at a time: its handlers are the process's
// while it lives, and the ones it replaced come back when it goes.
class SignalBridge : public QObject {
    Q_OBJECT
public:
    explicit SignalBridge(std::initializer_list<int> numbers, std::initializer_list<int> once = {},
                          QObject* parent = nullptr);
    ~SignalBridge() override;

    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

    // False when the pipe or a handler could not be set up (the signals keep their defaults).
    bool isActive() const { return active_; }
    // These of the bridge's signals are ignored once it has gone, instead of getting back the
    // handlers it replaced: a process that goes on ending after its bridge (static objects, the
    // toolkit) is not cut short by a hang-up that comes meanwhile.
    void leaveIgnored(std::initializer_list<int> numbers);
    // Whether one of the live bridge's signals has come, even if the event loop has not seen it
    // yet: set by the handler itself.
    static bool caught();

signals:
    void received(int signal);

private:
    void readPending();

    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    bool active_ = false;
};

} // namespace ui

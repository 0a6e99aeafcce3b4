#include "ui/SignalBridge.h"

#include "platform/Log.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace ui {

namespace {

// The write end of the live bridge's pipe; -1 when there is none.
std::atomic<int> writeEnd{-1};

extern "C" void onSignal(int signal) {
    const int saved = errno;
    const int fd = writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // A full pipe already holds signals enough to quit; this one may be dropped.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

struct SignalBridge::Replaced {
    int signal;
    struct sigaction previous;
};

SignalBridge::SignalBridge(std::initializer_list<int> numbers, QObject* parent) : QObject(parent) {
    if (writeEnd.load() >= 0) {
        platform::log("SignalBridge: another bridge already handles signals");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        platform::log(std::string("SignalBridge: no pipe for signals: ") + std::strerror(errno));
        return;
    }
    writeEnd.store(fds_[1]);
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalBridge::readPending);
    active_ = true;
    for (int signal : numbers) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Slow system calls go on after the handler instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        auto replaced = std::make_unique<Replaced>();
        replaced->signal = signal;
        if (::sigaction(signal, &action, &replaced->previous) != 0) {
            platform::log("SignalBridge: cannot handle signal " + std::to_string(signal) + ": " +
                          std::strerror(errno));
            active_ = false;
            continue;
        }
        replaced_.push_back(std::move(replaced));
    }
}

SignalBridge::~SignalBridge() {
    for (const auto& r : replaced_)
        ::sigaction(r->signal, &r->previous, nullptr);
    if (fds_[1] >= 0) {
        writeEnd.store(-1);
        ::close(fds_[1]);
    }
    delete notifier_;
    if (fds_[0] >= 0) ::close(fds_[0]);
}

void SignalBridge::readPending() {
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(fds_[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i)
            emit received(bytes[i]);
    }
}

} // namespace ui

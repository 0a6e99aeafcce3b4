#include "ui/SignalBridge.h"

#include "platform/Log.h"

#include <QSocketNotifier>
#include <algorithm>
#include <array>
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
std::atomic<bool> caughtOne{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

// What the live bridge replaced, read by the handler: filled before any handler is set and
// cleared only after the old handlers are back.
struct Replaced {
    int signal = 0;
    struct sigaction previous {};
    bool once = false;
    bool ignoredAfter = false;
};
constexpr std::size_t kMaxSignals = 16;
std::array<Replaced, kMaxSignals> replaced;
std::atomic<std::size_t> replacedCount{0};

extern "C" void onSignal(int signal) {
    const int saved = errno;
    if (!caughtOne.exchange(true)) {
        // sigaction is async-signal-safe.
        const std::size_t n = replacedCount.load();
        for (std::size_t i = 0; i < n; ++i)
            if (replaced[i].once) ::sigaction(replaced[i].signal, &replaced[i].previous, nullptr);
    }
    const int fd = writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // A full pipe already holds signals enough to quit; this one may be dropped.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

bool SignalBridge::caught() {
    return caughtOne.load();
}

SignalBridge::SignalBridge(std::initializer_list<int> numbers, std::initializer_list<int> once,
                           QObject* parent)
    : QObject(parent) {
    if (writeEnd.load() >= 0) {
        platform::log("SignalBridge: another bridge already handles signals");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        platform::log(std::string("SignalBridge: no pipe for signals: ") + std::strerror(errno));
        return;
    }
    caughtOne.store(false);
    replacedCount.store(0);
    writeEnd.store(fds_[1]);
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalBridge::readPending);
    active_ = true;
    for (int signal : numbers) {
        const std::size_t slot = replacedCount.load();
        if (slot == kMaxSignals) {
            platform::log("SignalBridge: too many signals; " + std::to_string(signal) +
                          " keeps its handler");
            active_ = false;
            continue;
        }
        Replaced& r = replaced[slot];
        r.signal = signal;
        r.once = std::find(once.begin(), once.end(), signal) != once.end();
        r.ignoredAfter = false;
        // The old handler is kept before the new one can run and want it back.
        if (::sigaction(signal, nullptr, &r.previous) != 0) {
            platform::log("SignalBridge: cannot handle signal " + std::to_string(signal) + ": " +
                          std::strerror(errno));
            active_ = false;
            continue;
        }
        replacedCount.store(slot + 1);
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Slow system calls go on after the handler instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        if (::sigaction(signal, &action, nullptr) != 0) {
            platform::log("SignalBridge: cannot handle signal " + std::to_string(signal) + ": " +
                          std::strerror(errno));
            replacedCount.store(slot);
            active_ = false;
            continue;
        }
    }
}

SignalBridge::~SignalBridge() {
    if (fds_[1] >= 0) {
        const std::size_t n = replacedCount.load();
        for (std::size_t i = 0; i < n; ++i) {
            if (replaced[i].ignoredAfter) {
                // Straight from the bridge's handler to ignored: no moment with the default one.
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                sigemptyset(&ignore.sa_mask);
                ::sigaction(replaced[i].signal, &ignore, nullptr);
            } else {
                ::sigaction(replaced[i].signal, &replaced[i].previous, nullptr);
            }
        }
        replacedCount.store(0);
        caughtOne.store(false);
        writeEnd.store(-1);
        ::close(fds_[1]);
    }
    delete notifier_;
    if (fds_[0] >= 0) ::close(fds_[0]);
}

void SignalBridge::leaveIgnored(std::initializer_list<int> numbers) {
    if (fds_[1] < 0) return;
    const std::size_t n = replacedCount.load();
    for (std::size_t i = 0; i < n; ++i)
        if (std::find(numbers.begin(), numbers.end(), replaced[i].signal) != numbers.end())
            replaced[i].ignoredAfter = true;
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

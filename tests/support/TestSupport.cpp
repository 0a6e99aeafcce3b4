/*
 * Gives tests scoped control of process-wide state. Each helper records what it replaces when
 * built and restores it when destroyed, so objects destroyed in reverse order of creation leave
 * logging, tracing, environment variables and the installed platform as they found them.
 * TestPlatform declares its TempDir before the platform scope. The folder therefore exists before
 * the platform is made, and the platform is uninstalled before the folder is removed.
 */
#include "support/TestSupport.h"

#include "platform/LocalCalendar.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    // The folder name comes from two random numbers joined together, under the system temporary
    // directory.
    path_ = base / ("ecm-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

// The trace state is saved in the initializer, before the body turns tracing on, so the destructor
// can restore it.
LogCapture::LogCapture() : previousTrace_(platform::isTraceEnabled()) {
    // Tests read the trace lines too.
    platform::setTraceEnabled(true);
    previous_ = platform::setLogSink([this](const std::string& line) {
        // Guarded because lines() and contains() may read while lines are being appended.
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture() {
    // The previous sink goes back first, so lines logged after this point no longer reach this
    // object.
    platform::setLogSink(std::move(previous_));
    platform::setTraceEnabled(previousTrace_);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

platform::TimePoint romeTime(const std::string& text) {
    platform::LocalCalendar cal("Europe/Rome", "it_IT");
    // parseFixed() yields no value for text that does not match the pattern, and that case throws.
    // For example, "2024-06-15 12:00:00" is noon in Rome.
    auto t = cal.parseFixed(text, "yyyy-MM-dd HH:mm:ss");
    if (!t) throw std::invalid_argument("not a time: " + text);
    return *t;
}

TestPlatform::TestPlatform(platform::TimePoint start) {
    scope_.emplace(platform::Platform::makeForTests(dir_.path(), start, "Europe/Rome"));
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    // The old value is copied into a string before setenv(), which may reuse the storage getenv()
    // pointed into.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    // A null value means the variable is unset for the scope.
    if (value)
        ::setenv(name_.c_str(), value, 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

int closedLoopbackPort() {
    // The socket is bound to a kernel-chosen loopback port and its number read back, but it is
    // never listened on and is closed before returning.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot find a free port");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace testing_support

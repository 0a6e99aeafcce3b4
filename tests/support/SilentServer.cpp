/*
 * Runs a loopback TCP server on a kernel-chosen port. Its one thread polls the listening socket
 * and every accepted connection, reading and discarding what clients send and never writing back.
 * The connection counters are atomics read by the test thread. stop_ and closeAll_ are set by the
 * test thread and acted on by the loop within one 20 ms poll. The constructor sets port_ before
 * starting the thread, and the destructor joins the thread before closing the listening socket.
 */
#include "support/SilentServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

SilentServer::SilentServer() {
    listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 from the zeroed address lets the kernel pick a free port; getsockname() below reads
    // it back into addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Any failing step closes the socket and throws before the thread starts, so the destructor
    // never runs on a half-built server.
    if (listening_ < 0 || ::bind(listening_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ||
        ::listen(listening_, 16) ||
        ::getsockname(listening_, reinterpret_cast<sockaddr*>(&addr), &len)) {
        if (listening_ >= 0) ::close(listening_);
        throw std::runtime_error("the silent server cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, once listening_ and port_ are set, because run() reads listening_.
    thread_ = std::thread([this] { run(); });
}

SilentServer::~SilentServer() {
    // The loop sees stop_ within one 20 ms poll timeout, so join() returns quickly.
    stop_ = true;
    thread_.join();
    ::close(listening_);
}

std::string SilentServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void SilentServer::run() {
    // Index 0 is always the listening socket; accepted connections follow from index 1.
    std::vector<pollfd> fds{{listening_, POLLIN, 0}};
    while (!stop_) {
        // exchange(false) clears the request, so one closeAll() closes only the connections open
        // at that moment; these closes are not counted in hungUp_.
        if (closeAll_.exchange(false)) {
            for (std::size_t i = 1; i < fds.size(); ++i)
                ::close(fds[i].fd);
            fds.resize(1);
        }
        // Short waits, so that the destructor is not held up.
        if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                fds.push_back({fd, POLLIN, 0});
                ++connections_;
            }
        }
        for (std::size_t i = 1; i < fds.size();) {
            bool closed = false;
            if (fds[i].revents) {
                // What the client asks is read and left unanswered.
                char buffer[4096];
                // Non-blocking, so a readiness report with no data waiting does not stall the
                // loop.
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                // A return of 0 is the client's orderly hang-up. Any error other than would-block
                // or interrupt also counts as closed, while EAGAIN keeps the connection.
                closed =
                    n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            }
            if (closed) {
                ::close(fds[i].fd);
                // i is not advanced, because the next connection has moved into slot i.
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                ++hungUp_;
            } else {
                fds[i].revents = 0;
                ++i;
            }
        }
        fds[0].revents = 0;
    }
    // Connections still open are closed when the loop ends; the destructor closes the listening
    // socket.
    for (std::size_t i = 1; i < fds.size(); ++i)
        ::close(fds[i].fd);
}

} // namespace testing_support

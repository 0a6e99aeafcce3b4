#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace http_test {

LoopbackServer::LoopbackServer() {
    // A client that goes away mid-body must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);

    // set_content sends okBody() whole, so the response states a length of kOkSize bytes.
    server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(okBody(), "application/octet-stream");
    });
    server_.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        // sent lives in the provider, which is built anew for each request, so every request
        // starts from zero. Three calls of 10000 bytes give kChunkedSize (30000), and then done()
        // ends the stream; a failed write means the client is gone, and returning false aborts the
        // response.
        res.set_chunked_content_provider("application/octet-stream",
                                         [sent = 0](std::size_t, httplib::DataSink& sink) mutable {
                                             std::string chunk(10000, 'c');
                                             if (!sink.write(chunk.data(), chunk.size()))
                                                 return false;
                                             if (++sent == 3) sink.done();
                                             return true;
                                         });
    });
    server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content("", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such page", "text/plain");
    });
    // The redirect points back at the same path, so a client that follows redirects never arrives
    // and must stop on its own limit.
    server_.Get("/loop",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server_.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // For example, /hop/2 redirects to /hop/1, then to /hop/0, which answers "arrived": n
        // redirects in all.
        int n = std::stoi(req.matches[1]);
        if (n == 0)
            res.set_content("arrived", "text/plain");
        else
            res.set_redirect("/hop/" + std::to_string(n - 1));
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        // This redirect and the next one leave http for other schemes, so tests can see what the
        // client does with such a target.
        res.set_redirect("file:///etc/passwd");
    });
    server_.Get("/to-bundle", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("bundle:a.txt");
    });
    server_.Get(R"(/big/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // The digits set the body length: /big/5 gives "bbbbb" with a stated length.
        res.set_content(std::string(std::stoul(req.matches[1]), 'b'), "application/octet-stream");
    });
    server_.Get(R"(/big-chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        std::size_t total = std::stoul(req.matches[1]);
        res.set_chunked_content_provider(
            "application/octet-stream",
            [total, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                // At most 4096 bytes are sent per call: /big-chunked/10000 sends 4096, 4096 and
                // 1808 bytes, and the third call calls done().
                std::size_t n = std::min<std::size_t>(4096, total - sent);
                std::string chunk(n, 'b');
                if (!sink.write(chunk.data(), chunk.size())) return false;
                sent += n;
                if (sent == total) sink.done();
                return true;
            });
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [this](std::size_t, httplib::DataSink& sink) {
                                             // The flag is atomic and set outside the lock, so a
                                             // test can poll stallStarted() without mutex_.
                                             stallStarted_ = true;
                                             std::unique_lock lock(mutex_);
                                             // Each turn writes one byte and then waits up to 5 ms
                                             // on cv_, which gives up mutex_ while waiting so that
                                             // releaseStall() can set released_. A failed write
                                             // means the client has closed, which is recorded in
                                             // stallClientGone_ and ends the response.
                                             while (!released_) {
                                                 if (!sink.write("x", 1)) {
                                                     stallClientGone_ = true;
                                                     return false;
                                                 }
                                                 cv_.wait_for(lock, 5ms);
                                             }
                                             sink.done();
                                             return true;
                                         });
    });
    server_.Get(R"(/echo.*)", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex_);
            // The handler runs on a server thread while lastQuery() reads on the test's thread,
            // hence the lock; with no q parameter the stored value is empty.
            lastQuery_ = req.get_param_value("q");
        }
        // The pattern matches any path that begins with /echo, and the body reports the path as
        // the server received it.
        res.set_content("path=" + req.path, "text/plain");
    });

    // bind_to_any_port gives the port the system chose, or a negative value when binding fails.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    // The socket already listens; connections wait in its backlog until the loop accepts.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

LoopbackServer::~LoopbackServer() {
    // The stall is released first, so a /stall response still in its write loop ends and its
    // worker can finish before stop() and join().
    releaseStall();
    server_.stop();
    thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LoopbackServer::okBody() {
    // Each byte is i * 7 % 251: i = 1 gives 7, and i = 36 gives 252 % 251 = 1. The pattern repeats
    // every 251 bytes, off any power-of-two boundary, so dropped, repeated or reordered blocks
    // change the body.
    std::string body(kOkSize, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7 % 251);
    return body;
}

void LoopbackServer::releaseStall() {
    {
        std::lock_guard lock(mutex_);
        // released_ is set under mutex_, so the stall loop cannot miss it between its check and
        // its wait; notify_all wakes that loop at once rather than after the 5 ms timeout.
        released_ = true;
    }
    cv_.notify_all();
}

std::string LoopbackServer::lastQuery() const {
    std::lock_guard lock(mutex_);
    return lastQuery_;
}

int closedPort() {
    // Binding to port 0 lets the system pick a free port, and getsockname then reads which one it
    // picked.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // The || short-circuits, so bind and getsockname run only when socket succeeded.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot find a free port");
    int port = ntohs(addr.sin_port);
    ::close(fd); // bound but never listening, and now released: connecting is refused
    return port;
}

} // namespace http_test

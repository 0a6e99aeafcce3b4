// A tree path that names a pipe, a socket, a device or a folder is refused at once, when the
// backend opens it and when the watcher reloads it: nothing waits on a writer or reads without
// end.
#include "RtdbTestSupport.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace rtdb_test;
using testing_support::LogCapture;

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

// Gives a reader blocked on the pipe's open, or reading it, its end of file.
void releasePipe(const std::filesystem::path& fifo) {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

// Writes the start of a tree into the pipe and then endless text, until stopped.
class EndlessWriter {
public:
    explicit EndlessWriter(std::filesystem::path fifo) {
        // Open for reading too, so that neither this open nor the writes wait for a reader.
        fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        EXPECT_GE(fd_, 0) << std::strerror(errno);
        thread_ = std::thread([this] {
            const std::string start = "{\"prod\": {\"x\": \"";
            const std::string more(64 * 1024, 'a');
            bool first = true;
            while (!stop_ && fd_ >= 0) {
                const std::string& piece = first ? start : more;
                if (::write(fd_, piece.data(), piece.size()) > 0) {
                    first = false;
                    continue;
                }
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        });
    }
    ~EndlessWriter() {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    void stop() { stop_ = true; }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Builds the backend on a thread of its own and waits for it until a deadline: a backend stuck
// on the path fails the test instead of hanging it, and `unstick` lets it go.
std::shared_ptr<LocalBackend> openWithin(const std::filesystem::path& file,
                                         const std::function<void()>& unstick) {
    auto opening = std::async(std::launch::async, [file] {
        LocalOptions options;
        options.watch = false;
        options.maxFileBytes = std::uintmax_t(8) << 20;
        return std::make_shared<LocalBackend>(file, options);
    });
    if (opening.wait_for(kDeadline) != std::future_status::ready) {
        ADD_FAILURE() << file << " was still being opened after the deadline";
        unstick();
    }
    return opening.get();
}

class LocalBackendSpecialFiles : public testing::Test {
protected:
    TestPlatform platform;
};

} // namespace

TEST_F(LocalBackendSpecialFiles, AnythingButARegularFileIsRefusedWithItsPath) {
    const auto fifo = platform.dir / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto fed = platform.dir / "fed.json";
    ASSERT_EQ(::mkfifo(fed.c_str(), 0600), 0);
    EndlessWriter writer(fed);

    const auto socketPath = platform.dir / "tree.sock";
    int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(listening, 1);

    const auto folder = platform.dir / "folder.json";
    std::filesystem::create_directories(folder);

    struct Case {
        std::filesystem::path path;
        const char* says;
        std::function<void()> unstick;
    } cases[] = {
        {fifo, "is a pipe, not a file", [&] { releasePipe(fifo); }},
        {fed, "is a pipe, not a file", [&] { writer.stop(); }},
        {socketPath, "is a socket, not a file", [] {}},
        {"/dev/zero", "is a device, not a file", [] {}},
        {folder, "is a folder, not a file", [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        if (!std::filesystem::exists(c.path)) continue; // a machine without the device
        auto backend = openWithin(c.path, c.unstick);
        auto error = backend->readFailure();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ErrorCode::Unavailable);
        EXPECT_NE(error->message.find(c.path.string() + " " + c.says), std::string::npos)
            << error->message;
        // The listeners hear why.
        auto db = std::make_shared<Database>(backend);
        Recorder r;
        r.attach(db->reference("prod"));
        platform.loop().runPending();
        ASSERT_EQ(r.cancelled.size(), 2u);
        EXPECT_EQ(r.cancelled[0], *error);
    }
    ::close(listening);
}

TEST_F(LocalBackendSpecialFiles, APipePutInPlaceOfTheWatchedFileIsRefusedAndTheTreeKept) {
    const auto file = platform.dir / "tree.json";
    ASSERT_FALSE(platform::writeFileAtomically(file, R"({"prod": {"A": {"value": "1"}}})"));
    LogCapture log;
    auto backend = std::make_shared<LocalBackend>(file);
    const auto fifo = platform.dir / "incoming";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::rename(fifo, file);
    // The watcher's reload: refused, not waiting for a writer that never comes.
    const bool told = platform.waitFor([&] { return log.contains(file.string() + " is a pipe"); });
    if (!told) releasePipe(file);
    EXPECT_TRUE(told);
    EXPECT_EQ(backend->value("prod/A/value"), Json("1"));
    // The backend goes without waiting on its watcher.
    auto closing =
        std::async(std::launch::async, [b = std::move(backend)]() mutable { b.reset(); });
    if (closing.wait_for(kDeadline) != std::future_status::ready) {
        ADD_FAILURE() << "the watcher is stuck on the pipe";
        releasePipe(file);
    }
    closing.get();
}

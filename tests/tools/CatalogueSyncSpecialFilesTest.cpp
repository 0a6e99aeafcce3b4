// catalogue-sync pointed at a tree path that is a pipe ends at once with the reason, whether
// nothing writes to the pipe or something writes to it without end.

#include "support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Ended {
    bool overran = false; // still running at the deadline, and stopped
    int status = -1;
    std::string err;
};

// Runs the tool on the tree path in a process group of its own until it ends, or stops the
// group at the deadline.
Ended runOn(const fs::path& tree, const fs::path& home, const fs::path& errFile) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(err, 2);
        ::dup2(null, 1);
        ::setenv("ECM_CATALOGUE_DATABASE_URL", tree.c_str(), 1);
        ::setenv("ECM_CATALOGUE_HOME", home.c_str(), 1);
        execl(CATALOGUE_SYNC, CATALOGUE_SYNC, "--timeout", "10", static_cast<char*>(nullptr));
        _exit(127);
    }
    Ended ended;
    if (pid < 0) return ended;
    setpgid(pid, pid);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(-pid, SIGKILL);
            waitpid(pid, &raw, 0);
            ended.overran = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended.overran && WIFEXITED(raw)) ended.status = WEXITSTATUS(raw);
    std::ifstream in(errFile);
    ended.err.assign(std::istreambuf_iterator<char>(in), {});
    return ended;
}

} // namespace

TEST(CatalogueSyncSpecialFiles, APipeAsTheTreeIsRefusedWithItsPath) {
    testing_support::TempDir dir;
    const fs::path home = dir.path() / "home";
    for (const bool fed : {false, true}) {
        SCOPED_TRACE(fed ? "a writer without end" : "no writer");
        const fs::path fifo = dir.path() / (fed ? "fed.json" : "silent.json");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opened for reading too, so that neither this open nor the writes wait for the tool.
        const int fd = fed ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            if (fd < 0) return;
            const std::string start = "{\"prod\": {\"x\": \"";
            const std::string more(64 * 1024, 'a');
            bool first = true;
            while (!stop) {
                const std::string& piece = first ? start : more;
                if (::write(fd, piece.data(), piece.size()) > 0) {
                    first = false;
                    continue;
                }
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        });
        Ended ended = runOn(fifo, home, dir.path() / "err");
        stop = true;
        writer.join();
        if (fd >= 0) ::close(fd);
        EXPECT_FALSE(ended.overran) << "still running after a minute";
        EXPECT_NE(ended.status, 0);
        EXPECT_NE(ended.err.find("catalogue-sync: cannot read the database: "), std::string::npos)
            << ended.err;
        EXPECT_NE(ended.err.find(fifo.string() + " is a pipe, not a file"), std::string::npos)
            << ended.err;
    }
}

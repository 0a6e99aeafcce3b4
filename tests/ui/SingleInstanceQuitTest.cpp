// Where the lock and the socket of the single-instance check go when the runtime folder comes
// from the environment, and how a start meets a first app that is quitting.

#include "QtTestSupport.h"
#include "support/TestSupport.h"
#include "ui/SingleInstance.h"

#include <QDir>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using ui::SingleInstance;
using Role = ui::SingleInstance::Role;

namespace single_instance_quit_test {

class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const fs::path& folder) : old_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedWorkingFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

fs::path privateFolder(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

bool emptyFolder(const fs::path& folder) {
    return fs::is_directory(folder) && fs::is_empty(folder);
}

std::string userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::to_string(::geteuid());
}

fs::path lockBeside(const SingleInstance& instance) {
    fs::path socket = instance.socketPath().toStdString();
    return socket.replace_extension(".lock");
}

// Claims on a thread of its own while this one serves the first start's socket.
Role claimBeside(SingleInstance& second, std::chrono::milliseconds patience) {
    std::atomic<bool> done{false};
    Role role = Role::Failed;
    std::thread claimer([&] {
        role = second.claim(patience);
        done = true;
    });
    qt_test::waitUntil([&] { return done.load(); }, std::chrono::seconds(60));
    claimer.join();
    return role;
}

// A relative XDG_RUNTIME_DIR is ignored, as the base-directory rules ask: the lock and the
// socket go together into the private folder that stands in for an unset one, never into the
// working folder (the lock) and the shared temporary folder (the socket), and two starts on one
// data folder still find each other there.
TEST(SingleInstanceRuntimeFolder, RelativeXdgRuntimeDirIsTakenAsUnset) {
    for (const char* relative : {"relative-name", "./run", "run/inner"}) {
        SCOPED_TRACE(relative);
        TempDir dir;
        const fs::path work = privateFolder(dir / "work");
        const fs::path named = privateFolder(work / relative);
        const fs::path temporary = privateFolder(dir / "tmp");
        ScopedWorkingFolder cwd(work);
        ScopedEnv xdg("XDG_RUNTIME_DIR", relative);
        ScopedEnv tmp("TMPDIR", temporary.c_str());
        LogCapture log;

        SingleInstance first(dir / "home");
        ASSERT_EQ(first.claim(), Role::Primary) << first.reason().toStdString();
        const fs::path standIn = temporary / ("runtime-" + userName());
        const fs::path socket = first.socketPath().toStdString();
        EXPECT_EQ(socket.parent_path(), standIn);
        EXPECT_TRUE(fs::exists(socket));
        EXPECT_TRUE(fs::exists(lockBeside(first)));
        EXPECT_TRUE(emptyFolder(named));
        struct stat st {};
        ASSERT_EQ(::lstat(standIn.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_TRUE(log.contains("XDG_RUNTIME_DIR is not an absolute path"));

        SingleInstance second(dir / "home");
        EXPECT_EQ(claimBeside(second, std::chrono::seconds(30)), Role::HandedOver)
            << second.reason().toStdString();
        EXPECT_TRUE(emptyFolder(named));
    }
}

// Whatever relative names come in, the lock and the socket are found by one absolute path: a
// relative temporary folder is taken from the working folder for both, and a relative runtime
// folder handed in is no folder to share (the start runs alone and leaves nothing behind).
TEST(SingleInstanceRuntimeFolder, LockAndSocketShareOneAbsoluteFolder) {
    TempDir dir;
    const fs::path work = privateFolder(dir / "work");
    privateFolder(work / "relative-name");
    privateFolder(work / "tmp");
    ScopedWorkingFolder cwd(work);
    ScopedEnv xdg("XDG_RUNTIME_DIR", "relative-name");
    ScopedEnv tmp("TMPDIR", "tmp");
    {
        SingleInstance instance(dir / "home");
        ASSERT_EQ(instance.claim(), Role::Primary) << instance.reason().toStdString();
        const fs::path socket = instance.socketPath().toStdString();
        EXPECT_EQ(socket.parent_path(), fs::canonical(work / "tmp") / ("runtime-" + userName()));
        EXPECT_TRUE(fs::exists(socket));
        EXPECT_TRUE(fs::exists(lockBeside(instance)));
        EXPECT_TRUE(emptyFolder(work / "relative-name"));
    }
    SingleInstance::Options relative;
    relative.runtimeFolder = QStringLiteral("relative-name");
    LogCapture log;
    SingleInstance instance(dir / "home", relative);
    EXPECT_EQ(instance.claim(), Role::Alone);
    EXPECT_TRUE(log.contains("is not an absolute path")) << instance.reason().toStdString();
    EXPECT_TRUE(emptyFolder(work / "relative-name"));
}

// A first app that says it is quitting is waited for beyond the second start's own patience
// (here none at all), and the second serves the folder once it has gone; one that only stopped
// listening, or that no longer says so, is given up on when the patience is over. A word left
// by an app that crashed while quitting is cleared by the next one that takes the lock.
TEST(SingleInstanceRuntimeFolder, StartWaitsForAFirstAppThatIsQuitting) {
    struct Case {
        const char* name;
        bool quitting;
        std::chrono::milliseconds closingPatience;
        int goneAfterTries; // 0: it stays
        Role expected;
    } cases[] = {
        {"quitting, gone soon", true, std::chrono::seconds(60), 3, Role::Primary},
        {"quitting, stays past the wait", true, std::chrono::milliseconds(200), 0, Role::Failed},
        {"only stopped listening", false, std::chrono::seconds(60), 3, Role::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SingleInstance::Options options;
        options.runtimeFolder = QString::fromStdString(privateFolder(dir / "run").string());
        // It runs on this thread, which the second start keeps busy: it cannot answer.
        auto first = std::make_unique<SingleInstance>(dir / "home", options);
        ASSERT_EQ(first->claim(), Role::Primary);
        if (c.quitting)
            first->quitting();
        else
            first->stopListening();
        EXPECT_FALSE(fs::exists(first->socketPath().toStdString()));

        int tries = 0;
        SingleInstance::Options second = options;
        second.closingPatience = c.closingPatience;
        second.triedInVain = [&] {
            if (++tries == c.goneAfterTries) first.reset();
        };
        LogCapture log;
        SingleInstance start(dir / "home", second);
        ASSERT_EQ(start.claim(std::chrono::milliseconds(0)), c.expected)
            << start.reason().toStdString();
        EXPECT_EQ(log.contains("is quitting"), c.quitting);
        if (c.expected == Role::Primary) {
            EXPECT_EQ(tries, c.goneAfterTries);
            EXPECT_TRUE(fs::exists(start.socketPath().toStdString()));
        }
    }
}

TEST(SingleInstanceRuntimeFolder, WordOfACrashedQuitIsCleared) {
    TempDir dir;
    SingleInstance::Options options;
    options.runtimeFolder = QString::fromStdString(privateFolder(dir / "run").string());
    auto crashed = std::make_unique<SingleInstance>(dir / "home", options);
    const fs::path lock = lockBeside(*crashed);
    crashed.reset();
    std::ofstream(lock) << "closing\n";

    SingleInstance first(dir / "home", options);
    ASSERT_EQ(first.claim(), Role::Primary);
    first.stopListening();
    LogCapture log;
    SingleInstance second(dir / "home", options);
    EXPECT_EQ(second.claim(std::chrono::milliseconds(0)), Role::Failed);
    EXPECT_FALSE(log.contains("is quitting"));
}

// The app's lock is held until its process ends, past the end of main(), when its store is
// closed: a start that waits for it does not open the store before. (The lock stays with this
// test program until it ends.)
TEST(SingleInstanceRuntimeFolder, ALockHeldUntilExitOutlivesItsObject) {
    TempDir dir;
    SingleInstance::Options options;
    options.runtimeFolder = QString::fromStdString(privateFolder(dir / "run").string());
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held until exit" : "let go with the object");
        const fs::path data = dir / (held ? "held" : "let-go");
        {
            SingleInstance first(data, options);
            ASSERT_EQ(first.claim(), Role::Primary);
            if (held) first.holdLockUntilExit();
        }
        LogCapture log;
        SingleInstance next(data, options);
        EXPECT_EQ(next.claim(std::chrono::milliseconds(0)), held ? Role::Failed : Role::Primary)
            << next.reason().toStdString();
    }
}

} // namespace single_instance_quit_test

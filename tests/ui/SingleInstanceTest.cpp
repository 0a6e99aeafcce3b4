#include "ui/SingleInstance.h"

#include "QtTestSupport.h"
#include "support/TestSupport.h"

#include <QThread>
#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using ui::SingleInstance;
using Role = ui::SingleInstance::Role;

namespace single_instance_test {

// A runtime folder as the system makes it: the user's own, mode 0700.
fs::path privateFolder(const TempDir& dir) {
    const fs::path folder = dir / "run";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

SingleInstance::Options in(const fs::path& folder) {
    SingleInstance::Options options;
    options.runtimeFolder = QString::fromStdString(folder.string());
    return options;
}

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename());
    return out;
}

// A first start that serves on a thread of its own, as another process would, and records the
// activation tokens of the starts that asked for its window.
class ServingStart {
public:
    ServingStart(const fs::path& data, SingleInstance::Options options,
                 std::function<bool()> showsWindow = {}) {
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_,
            [&] {
                instance_ = std::make_unique<SingleInstance>(data, std::move(options));
                role_ = instance_->claim();
                instance_->setShowsWindow(std::move(showsWindow));
                QObject::connect(instance_.get(), &SingleInstance::raiseRequested,
                                 [this](const QByteArray& token) {
                                     std::lock_guard lock(mutex_);
                                     tokens_.push_back(token);
                                 });
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServingStart() {
        QThread* home = QThread::currentThread();
        QMetaObject::invokeMethod(
            &context_,
            [&] {
                instance_.reset();
                context_.moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    Role role() const { return role_; }
    std::vector<QByteArray> tokens() const {
        std::lock_guard lock(mutex_);
        return tokens_;
    }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<SingleInstance> instance_;
    Role role_ = Role::Failed;
    mutable std::mutex mutex_;
    std::vector<QByteArray> tokens_;
};

TEST(SingleInstance, SecondStartHandsOverWithItsActivationToken) {
    static const std::string tooLong(300, 'x');
    struct Case {
        const char* xdgToken;
        const char* startupId;
        QByteArray received;
    } cases[] = {
        {nullptr, nullptr, ""},
        {"wayland-7f3a_9c", nullptr, "wayland-7f3a_9c"},
        {nullptr, "kwin-1234-host-ecm-catalogue-0_TIME5678",
         "kwin-1234-host-ecm-catalogue-0_TIME5678"},
        {"xdg-first", "startup-second", "xdg-first"},
        // Not a launcher's token: the window is asked for without one.
        {"two words", nullptr, ""},
        {"line\nbreak", nullptr, ""},
        {tooLong.c_str(), nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdgToken ? c.xdgToken : c.startupId ? c.startupId : "no token");
        TempDir dir;
        const fs::path run = privateFolder(dir);
        ServingStart first(dir / "home", in(run));
        ASSERT_EQ(first.role(), Role::Primary);

        ScopedEnv xdg("XDG_ACTIVATION_TOKEN", c.xdgToken);
        ScopedEnv startup("DESKTOP_STARTUP_ID", c.startupId);
        SingleInstance second(dir / "home", in(run));
        ASSERT_EQ(second.claim(std::chrono::seconds(30)), Role::HandedOver)
            << second.reason().toStdString();
        ASSERT_TRUE(qt_test::waitUntil([&] { return !first.tokens().empty(); }));
        EXPECT_EQ(first.tokens(), std::vector<QByteArray>{c.received});
    }
}

// The first start is in its last waits when the second one comes: it closed its socket, or it
// still has it but no longer answers. The second tries again until the first has gone, then
// serves the folder itself; while the first stays, it gives up once its patience is over.
TEST(SingleInstance, StartDuringTheFirstsShutdownTakesOverOnceItHasGone) {
    struct Case {
        const char* name;
        bool socketClosed;
        int goneAfterTries; // 0: never
    } cases[] = {
        {"closed its socket", true, 3},
        {"still has its socket", false, 2},
        {"closed its socket and stays", true, 0},
        {"still has its socket and stays", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path run = privateFolder(dir);
        // It runs on this thread, which the second start keeps busy: it cannot answer.
        auto first = std::make_unique<SingleInstance>(dir / "home", in(run));
        ASSERT_EQ(first->claim(), Role::Primary);
        if (c.socketClosed) first->stopListening();

        int tries = 0;
        SingleInstance::Options options = in(run);
        options.triedInVain = [&] {
            if (++tries == c.goneAfterTries) first.reset();
        };
        SingleInstance second(dir / "home", options);
        if (c.goneAfterTries == 0) {
            EXPECT_EQ(second.claim(std::chrono::milliseconds(300)), Role::Failed);
            EXPECT_TRUE(second.reason().contains(second.socketPath()))
                << second.reason().toStdString();
            continue;
        }
        ASSERT_EQ(second.claim(std::chrono::seconds(30)), Role::Primary)
            << second.reason().toStdString();
        EXPECT_EQ(tries, c.goneAfterTries);
        // It serves the folder now.
        EXPECT_TRUE(fs::exists(second.socketPath().toStdString()));
    }
}

// A first app that shows no window for a start (it is quitting: a signal came, its window was
// closed or destroyed by another program) does not say "done": the second start waits for it to
// end, and then serves the folder and shows its own window.
TEST(SingleInstance, AFirstAppThatShowsNoWindowIsWaitedForNotHandedTo) {
    struct Case {
        const char* name;
        bool showsWindow;
        Role expected;
        std::size_t raised;
    } cases[] = {
        {"window shown", true, Role::HandedOver, 1},
        {"no window", false, Role::Primary, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path run = privateFolder(dir);
        std::atomic<int> asked{0};
        auto first = std::make_unique<ServingStart>(dir / "home", in(run), [&] {
            ++asked;
            return c.showsWindow;
        });
        ASSERT_EQ(first->role(), Role::Primary);

        std::size_t raised = 0;
        int tries = 0;
        SingleInstance::Options options = in(run);
        options.closingPatience = std::chrono::seconds(60);
        // The first one goes once it has said twice that it shows no window.
        options.triedInVain = [&] {
            if (++tries == 2) {
                raised = first->tokens().size();
                first.reset();
            }
        };
        LogCapture log;
        SingleInstance second(dir / "home", options);
        ASSERT_EQ(second.claim(std::chrono::seconds(30)), c.expected)
            << second.reason().toStdString();
        // The first one is told after it has answered.
        if (first)
            EXPECT_TRUE(qt_test::waitUntil([&] { return first->tokens().size() == c.raised; }));
        else
            EXPECT_EQ(raised, c.raised);
        EXPECT_GE(asked, 1);
        if (c.expected == Role::Primary) {
            EXPECT_TRUE(log.contains("is quitting"));
            EXPECT_TRUE(fs::exists(second.socketPath().toStdString()));
        }
    }
}

TEST(SingleInstance, RuntimeFolderThatIsNotPrivateMakesTheStartRunAlone) {
    struct Case {
        const char* name;
        std::function<fs::path(const TempDir&)> folder;
        uid_t user;
    } cases[] = {
        {"none to be had", [](const TempDir&) { return fs::path(); }, ::geteuid()},
        {"open to the group",
         [](const TempDir& dir) {
             fs::path f = privateFolder(dir);
             fs::permissions(f, fs::perms::group_read | fs::perms::group_exec,
                             fs::perm_options::add);
             return f;
         },
         ::geteuid()},
        {"open to everyone",
         [](const TempDir& dir) {
             fs::path f = privateFolder(dir);
             fs::permissions(f, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
             return f;
         },
         ::geteuid()},
        {"another user's", [](const TempDir& dir) { return privateFolder(dir); }, ::geteuid() + 1},
        {"a link to a private folder",
         [](const TempDir& dir) {
             fs::create_directory_symlink(privateFolder(dir), dir / "link");
             return dir / "link";
         },
         ::geteuid()},
        {"a file",
         [](const TempDir& dir) {
             std::ofstream(dir / "file") << "x";
             return dir / "file";
         },
         ::geteuid()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path folder = c.folder(dir);
        SingleInstance::Options options = in(folder);
        options.user = c.user;
        LogCapture log;
        SingleInstance instance(dir / "home", options);
        EXPECT_EQ(instance.claim(), Role::Alone);
        EXPECT_TRUE(log.contains("runs alone")) << instance.reason().toStdString();
        // Nothing was left there for another user to find or to replace.
        if (fs::is_directory(folder)) {
            EXPECT_TRUE(filesIn(folder).empty());
        }
    }
}

TEST(SingleInstance, MissingRuntimeFolderIsMadePrivate) {
    TempDir dir;
    const fs::path run = dir / "run";
    ServingStart first(dir / "home", in(run));
    ASSERT_EQ(first.role(), Role::Primary);
    struct stat st {};
    ASSERT_EQ(::lstat(run.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    SingleInstance second(dir / "home", in(run));
    EXPECT_EQ(second.claim(std::chrono::seconds(30)), Role::HandedOver);
}

TEST(SingleInstance, LockThatIsALinkIsNotFollowed) {
    TempDir dir;
    const fs::path run = privateFolder(dir);
    SingleInstance instance(dir / "home", in(run));
    std::string lock = instance.socketPath().toStdString();
    lock.replace(lock.size() - std::string(".socket").size(), std::string::npos, ".lock");
    const fs::path target = dir / "elsewhere";
    fs::create_symlink(target, lock);
    LogCapture log;
    EXPECT_EQ(instance.claim(), Role::Alone);
    EXPECT_TRUE(log.contains("runs alone"));
    EXPECT_FALSE(fs::exists(target));
}

// Only the user's own processes are believed: a second start does not hand over to another
// user's socket (nor give it its token), and a first start does not answer another user.
TEST(SingleInstance, AnotherUserAtTheOtherEndIsNotBelieved) {
    const auto stranger = [](qintptr) -> std::optional<uid_t> { return ::geteuid() + 1; };
    for (bool strangerServes : {true, false}) {
        SCOPED_TRACE(strangerServes ? "a stranger serves" : "a stranger asks");
        TempDir dir;
        const fs::path run = privateFolder(dir);
        SingleInstance::Options firstOptions = in(run);
        SingleInstance::Options secondOptions = in(run);
        (strangerServes ? secondOptions : firstOptions).peerUser = stranger;
        LogCapture log;
        ServingStart first(dir / "home", firstOptions);
        ASSERT_EQ(first.role(), Role::Primary);
        ScopedEnv xdg("XDG_ACTIVATION_TOKEN", "secret-token");
        SingleInstance second(dir / "home", secondOptions);
        EXPECT_EQ(second.claim(std::chrono::milliseconds(300)), Role::Failed);
        if (strangerServes) {
            EXPECT_TRUE(second.reason().contains(QStringLiteral("user id %1").arg(::geteuid() + 1)))
                << second.reason().toStdString();
        } else {
            EXPECT_TRUE(qt_test::waitUntil([&] { return log.contains("not answered"); }));
        }
        EXPECT_TRUE(first.tokens().empty());
    }
}

} // namespace single_instance_test

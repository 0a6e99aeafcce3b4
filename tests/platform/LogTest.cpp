// Which lines the log writes for a configuration, and the category each line carries.
#include "platform/Log.h"

#include "platform/Json.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using platform::LogLevel;

// Each test starts from the default levels with the tests' trace switch off, and restores both.
class LogLevels : public testing::Test {
protected:
    // The current trace switch is saved before it is turned off, so the destructor can put it
    // back. configureLog("") restores the default levels.
    LogLevels() : trace_(platform::isTraceEnabled()) {
        platform::setTraceEnabled(false);
        platform::configureLog("");
    }
    // The levels are reset as well as the switch, so a test that configured the log leaves no
    // setting for the next one.
    ~LogLevels() override {
        platform::configureLog("");
        platform::setTraceEnabled(trace_);
    }

private:
    bool trace_;
};

// Each case calls configureLog anew, and the expectations show that a call replaces the whole
// earlier configuration. For example, after "trace", the setting "sync=debug,store=trace" gives
// "ui" only its default warnings. Items apply left to right: "trace,rtdb=off" silences rtdb, while
// "rtdb=off,trace" lets its traces through. "store=loud" drops the unreadable item and keeps store
// at the default.
TEST_F(LogLevels, EachCategoryWritesTheLevelsItsItemsAskFor) {
    const struct {
        const char* setting;
        const char* category;
        LogLevel level;
        bool written;
    } cases[] = {
        {"", "sync", LogLevel::Warning, true}, // errors and warnings by default
        {"", "sync", LogLevel::Debug, false},
        {"", "rtdb", LogLevel::Trace, false},
        {"trace", "store", LogLevel::Trace, true}, // a bare level is every category's
        {"trace", "reader", LogLevel::Debug, true},
        {"trace", "app", LogLevel::Warning, true},
        {"sync=debug,store=trace", "sync", LogLevel::Debug, true},
        {"sync=debug,store=trace", "sync", LogLevel::Trace, false},
        {"sync=debug,store=trace", "store", LogLevel::Trace, true},
        {"sync=debug,store=trace", "ui", LogLevel::Debug, false},
        {"sync=debug,store=trace", "ui", LogLevel::Warning, true},
        {"trace,rtdb=off", "rtdb", LogLevel::Warning, false}, // later items win
        {"trace,rtdb=off", "services", LogLevel::Trace, true},
        {"rtdb=off,trace", "rtdb", LogLevel::Trace, true},
        {"off", "platform", LogLevel::Warning, false},
        {" store = debug , ,", "store", LogLevel::Debug, true}, // spaces, empty items
        {"store=loud", "store", LogLevel::Debug, false},        // unreadable: left out
        {"store=loud", "store", LogLevel::Warning, true},
        {"nowhere=trace", "app", LogLevel::Trace, false},
        {"Store=trace", "store", LogLevel::Trace, false}, // names are lower case
        {"sync=debug", "nowhere", LogLevel::Warning, false},
    };
    for (const auto& c : cases) {
        platform::configureLog(c.setting);
        // The failure message names the setting, category and numeric level of the case that
        // failed.
        EXPECT_EQ(platform::isLogged(c.category, c.level), c.written)
            << '"' << c.setting << "\" " << c.category << " level " << int(c.level);
    }
}

// Each problem is matched by prefix (rfind at 0), so a message may say more after the expected
// text. Problems come back in the order of their items. In "nowhere=trace,verbose" the unknown
// category comes before the unknown level.
TEST_F(LogLevels, ItemsThatCannotBeReadAreNamed) {
    const struct {
        const char* setting;
        std::vector<std::string> problems;
    } cases[] = {
        {"sync=debug,trace", {}},
        {"store=loud", {"unknown level \"loud\""}},
        {"nowhere=trace,verbose", {"unknown category \"nowhere\"", "unknown level \"verbose\""}},
        {"=debug", {"unknown category \"\""}},
        {"sync=", {"unknown level \"\""}},
    };
    for (const auto& c : cases) {
        const auto problems = platform::configureLog(c.setting);
        // ASSERT ends the test if the counts differ, so the indexing below stays within both
        // lists.
        ASSERT_EQ(problems.size(), c.problems.size()) << c.setting;
        for (std::size_t i = 0; i < problems.size(); ++i)
            EXPECT_EQ(problems[i].rfind(c.problems[i], 0), 0u) << c.setting << ": " << problems[i];
    }
}

// What the log writes to stderr while `body` runs, with no sink installed.
std::string stderrDuring(const std::function<void()>& body) {
    testing_support::TempDir dir;
    const auto file = dir / "stderr";
    // With the sink cleared the log writes to stderr, and the sink that was there is put back
    // after the body.
    auto previous = platform::setLogSink({});
    // Flushing first sends text already buffered to the real stderr rather than into the capture
    // file.
    std::fflush(stderr);
    // fd 2 is saved with dup so it can be restored, then pointed at the file. `into` is closed
    // because fd 2 now holds the file.
    const int saved = ::dup(STDERR_FILENO);
    const int into = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(into, STDERR_FILENO);
    ::close(into);
    body();
    // Flushing before the restore makes sure the body's last lines land in the file, not on the
    // terminal.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    platform::setLogSink(std::move(previous));
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each nesting is one level past kMaxDepth, so every parse warns. The first parse writes under the
// defaults, and the trace line does not. With platform=off and app=trace, the second parse is
// silent while "traced" is written. Enabling tracing makes the third parse write again, for 4
// lines in all.
TEST_F(LogLevels, AWrittenLineCarriesTheCategoryOfTheFileThatWroteIt) {
    // The JSON reader (src/platform) warns about nesting deeper than it reads.
    const std::string deep = std::string(platform::json::kMaxDepth + 1, '[') +
                             std::string(platform::json::kMaxDepth + 1, ']');
    const std::string written = stderrDuring([&] {
        platform::json::parse(deep);
        platform::log("from a test"); // outside src/
        platform::trace("a trace line");
        platform::configureLog("platform=off,app=trace");
        platform::json::parse(deep);
        platform::trace("traced");
        platform::setTraceEnabled(true); // every line of every category
        platform::json::parse(deep);
    });
    std::vector<std::string> lines;
    std::istringstream in(written);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);

    // ASSERT stops the test before lines[3] is read when fewer lines were captured.
    ASSERT_EQ(lines.size(), 4u) << written;
    EXPECT_EQ(lines[0].rfind("[platform] ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("nested deeper than"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "[app] from a test");
    EXPECT_EQ(lines[2], "[app] traced");
    EXPECT_EQ(lines[3], lines[0]);

    // A sink receives the text alone, as it was written.
    std::vector<std::string> received;
    // A sink gets the line without the "[category] " prefix that stderr shows. setLogSink returns
    // the old sink, and it is restored right after.
    auto previous = platform::setLogSink([&](const std::string& l) { received.push_back(l); });
    platform::log("to the sink");
    platform::setLogSink(std::move(previous));
    EXPECT_EQ(received, (std::vector<std::string>{"to the sink"}));
}

// The category comes from the first folder after the last "src/" in the path. Some folders map to
// another category: pdf and viewers/reader give reader, screens gives ui, and http stays platform.
// A path with no known folder there gives app, and so does the empty path. "uikit" is not "ui"
// because a folder is matched whole.
TEST(LogCategory, TheFolderOfTheSourceFileNamesIt) {
    const struct {
        const char* path;
        const char* category;
    } cases[] = {
        {"/home/u/ecm/src/platform/rtdb/RestBackend.cpp", "rtdb"},
        {"/home/u/ecm/src/platform/pdf/PdfDocument.cpp", "reader"},
        {"/home/u/ecm/src/platform/Settings.cpp", "platform"},
        {"/home/u/ecm/src/platform/http/CurlHttpClient.cpp", "platform"},
        {"/home/u/ecm/src/util/MyUtils.cpp", "util"},
        {"/home/u/ecm/src/model/MyEvent.cpp", "model"},
        {"/home/u/ecm/src/store/ObjectStore.cpp", "store"},
        {"/home/u/ecm/src/sync/MyEventsNetworkManager.cpp", "sync"},
        {"/home/u/ecm/src/services/MyDataManager.cpp", "services"},
        {"/home/u/ecm/src/ui/MapView.cpp", "ui"},
        {"/home/u/ecm/src/screens/AppLaunch.cpp", "ui"},
        {"/home/u/ecm/src/viewers/MyImageViewController.cpp", "viewers"},
        {"/home/u/ecm/src/viewers/reader/ReaderViewController.cpp", "reader"},
        {"/home/u/ecm/src/app/main.cpp", "app"},
        {"src/store/ObjectStore.cpp", "store"},             // a relative path
        {"/src/work/ecm/src/sync/Listener.h", "sync"},      // the last src/ is the tree's
        {"/home/src/ecm/tests/store/StoreTest.cpp", "app"}, // a src/ above the tree
        {"/home/u/ecm/tools/catalogue-sync/main.cpp", "app"},
        {"/home/u/ecm/src/uikit/View.cpp", "app"}, // a folder is matched whole
        {"", "app"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::logCategoryOf(c.path), c.category) << c.path;
}

} // namespace

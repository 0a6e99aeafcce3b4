/*
 * Filters and writes log lines by category and level. Each call takes the caller's source path and
 * maps it to one of a fixed list of categories. It then compares the requested level with that
 * category's level, or passes everything while tracing is on. Lines that pass go to the installed
 * sink or to stderr, under one lock. Per-category levels sit in atomic slots that are filled once
 * from ECM_CATALOGUE_LOG on first use and replaced whole by configureLog. A global switch can
 * silence everything.
 */
#include "platform/Log.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace platform {

namespace {

// A category's position in this array is its index into the level slots, and the name printed in
// brackets.
constexpr std::array<std::string_view, 11> kLogCategories = {
    "platform", "rtdb", "util",    "model",  "store", "sync",
    "services", "ui",   "viewers", "reader", "app"};
// A name that is not in the list reaches the throw, so a misspelt name in a constant expression
// fails to compile.
constexpr std::size_t logCategoryAt(std::string_view name) {
    for (std::size_t i = 0; i < kLogCategories.size(); ++i)
        if (kLogCategories[i] == name) return i;
    throw "not a log category"; // a compile-time error in a constant expression
}
constexpr std::size_t kLogAppCategory = logCategoryAt("app");

// The category index of a source path (see logCategoryOf).
std::size_t logCategoryIndex(std::string_view path) {
    // The last "/src/" counts: "/home/u/src/app/src/store/Db.cpp" gives "store/Db.cpp". A path
    // without src/ belongs to app.
    std::string_view rest;
    if (auto at = path.rfind("/src/"); at != std::string_view::npos)
        rest = path.substr(at + 5);
    else if (path.starts_with("src/"))
        rest = path.substr(4);
    else
        return kLogAppCategory;
    struct Rule {
        std::string_view folder;
        std::size_t category;
    };
    // Deeper folders first.
    static constexpr Rule rules[] = {
        {"platform/rtdb/", logCategoryAt("rtdb")},
        {"platform/pdf/", logCategoryAt("reader")},
        {"platform/", logCategoryAt("platform")},
        {"viewers/reader/", logCategoryAt("reader")},
        {"viewers/", logCategoryAt("viewers")},
        {"screens/", logCategoryAt("ui")},
        {"ui/", logCategoryAt("ui")},
        {"util/", logCategoryAt("util")},
        {"model/", logCategoryAt("model")},
        {"store/", logCategoryAt("store")},
        {"sync/", logCategoryAt("sync")},
        {"services/", logCategoryAt("services")},
        {"app/", kLogAppCategory},
    };
    // The first matching folder wins, so "src/platform/rtdb/Conn.cpp" gives rtdb, not platform. A
    // folder under src/ that is not listed gives app.
    for (const auto& rule : rules)
        if (rest.starts_with(rule.folder)) return rule.category;
    return kLogAppCategory;
}

// Only spaces and tabs are trimmed.
std::string_view logItemTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Names must match exactly in lower case: "Warning" is unknown.
std::optional<LogLevel> logLevelNamed(std::string_view name) {
    if (name == "off") return LogLevel::Off;
    if (name == "warning") return LogLevel::Warning;
    if (name == "debug") return LogLevel::Debug;
    if (name == "trace") return LogLevel::Trace;
    return std::nullopt;
}

std::optional<std::size_t> logCategoryNamed(std::string_view name) {
    for (std::size_t i = 0; i < kLogCategories.size(); ++i)
        if (kLogCategories[i] == name) return i;
    return std::nullopt;
}

// Function-local statics exist from their first call, so a line written during another file's
// static start-up finds them constructed.
std::mutex& logLinesMutex() {
    static std::mutex m;
    return m;
}
LogSink& logSinkSlot() {
    static LogSink s;
    return s;
}
std::atomic<bool> logEnabledFlag{true};
std::atomic<bool> logTraceFlag{false};
// Holds the thread that runs this file's static initialisation; currentThreadDescription calls
// that thread "main".
std::atomic<std::thread::id> logMainThreadId{std::this_thread::get_id()};

std::array<std::atomic<LogLevel>, kLogCategories.size()>& logLevelSlots() {
    static std::array<std::atomic<LogLevel>, kLogCategories.size()> levels;
    return levels;
}

// Declared here because it is defined further down but is used by logLevels.
std::vector<std::string> applyLogLevels(std::string_view levels);

// The levels, read from the environment on first use, so that a line written during static
// start-up sees them too.
std::array<std::atomic<LogLevel>, kLogCategories.size()>& logLevels() {
    // call_once reads the variable once, even if the first lines come from several threads at the
    // same moment.
    static std::once_flag once;
    std::call_once(once, [] {
        const char* levels = std::getenv("ECM_CATALOGUE_LOG");
        for (const auto& problem : applyLogLevels(levels ? levels : ""))
            std::fprintf(stderr, "[platform] ECM_CATALOGUE_LOG: %s\n", problem.c_str());
    });
    return logLevelSlots();
}

// Levels compare by their order Off < Warning < Debug < Trace. A category at Debug passes Warning
// and Debug lines but not Trace lines, and one at Off passes none of them.
bool logPasses(std::size_t category, LogLevel level) {
    return logTraceFlag.load(std::memory_order_relaxed) ||
           logLevels()[category].load(std::memory_order_relaxed) >= level;
}

void writeLogLine(LogLevel level, std::string_view line, const char* where) {
    if (!logEnabledFlag.load(std::memory_order_relaxed)) return;
    const std::size_t category = logCategoryIndex(where);
    if (!logPasses(category, level)) return;
    // The lock keeps lines from interleaving and serialises sink calls. A sink must not write a
    // log line itself, because the mutex is not recursive.
    std::lock_guard lock(logLinesMutex());
    if (auto& sink = logSinkSlot()) {
        // The sink receives the bare text, without the category or a newline.
        sink(std::string(line));
        return;
    }
    std::string text;
    text.reserve(line.size() + 16);
    // The whole line, for example "[sync] text\n", goes out in one fwrite.
    text.append("[").append(kLogCategories[category]).append("] ").append(line).append("\n");
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace

void log(std::string_view line, const char* where) {
    writeLogLine(LogLevel::Warning, line, where);
}

void debug(std::string_view line, const char* where) {
    writeLogLine(LogLevel::Debug, line, where);
}

void trace(std::string_view line, const char* where) {
    writeLogLine(LogLevel::Trace, line, where);
}

bool isLogged(LogLevel level, const char* where) {
    return logEnabledFlag.load(std::memory_order_relaxed) &&
           logPasses(logCategoryIndex(where), level);
}

// An unknown category name gives false.
bool isLogged(std::string_view category, LogLevel level) {
    auto index = logCategoryNamed(category);
    return index && logEnabledFlag.load(std::memory_order_relaxed) && logPasses(*index, level);
}

std::string_view logCategoryOf(std::string_view sourcePath) {
    return kLogCategories[logCategoryIndex(sourcePath)];
}

std::vector<std::string> configureLog(std::string_view levels) {
    // Forces the one-time environment read first; otherwise the first later line would apply
    // ECM_CATALOGUE_LOG over these levels.
    logLevels();
    return applyLogLevels(levels);
}

namespace {

// Every category starts at Warning, and items apply left to right. "trace,rtdb=off" leaves rtdb
// off and the rest at trace, while "rtdb=off,trace" sets everything to trace. An item that cannot
// be read is reported, and the other items still apply.
std::vector<std::string> applyLogLevels(std::string_view levels) {
    std::array<LogLevel, kLogCategories.size()> chosen;
    chosen.fill(LogLevel::Warning);
    std::vector<std::string> problems;
    while (!levels.empty()) {
        const auto comma = levels.find(',');
        const std::string_view item = logItemTrimmed(levels.substr(0, comma));
        // Without a comma the item is the whole rest, and the loop ends after it.
        levels = comma == std::string_view::npos ? std::string_view() : levels.substr(comma + 1);
        // Empty items, as in "sync=debug,,", are skipped silently.
        if (item.empty()) continue;
        const auto equals = item.find('=');
        const std::string_view levelText =
            logItemTrimmed(equals == std::string_view::npos ? item : item.substr(equals + 1));
        const auto level = logLevelNamed(levelText);
        if (!level) {
            problems.push_back("unknown level \"" + std::string(levelText) +
                               "\" (off, warning, debug, trace)");
            continue;
        }
        if (equals == std::string_view::npos) {
            chosen.fill(*level);
            continue;
        }
        const std::string_view name = logItemTrimmed(item.substr(0, equals));
        if (auto index = logCategoryNamed(name)) {
            chosen[*index] = *level;
        } else {
            std::string known;
            for (auto c : kLogCategories)
                known += (known.empty() ? "" : ", ") + std::string(c);
            problems.push_back("unknown category \"" + std::string(name) + "\" (" + known + ")");
        }
    }
    // The slots are stored one by one, through logLevelSlots rather than logLevels, so the
    // call_once that runs this does not run itself again.
    for (std::size_t i = 0; i < chosen.size(); ++i)
        logLevelSlots()[i].store(chosen[i]);
    return problems;
}

} // namespace

void setTraceEnabled(bool enabled) {
    logTraceFlag.store(enabled);
}

bool isTraceEnabled() {
    return logTraceFlag.load(std::memory_order_relaxed);
}

// Swapped under the line lock, so no line is half-way through the old sink. An empty function
// makes writeLogLine fall back to stderr.
LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(logLinesMutex());
    auto previous = std::move(logSinkSlot());
    logSinkSlot() = std::move(sink);
    return previous;
}

void setLogEnabled(bool enabled) {
    logEnabledFlag.store(enabled);
}

bool isLogEnabled() {
    return logEnabledFlag.load(std::memory_order_relaxed);
}

// Gives text such as "<Thread 1403>{name = main}"; any thread other than the recorded one is named
// "(null)".
std::string currentThreadDescription() {
    std::ostringstream out;
    auto id = std::this_thread::get_id();
    out << "<Thread " << id << ">{name = " << (id == logMainThreadId.load() ? "main" : "(null)")
        << "}";
    return out.str();
}

} // namespace platform

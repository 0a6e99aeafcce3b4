#include "platform/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

namespace platform {

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
LogSink& sinkSlot() {
    static LogSink s;
    return s;
}
std::atomic<bool> enabledFlag{true};
bool traceFromEnvironment() {
    const char* v = std::getenv("ECM_CATALOGUE_LOG");
    return v && std::string_view(v) == "trace";
}
std::atomic<bool> traceFlag{traceFromEnvironment()};
std::atomic<std::thread::id> mainThreadId{std::this_thread::get_id()};
} // namespace

void log(std::string_view line) {
    if (!enabledFlag.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(logMutex());
    if (auto& sink = sinkSlot()) {
        sink(std::string(line));
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

void trace(std::string_view line) {
    if (traceFlag.load(std::memory_order_relaxed)) log(line);
}

void setTraceEnabled(bool enabled) {
    traceFlag.store(enabled);
}

bool isTraceEnabled() {
    return traceFlag.load(std::memory_order_relaxed);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(logMutex());
    auto previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

void setLogEnabled(bool enabled) {
    enabledFlag.store(enabled);
}

bool isLogEnabled() {
    return enabledFlag.load(std::memory_order_relaxed);
}

std::string currentThreadDescription() {
    std::ostringstream out;
    auto id = std::this_thread::get_id();
    out << "<Thread " << id << ">{name = " << (id == mainThreadId.load() ? "main" : "(null)")
        << "}";
    return out.str();
}

} // namespace platform

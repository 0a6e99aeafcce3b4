#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The system log. Each line belongs to the category of the source file that writes it (see
// logCategoryOf) and is written as "[category] text" to stderr; an installed sink (tests capture
// lines) receives the text alone.
//
// Levels per category come from ECM_CATALOGUE_LOG: a comma-separated list of "level" (every
// category) and "category=level" items, later items winning, e.g. "sync=debug,store=trace" or
// "trace,rtdb=off". Levels: off, warning (errors and warnings; the default), debug, trace.
enum class LogLevel { Off, Warning, Debug, Trace };

// `where` is the calling source file, filled in at the call by the compiler's __builtin_FILE
// (std::source_location is missing where clang 14 meets libstdc++ 12, in the fuzz build).

// Errors and warnings.
void log(std::string_view line, const char* where = __builtin_FILE());
// Details for a developer following one layer.
void debug(std::string_view line, const char* where = __builtin_FILE());
// Method-trace lines, many per second.
void trace(std::string_view line, const char* where = __builtin_FILE());

// Whether a line of the level written from that place would be written: lets a caller skip
// formatting a line that nobody reads.
bool isLogged(LogLevel level, const char* where = __builtin_FILE());
bool isLogged(std::string_view category, LogLevel level);

// The category of a source file from its path: the layer folder under src/ (platform, util,
// model, store, sync, services, ui, viewers, app), except src/platform/rtdb (rtdb),
// src/screens (ui), src/viewers/reader and src/platform/pdf (reader); "app" for files outside
// src/ (tools, tests).
std::string_view logCategoryOf(std::string_view sourcePath);

// Sets the levels from a text as ECM_CATALOGUE_LOG holds it, starting from the defaults; items
// that cannot be read are left out and described in the result. The variable is read this way
// before the first line is written, its problems written to stderr.
std::vector<std::string> configureLog(std::string_view levels);

// Every category writes every line, trace lines included, while this is on, whatever its level
// (catalogue-sync's --verbose, tests).
void setTraceEnabled(bool enabled);
bool isTraceEnabled();

using LogSink = std::function<void(const std::string&)>;
// Installs a sink, which receives the text of each line that passes, and returns the previous
// one; an empty sink restores stderr.
LogSink setLogSink(LogSink sink);

// Turns every log line off (benchmarks); the sink is not called either.
void setLogEnabled(bool enabled);
bool isLogEnabled();

// A description of the calling thread for trace lines.
std::string currentThreadDescription();

} // namespace platform

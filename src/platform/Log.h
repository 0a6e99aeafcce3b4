#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The system log. Lines go to stderr unless a sink is installed (tests capture them).
// Errors and warnings are always written.
void log(std::string_view line);

// Method-trace lines: written only while trace is on. It starts on when the environment holds
// ECM_CATALOGUE_LOG=trace; tools and tests switch it with setTraceEnabled.
void trace(std::string_view line);
void setTraceEnabled(bool enabled);
bool isTraceEnabled();

using LogSink = std::function<void(const std::string&)>;
// Installs a sink and returns the previous one; an empty sink restores stderr.
LogSink setLogSink(LogSink sink);

// Turns every log line off (benchmarks); the sink is not called either.
void setLogEnabled(bool enabled);
bool isLogEnabled();

// A description of the calling thread for trace lines.
std::string currentThreadDescription();

} // namespace platform

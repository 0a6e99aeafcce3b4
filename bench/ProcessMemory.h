#pragma once
// The process's resident memory as the kernel counts it, for the memory figures of benchmarks.
#include <fstream>
#include <string>

namespace bench {

// Resident sizes of the process in KiB from /proc/self/status ("VmRSS", "VmHWM"); -1 if absent.
inline long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

// Starts a new peak: the kernel sets the high-water mark back to the present size.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace bench

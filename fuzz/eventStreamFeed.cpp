// libFuzzer target: the event-stream parser on outside bytes.
#include "RtdbFuzzHarness.h"
#include "platform/Log.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Logging is turned off once, before any input runs, so only a broken invariant is printed.
    platform::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty result means every check held; other text names the broken invariant, and the abort
    // makes libFuzzer keep this input as a crash.
    std::string failure = rtdb_fuzz::eventStreamFeed(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}

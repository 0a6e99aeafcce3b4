// libFuzzer target: setFromOnlineDictionary on outside input.
#include "FuzzHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // fuzz_harness::setUp runs once, before the first input is tried.
    fuzz_harness::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A non-empty result names what broke; aborting makes libFuzzer record the input as a finding
    // instead of going on.
    std::string failure = fuzz_harness::setFromOnlineDictionary(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}

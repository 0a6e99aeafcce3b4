// libFuzzer target: the list's short reading of a stored event against its full reading. The
// input holds the three stored texts (details, fields, images) separated by NUL bytes.
#include "FuzzHarness.h"
#include "store/DB_Events.h"
#include "store/MyEventsDBManager.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_harness::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string failure = fuzz_harness::listedEvent(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}

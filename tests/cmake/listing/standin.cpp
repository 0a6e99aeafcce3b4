// Stands in for a test program whose first listing fails (a missing library, a crash at start)
// and whose later runs list a suite of one test, which passes (fails with STANDIN_FAIL set).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

int main(int argc, char** argv) {
    const char* marker = std::getenv("STANDIN_MARKER");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") != 0) continue;
        if (marker && !std::ifstream(marker)) {
            std::ofstream(marker) << "listed once\n";
            std::fprintf(stderr, "standin: error while loading shared libraries\n");
            return 127;
        }
        std::printf("Suite.\n  Fails\n");
        return 0;
    }
    if (std::getenv("STANDIN_FAIL")) {
        std::printf("standin: a test failed\n");
        return 1;
    }
    std::printf("standin: the test passed\n");
    return 0;
}

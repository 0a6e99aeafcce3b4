#pragma once

#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace testing_support {

// Stands in for the desktop's opener program (xdg-open): a shell script that records each
// address it is given, one a line, and exits with the status set here (xdg-open's 3: no program
// for the address). While held it does not end, as an opener that started a browser in the
// foreground.
class FakeOpener {
public:
    explicit FakeOpener(int exitStatus = 0);
    ~FakeOpener();
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    std::string program() const;
    // The addresses given so far, in order.
    std::vector<std::string> opened() const;
    void setExitStatus(int status);
    void setHeld(bool held);

private:
    TempDir dir_;
};

} // namespace testing_support

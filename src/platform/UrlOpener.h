#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Hands an address to the desktop (browser, mail program, maps page, phone link). The desktop
// answers later: only its answer says whether the address was taken. Every address it did not
// take is also told to the failure reporter, so the user hears of it whoever asked.
class UrlOpener {
public:
    // True once a program has taken the address; false when it was refused, no program takes it
    // or the program failed.
    using Completion = std::function<void(bool handedOver)>;
    // `named`: the address as the user knows it (a catalogue's value before it was made a URL),
    // the URL itself when nobody named it otherwise.
    using FailureReporter = std::function<void(const std::string& url, const std::string& named)>;

    virtual ~UrlOpener() = default;

    // `done` (may be empty) runs once, on the main thread, after the reporter was told of a
    // failure.
    void open(const std::string& url, Completion done);
    // Without waiting for the answer: false when the address was refused at once.
    bool open(const std::string& url);
    // As open(url), a failure being told by `named` rather than by the URL.
    bool openNamed(const std::string& url, const std::string& named);

    // Process-wide: the app installs the one that shows an alert.
    static void setFailureReporter(FailureReporter reporter);

protected:
    // Calls `done` exactly once; at once when the address is refused.
    virtual void handOver(const std::string& url, Completion done) = 0;

private:
    void openAs(const std::string& url, const std::string& named, Completion done);
};

// Records what would have been opened (tests, headless runs); told to fail, it records the
// address and answers that no program took it.
class RecordingUrlOpener final : public UrlOpener {
public:
    std::vector<std::string> opened() const;
    void setFailing(bool failing);

protected:
    void handOver(const std::string& url, Completion done) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    bool failing_ = false;
};

} // namespace platform

#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Hands an address to the desktop (browser, maps page, phone link).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the address could not be handed over.
    virtual bool open(const std::string& url) = 0;
};

// Records what would have been opened (tests, headless runs).
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override;
    std::vector<std::string> opened() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

} // namespace platform

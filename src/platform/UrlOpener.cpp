#include "platform/UrlOpener.h"

namespace platform {

bool RecordingUrlOpener::open(const std::string& url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return true;
}

std::vector<std::string> RecordingUrlOpener::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

} // namespace platform

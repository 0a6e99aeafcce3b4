#include "platform/UrlOpener.h"

#include <atomic>
#include <memory>

namespace platform {

namespace {

std::mutex reporterMutex;

UrlOpener::FailureReporter& reporterSlot() {
    static UrlOpener::FailureReporter reporter;
    return reporter;
}

void reportFailure(const std::string& url) {
    UrlOpener::FailureReporter reporter;
    {
        std::lock_guard lock(reporterMutex);
        reporter = reporterSlot();
    }
    if (reporter) reporter(url);
}

} // namespace

void UrlOpener::setFailureReporter(FailureReporter reporter) {
    std::lock_guard lock(reporterMutex);
    reporterSlot() = std::move(reporter);
}

void UrlOpener::open(const std::string& url, Completion done) {
    handOver(url, [url, done = std::move(done)](bool handedOver) {
        if (!handedOver) reportFailure(url);
        if (done) done(handedOver);
    });
}

bool UrlOpener::open(const std::string& url) {
    // Answers that come later are not waited for; only a refusal at once is seen here.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    open(url, [refused](bool handedOver) {
        if (!handedOver) refused->store(true);
    });
    return !refused->load();
}

void RecordingUrlOpener::handOver(const std::string& url, Completion done) {
    bool failing;
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        failing = failing_;
    }
    done(!failing);
}

void RecordingUrlOpener::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

std::vector<std::string> RecordingUrlOpener::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

} // namespace platform

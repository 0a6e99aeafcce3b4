/*
 * Every open goes through openAs, which wraps the caller's completion so that a refused hand-over
 * reaches the process-wide failure reporter first and the caller second. The reporter is copied
 * out under reporterMutex and called after the lock is released.
 */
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

void reportFailure(const std::string& url, const std::string& named) {
    UrlOpener::FailureReporter reporter;
    {
        std::lock_guard lock(reporterMutex);
        reporter = reporterSlot();
    }
    if (reporter) reporter(url, named);
}

} // namespace

void UrlOpener::setFailureReporter(FailureReporter reporter) {
    std::lock_guard lock(reporterMutex);
    reporterSlot() = std::move(reporter);
}

void UrlOpener::open(const std::string& url, Completion done) {
    openAs(url, url, std::move(done));
}

bool UrlOpener::open(const std::string& url) {
    return openNamed(url, url);
}

bool UrlOpener::openNamed(const std::string& url, const std::string& named) {
    // Answers that come later are not waited for; only a refusal at once is seen here.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    openAs(url, named, [refused](bool handedOver) {
        if (!handedOver) refused->store(true);
    });
    // Reads true while no answer has come, so a later refusal still returns true here; the
    // reporter still hears of it.
    return !refused->load();
}

void UrlOpener::openAs(const std::string& url, const std::string& named, Completion done) {
    handOver(url, [url, named, done = std::move(done)](bool handedOver) {
        if (!handedOver) reportFailure(url, named);
        if (done) done(handedOver);
    });
}

void RecordingUrlOpener::handOver(const std::string& url, Completion done) {
    bool failing;
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        failing = failing_;
    }
    // Answers at once, outside the lock, so the completion may call opened() or setFailing().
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

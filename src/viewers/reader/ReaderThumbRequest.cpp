/*
 * Builds thumbnail requests. The page and size give a fixed-width name, the name and guid give the
 * cache key, and the key's hash gives a nonzero tag that the constructor writes into the view. The
 * view is held weakly under a mutex so it can be swapped or cleared from other threads. A
 * process-wide atomic screen scale supplies the default scale for new requests.
 */
#include "viewers/reader/ReaderThumbRequest.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

// Starts at 1 and only ever changes to a finite positive value, so readers never see zero or NaN.
std::atomic<double> gScreenScale{1.0};

// Truncation toward zero that stays defined for any double.
int truncated(double v) {
    // Non-finite sizes give 0 and out-of-range ones saturate: 144.9 gives 144 and 1e12 gives
    // INT_MAX. The %i fields below therefore never receive an undefined conversion.
    if (!std::isfinite(v)) return 0;
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Saturates the page to int for the name's %07i field, so pages beyond the int range all share the
// INT_MAX name.
int clampedPage(std::int64_t page) {
    if (page > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (page < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(page);
}

} // namespace

std::shared_ptr<ReaderThumbRequest>
ReaderThumbRequest::newForView(const std::shared_ptr<ReaderThumbTarget>& view,
                               std::filesystem::path fileURL, std::string password,
                               std::string guid, std::int64_t page, platform::pdf::Size size,
                               double scale) {
    return std::make_shared<ReaderThumbRequest>(view, std::move(fileURL), std::move(password),
                                                std::move(guid), page, size, scale);
}

ReaderThumbRequest::ReaderThumbRequest(const std::shared_ptr<ReaderThumbTarget>& view,
                                       std::filesystem::path fileURL, std::string password,
                                       std::string guid, std::int64_t page,
                                       platform::pdf::Size size, double scale)
    : fileURL_(std::move(fileURL)), password_(std::move(password)), guid_(std::move(guid)),
      thumbPage_(page), thumbSize_(size), scale_(std::isfinite(scale) && scale > 0 ? scale : 1.0),
      thumbView_(view) {
    // Three saturated ints with signs plus two separators take at most 35 characters, well within
    // 64.
    char name[64];
    std::snprintf(name, sizeof name, "%07i-%04ix%04i", clampedPage(page), truncated(size.width),
                  truncated(size.height));
    thumbName_ = name;
    cacheKey_ = thumbName_ + "+" + guid_;
    // Computed after cacheKey_, which it hashes. Requests with equal keys get equal tags, so any
    // of them matches a view waiting for that key.
    targetTag_ = tagForKey(cacheKey_);
    // With a null view the weak reference stays empty, and thumbView() answers null from the
    // start.
    if (view) view->setTargetTag(targetTag_);
}

std::shared_ptr<ReaderThumbTarget> ReaderThumbRequest::thumbView() const {
    std::lock_guard lock(mutex_);
    return thumbView_.lock();
}

void ReaderThumbRequest::setThumbView(const std::shared_ptr<ReaderThumbTarget>& view) {
    std::lock_guard lock(mutex_);
    thumbView_ = view;
}

void ReaderThumbRequest::setScreenScale(double scale) {
    if (std::isfinite(scale) && scale > 0) gScreenScale.store(scale);
}

double ReaderThumbRequest::screenScale() {
    return gScreenScale.load();
}

std::uint64_t ReaderThumbRequest::tagForKey(const std::string& cacheKey) {
    const std::uint64_t h = std::hash<std::string>{}(cacheKey);
    return h == 0 ? 1 : h;
}

#pragma once

#include "platform/pdf/Geometry.h"
#include "viewers/reader/ReaderThumbTarget.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

// One page of one document at one size, asked for by one thumbnail view. Every value is fixed
// at creation except the view, which is forgotten when the work for it is cancelled. Creating a
// request writes its targetTag into the view.
class ReaderThumbRequest {
public:
    static std::shared_ptr<ReaderThumbRequest>
    newForView(const std::shared_ptr<ReaderThumbTarget>& view, std::filesystem::path fileURL,
               std::string password, std::string guid, std::int64_t page, platform::pdf::Size size,
               double scale = screenScale());

    ReaderThumbRequest(const std::shared_ptr<ReaderThumbTarget>& view,
                       std::filesystem::path fileURL, std::string password, std::string guid,
                       std::int64_t page, platform::pdf::Size size, double scale);

    const std::filesystem::path& fileURL() const { return fileURL_; }
    const std::string& guid() const { return guid_; }
    const std::string& password() const { return password_; }
    // thumbName + "+" + guid
    const std::string& cacheKey() const { return cacheKey_; }
    // "%07i-%04ix%04i": the page, the width and the height (whole points). Page 7 at 144 × 144
    // gives "0000007-0144x0144".
    const std::string& thumbName() const { return thumbName_; }
    std::uint64_t targetTag() const { return targetTag_; }
    std::int64_t thumbPage() const { return thumbPage_; }
    platform::pdf::Size thumbSize() const { return thumbSize_; }
    double scale() const { return scale_; }

    // The view while it still waits; null once cancelled or gone. Held weakly: a view that goes
    // away takes nothing of the pipeline with it.
    std::shared_ptr<ReaderThumbTarget> thumbView() const;
    void setThumbView(const std::shared_ptr<ReaderThumbTarget>& view);

    // The screen scale (pixels per point) that new requests record; the UI sets it at start.
    static void setScreenScale(double scale);
    static double screenScale();

    // The tag of a cache key: its hash, never 0 (0 means "waiting for nothing").
    static std::uint64_t tagForKey(const std::string& cacheKey);

private:
    std::filesystem::path fileURL_;
    std::string password_;
    std::string guid_;
    std::string thumbName_;
    std::string cacheKey_;
    std::uint64_t targetTag_ = 0;
    std::int64_t thumbPage_ = 0;
    platform::pdf::Size thumbSize_;
    double scale_ = 1.0;
    mutable std::mutex mutex_;
    std::weak_ptr<ReaderThumbTarget> thumbView_;
};

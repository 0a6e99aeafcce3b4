#pragma once

#include "viewers/reader/ReaderThumbImage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ReaderThumbOperation;

// What a thumbnail view implements: show a delivered image (main thread only).
class ReaderThumbDisplay {
public:
    virtual void showImage(const ReaderThumbImagePtr& image) = 0;

protected:
    ~ReaderThumbDisplay() = default;
};

// The part of a thumbnail view that the pipeline holds. A view keeps one, made with create(),
// for its whole life and calls detach() when it goes, so that work still queued never reaches a
// destroyed view.
//
// targetTag names the one thumbnail the view waits for (0: none); a delivered image is shown
// only while the view's tag equals its request's. operation is the fetch or render now working
// for the view.
class ReaderThumbTarget {
public:
    static std::shared_ptr<ReaderThumbTarget> create(ReaderThumbDisplay* display);
    explicit ReaderThumbTarget(ReaderThumbDisplay* display) : display_(display) {}

    std::uint64_t targetTag() const { return targetTag_.load(); }
    void setTargetTag(std::uint64_t tag) { targetTag_.store(tag); }

    std::shared_ptr<ReaderThumbOperation> operation() const;
    void setOperation(std::shared_ptr<ReaderThumbOperation> operation);
    // Sets `next` only while the current operation is `expected`; true when it did. Work for a
    // view that has moved on to another thumbnail leaves the new work's operation alone.
    bool replaceOperation(const ReaderThumbOperation* expected,
                          std::shared_ptr<ReaderThumbOperation> next);

    // Main thread: hands the image to the view while it is attached.
    void showImage(const ReaderThumbImagePtr& image);
    // For a view reused for another thumbnail: clears the tag and cancels the operation (the
    // view empties its image itself).
    void reuse();
    // For a view that goes: as reuse(), and the view is never called again.
    void detach();
    bool isAttached() const;

private:
    std::atomic<std::uint64_t> targetTag_{0};
    mutable std::mutex mutex_;
    std::shared_ptr<ReaderThumbOperation> operation_;
    ReaderThumbDisplay* display_;
};

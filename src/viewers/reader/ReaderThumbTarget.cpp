/*
 * Holds the per-view state that thumbnail work touches from other threads: an atomic tag and,
 * under one mutex, the current operation and a raw display pointer. showImage copies the display
 * pointer under the lock and calls it outside. detach clears the display before cancelling, so a
 * delivery after detach finds no display.
 */
#include "viewers/reader/ReaderThumbTarget.h"

#include "viewers/reader/ReaderThumbOperation.h"

#include <utility>

std::shared_ptr<ReaderThumbTarget> ReaderThumbTarget::create(ReaderThumbDisplay* display) {
    return std::make_shared<ReaderThumbTarget>(display);
}

std::shared_ptr<ReaderThumbOperation> ReaderThumbTarget::operation() const {
    std::lock_guard lock(mutex_);
    return operation_;
}

void ReaderThumbTarget::setOperation(std::shared_ptr<ReaderThumbOperation> operation) {
    std::shared_ptr<ReaderThumbOperation> old;
    std::lock_guard lock(mutex_);
    old = std::exchange(operation_, std::move(operation));
    // `old` is released after the lock (declared first, destroyed last).
}

bool ReaderThumbTarget::replaceOperation(const ReaderThumbOperation* expected,
                                         std::shared_ptr<ReaderThumbOperation> next) {
    std::shared_ptr<ReaderThumbOperation> old;
    std::lock_guard lock(mutex_);
    // Compared by address, so stale work can only replace its own entry. A null `expected`
    // installs `next` only when no operation is set.
    if (operation_.get() != expected) return false;
    old = std::exchange(operation_, std::move(next));
    return true;
}

void ReaderThumbTarget::showImage(const ReaderThumbImagePtr& image) {
    ReaderThumbDisplay* display = nullptr;
    {
        std::lock_guard lock(mutex_);
        display = display_;
    }
    // Called outside the lock so the view's code can call back into this target without
    // deadlocking on the non-recursive mutex.
    if (display) display->showImage(image);
}

void ReaderThumbTarget::reuse() {
    targetTag_.store(0);
    // The tag is cleared before cancelling, so an image that finishes meanwhile already fails the
    // tag check.
    if (auto op = operation()) op->cancel();
}

void ReaderThumbTarget::detach() {
    {
        std::lock_guard lock(mutex_);
        display_ = nullptr;
    }
    reuse();
}

bool ReaderThumbTarget::isAttached() const {
    std::lock_guard lock(mutex_);
    return display_ != nullptr;
}

/*
 * Gives each thread its own MuPDF context, cloned from one process-wide base whose lock callbacks
 * map MuPDF's numbered locks onto a fixed array of mutexes. ThreadContext reads a thread_local
 * holder that clones on first use and drops the clone at thread exit. Once that destructor has
 * run, each ThreadContext makes and drops a private clone. The core destructors release MuPDF
 * resources through such a context, taking the document lock where the layer's rules need it.
 */
#include "platform/pdf/Internal.h"

#include <array>
#include <cstring>

namespace platform::pdf::detail {

namespace {

// The one process-wide context. It is never used for work, only cloned, and it is never
// dropped: clones and documents may outlive any static destructor order.
struct Base {
    std::array<std::mutex, FZ_LOCK_MAX> locks;
    std::mutex cloneMutex;
    fz_context* ctx = nullptr;
};

void lockFn(void* user, int lock) {
    // MuPDF passes a lock number below FZ_LOCK_MAX, so it indexes the array directly.
    static_cast<Base*>(user)->locks[static_cast<std::size_t>(lock)].lock();
}

void unlockFn(void* user, int lock) {
    static_cast<Base*>(user)->locks[static_cast<std::size_t>(lock)].unlock();
}

// Damaged files make MuPDF chatty; the layer reports failures itself.
void quiet(void*, const char*) {}

Base& base() {
    // A function-local static is initialised once, even with concurrent first calls. A failed
    // fz_new_context leaves ctx null, and every later clone then answers null.
    static Base* instance = [] {
        auto* b = new Base;
        fz_locks_context locks{b, lockFn, unlockFn};
        b->ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
        if (b->ctx) {
            fz_set_warning_callback(b->ctx, quiet, nullptr);
            fz_set_error_callback(b->ctx, quiet, nullptr);
        }
        return b;
    }();
    return *instance;
}

fz_context* newClone() {
    Base& b = base();
    if (!b.ctx) return nullptr;
    fz_context* ctx = nullptr;
    {
        // Cloning the base is serialised, so no two threads clone it at once.
        std::lock_guard lock(b.cloneMutex);
        ctx = fz_clone_context(b.ctx);
    }
    if (ctx) {
        fz_set_warning_callback(ctx, quiet, nullptr);
        fz_set_error_callback(ctx, quiet, nullptr);
    }
    return ctx;
}

struct Holder {
    fz_context* ctx = nullptr;
    ~Holder();
};

thread_local Holder holder;
thread_local bool holderGone = false; // trivially destructible, so readable after ~Holder

Holder::~Holder() {
    // Set first, so a ThreadContext built later during this thread's exit makes its own clone
    // instead of reading the destroyed holder.
    holderGone = true;
    if (ctx) fz_drop_context(ctx);
    ctx = nullptr;
}

} // namespace

ThreadContext::ThreadContext() {
    if (!holderGone) {
        if (!holder.ctx) holder.ctx = newClone();
        ctx_ = holder.ctx;
    } else {
        ctx_ = newClone();
        owned_ = true;
    }
}

ThreadContext::~ThreadContext() {
    if (owned_ && ctx_) fz_drop_context(ctx_);
}

void CaughtMessage::take(fz_context* ctx) {
    const char* m = fz_caught_message(ctx);
    if (!m) m = "";
    // Copies at most 255 bytes and always terminates, so a long message is cut rather than
    // overflowing.
    std::strncpy(text, m, sizeof text - 1);
    text[sizeof text - 1] = '\0';
}

Error makeError(ErrorKind kind, const std::string& what, const CaughtMessage& caught) {
    Error e{kind, what};
    if (caught.text[0] != '\0') e.message += std::string(": ") + caught.text;
    return e;
}

Error noContext() {
    return Error{ErrorKind::Failed, "the PDF renderer could not start (out of memory)"};
}

DocumentCore::~DocumentCore() {
    if (!doc) return;
    ThreadContext tc;
    if (!tc) return; // nothing sound to do without a context; the memory is lost
    std::lock_guard lock(mutex);
    pdf_drop_document(tc.get(), doc);
}

PageCore::~PageCore() {
    ThreadContext tc;
    if (!tc) return;
    // The display list is dropped without the document lock; the page is dropped under it.
    if (list) fz_drop_display_list(tc.get(), list);
    if (page) {
        std::lock_guard lock(document->mutex);
        fz_drop_page(tc.get(), &page->super);
    }
}

ObjectCore::~ObjectCore() {
    if (!obj) return;
    ThreadContext tc;
    if (!tc) return;
    std::lock_guard lock(document->mutex);
    pdf_drop_obj(tc.get(), obj);
}

} // namespace platform::pdf::detail

namespace platform::pdf {

std::string_view toString(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Unreadable:
        return "unreadable";
    case ErrorKind::Damaged:
        return "damaged";
    case ErrorKind::NeedsPassword:
        return "needs password";
    case ErrorKind::NoSuchPage:
        return "no such page";
    case ErrorKind::TooLarge:
        return "too large";
    case ErrorKind::Cancelled:
        return "cancelled";
    case ErrorKind::Failed:
        return "failed";
    }
    // Reached only for a value outside the listed kinds.
    return "failed";
}

} // namespace platform::pdf

/*
 * Draws a page into bitmaps and reads its text by replaying one MuPDF display list kept in the
 * page's shared core. The first render or text read builds that list in ensureDisplayList under
 * the list lock and then the document lock. Later calls take their own reference under the list
 * lock alone and replay it without the document lock, so renders on several threads can overlap.
 * Each run ties the caller's cancel token to its cookie's abort flag through Attachment, and that
 * flag decides whether a finished run reports Cancelled.
 */
#include "platform/pdf/Page.h"

#include "platform/pdf/Internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>

namespace platform::pdf {

using detail::CaughtMessage;
using detail::makeError;
using detail::ThreadContext;

namespace {

// Ties a render's abort flag to the caller's token for the length of a scope.
class Attachment {
public:
    // With no token the attachment counts as made; otherwise it is whatever attach returns, and
    // every caller here reports a refused attach as Cancelled without running any content.
    Attachment(const CancelToken* token, int* flag)
        : token_(const_cast<CancelToken*>(token)), flag_(flag) {
        attached_ = !token_ || token_->attach(flag_);
    }
    // Only a token that accepted the flag is detached, so a refused attach is never followed by a
    // detach.
    ~Attachment() {
        if (token_ && attached_) token_->detach(flag_);
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    bool attached() const { return attached_; }

private:
    CancelToken* token_;
    int* flag_;
    bool attached_ = false;
};

bool aborted(int& flag) {
    return std::atomic_ref<int>(flag).load(std::memory_order_relaxed) != 0;
}

Error cancelled() {
    return Error{ErrorKind::Cancelled, "the render was cancelled"};
}

// A replay of a page's built display list from the calling thread: the thread's context, a
// reference of the replay's own to the list, and the caller's token tied to the cookie's abort
// flag, all let go when the replay ends. Made before an fz_try and ended after it.
class ListReplay {
public:
    // Members are built in declaration order: cookie first, then the thread context, then the
    // attachment, so the abort flag exists before it is tied to the token. A missing context or a
    // refused attach leaves list_ null and sets error_, which callers check before using list().
    ListReplay(detail::PageCore& core, const CancelToken* cancel)
        : attachment_(cancel, &cookie.abort) {
        if (!context_) {
            error_ = detail::noContext();
            return;
        }
        if (!attachment_.attached()) {
            error_ = cancelled();
            return;
        }
        // The list lock is held only to take a reference; callers have already run
        // ensureDisplayList, and the reference keeps the list alive through the replay after the
        // lock is released.
        std::lock_guard listLock(core.listMutex);
        list_ = fz_keep_display_list(context_.get(), core.list);
    }
    ~ListReplay() {
        if (list_) fz_drop_display_list(context_.get(), list_);
    }
    ListReplay(const ListReplay&) = delete;
    ListReplay& operator=(const ListReplay&) = delete;

    // Why the replay cannot start.
    const std::optional<Error>& error() const { return error_; }
    fz_context* context() const { return context_.get(); }
    fz_display_list* list() const { return list_; }
    bool aborted() { return ::platform::pdf::aborted(cookie.abort); }

    fz_cookie cookie = {};

private:
    ThreadContext context_;
    Attachment attachment_;
    fz_display_list* list_ = nullptr;
    std::optional<Error> error_;
};

} // namespace

int Page::number() const {
    return core_->number;
}
Rect Page::mediaBox() const {
    return core_->mediaBox;
}
Rect Page::cropBox() const {
    return core_->cropBox;
}
Rect Page::box() const {
    return core_->box;
}
int Page::rotation() const {
    return core_->rotation;
}
Matrix Page::pageMatrix() const {
    return core_->pageMatrix;
}
Rect Page::bounds() const {
    return core_->bounds;
}

// Example: a 612 × 792 box with rotation 90 gives a size of 792 × 612; rotations 0 and 180 keep
// 612 × 792.
Size Page::size() const {
    const Rect b = core_->box;
    if (core_->rotation == 90 || core_->rotation == 270) return Size{b.height, b.width};
    return Size{b.width, b.height};
}

// Scales by the smaller of the two ratios and centres what is left over. Example: bounds 600 × 800
// at the origin, fitted into (0, 0, 300, 300), give scale min(0.5, 0.375) = 0.375, a 225 × 300
// result, dx = 37.5 and dy = 0. An empty page or target gives a zero scaling, which maps
// everything to one point.
Matrix Page::fitTransform(const Rect& target) const {
    const Rect page = core_->bounds;
    const Rect t = target.normalized();
    if (page.isEmpty() || t.isEmpty()) return Matrix::scaling(0, 0);
    const double scale = std::min(t.width / page.width, t.height / page.height);
    const double dx = t.x + (t.width - page.width * scale) / 2;
    const double dy = t.y + (t.height - page.height * scale) / 2;
    return Matrix::translation(-page.x, -page.y)
        .then(Matrix::scaling(scale, scale))
        .then(Matrix::translation(dx, dy));
}

Object Page::dictionary() const {
    std::lock_guard lock(core_->document->mutex);
    ThreadContext tc;
    if (!tc) return Object();
    auto core = std::make_shared<detail::ObjectCore>();
    core->document = core_->document;
    core->obj = pdf_keep_obj(tc.get(), core_->page->obj);
    return Object(std::move(core));
}

// The list lock is held across the whole build, so threads that ask at the same moment build the
// list once and the rest find it done. The page content runs at identity, so each replay can apply
// its own transform.
Result<bool> Page::ensureDisplayList(const CancelToken* cancel) const {
    std::lock_guard listLock(core_->listMutex);
    if (core_->list) return true;

    std::lock_guard docLock(core_->document->mutex);
    ThreadContext tc;
    if (!tc) return detail::noContext();
    fz_context* ctx = tc.get();
    fz_page* page = &core_->page->super;
    const fz_rect bounds = fz_bound_page(ctx, page);

    fz_cookie cookie = {};
    Attachment attachment(cancel, &cookie.abort);
    if (!attachment.attached()) return cancelled();

    fz_display_list* list = nullptr;
    fz_device* dev = nullptr;
    int failed = 0;
    CaughtMessage caught;
    fz_var(list);
    fz_var(dev);
    fz_var(failed);
    fz_try(ctx) {
        list = fz_new_display_list(ctx, bounds);
        dev = fz_new_list_device(ctx, list);
        fz_run_page(ctx, page, dev, fz_identity, &cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx) {
        caught.take(ctx);
        failed = 1;
    }
    // A cancelled or failed list is incomplete: drop it so that the next render builds it anew.
    if (failed || aborted(cookie.abort)) {
        fz_drop_display_list(ctx, list);
        // A failure takes precedence: a run that both threw and was cancelled is reported as
        // Failed, with the renderer's message.
        if (!failed) return cancelled();
        return makeError(ErrorKind::Failed, "cannot read page " + std::to_string(core_->number),
                         caught);
    }
    // The list is stored only after a complete run, still under the list lock, so other threads
    // see either no list or a finished one.
    core_->list = list;
    return true;
}

Result<Image> Page::render(int width, int height, const Matrix& transform,
                           const CancelToken* cancel) const {
    // Size checks come before any work. The pixel product is taken in long long so it cannot
    // overflow int; 8192 × 8192 = 67,108,864 equals kMaxPixels and passes that test, since only a
    // larger product is refused.
    if (width < 1 || height < 1)
        return Error{ErrorKind::Failed, "cannot render into " + std::to_string(width) + " x " +
                                            std::to_string(height) + " pixels"};
    if (width > Image::kMaxSide || height > Image::kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels)
        return Error{ErrorKind::TooLarge, "a bitmap of " + std::to_string(width) + " x " +
                                              std::to_string(height) + " pixels is too large"};
    // An already cancelled token returns before a missing display list would be built.
    if (cancel && cancel->isCancelled()) return cancelled();
    if (auto built = ensureDisplayList(cancel); !built) return built.error();

    // The bitmap is allocated before the replay, and the pixmap below only borrows its bytes, so
    // dropping the pixmap leaves the image intact.
    Image image(width, height);
    if (image.isNull()) return Error{ErrorKind::Failed, "out of memory for the bitmap"};
    unsigned char* samples = image.bytes().data();
    const fz_matrix ctm = detail::toFz(transform);
    const fz_rect scissor = {0, 0, static_cast<float>(width), static_cast<float>(height)};

    // Taken after ensureDisplayList has released both locks; the replay holds no document lock, so
    // several renders of one page can draw at once.
    ListReplay replay(*core_, cancel);
    if (replay.error()) return *replay.error();
    fz_context* ctx = replay.context();
    fz_display_list* list = replay.list();
    fz_cookie& cookie = replay.cookie;

    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    int failed = 0;
    CaughtMessage caught;
    fz_var(pix);
    fz_var(dev);
    fz_var(failed);
    fz_try(ctx) {
        // The pixmap draws straight into the image's bytes. Over an opaque white background
        // every pixel stays opaque, so premultiplied and straight alpha are the same.
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), width, height, nullptr, 1, width * 4,
                                      samples);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_display_list(ctx, list, dev, ctm, scissor, &cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        caught.take(ctx);
        failed = 1;
    }
    // The abort flag is checked before the failure flag, so a cancelled render reports Cancelled
    // even when the draw device threw.
    if (replay.aborted()) return cancelled();
    if (failed)
        return makeError(ErrorKind::Failed, "cannot render page " + std::to_string(core_->number),
                         caught);
    return image;
}

namespace {

// Drops a structured-text page when the scope ends, C++ exceptions included.
class StextGuard {
public:
    StextGuard(fz_context* ctx, fz_stext_page* page) : ctx_(ctx), page_(page) {}
    ~StextGuard() { fz_drop_stext_page(ctx_, page_); }
    StextGuard(const StextGuard&) = delete;
    StextGuard& operator=(const StextGuard&) = delete;

private:
    fz_context* ctx_;
    fz_stext_page* page_;
};

Rect boxOf(const fz_quad& q) {
    return detail::fromFz(fz_rect_from_quad(q));
}

} // namespace

Result<PageText> Page::text(const CancelToken* cancel) const {
    if (cancel && cancel->isCancelled()) return cancelled();
    if (auto built = ensureDisplayList(cancel); !built) return built.error();

    // The page bounds, turned from origin and size into the corner form MuPDF uses; with
    // FZ_STEXT_MEDIABOX_CLIP, characters outside them are dropped.
    const fz_rect bounds = {static_cast<float>(core_->bounds.x),
                            static_cast<float>(core_->bounds.y),
                            static_cast<float>(core_->bounds.x + core_->bounds.width),
                            static_cast<float>(core_->bounds.y + core_->bounds.height)};

    ListReplay replay(*core_, cancel);
    if (replay.error()) return *replay.error();
    fz_context* ctx = replay.context();
    fz_display_list* list = replay.list();
    fz_cookie& cookie = replay.cookie;

    // The list replays into the text device outside the document's lock, as renders do.
    fz_stext_page* stext = nullptr;
    fz_device* dev = nullptr;
    int failed = 0;
    CaughtMessage caught;
    fz_var(stext);
    fz_var(dev);
    fz_var(failed);
    fz_try(ctx) {
        fz_stext_options options = {};
        options.flags = FZ_STEXT_MEDIABOX_CLIP;
        stext = fz_new_stext_page(ctx, bounds);
        dev = fz_new_stext_device(ctx, stext, &options);
        fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, &cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx) {
        caught.take(ctx);
        failed = 1;
    }
    // Created after the try so the structured-text page is dropped on every return below,
    // including the Cancelled and Failed ones and a throw from vector growth.
    StextGuard guard(ctx, stext);
    if (replay.aborted()) return cancelled();
    if (failed)
        return makeError(ErrorKind::Failed,
                         "cannot read the text of page " + std::to_string(core_->number), caught);

    // Walking the finished page calls nothing that can throw in MuPDF's way.
    PageText text;
    // Counts characters over the whole page. When the 200,001st character comes, count already
    // equals kMaxChars, so truncated is set and the line, block and page loops all stop.
    std::size_t count = 0;
    for (fz_stext_block* block = stext->first_block; block && !text.truncated;
         block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        std::vector<TextLine> lines;
        for (fz_stext_line* line = block->u.t.first_line; line && !text.truncated;
             line = line->next) {
            TextLine out;
            out.box = detail::fromFz(line->bbox);
            for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                if (count == PageText::kMaxChars) {
                    text.truncated = true;
                    break;
                }
                // Code points the text cannot hold read as the replacement character.
                const bool valid =
                    ch->c > 0 && ch->c <= 0x10FFFF && (ch->c < 0xD800 || ch->c > 0xDFFF);
                out.chars.push_back(
                    TextChar{valid ? static_cast<char32_t>(ch->c) : U'\uFFFD', boxOf(ch->quad)});
                ++count;
            }
            if (!out.chars.empty()) lines.push_back(std::move(out));
        }
        if (!lines.empty()) text.blocks.push_back(std::move(lines));
    }
    return text;
}

Result<Image> Page::render(const Rect& area, double scale, const CancelToken* cancel) const {
    const Rect a = area.normalized();
    if (a.isEmpty() || !(scale > 0) || !std::isfinite(scale))
        return Error{ErrorKind::Failed, "nothing to render"};
    // The small subtraction keeps floating error from adding a pixel: 100 × 1.5 gives 150, while
    // 10.1 × 1 rounds up to 11. A tiny area can round to 0 here, and the other render then refuses
    // it as Failed.
    const double w = std::ceil(a.width * scale - 1e-6);
    const double h = std::ceil(a.height * scale - 1e-6);
    if (w > Image::kMaxSide || h > Image::kMaxSide)
        return Error{ErrorKind::TooLarge, "the area is too large at this scale"};
    const Matrix m = Matrix::translation(-a.x, -a.y).then(Matrix::scaling(scale, scale));
    return render(static_cast<int>(w), static_cast<int>(h), m, cancel);
}

} // namespace platform::pdf

/*
 * Opens a PDF file and answers questions about it through a shared DocumentCore. Each call holds
 * the core's recursive mutex and a per-thread MuPDF context, and runs MuPDF inside fz_try with its
 * results carried out in plain locals. Failures become Error values or nullopt. The lock state
 * found at open is cleared only by unlock(), and the page count is taken once and cached. page()
 * and pageNumberOf() call pageCount() while already holding the lock, which the recursive mutex
 * allows. Pages and objects keep the core alive.
 */
#include "platform/pdf/Document.h"

#include "platform/pdf/Internal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace platform::pdf {

using detail::CaughtMessage;
using detail::makeError;
using detail::ThreadContext;

namespace {

// Normalises /Rotate as readers do: any multiple of 90, negative ones too, snapped to the
// nearest of 0, 90, 180, 270.
int snapRotation(int rotate) {
    // Example: -90 wraps to 270 and stays there; 350 rounds (350+45)/90 = 4 to 360, which becomes
    // 0; 100 rounds to 90.
    rotate %= 360;
    if (rotate < 0) rotate += 360;
    rotate = 90 * ((rotate + 45) / 90);
    return rotate >= 360 ? 0 : rotate;
}

} // namespace

Result<Document> Document::open(const std::filesystem::path& path) {
    std::error_code ec;
    // These checks come before MuPDF, so a missing or unreadable file answers Unreadable rather
    // than Damaged.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return Error{ErrorKind::Unreadable, "not a file: " + path.string()};
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
    } else {
        return Error{ErrorKind::Unreadable, "cannot read " + path.string()};
    }

    ThreadContext tc;
    if (!tc) return detail::noContext();
    fz_context* ctx = tc.get();
    const std::string file = path.string();
    const char* cfile = file.c_str();

    pdf_document* doc = nullptr;
    int encrypted = 0;
    int locked = 0;
    int failed = 0;
    CaughtMessage caught;
    // fz_var keeps these locals valid across the longjmp back into fz_catch.
    fz_var(doc);
    fz_var(encrypted);
    fz_var(locked);
    fz_var(failed);
    fz_try(ctx) {
        doc = pdf_open_document(ctx, cfile);
        encrypted = doc->crypt != nullptr;
        locked = pdf_needs_password(ctx, doc);
    }
    fz_catch(ctx) {
        caught.take(ctx);
        failed = 1;
    }
    if (failed) {
        // A document created before the throw is dropped here, so a failed open keeps nothing.
        if (doc) pdf_drop_document(ctx, doc);
        return makeError(ErrorKind::Damaged, "cannot open " + file + " as PDF", caught);
    }

    auto core = std::make_shared<detail::DocumentCore>();
    core->doc = doc;
    core->path = path;
    core->encrypted = encrypted != 0;
    core->locked = locked != 0;
    return Document(std::move(core));
}

const std::filesystem::path& Document::path() const {
    return core_->path;
}

bool Document::isEncrypted() const {
    return core_->encrypted;
}

bool Document::needsPassword() const {
    std::lock_guard lock(core_->mutex);
    return core_->locked;
}

bool Document::unlock(std::string_view password) {
    std::lock_guard lock(core_->mutex);
    // A document that is already unlocked, or was never locked, answers true without trying the
    // password.
    if (!core_->locked) return true;
    ThreadContext tc;
    if (!tc) return false;
    fz_context* ctx = tc.get();
    const std::string pw(password);
    const char* cpw = pw.c_str();
    pdf_document* doc = core_->doc;
    int ok = 0;
    fz_var(ok);
    fz_try(ctx) {
        ok = pdf_authenticate_password(ctx, doc, cpw);
    }
    fz_catch(ctx) {
        ok = 0;
    }
    if (ok) core_->locked = false;
    return ok != 0;
}

Result<int> Document::pageCount() const {
    std::lock_guard lock(core_->mutex);
    if (core_->locked) return Error{ErrorKind::NeedsPassword, "the document is locked"};
    // -1 means not yet counted. The count is taken only after the locked check, so a cached value
    // always comes from a readable document.
    if (core_->pageCount >= 0) return core_->pageCount;
    ThreadContext tc;
    if (!tc) return detail::noContext();
    fz_context* ctx = tc.get();
    pdf_document* doc = core_->doc;
    int count = -1;
    CaughtMessage caught;
    fz_var(count);
    fz_try(ctx) {
        count = pdf_count_pages(ctx, doc);
    }
    fz_catch(ctx) {
        caught.take(ctx);
        count = -1;
    }
    // A negative count and a throw both become Damaged, with the caught text appended.
    if (count < 0) return makeError(ErrorKind::Damaged, "cannot count the pages", caught);
    core_->pageCount = count;
    return count;
}

Result<Page> Document::page(int number) const {
    std::lock_guard lock(core_->mutex);
    // Re-enters the recursive mutex; a locked or uncountable document passes its error on.
    auto count = pageCount();
    if (!count) return count.error();
    if (number < 1 || number > *count)
        return Error{ErrorKind::NoSuchPage, "no page " + std::to_string(number) +
                                                " in a document of " + std::to_string(*count)};
    ThreadContext tc;
    if (!tc) return detail::noContext();
    fz_context* ctx = tc.get();
    pdf_document* doc = core_->doc;

    pdf_page* page = nullptr;
    fz_rect media = fz_empty_rect;
    fz_rect crop = fz_empty_rect;
    fz_rect box = fz_empty_rect;
    fz_matrix ctm = fz_identity;
    int rotate = 0;
    int failed = 0;
    CaughtMessage caught;
    fz_var(page);
    fz_var(media);
    fz_var(crop);
    fz_var(box);
    fz_var(ctm);
    fz_var(rotate);
    fz_var(failed);
    fz_try(ctx) {
        // MuPDF numbers pages from 0, so page 1 is index 0.
        page = pdf_load_page(ctx, doc, number - 1);
        media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(MediaBox)));
        crop = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(CropBox)));
        rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Rotate)));
        // Fills box and ctm, which are stored as PageCore::box and pageMatrix.
        pdf_page_obj_transform(ctx, page->obj, &box, &ctm);
    }
    fz_catch(ctx) {
        caught.take(ctx);
        failed = 1;
    }
    if (failed) {
        if (page) fz_drop_page(ctx, &page->super);
        return makeError(ErrorKind::Damaged, "cannot load page " + std::to_string(number), caught);
    }

    auto core = std::make_shared<detail::PageCore>();
    core->document = core_;
    core->page = page;
    core->number = number;
    core->box = detail::fromFz(box);
    // An empty or absent MediaBox falls back to a fixed 612 by 792 box, and an empty CropBox falls
    // back to the media box.
    core->mediaBox = fz_is_empty_rect(media) ? Rect{0, 0, 612, 792} : detail::fromFz(media);
    core->cropBox = fz_is_empty_rect(crop) ? core->mediaBox : detail::fromFz(crop);
    core->rotation = snapRotation(rotate);
    core->pageMatrix = detail::fromFz(ctm);
    // bounds is the bounding rectangle of box under pageMatrix.
    core->bounds = core->pageMatrix.apply(core->box);
    return Page(std::move(core));
}

std::optional<std::string> Document::title() const {
    std::lock_guard lock(core_->mutex);
    if (core_->locked) return std::nullopt;
    ThreadContext tc;
    if (!tc) return std::nullopt;
    fz_context* ctx = tc.get();
    pdf_document* doc = core_->doc;
    // A title longer than this is cut: it names a document on one line.
    char text[1024] = "";
    int found = -1;
    fz_var(found);
    fz_try(ctx) {
        found = fz_lookup_metadata(ctx, &doc->super, FZ_META_INFO_TITLE, text, sizeof text);
    }
    fz_catch(ctx) {
        found = -1;
    }
    // Zero or a negative value means no title was given or the lookup failed.
    if (found <= 0) return std::nullopt;
    text[sizeof text - 1] = '\0';
    // A result larger than the buffer means the title was cut at the buffer's end, possibly inside
    // a UTF-8 character.
    if (found > static_cast<int>(sizeof text)) {
        // Cut: a character whose bytes did not all fit goes.
        const std::size_t end = std::strlen(text);
        std::size_t lead = end;
        // Walks back over continuation bytes (10xxxxxx) to the lead byte of the last character.
        while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0 && static_cast<unsigned char>(text[lead - 1]) >= 0xC0) {
            const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
            const std::size_t needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
            // Example: for a text ending in E2 82, lead stops just past E2. Only 2 of the 3 bytes
            // E2 needs are present, so the text ends where E2 stood.
            if (end - (lead - 1) < needed) text[lead - 1] = '\0';
        }
    }
    // Control characters (line breaks among them) become spaces; runs of spaces one.
    std::string title;
    for (const char* c = text; *c; ++c) {
        // Example: "A\r\n  B " gives "A B". The first blank after text adds one space, later
        // blanks add none, and the trailing space is trimmed below.
        const bool blank = static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f || *c == ' ';
        if (!blank)
            title += *c;
        else if (!title.empty() && title.back() != ' ')
            title += ' ';
    }
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    if (title.empty()) return std::nullopt;
    return title;
}

Object Document::catalog() const {
    std::lock_guard lock(core_->mutex);
    if (core_->locked) return Object();
    ThreadContext tc;
    if (!tc) return Object();
    fz_context* ctx = tc.get();
    pdf_document* doc = core_->doc;
    pdf_obj* root = nullptr;
    fz_var(root);
    fz_try(ctx) {
        // pdf_keep_obj takes a reference that ~ObjectCore later drops; a missing Root stays null.
        root = pdf_keep_obj(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)));
    }
    fz_catch(ctx) {
        root = nullptr;
    }
    if (!root) return Object();
    auto core = std::make_shared<detail::ObjectCore>();
    core->document = core_;
    core->obj = root;
    return Object(std::move(core));
}

std::optional<int> Document::pageNumberOf(const Object& pageObject) const {
    // A null Object, or one from another document, never matches; this is checked before locking.
    if (!pageObject.core_ || pageObject.core_->document != core_) return std::nullopt;
    std::lock_guard lock(core_->mutex);
    // Also fills the cached count, and fails while the document is locked.
    if (!pageCount().ok()) return std::nullopt;
    ThreadContext tc;
    if (!tc) return std::nullopt;
    fz_context* ctx = tc.get();
    pdf_document* doc = core_->doc;
    pdf_obj* obj = pageObject.core_->obj;
    // Locals written inside fz_try and read in fz_catch are volatile: the jump back may leave a
    // register copy stale. The page count is read inside, so nothing else lives across the jump.
    volatile int index = -1;
    fz_try(ctx) {
        const int count = core_->pageCount >= 0 ? core_->pageCount : 0;
        // Only an indirect page object can be found in the page tree. MuPDF's lookup climbs
        // "Parent" links, so a page outside the tree can come back with a number: confirm it,
        // else search the pages in order.
        if (pdf_is_indirect(ctx, obj) && pdf_is_dict(ctx, obj)) {
            const int num = pdf_to_num(ctx, obj);
            index = pdf_lookup_page_number(ctx, doc, obj);
            // MuPDF's answer is accepted only when it is in range and the page at that index has
            // the same object number.
            if (index < 0 || index >= count ||
                pdf_to_num(ctx, pdf_lookup_page_obj(ctx, doc, index)) != num) {
                index = -1;
                // Fallback: a linear scan over every page, stopping at the first match.
                for (int i = 0; i < count && index < 0; ++i)
                    if (pdf_to_num(ctx, pdf_lookup_page_obj(ctx, doc, i)) == num) index = i;
            }
        }
    }
    fz_catch(ctx) {
        index = -1;
    }
    if (index < 0) return std::nullopt;
    // Turns the 0-based index into a page number.
    return index + 1;
}

} // namespace platform::pdf

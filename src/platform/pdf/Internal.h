#pragma once

// MuPDF stays behind this header: the public headers of the layer do not include it.
//
// Rules kept by every .cpp of the layer:
// - Each thread works with its own clone of the one process-wide context (ThreadContext).
// - A document and everything loaded from it (pages, objects) is touched only while its
//   DocumentCore::mutex is held, so it is never used by two threads at once. Display lists are
//   the exception MuPDF allows: once built they are replayed from any thread.
// - No C++ object with a destructor is created inside an fz_try block: MuPDF unwinds with
//   longjmp, which would skip it. Values cross the block as plain locals and pointers.

#include "platform/pdf/Geometry.h"
#include "platform/pdf/Result.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace platform::pdf::detail {

// The calling thread's context, cloned on first use and dropped when the thread ends. A thread
// whose own clone is already gone (destructors at thread exit) gets one for this scope only.
class ThreadContext {
public:
    ThreadContext();
    ~ThreadContext();
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    fz_context* get() const { return ctx_; }
    explicit operator bool() const { return ctx_ != nullptr; }

private:
    fz_context* ctx_ = nullptr;
    bool owned_ = false;
};

// The renderer's error text, copied out of a fz_catch block without allocating.
struct CaughtMessage {
    char text[256] = "";
    void take(fz_context* ctx);
};

Error makeError(ErrorKind kind, const std::string& what, const CaughtMessage& caught);
Error noContext();

struct DocumentCore {
    std::recursive_mutex mutex;
    pdf_document* doc = nullptr;
    std::filesystem::path path;
    bool encrypted = false;
    bool locked = false;
    int pageCount = -1; // counted once, after unlocking

    ~DocumentCore();
};

struct PageCore {
    std::shared_ptr<DocumentCore> document;
    pdf_page* page = nullptr;
    int number = 0; // from 1
    Rect mediaBox;
    Rect cropBox;
    Rect box; // crop ∩ media, in PDF user space
    int rotation = 0;
    Matrix pageMatrix; // user space → page space
    Rect bounds;       // the box in page space: origin at the top left, y downwards

    std::mutex listMutex;
    fz_display_list* list = nullptr; // built on the first render, then replayed

    ~PageCore();
};

struct ObjectCore {
    std::shared_ptr<DocumentCore> document;
    pdf_obj* obj = nullptr; // kept (reference counted); may be an indirect reference

    ~ObjectCore();
};

inline fz_matrix toFz(const Matrix& m) {
    return fz_matrix{static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                     static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f)};
}
inline Matrix fromFz(const fz_matrix& m) {
    return Matrix{m.a, m.b, m.c, m.d, m.e, m.f};
}
inline Rect fromFz(const fz_rect& r) {
    return Rect::fromCorners(r.x0, r.y0, r.x1, r.y1);
}

} // namespace platform::pdf::detail

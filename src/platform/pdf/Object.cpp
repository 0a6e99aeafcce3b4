/*
 * Reads PDF values through Object handles, each holding a kept pdf_obj and its DocumentCore. Every
 * read goes through guarded(), which takes the document's recursive mutex and a per-thread context
 * and runs a lambda inside fz_try. The lambda only writes plain captured locals, so a throw or a
 * missing context leaves the defaults and callers get a null Object, 0 or nullopt. Child values
 * are kept with pdf_keep_obj and wrapped in new cores that share the document. identity() and
 * VisitedObjects let callers spot repeated objects while walking the graph.
 */
#include "platform/pdf/Object.h"

#include "platform/pdf/Internal.h"

#include <limits>

namespace platform::pdf {

using detail::ThreadContext;

namespace {

// Runs `read` (MuPDF calls on plain values only) with the object's document locked; false when
// the renderer threw.
template <class Read> bool guarded(const detail::ObjectCore& core, Read&& read) {
    // The mutex is recursive, so callers that already hold it (name, string, textString) can take
    // it again.
    std::lock_guard lock(core.document->mutex);
    ThreadContext tc;
    if (!tc) return false;
    fz_context* ctx = tc.get();
    pdf_obj* obj = core.obj;
    int ok = 1;
    fz_var(ok);
    fz_try(ctx) {
        read(ctx, obj);
    }
    fz_catch(ctx) {
        ok = 0;
    }
    return ok != 0;
}

} // namespace

Object::Type Object::type() const {
    if (!core_) return Type::Null;
    Type t = Type::Null;
    const bool ok = guarded(*core_, [&](fz_context* ctx, pdf_obj* obj) {
        if (pdf_is_dict(ctx, obj))
            t = Type::Dictionary;
        else if (pdf_is_array(ctx, obj))
            t = Type::Array;
        else if (pdf_is_name(ctx, obj))
            t = Type::Name;
        else if (pdf_is_string(ctx, obj))
            t = Type::String;
        else if (pdf_is_int(ctx, obj))
            t = Type::Integer;
        else if (pdf_is_real(ctx, obj))
            t = Type::Real;
        else if (pdf_is_bool(ctx, obj))
            t = Type::Boolean;
        else if (pdf_is_stream(ctx, obj))
            t = Type::Dictionary;
    });
    // A throw answers Null even if a test had already set t.
    return ok ? t : Type::Null;
}

Object Object::get(std::string_view key) const {
    if (!core_) return Object();
    const std::string k(key);
    const char* ckey = k.c_str();
    pdf_obj* value = nullptr;
    guarded(*core_, [&](fz_context* ctx, pdf_obj* obj) {
        pdf_obj* v = pdf_dict_gets(ctx, obj, ckey);
        // The borrowed value is kept so it outlives this call; the new core drops it.
        if (v) value = pdf_keep_obj(ctx, v);
    });
    if (!value) return Object();
    auto core = std::make_shared<detail::ObjectCore>();
    core->document = core_->document;
    core->obj = value;
    return Object(std::move(core));
}

std::size_t Object::size() const {
    if (!core_) return 0;
    int n = 0;
    guarded(*core_, [&](fz_context* ctx, pdf_obj* obj) { n = pdf_array_len(ctx, obj); });
    // A non-array, or a failed read, gives 0.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

Object Object::at(std::size_t index) const {
    // An index beyond int's range cannot be passed to MuPDF and answers null.
    if (!core_ || index > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Object();
    const int i = static_cast<int>(index);
    pdf_obj* value = nullptr;
    guarded(*core_, [&](fz_context* ctx, pdf_obj* obj) {
        pdf_obj* v = pdf_array_get(ctx, obj, i);
        if (v) value = pdf_keep_obj(ctx, v);
    });
    if (!value) return Object();
    auto core = std::make_shared<detail::ObjectCore>();
    core->document = core_->document;
    core->obj = value;
    return Object(std::move(core));
}

std::optional<std::string> Object::name() const {
    if (!core_) return std::nullopt;
    // The document stays locked while the borrowed text is copied.
    std::lock_guard lock(core_->document->mutex);
    const char* text = nullptr;
    guarded(*core_, [&](fz_context* ctx, pdf_obj* obj) {
        if (pdf_is_name(ctx, obj)) text = pdf_to_name(ctx, obj);
    });
    if (!text) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> Object::string() const {
    if (!core_) return std::nullopt;
    std::lock_guard lock(core_->document->mutex);
    const char* bytes = nullptr;
    size_t length = 0;
    guarded(*core_, [&](fz_context* ctx, pdf_obj* obj) {
        if (pdf_is_string(ctx, obj)) bytes = pdf_to_string(ctx, obj, &length);
    });
    if (!bytes) return std::nullopt;
    // Copied with its length, so a string with zero bytes stays whole.
    return std::string(bytes, length);
}

std::optional<std::string> Object::textString() const {
    if (!core_) return std::nullopt;
    std::lock_guard lock(core_->document->mutex);
    const char* text = nullptr;
    guarded(*core_, [&](fz_context* ctx, pdf_obj* obj) {
        if (pdf_is_string(ctx, obj)) text = pdf_to_text_string(ctx, obj);
    });
    if (!text) return std::nullopt;
    return std::string(text);
}

std::optional<std::int64_t> Object::integer() const {
    if (!core_) return std::nullopt;
    int isInt = 0;
    int64_t value = 0;
    guarded(*core_, [&](fz_context* ctx, pdf_obj* obj) {
        isInt = pdf_is_int(ctx, obj);
        if (isInt) value = pdf_to_int64(ctx, obj);
    });
    // A real number answers nullopt rather than a converted value.
    if (!isInt) return std::nullopt;
    return value;
}

std::optional<double> Object::number() const {
    if (!core_) return std::nullopt;
    int isNumber = 0;
    int isInt = 0;
    int64_t whole = 0;
    float real = 0;
    guarded(*core_, [&](fz_context* ctx, pdf_obj* obj) {
        isNumber = pdf_is_number(ctx, obj);
        isInt = pdf_is_int(ctx, obj);
        // Integers are read as 64-bit values and reals as float, and both then widen to double.
        if (isInt)
            whole = pdf_to_int64(ctx, obj);
        else if (isNumber)
            real = pdf_to_real(ctx, obj);
    });
    if (!isNumber) return std::nullopt;
    return isInt ? static_cast<double>(whole) : static_cast<double>(real);
}

std::uint64_t Object::identity() const {
    if (!core_) return 0;
    int num = 0;
    guarded(*core_, [&](fz_context* ctx, pdf_obj* obj) {
        if (pdf_is_indirect(ctx, obj)) num = pdf_to_num(ctx, obj);
    });
    // An indirect object is identified by its object number, which every handle to it shares.
    if (num > 0) return static_cast<std::uint64_t>(num);
    // Direct values: their address, marked so that it cannot equal an object number.
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(core_->obj)) | (1ULL << 63);
}

bool Object::isSameObject(const Object& other) const {
    if (!core_ || !other.core_) return false;
    // Identities are compared only within one document, because object numbers repeat across
    // files.
    return core_->document == other.core_->document && identity() == other.identity();
}

bool VisitedObjects::firstVisit(const Object& object) {
    const std::uint64_t id = object.identity();
    // 0 comes only from a null Object, which never counts as a first visit.
    if (id == 0) return false;
    // insert reports false for an identity already seen.
    return seen_.insert(id).second;
}

} // namespace platform::pdf

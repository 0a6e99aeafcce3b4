#pragma once

#include "platform/pdf/Object.h"
#include "platform/pdf/Page.h"
#include "platform/pdf/Result.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::pdf {

namespace detail {
struct DocumentCore;
}

// An open PDF file. Handles are cheap to copy and share one document; the document, its pages
// and objects may be used from any thread, one thread at a time (each call takes the
// document's lock). Damaged files are repaired where the renderer can; what cannot be read
// comes back as an Error, never as a crash.
class Document {
public:
    static Result<Document> open(const std::filesystem::path& path);

    const std::filesystem::path& path() const;
    // The file has an encryption dictionary (whether or not a password is needed to read it).
    bool isEncrypted() const;
    // The file is encrypted and not yet unlocked. Asked once when the file opens (the empty
    // password is tried then) and cleared by a successful unlock().
    bool needsPassword() const;
    // Tries the password (user or owner) on a locked document; true when the document is now
    // readable, which is also the answer for one that needs no password.
    bool unlock(std::string_view password);

    Result<int> pageCount() const;
    // The page by number, from 1.
    Result<Page> page(int number) const;

    // The title its information dictionary gives, in UTF-8, one line, trimmed; nullopt when it
    // gives none (or while the document is locked).
    std::optional<std::string> title() const;

    // The catalog ("Root" of the trailer); null while the document is locked.
    Object catalog() const;
    // The number (from 1) of the page whose dictionary is `pageObject`.
    std::optional<int> pageNumberOf(const Object& pageObject) const;

private:
    explicit Document(std::shared_ptr<detail::DocumentCore> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::DocumentCore> core_;
};

} // namespace platform::pdf

#include "viewers/reader/ReaderOpenPDFDocument.h"

std::optional<platform::pdf::Document> ReaderOpenPDFDocument(const std::filesystem::path& fileURL,
                                                             const std::string& password) {
    if (fileURL.empty()) return std::nullopt;
    auto opened = platform::pdf::Document::open(fileURL);
    if (!opened) return std::nullopt;
    platform::pdf::Document document = std::move(opened).value();
    if (!document.isEncrypted()) return document;
    if (!document.unlock("") && !password.empty()) document.unlock(password);
    if (document.needsPassword()) return std::nullopt;
    return document;
}

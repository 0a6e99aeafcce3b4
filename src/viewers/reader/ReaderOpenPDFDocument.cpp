/*
 * Opens and unlocks PDF files for the reader, and counts the pages that really load, by bisection
 * when the stated count reaches past them.
 */
#include "viewers/reader/ReaderOpenPDFDocument.h"

std::optional<platform::pdf::Document> ReaderOpenPDFDocument(const std::filesystem::path& fileURL,
                                                             const std::string& password) {
    if (fileURL.empty()) return std::nullopt;
    auto opened = platform::pdf::Document::open(fileURL);
    if (!opened) return std::nullopt;
    platform::pdf::Document document = std::move(opened).value();
    if (!document.isEncrypted()) return document;
    // The result of the second unlock is not checked here; needsPassword alone decides success.
    if (!document.unlock("") && !password.empty()) document.unlock(password);
    if (document.needsPassword()) return std::nullopt;
    return document;
}

std::optional<int> ReaderValidPageCount(const platform::pdf::Document& document) {
    const auto stated = document.pageCount();
    if (!stated.ok()) return std::nullopt;
    const int count = *stated;
    if (count <= 0) return 0;
    if (document.page(count).ok()) return count;
    // Pages 1 … good load; bad does not. A tree that is broken in the middle keeps what loads
    // before the break.
    int good = 0, bad = count;
    // good always loads, or is 0, and bad never loads. With a count of 10 and pages 1 to 6
    // loading, the middles are 5, 7 and 6, and the result is 6.
    while (bad - good > 1) {
        const int middle = good + (bad - good) / 2;
        if (document.page(middle).ok())
            good = middle;
        else
            bad = middle;
    }
    return good;
}

#pragma once

#include "platform/pdf/Document.h"

#include <filesystem>
#include <optional>
#include <string>

// Opens the PDF file for the reader and unlocks it when it is encrypted: first with the empty
// password, then with `password` when one is given. nullopt when there is no path, the file does
// not open, or it stays locked. The caller owns the document; each call opens one of its own.
//
// The password is handed to the renderer whole (PDF passwords are limited by the encryption
// method itself, not by a buffer of ours).
std::optional<platform::pdf::Document> ReaderOpenPDFDocument(const std::filesystem::path& fileURL,
                                                             const std::string& password);

// The number of pages the document really has. The count a file states is checked against its
// page tree: when the last stated page does not load (a "/Count" that lies, a tree that loops),
// the highest page that does load is found by bisection. nullopt when the pages cannot be
// counted at all.
std::optional<int> ReaderValidPageCount(const platform::pdf::Document& document);

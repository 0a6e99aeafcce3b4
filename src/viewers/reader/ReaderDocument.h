#pragma once

#include "platform/Clock.h"
#include "viewers/reader/PlistArchive.h"

#include <any>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

// One record per PDF file that the reader shows: its identity (a GUID, which also names its
// thumbnail folder), the page being read, the bookmarked pages and when it was last opened.
// The record is archived per file name in "Reader Metadata" under the application-support
// folder, so the next opening of a file with that name finds it again. Read or made on one
// thread at a time (a worker makes it before the reader opens), then used on the main thread only.
class ReaderDocument {
public:
    // A new GUID: 32 upper-case hexadecimal digits in groups of 8-4-4-4-12.
    static std::string GUID();
    static std::filesystem::path applicationSupportPath();
    static std::filesystem::path documentsPath();
    // "Reader Metadata"/<file name with the extension "plist">; creates the folder (not its
    // parents) and ignores a failure to. Empty for a name that is no file name ("", ".", "..").
    static std::filesystem::path archiveFilePath(const std::string& fileName);
    // True when "%PDF" occurs in the first 1024 bytes, before any zero byte.
    static bool isPDF(const std::filesystem::path& filePath);

    // The archived record of the path's file name, given the path and password; null when there
    // is none or it cannot be read.
    static std::shared_ptr<ReaderDocument>
    unarchiveFromFileName(const std::filesystem::path& filePath, const std::string& password);
    // The archived record, else a new one; null when the file is no PDF.
    static std::shared_ptr<ReaderDocument>
    withDocumentFilePath(const std::filesystem::path& filePath, const std::string& password);
    // A new record for the file, archived at once; null when the file is no PDF.
    static std::shared_ptr<ReaderDocument> initWithFilePath(const std::filesystem::path& filePath,
                                                            const std::string& password);

    // The archive record ("FileGUID", "FileDate", "PageCount", "PageNumber", "Bookmarks",
    // "FileSize", "LastOpen"), and the record read back from one.
    PlistDictionary encodeWithCoder() const;
    static std::shared_ptr<ReaderDocument> initWithCoder(const PlistDictionary& archive);

    // Writes the archive; true when it was written.
    bool archiveDocumentProperties();
    // Re-reads the page count and the title (when the file opens), the file date and size.
    void updateDocumentProperties();
    void refreshGUID() {}

    const std::string& password() const { return password_; }
    void setPassword(std::string password) { password_ = std::move(password); }
    const std::filesystem::path& filePath() const { return filePath_; }
    void setFilePath(std::filesystem::path path) { filePath_ = std::move(path); }
    const std::string& guid() const { return guid_; }
    platform::TimePoint fileDate() const { return fileDate_; }
    platform::TimePoint lastOpen() const { return lastOpen_; }
    void setLastOpen(platform::TimePoint t) { lastOpen_ = t; }
    std::int64_t fileSize() const { return fileSize_; }
    std::optional<std::int64_t> pageCount() const { return pageCount_; }
    std::int64_t pageNumber() const { return pageNumber_; }
    void setPageNumber(std::int64_t page) { pageNumber_ = page; }
    // Changed in place by the reader screen.
    std::set<std::int64_t>& bookmarks() { return bookmarks_; }
    const std::set<std::int64_t>& bookmarks() const { return bookmarks_; }
    // The title the file gives itself, read with the page count; empty when it gives none.
    // Never archived.
    const std::string& title() const { return title_; }
    // The last component of the file path, fixed on first use.
    const std::string& fileName() const;
    // The file's location (a file, never a folder), fixed on first use.
    const std::filesystem::path& fileURL() const;
    // The screen that asked for the document; kept, read by nobody.
    const std::any& originController() const { return originController_; }
    void setOriginController(std::any controller) { originController_ = std::move(controller); }
    bool canEmail() const { return true; }
    bool canExport() const { return true; }
    bool canPrint() const { return true; }

    // A GUID as GUID() makes them (an archive's is checked before it names a folder).
    static bool isValidGUID(const std::string& text);

private:
    ReaderDocument() = default;
    void readFileAttributes();
    void readPages();

    std::string password_;
    std::filesystem::path filePath_;
    std::string guid_;
    platform::TimePoint fileDate_ = PlistArchive::referenceDate();
    platform::TimePoint lastOpen_ = PlistArchive::referenceDate();
    std::int64_t fileSize_ = 0;
    std::optional<std::int64_t> pageCount_;
    std::int64_t pageNumber_ = 1;
    std::set<std::int64_t> bookmarks_;
    std::string title_;
    mutable std::optional<std::string> fileName_;
    mutable std::optional<std::filesystem::path> fileURL_;
    std::any originController_;
};

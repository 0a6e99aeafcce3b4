/*
 * Keeps a PDF's reader state (GUID, page count, current page, bookmarks, file date and size, last
 * open time) and stores it as a property-list dictionary named after the PDF's file name.
 * withDocumentFilePath first tries an archived record through unarchiveFromFileName and
 * initWithCoder. Otherwise initWithFilePath checks the file's header, reads the page count, title
 * and file attributes, and writes a new record at once. encodeWithCoder and initWithCoder map the
 * same keys in opposite directions, and archiveDocumentProperties writes the encoded dictionary
 * back.
 */
#include "viewers/reader/ReaderDocument.h"

#include "platform/Platform.h"
#include "viewers/reader/ReaderOpenPDFDocument.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Keys of the archived dictionary, shared by encodeWithCoder and initWithCoder; renaming one stops
// existing records from yielding that value.
constexpr const char* kFileGUID = "FileGUID";
constexpr const char* kFileDate = "FileDate";
constexpr const char* kPageCount = "PageCount";
constexpr const char* kPageNumber = "PageNumber";
constexpr const char* kBookmarks = "Bookmarks";
constexpr const char* kFileSize = "FileSize";
constexpr const char* kLastOpen = "LastOpen";

// Returns nullopt both when the key is missing and when it holds something other than an integer,
// so callers keep their defaults either way.
std::optional<std::int64_t> integerOf(const PlistDictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return std::nullopt;
    if (auto* i = std::get_if<std::int64_t>(&it->second.value)) return *i;
    return std::nullopt;
}

std::optional<platform::TimePoint> dateOf(const PlistDictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return std::nullopt;
    if (auto* date = std::get_if<PlistDate>(&it->second.value)) return date->time;
    return std::nullopt;
}

} // namespace

std::string ReaderDocument::GUID() {
    // The engine is per thread and seeded once, so calls from several threads never share its
    // state.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uint64_t hi = engine();
    std::uint64_t lo = engine();
    // A random (version 4, variant 1) UUID.
    hi = (hi & ~0xF000ULL) | 0x4000ULL;
    // The result is 8-4-4-4-12 uppercase hex; the third group always starts with 4 and the fourth
    // group's first digit is 8 to B.
    lo = (lo & ~(0xC000ULL << 48)) | (0x8000ULL << 48);
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return text;
}

bool ReaderDocument::isValidGUID(const std::string& text) {
    // Checks only the shape: dashes at 8, 13, 18 and 23 and hex digits of either case elsewhere;
    // the version and variant digits are not checked.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::filesystem::path ReaderDocument::applicationSupportPath() {
    return platform::current().paths->applicationSupport();
}

std::filesystem::path ReaderDocument::documentsPath() {
    return platform::current().paths->documents();
}

std::filesystem::path ReaderDocument::archiveFilePath(const std::string& fileName) {
    // Only the last path component is used, so "a/b.pdf" maps to "Reader Metadata/b.plist"; files
    // with the same name in different folders share one record.
    const std::filesystem::path name = std::filesystem::path(fileName).filename();
    // An empty result tells callers there is no archive path, and they give up.
    if (name.empty() || name == "." || name == "..") return {};
    const auto folder = applicationSupportPath() / "Reader Metadata";
    std::error_code ignored;
    // Failure is ignored here; it shows up later when reading or writing the record fails.
    std::filesystem::create_directory(folder, ignored);
    return folder / std::filesystem::path(name).replace_extension("plist");
}

bool ReaderDocument::isPDF(const std::filesystem::path& filePath) {
    const int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd <= 0) {
        if (fd == 0) ::close(fd);
        return false;
    }
    // One byte past the 1024 read leaves room for the terminator, so strstr cannot run past the
    // buffer.
    char buffer[1024 + 1];
    const ssize_t n = ::read(fd, buffer, 1024);
    ::close(fd);
    if (n < 0) return false;
    buffer[n] = '\0';
    // Text ends at the first zero byte.
    return std::strstr(buffer, "%PDF") != nullptr;
}

std::shared_ptr<ReaderDocument>
ReaderDocument::unarchiveFromFileName(const std::filesystem::path& filePath,
                                      const std::string& password) {
    // The record is looked up by file name alone; path and password are not stored in it and are
    // set from the arguments.
    const auto archive = archiveFilePath(filePath.filename().string());
    if (archive.empty()) return nullptr;
    auto record = PlistArchive::read(archive);
    if (!record) return nullptr;
    auto document = initWithCoder(*record);
    document->filePath_ = filePath;
    document->password_ = password;
    return document;
}

std::shared_ptr<ReaderDocument>
ReaderDocument::withDocumentFilePath(const std::filesystem::path& filePath,
                                     const std::string& password) {
    if (auto archived = unarchiveFromFileName(filePath, password)) return archived;
    return initWithFilePath(filePath, password);
}

std::shared_ptr<ReaderDocument>
ReaderDocument::initWithFilePath(const std::filesystem::path& filePath,
                                 const std::string& password) {
    if (!isPDF(filePath)) return nullptr;
    std::shared_ptr<ReaderDocument> document(new ReaderDocument());
    document->guid_ = GUID();
    document->password_ = password;
    document->filePath_ = filePath;
    // Page count and title are read before the first archive write, so the record saved below
    // already holds them.
    document->pageNumber_ = 1;
    document->readPages();
    document->lastOpen_ = PlistArchive::referenceDate();
    document->readFileAttributes();
    document->archiveDocumentProperties();
    return document;
}

void ReaderDocument::readFileAttributes() {
    struct stat st {};
    // Modification time keeps its nanoseconds, so two saves within the same second still give
    // different dates.
    if (::stat(filePath_.c_str(), &st) != 0) return; // keeps what it had
    fileDate_ = platform::TimePoint(std::chrono::duration_cast<platform::TimePoint::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    fileSize_ = static_cast<std::int64_t>(st.st_size);
}

void ReaderDocument::readPages() {
    auto pdf = ReaderOpenPDFDocument(fileURL(), password_);
    if (!pdf) return;
    // The page count changes only when a valid count is found, while the title is reset to empty
    // when the PDF has none.
    if (auto count = ReaderValidPageCount(*pdf)) pageCount_ = *count;
    title_ = pdf->title().value_or(std::string());
}

void ReaderDocument::updateDocumentProperties() {
    readPages();
    readFileAttributes();
}

PlistDictionary ReaderDocument::encodeWithCoder() const {
    PlistArray marks;
    marks.reserve(bookmarks_.size());
    // Built in place: g++ 12 at -O2 takes a moved-from temporary variant for uninitialised.
    for (std::int64_t page : bookmarks_)
        marks.emplace_back().value.emplace<std::int64_t>(page);
    // Bookmarks come from a set, so they are stored in ascending order and without duplicates.
    PlistDictionary d{
        {kFileGUID, PlistValue{guid_}},         {kFileDate, PlistValue{PlistDate{fileDate_}}},
        {kPageNumber, PlistValue{pageNumber_}}, {kBookmarks, PlistValue{std::move(marks)}},
        {kFileSize, PlistValue{fileSize_}},     {kLastOpen, PlistValue{PlistDate{lastOpen_}}},
    };
    // PageCount is left out when it is unknown, and initWithCoder reads a missing key back as
    // unknown.
    if (pageCount_) d[kPageCount] = PlistValue{*pageCount_};
    return d;
}

std::shared_ptr<ReaderDocument> ReaderDocument::initWithCoder(const PlistDictionary& archive) {
    std::shared_ptr<ReaderDocument> document(new ReaderDocument());
    auto guid = archive.find(kFileGUID);
    const std::string* text =
        guid == archive.end() ? nullptr : std::get_if<std::string>(&guid->second.value);
    // The GUID names a folder under the caches: only a well-formed one is taken.
    document->guid_ = text && isValidGUID(*text) ? *text : GUID();
    if (auto date = dateOf(archive, kFileDate)) document->fileDate_ = *date;
    // Unlike the other fields, the page count is overwritten: a missing or non-integer entry makes
    // it unknown.
    document->pageCount_ = integerOf(archive, kPageCount);
    if (auto page = integerOf(archive, kPageNumber)) document->pageNumber_ = *page;
    if (auto size = integerOf(archive, kFileSize)) document->fileSize_ = *size;
    if (auto date = dateOf(archive, kLastOpen)) document->lastOpen_ = *date;
    // Entries that are not integers are skipped, and repeated pages collapse into one bookmark.
    if (auto it = archive.find(kBookmarks); it != archive.end())
        if (auto* marks = std::get_if<PlistArray>(&it->second.value))
            for (const auto& mark : *marks)
                if (auto* page = std::get_if<std::int64_t>(&mark.value))
                    document->bookmarks_.insert(*page);
    return document;
}

bool ReaderDocument::archiveDocumentProperties() {
    const auto path = archiveFilePath(fileName());
    if (path.empty()) return false;
    // Success is when the write returns no value; any returned value means the record was not
    // saved.
    return !PlistArchive::write(path, encodeWithCoder()).has_value();
}

const std::string& ReaderDocument::fileName() const {
    // Both names are computed on first use and then cached.
    if (!fileName_) fileName_ = filePath_.filename().string();
    return *fileName_;
}

const std::filesystem::path& ReaderDocument::fileURL() const {
    if (!fileURL_) fileURL_ = filePath_;
    return *fileURL_;
}

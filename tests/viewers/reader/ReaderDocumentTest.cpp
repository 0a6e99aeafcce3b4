/*
 * Tests ReaderDocument, the record the reader keeps for each PDF, and the PlistArchive
 * property-list file that stores it in the Reader Metadata folder. withDocumentFilePath takes an
 * archived record of the same file name when one reads back, and otherwise builds a new record
 * from the file and archives it at once. updateDocumentProperties refreshes a record from the
 * file. The tests also cover PDF sniffing, GUID form and validation, archive path derivation, bad
 * archive content, field round trips through encodeWithCoder and initWithCoder, failed writes,
 * password unlocking through ReaderOpenPDFDocument, and the archive's value kinds and size limit.
 */
#include "viewers/reader/ReaderDocument.h"

#include "platform/pdf/PdfTestFiles.h"
#include "support/TestSupport.h"
#include "viewers/reader/ReaderOpenPDFDocument.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

class ReaderDocumentTest : public ::testing::Test {
protected:
    // Writes under the test platform's root and creates parent folders, so names with subfolders
    // work.
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = platform_.root() / name;
        std::filesystem::create_directories(path.parent_path());
        pdf_test::writeFile(path, bytes);
        return path;
    }
    // The archive path depends only on the file name, never on the file's folder.
    std::filesystem::path archiveOf(const std::string& fileName) {
        return ReaderDocument::archiveFilePath(fileName);
    }
    testing_support::TestPlatform platform_;
};

TEST_F(ReaderDocumentTest, IsPDFLooksForTheMarkerBeforeAnyZeroByteInTheFirstKilobyte) {
    struct Case {
        std::string name;
        std::string bytes;
        bool pdf;
    } cases[] = {
        {"plain", pdf_test::pages(1), true},
        {"marker at 100", std::string(100, 'x') + "%PDF-1.4", true},
        {"marker at 1020", std::string(1020, 'x') + "%PDF", true},
        {"marker across byte 1024", std::string(1021, 'x') + "%PDF", false},
        {"marker after 1024", std::string(2000, 'x') + "%PDF", false},
        {"zero byte before marker", std::string("abc") + '\0' + "%PDF", false},
        {"no marker", "hello world", false},
        {"empty", "", false},
        {"lower case", "%pdf-1.4", false},
    };
    // The marker counts only if all four bytes lie in the first 1024. At 1020 they end at byte
    // 1024 and pass; at 1021 they end at 1025 and fail. A zero byte before the marker ends the
    // search, and the match is case-sensitive.
    for (const auto& c : cases)
        EXPECT_EQ(ReaderDocument::isPDF(write("f.bin", c.bytes)), c.pdf) << c.name;
    // A missing file and a directory both give false.
    EXPECT_FALSE(ReaderDocument::isPDF(platform_.root() / "missing.pdf"));
    EXPECT_FALSE(ReaderDocument::isPDF(platform_.root()));
}

TEST_F(ReaderDocumentTest, GUIDsAreUpperCaseUUIDs) {
    // The version 4 UUID form in upper case: the third group starts with 4 and the fourth group
    // with 8, 9, A or B.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto guid = ReaderDocument::GUID();
        EXPECT_TRUE(std::regex_match(guid, form)) << guid;
        EXPECT_TRUE(ReaderDocument::isValidGUID(guid));
        seen.insert(guid);
    }
    // Fifty calls must give fifty distinct values.
    EXPECT_EQ(seen.size(), 50u);
    // Rejected: the empty string, a path, a 36-character string without dashes, and the right
    // shape with non-hex letters.
    for (const char* bad : {"", "../../etc", "0123456789ABCDEF0123456789ABCDEF0123",
                            "ZZZZZZZZ-0000-0000-0000-000000000000"})
        EXPECT_FALSE(ReaderDocument::isValidGUID(bad)) << bad;
}

TEST_F(ReaderDocumentTest, ArchivePathReplacesTheExtensionInReaderMetadata) {
    const auto folder = platform_.root();
    // Only the extension after the last dot becomes .plist; a name with no dot gets .plist
    // appended.
    EXPECT_EQ(archiveOf("report.pdf").filename(), "report.plist");
    EXPECT_EQ(archiveOf("report.pdf").parent_path().filename(), "Reader Metadata");
    // Asking for the archive path creates its folder.
    EXPECT_TRUE(std::filesystem::is_directory(archiveOf("report.pdf").parent_path()));
    EXPECT_EQ(archiveOf("a.b.pdf").filename(), "a.b.plist");
    EXPECT_EQ(archiveOf("noext").filename(), "noext.plist");
    EXPECT_EQ(archiveOf("sub/dir/x.pdf").filename(), "x.plist"); // never outside the folder
    // Empty and .. names give an empty path instead of one outside the folder.
    EXPECT_TRUE(archiveOf("").empty());
    EXPECT_TRUE(archiveOf("..").empty());
}

TEST_F(ReaderDocumentTest, NewRecordIsFilledFromTheFileAndArchivedAtOnce) {
    const auto path = write("docs/report.pdf", pdf_test::pages(3));
    auto doc = ReaderDocument::withDocumentFilePath(path, "");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(ReaderDocument::isValidGUID(doc->guid()));
    EXPECT_EQ(doc->pageCount(), 3);
    EXPECT_EQ(doc->pageNumber(), 1);
    EXPECT_TRUE(doc->bookmarks().empty());
    // A record that has never been opened carries the archive's reference date as its last-open
    // time.
    EXPECT_EQ(doc->lastOpen(), PlistArchive::referenceDate());
    EXPECT_EQ(doc->fileSize(), static_cast<std::int64_t>(std::filesystem::file_size(path)));
    // fileDate is taken from the file, which is later than the reference date.
    EXPECT_GT(doc->fileDate(), PlistArchive::referenceDate());
    EXPECT_EQ(doc->fileName(), "report.pdf");
    EXPECT_EQ(doc->fileURL(), path);
    EXPECT_TRUE(doc->canEmail() && doc->canExport() && doc->canPrint());
    EXPECT_TRUE(std::filesystem::exists(archiveOf("report.pdf")));

    // Bytes that are not a PDF give no record, and nothing is archived for them.
    EXPECT_FALSE(ReaderDocument::withDocumentFilePath(write("fake.pdf", "not a pdf"), ""));
    EXPECT_FALSE(std::filesystem::exists(archiveOf("fake.pdf")));
}

TEST_F(ReaderDocumentTest, ASecondFileOfTheSameNameTakesTheArchivedRecord) {
    auto first =
        ReaderDocument::withDocumentFilePath(write("a/report.pdf", pdf_test::pages(3)), "");
    ASSERT_TRUE(first);
    first->setPageNumber(2);
    first->bookmarks().insert({1, 3});
    // The milliseconds end in 123. The archive keeps whole seconds, so the value reads back ending
    // in 000.
    first->setLastOpen(platform::fromMillis(1700000000123));
    ASSERT_TRUE(first->archiveDocumentProperties());

    const auto otherPath = write("b/report.pdf", pdf_test::pages(5));
    auto second = ReaderDocument::withDocumentFilePath(otherPath, "pw");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->guid(), first->guid());
    EXPECT_EQ(second->pageNumber(), 2);
    EXPECT_EQ(second->bookmarks(), (std::set<std::int64_t>{1, 3}));
    EXPECT_EQ(second->pageCount(), 3); // as archived, until refreshed
    // The archive keeps dates to the second.
    EXPECT_EQ(second->fileDate(), std::chrono::floor<std::chrono::seconds>(first->fileDate()));
    EXPECT_EQ(second->fileSize(), first->fileSize());
    EXPECT_EQ(second->lastOpen(), platform::fromMillis(1700000000000));
    // Path and password come from the current call, because the archive holds neither.
    EXPECT_EQ(second->filePath(), otherPath);
    EXPECT_EQ(second->password(), "pw");

    // Refreshing reads the new file, replacing the archived count 3 with 5 and the archived size
    // with this file's size.
    second->updateDocumentProperties();
    EXPECT_EQ(second->pageCount(), 5);
    EXPECT_EQ(second->fileSize(), static_cast<std::int64_t>(std::filesystem::file_size(otherPath)));
}

TEST_F(ReaderDocumentTest, ArchiveReadingFillsGapsAndDistrustsItsContent) {
    const auto path = write("x.pdf", pdf_test::pages(1));
    struct Case {
        std::string name;
        std::string xml; // empty: a file that is no property list
        bool keepsGuid;
    } cases[] = {
        {"no GUID, no bookmarks", "<dict><key>PageNumber</key><integer>4</integer></dict>", false},
        {"GUID that is a path", "<dict><key>FileGUID</key><string>../../x</string></dict>", false},
        {"GUID of the wrong kind", "<dict><key>FileGUID</key><integer>7</integer></dict>", false},
        {"well formed",
         "<dict><key>FileGUID</key><string>0A1B2C3D-0000-4000-8000-00000000000F</string>"
         "<key>Bookmarks</key><array><integer>2</integer><string>x</string></array></dict>",
         true},
    };
    // Every case still gives a record. A missing, path-like or non-string GUID is replaced by a
    // fresh valid one. In the well-formed case the GUID is kept, and the string inside Bookmarks
    // is skipped, leaving {2}.
    for (const auto& c : cases) {
        pdf_test::writeFile(archiveOf("x.pdf"),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
                                c.xml + "</plist>\n");
        auto doc = ReaderDocument::unarchiveFromFileName(path, "");
        ASSERT_TRUE(doc) << c.name;
        EXPECT_TRUE(ReaderDocument::isValidGUID(doc->guid())) << c.name;
        EXPECT_EQ(doc->guid() == "0A1B2C3D-0000-4000-8000-00000000000F", c.keepsGuid) << c.name;
        EXPECT_EQ(doc->bookmarks(),
                  c.keepsGuid ? std::set<std::int64_t>{2} : std::set<std::int64_t>{})
            << c.name;
    }
    // The last archive written has no PageCount, so the record has no count until it is refreshed.
    EXPECT_EQ(ReaderDocument::unarchiveFromFileName(path, "")->pageCount(), std::nullopt);

    // Bytes that do not parse to a dictionary make unarchiving fail. withDocumentFilePath then
    // writes a new record over them, and that record unarchives again.
    for (const std::string junk :
         {"", "garbage", "<plist><array/></plist>", "<plist><dict><key>a</key>"}) {
        pdf_test::writeFile(archiveOf("x.pdf"), junk);
        EXPECT_FALSE(ReaderDocument::unarchiveFromFileName(path, "")) << junk;
        auto fresh = ReaderDocument::withDocumentFilePath(path, "");
        ASSERT_TRUE(fresh) << junk; // a new record, archived over the bad file
        EXPECT_TRUE(ReaderDocument::unarchiveFromFileName(path, ""));
    }
}

TEST_F(ReaderDocumentTest, ArchiveRoundTripsEveryField) {
    auto doc = ReaderDocument::withDocumentFilePath(write("r.pdf", pdf_test::pages(2)), "");
    ASSERT_TRUE(doc);
    doc->bookmarks().insert({2, 7, 9});
    doc->setPageNumber(9);
    doc->setLastOpen(platform::fromMillis(1718445600000));
    // encodeWithCoder produces only the seven archived keys.
    const auto coded = doc->encodeWithCoder();
    for (const char* key :
         {"FileGUID", "FileDate", "PageCount", "PageNumber", "Bookmarks", "FileSize", "LastOpen"})
        EXPECT_TRUE(coded.count(key)) << key;
    EXPECT_EQ(coded.size(), 7u); // no path, name, password or screen

    // A record rebuilt from the coded form has no password, since none is coded.
    auto back = ReaderDocument::initWithCoder(coded);
    EXPECT_EQ(back->guid(), doc->guid());
    EXPECT_EQ(back->bookmarks(), doc->bookmarks());
    EXPECT_EQ(back->pageNumber(), 9);
    EXPECT_EQ(back->pageCount(), 2);
    EXPECT_EQ(back->lastOpen(), doc->lastOpen());
    EXPECT_TRUE(back->password().empty());

    ASSERT_TRUE(doc->archiveDocumentProperties());
    // The record is also read back from disk, to check that the same fields survive the file
    // format and not only the in-memory coding.
    auto disk = PlistArchive::read(archiveOf("r.pdf"));
    ASSERT_TRUE(disk);
    auto fromDisk = ReaderDocument::initWithCoder(*disk);
    EXPECT_EQ(fromDisk->guid(), doc->guid());
    EXPECT_EQ(fromDisk->bookmarks(), doc->bookmarks());
    EXPECT_EQ(fromDisk->lastOpen(), doc->lastOpen());
    EXPECT_EQ(fromDisk->fileSize(), doc->fileSize());
}

TEST_F(ReaderDocumentTest, FailedArchiveWriteIsReportedAndChangesNothing) {
    auto doc = ReaderDocument::withDocumentFilePath(write("w.pdf", pdf_test::pages(1)), "");
    ASSERT_TRUE(doc);
    const auto archive = archiveOf("w.pdf");
    std::filesystem::remove(archive);
    std::filesystem::create_directory(archive); // a folder where the file should go
    doc->setPageNumber(1);
    // The failure is reported as false, and the record's in-memory page number stays as set.
    EXPECT_FALSE(doc->archiveDocumentProperties());
    EXPECT_EQ(doc->pageNumber(), 1);
}

TEST_F(ReaderDocumentTest, OpenUnlocksWithTheEmptyPasswordThenTheGivenOne) {
    const auto plain = write("plain.pdf", pdf_test::pages(2));
    // locked.pdf opens with user password secret or owner password owner. open.pdf has an empty
    // user password.
    ASSERT_TRUE(pdf_test::encryptFile(plain, platform_.root() / "locked.pdf", "secret", "owner"));
    ASSERT_TRUE(pdf_test::encryptFile(plain, platform_.root() / "open.pdf", "", "owner"));
    const auto locked = platform_.root() / "locked.pdf";
    const auto open = platform_.root() / "open.pdf";
    struct Case {
        std::filesystem::path path;
        std::string password;
        bool opens;
    } cases[] = {
        {plain, "", true},        {plain, "whatever", true},
        {open, "", true},         {open, "wrong", true},
        {locked, "", false},      {locked, "wrong", false},
        {locked, "secret", true}, {locked, "owner", true},
        {"", "secret", false},    {platform_.root() / "none.pdf", "", false},
    };
    for (const auto& c : cases) {
        // The empty password is tried first and then the given one, which is why the plain and
        // open files open even with a wrong password.
        auto doc = ReaderOpenPDFDocument(c.path, c.password);
        EXPECT_EQ(doc.has_value(), c.opens) << c.path << " / " << c.password;
        if (doc) {
            EXPECT_EQ(*doc->pageCount(), 2);
        }
    }

    // A locked file still gives a record, without a page count unless its password is given.
    auto noPassword = ReaderDocument::initWithFilePath(locked, "");
    ASSERT_TRUE(noPassword);
    EXPECT_EQ(noPassword->pageCount(), std::nullopt);
    // With its password, the locked file gives a record with its page count.
    EXPECT_EQ(ReaderDocument::initWithFilePath(locked, "secret")->pageCount(), 2);
}

TEST_F(ReaderDocumentTest, PlistArchiveKeepsEveryValueKind) {
    // One value of each kind: text with characters XML must escape, a negative integer, a 2^40
    // integer beyond 32 bits, a real, a boolean, two dates, and a mixed array.
    const PlistDictionary record{
        {"text", PlistValue{std::string("Caffè & <b>")}},
        {"int", PlistValue{std::int64_t{-42}}},
        {"big", PlistValue{std::int64_t{1} << 40}},
        {"real", PlistValue{2.5}},
        {"yes", PlistValue{true}},
        {"date", PlistValue{PlistDate{platform::fromMillis(1718445600000)}}},
        {"old", PlistValue{PlistDate{platform::fromMillis(0)}}},
        {"list", PlistValue{PlistArray{PlistValue{std::int64_t{1}}, PlistValue{std::string("x")}}}},
    };
    const auto path = platform_.root() / "r.plist";
    // write returns an empty optional on success and holds an error otherwise.
    ASSERT_FALSE(PlistArchive::write(path, record).has_value());
    auto back = PlistArchive::read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, record);
    // The written file is an XML property list.
    EXPECT_NE(platform::readFile(path)->find("<plist"), std::string::npos);

    // A file one byte over kMaxFileSize is refused on read, whatever it contains.
    pdf_test::writeFile(path, std::string(PlistArchive::kMaxFileSize + 1, ' '));
    EXPECT_FALSE(PlistArchive::read(path));
    EXPECT_FALSE(PlistArchive::read(platform_.root() / "missing.plist"));
    std::filesystem::create_directory(platform_.root() / "taken.plist");
    // Writing where a directory stands fails and returns an error.
    EXPECT_TRUE(PlistArchive::write(platform_.root() / "taken.plist", record).has_value());
}

} // namespace

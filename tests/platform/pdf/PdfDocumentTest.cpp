/*
 * Tests platform::pdf::Document and its pages against PDFs built in memory with the pdf_test
 * helpers and written into a temporary directory for each test. The tests cover opening and page
 * lookup, titles from the information dictionary, how unreadable and damaged files are classified,
 * and survival of broken files. They also cover page boxes, rotation, page and fit matrices,
 * rendering of areas with cancellation and size limits, rendering and text reading from several
 * threads, encrypted files and their passwords, and text with character boxes. Expected pixels and
 * boxes come from simple content that fills known rectangles.
 */
#include "platform/pdf/Document.h"
#include "platform/pdf/PdfTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

using platform::Image;
using namespace platform::pdf;

namespace {

// Each test gets its own TempDir. That is why a test may reuse one file name, rewriting it for
// each case.
class PdfDocument : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        pdf_test::writeFile(path, bytes);
        return path;
    }
    Document open(const std::string& name, const std::string& bytes) {
        auto doc = Document::open(write(name, bytes));
        // EXPECT rather than ASSERT: a failed open is recorded together with its error message,
        // and the caller goes on.
        EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message);
        return std::move(doc).value();
    }
    testing_support::TempDir dir_;
};

// Opaque RGBA values that rendered pixels are compared against.
Image::Pixel black{0, 0, 0, 255};
Image::Pixel white{255, 255, 255, 255};

TEST_F(PdfDocument, OpensAndCountsPages) {
    // page(n) is the last valid page, and 0, -1 and n + 1 must give NoSuchPage, so pages are
    // numbered from 1 to pageCount().
    for (int n : {1, 3, 12}) {
        Document doc = open("p" + std::to_string(n) + ".pdf", pdf_test::pages(n));
        EXPECT_FALSE(doc.isEncrypted());
        EXPECT_FALSE(doc.needsPassword());
        // Unlocking a document that is not encrypted succeeds with any password.
        EXPECT_TRUE(doc.unlock("anything")); // nothing to unlock
        ASSERT_TRUE(doc.pageCount().ok());
        EXPECT_EQ(*doc.pageCount(), n);
        EXPECT_TRUE(doc.page(n).ok());
        for (int bad : {0, -1, n + 1}) {
            auto page = doc.page(bad);
            ASSERT_FALSE(page.ok());
            EXPECT_EQ(page.error().kind, platform::pdf::ErrorKind::NoSuchPage);
        }
    }
}

// A one-page document whose trailer has the information dictionary `info` ("" for none).
std::string withInfo(const std::string& info) {
    // The catalog and page-tree numbers are reserved before their contents are known, because the
    // page names its parent and the parent lists the page; set() fills them in once the numbers
    // exist.
    pdf_test::PdfBuilder b;
    const int catalog = b.reserve();
    const int pages = b.reserve();
    const int page = b.add("<< /Type /Page /Parent " + std::to_string(pages) +
                           " 0 R /MediaBox [0 0 200 100] >>");
    b.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    if (info.empty()) return b.finish(catalog);
    const int dict = b.add(info);
    // The second argument to finish() adds an /Info entry that points at the dictionary object.
    return b.finish(catalog, "/Info " + std::to_string(dict) + " 0 R");
}

// Checks only the shape of each sequence. A lead byte below 0x80 takes 1 byte, from 0xC0 it takes
// 2, from 0xE0 3 and from 0xF0 4. A lone continuation byte (0x80 to 0xBF) as lead, a sequence
// running past the end, or a following byte that is not 10xxxxxx fails. For example, "\xc3\xa0"
// passes, but "\xc3" alone fails on i + n > size.
bool isWholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST_F(PdfDocument, TheTitleIsTheInformationDictionarysOnOneLine) {
    // A hex UTF-16 string: the FEFF mark, then 1500 copies of U+00E0, which come to 3000 bytes in
    // UTF-8. The title must therefore be cut, and cutting at an odd byte count would split a
    // character.
    std::string longTitle = "<FEFF";
    for (int i = 0; i < 1500; ++i)
        longTitle += "00E0"; // à, two bytes each in UTF-8
    longTitle += ">";
    // Expected titles: a literal string in the document encoding and a UTF-16 string both come out
    // as UTF-8. The escapes \n and \t become spaces, with the ends trimmed. A blank title, a
    // missing /Title, a number, or no information dictionary gives nullopt.
    const struct {
        const char* what;
        std::string info;
        std::optional<std::string> title;
    } cases[] = {
        {"document encoding", "<< /Title (Politica per la qualit\xe0) >>",
         "Politica per la qualit\xc3\xa0"},
        {"UTF-16", "<< /Title <FEFF004300690074007400E0> >>", "Citt\xc3\xa0"},
        {"lines and tabs", "<< /Title (  Riga uno\\nriga\\tdue  ) >>", "Riga uno riga due"},
        {"blank", "<< /Title (   ) >>", std::nullopt},
        {"no title", "<< /Author (Qualcuno) >>", std::nullopt},
        {"a number", "<< /Title 12 >>", std::nullopt},
        {"no information", "", std::nullopt},
    };
    for (const auto& c : cases) {
        Document doc = open("titled.pdf", withInfo(c.info));
        EXPECT_EQ(doc.title(), c.title) << c.what;
    }
    // A very long title is cut on a whole character.
    auto cut = open("long.pdf", withInfo("<< /Title " + longTitle + " >>")).title();
    ASSERT_TRUE(cut);
    EXPECT_GT(cut->size(), 900u);
    EXPECT_LT(cut->size(), 1024u);
    EXPECT_TRUE(isWholeUtf8(*cut));
}

TEST_F(PdfDocument, RefusesWhatIsNoReadablePdfWithAClearError) {
    // A directory with a file's name must be refused as Unreadable, like a missing file.
    std::filesystem::create_directory(dir_ / "folder");
    const std::string good = pdf_test::pages(2);
    struct Case {
        std::string name;
        std::optional<std::string> bytes; // nullopt: do not create
        platform::pdf::ErrorKind kind;
    } cases[] = {
        {"missing.pdf", std::nullopt, platform::pdf::ErrorKind::Unreadable},
        {"folder", std::nullopt, platform::pdf::ErrorKind::Unreadable},
        {"empty.pdf", std::string(), platform::pdf::ErrorKind::Damaged},
        {"text.pdf", std::string("just some words, no PDF here\n"),
         platform::pdf::ErrorKind::Damaged},
        {"binary.pdf", std::string("%PDF-1.4\n\x01\x02\x03\xff\xfe garbage"),
         platform::pdf::ErrorKind::Damaged},
    };
    // Only cases with bytes are written. Unreadable means the file could not be read at all, and
    // Damaged means it was read but is no PDF; either message must name the file.
    for (const auto& c : cases) {
        if (c.bytes) write(c.name, *c.bytes);
        auto doc = Document::open(dir_ / c.name);
        ASSERT_FALSE(doc.ok()) << c.name;
        EXPECT_EQ(doc.error().kind, c.kind) << c.name << ": " << doc.error().message;
        EXPECT_NE(doc.error().message.find(c.name), std::string::npos) << doc.error().message;
    }
}

// Broken inputs: half a file, the file cut before its cross-reference table, a page tree with
// /Kids renamed, a startxref whose first three digits become 999, content with an unknown font and
// unclosed q, and a page tree that lists itself. Refusing at any step passes; only crashing or a
// null image from a successful render fails.
TEST_F(PdfDocument, BrokenFilesNeverCrash) {
    const std::string good = pdf_test::pages(3);
    std::vector<std::string> broken = {
        good.substr(0, good.size() / 2),   // cut in the middle
        good.substr(0, good.find("xref")), // no cross-reference table
        [&] {
            auto s = good;
            s.replace(s.find("/Kids"), 5, "/Kidz");
            return s;
        }(),
        [&] {
            auto s = good;
            // + 10 skips "startxref\n", so the replacement lands on the offset number itself.
            s.replace(s.find("startxref\n") + 10, 3, "999");
            return s;
        }(),
        pdf_test::makeDocument(
            {pdf_test::PageSpec{.content = "0 0 0 rg 0 0 100 re f BT /F9 Tf ET q q q"}}),
        // A page tree that contains itself.
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n",
    };
    for (std::size_t i = 0; i < broken.size(); ++i) {
        auto doc = Document::open(write("broken" + std::to_string(i) + ".pdf", broken[i]));
        if (!doc.ok()) continue; // refusing is fine
        auto count = doc->pageCount();
        if (!count.ok()) continue;
        // At most three pages are tried, each rendered at half scale.
        for (int p = 1; p <= std::min(*count, 3); ++p) {
            auto page = doc->page(p);
            if (!page.ok()) continue;
            auto image = page->render(page->bounds(), 0.5);
            if (image.ok()) {
                EXPECT_FALSE(image->isNull());
            }
        }
    }
}

TEST_F(PdfDocument, PageBoxesRotationAndSize) {
    // box is the crop box cut to the media box, with its corners sorted: [150 -50 300 50] against
    // 200 × 100 leaves x 150..200 and y 0..50, so {150, 0, 50, 50}. Rotation comes back as 0, 90,
    // 180 or 270 (-90 gives 270, 540 gives 180, 45 gives 90), and size swaps width and height for
    // 90 and 270.
    struct Case {
        pdf_test::PageSpec spec;
        Rect box;
        int rotation;
        Size size;
    } cases[] = {
        {{.width = 595, .height = 842}, {0, 0, 595, 842}, 0, {595, 842}},
        {{.width = 842, .height = 595, .rotate = 90}, {0, 0, 842, 595}, 90, {595, 842}},
        {{.width = 200, .height = 100, .rotate = -90}, {0, 0, 200, 100}, 270, {100, 200}},
        {{.width = 200, .height = 100, .rotate = 540}, {0, 0, 200, 100}, 180, {200, 100}},
        {{.width = 200, .height = 100, .rotate = 45}, {0, 0, 200, 100}, 90, {100, 200}},
        {{.width = 200, .height = 100, .cropBox = "[50 20 150 80]"},
         {50, 20, 100, 60},
         0,
         {100, 60}},
        // The crop box reaches beyond the media box: only the common part is visible.
        {{.width = 200, .height = 100, .cropBox = "[150 -50 300 50]"},
         {150, 0, 50, 50},
         0,
         {50, 50}},
        // Corners given the other way round.
        {{.width = 200, .height = 100, .cropBox = "[150 80 50 20]"},
         {50, 20, 100, 60},
         0,
         {100, 60}},
    };
    for (const auto& c : cases) {
        Document doc = open("box.pdf", pdf_test::makeDocument({c.spec}));
        auto page = doc.page(1);
        ASSERT_TRUE(page.ok());
        EXPECT_EQ(page->box(), c.box) << c.spec.cropBox << " rotate " << c.spec.rotate;
        EXPECT_EQ(page->rotation(), c.rotation);
        EXPECT_EQ(page->size(), c.size);
        EXPECT_EQ(page->bounds(), (Rect{0, 0, c.size.width, c.size.height}));
        // The media box keeps the whole page whatever the crop box is.
        EXPECT_EQ(page->mediaBox(), (Rect{0, 0, c.spec.width, c.spec.height}));
    }
}

TEST_F(PdfDocument, PageMatrixMapsUserSpaceToTheShownPage) {
    Document doc =
        open("rot.pdf", pdf_test::makeDocument({{.width = 200, .height = 100, .rotate = 90}}));
    auto page = doc.page(1);
    ASSERT_TRUE(page.ok());
    const Matrix m = page->pageMatrix();
    // Turned a quarter clockwise: the bottom left corner of the page comes to the top left.
    const Point bottomLeft = m.apply(Point{0, 0});
    // The far corner (200, 100) lands at (100, 200), the bottom right of the 100 × 200 page as
    // shown, so page-space y grows downward.
    const Point topRight = m.apply(Point{200, 100});
    EXPECT_NEAR(bottomLeft.x, 0, 1e-3);
    EXPECT_NEAR(bottomLeft.y, 0, 1e-3);
    EXPECT_NEAR(topRight.x, 100, 1e-3);
    EXPECT_NEAR(topRight.y, 200, 1e-3);
}

// The page is 200 × 100, and the scale is the smaller of the two ratios. Into 100 × 100 it is 0.5,
// giving 100 × 50 centred at y = (100 - 50) / 2 = 25. Into {10, 10, 400, 400} it is 2, giving 400
// × 200 at y = 10 + 100 = 110.
TEST_F(PdfDocument, FitTransformScalesBothWaysAndCentres) {
    Document doc = open("fit.pdf", pdf_test::pages(1)); // 200 × 100
    auto page = doc.page(1);
    ASSERT_TRUE(page.ok());
    struct Case {
        Rect target;
        Rect expected;
    } cases[] = {
        {{0, 0, 100, 100}, {0, 25, 100, 50}},
        {{0, 0, 800, 400}, {0, 0, 800, 400}}, // scales up too
        {{10, 10, 400, 400}, {10, 110, 400, 200}},
    };
    for (const auto& c : cases) {
        const Rect r = page->fitTransform(c.target).apply(page->bounds());
        EXPECT_NEAR(r.x, c.expected.x, 1e-9);
        EXPECT_NEAR(r.y, c.expected.y, 1e-9);
        EXPECT_NEAR(r.width, c.expected.width, 1e-9);
        EXPECT_NEAR(r.height, c.expected.height, 1e-9);
    }
}

TEST_F(PdfDocument, RendersTheAreaAskedFor) {
    Document doc = open("r.pdf", pdf_test::pages(1)); // black over the left half
    auto page = doc.page(1);
    ASSERT_TRUE(page.ok());

    auto whole = page->render(page->bounds(), 1.0);
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole->width(), 200);
    EXPECT_EQ(whole->height(), 100);
    EXPECT_EQ(whole->pixel(10, 50), black);
    EXPECT_EQ(whole->pixel(190, 50), white);

    // The right half, 100 × 100 points at scale 0.5, becomes a 50 × 50 image.
    auto right = page->render(Rect{100, 0, 100, 100}, 0.5);
    ASSERT_TRUE(right.ok());
    EXPECT_EQ(right->width(), 50);
    EXPECT_EQ(right->height(), 50);
    EXPECT_EQ(right->pixel(25, 25), white);

    // Fitted into 40 × 40 at scale 0.2, the page covers rows 10 to 30, so row 20 holds both halves
    // and row 2 lies outside the page.
    auto fitted = page->render(40, 40, page->fitTransform(Rect{0, 0, 40, 40}));
    ASSERT_TRUE(fitted.ok());
    EXPECT_EQ(fitted->pixel(5, 20), black);
    EXPECT_EQ(fitted->pixel(35, 20), white);
    EXPECT_EQ(fitted->pixel(5, 2), white); // above the centred page
}

TEST_F(PdfDocument, RendersARotatedPageAsShown) {
    // The content fills the left 100 × 100 of the default 200 × 100 page. After a quarter turn the
    // image is 100 × 200, with that square on top.
    pdf_test::PageSpec spec{.rotate = 90, .content = "0 0 0 rg 0 0 100 100 re f"};
    Document doc = open("rot.pdf", pdf_test::makeDocument({spec}));
    auto page = doc.page(1);
    ASSERT_TRUE(page.ok());
    auto image = page->render(page->bounds(), 1.0);
    ASSERT_TRUE(image.ok());
    ASSERT_EQ(image->width(), 100);
    ASSERT_EQ(image->height(), 200);
    EXPECT_EQ(image->pixel(50, 10), black); // the left half turned to the top
    EXPECT_EQ(image->pixel(50, 190), white);
}

TEST_F(PdfDocument, RenderRefusesBadSizesAndHonoursCancel) {
    Document doc = open("c.pdf", pdf_test::pages(1));
    auto page = doc.page(1);
    ASSERT_TRUE(page.ok());
    // A zero side gives Failed, and a side past Image::kMaxSide gives TooLarge, as does scale 1e6,
    // which would be 200 million pixels wide. A negative scale must only fail, of whatever kind.
    EXPECT_EQ(page->render(0, 10, Matrix{}).error().kind, platform::pdf::ErrorKind::Failed);
    EXPECT_EQ(page->render(Image::kMaxSide + 1, 10, Matrix{}).error().kind,
              platform::pdf::ErrorKind::TooLarge);
    EXPECT_EQ(page->render(page->bounds(), 1e6).error().kind, platform::pdf::ErrorKind::TooLarge);
    EXPECT_FALSE(page->render(page->bounds(), -1).ok());

    CancelToken token;
    token.cancel();
    // The token is cancelled before the call, so the render must stop with Cancelled.
    auto cancelled = page->render(page->bounds(), 1.0, &token);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().kind, platform::pdf::ErrorKind::Cancelled);
    // The cancelled attempt left nothing half-built behind.
    EXPECT_TRUE(page->render(page->bounds(), 1.0).ok());
}

TEST_F(PdfDocument, PagesRenderOnSeveralThreadsAtOnce) {
    Document doc = open("t.pdf", pdf_test::pages(4));
    auto page = doc.page(2);
    ASSERT_TRUE(page.ok());
    auto reference = page->render(page->bounds(), 1.0);
    ASSERT_TRUE(reference.ok());

    std::vector<std::thread> threads;
    // vector<int> rather than vector<bool>: each thread writes its own element, which vector<bool>
    // packs into shared bits.
    std::vector<int> same(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Half the threads share the page's display list, half load pages of their own.
            auto mine = t % 2 ? doc.page(1 + t % 4) : page;
            if (!mine.ok()) return;
            auto image = mine->render(mine->bounds(), 1.0);
            same[static_cast<std::size_t>(t)] = image.ok() && *image == *reference;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(same, std::vector<int>(8, 1));
}

TEST_F(PdfDocument, EncryptedDocumentsUnlockWithTheRightPassword) {
    const auto plain = write("plain.pdf", pdf_test::pages(2));
    // locked.pdf needs the user password "secret", while open.pdf has an empty user password; both
    // have the owner password "owner".
    ASSERT_TRUE(pdf_test::encryptFile(plain, dir_ / "locked.pdf", "secret", "owner"));
    ASSERT_TRUE(pdf_test::encryptFile(plain, dir_ / "open.pdf", "", "owner"));

    auto locked = Document::open(dir_ / "locked.pdf");
    ASSERT_TRUE(locked.ok());
    EXPECT_TRUE(locked->isEncrypted());
    EXPECT_TRUE(locked->needsPassword());
    // While locked, page access fails with NeedsPassword and the catalog is null. Only the right
    // password unlocks, after which pages read and render as in the plain file.
    EXPECT_EQ(locked->pageCount().error().kind, platform::pdf::ErrorKind::NeedsPassword);
    EXPECT_EQ(locked->page(1).error().kind, platform::pdf::ErrorKind::NeedsPassword);
    EXPECT_TRUE(locked->catalog().isNull());
    EXPECT_FALSE(locked->unlock(""));
    EXPECT_FALSE(locked->unlock("wrong"));
    EXPECT_TRUE(locked->unlock("secret"));
    EXPECT_FALSE(locked->needsPassword());
    EXPECT_EQ(*locked->pageCount(), 2);
    auto image = locked->page(1)->render(Rect{0, 0, 200, 100}, 1.0);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->pixel(10, 50), black);

    // A fresh open of the same file unlocks with the owner password as well.
    auto byOwner = Document::open(dir_ / "locked.pdf");
    EXPECT_TRUE(byOwner->unlock("owner"));

    // Encrypted with an empty user password: readable at once.
    auto open = Document::open(dir_ / "open.pdf");
    ASSERT_TRUE(open.ok());
    EXPECT_TRUE(open->isEncrypted());
    EXPECT_FALSE(open->needsPassword());
    EXPECT_EQ(*open->pageCount(), 2);
}

} // namespace

namespace {

// Flattens the text for comparison: each line's characters and then "\n", and one more "\n" after
// each block. Code points from 0x80 up become '?'. One block with lines "Ab" and "c" gives
// "Ab\nc\n\n".
std::string textOf(const PageText& text) {
    std::string out;
    for (const auto& block : text.blocks) {
        for (const auto& line : block) {
            for (const auto& ch : line.chars)
                out += ch.code < 0x80 ? static_cast<char>(ch.code) : '?';
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

} // namespace

// A page's text comes in lines and blocks in the order the page draws them, each character with
// its box in page space (on a rotated page too); what has no text, or is clipped away, gives
// none.
TEST_F(PdfDocument, ReadsAPagesTextWithItsCharactersBoxes) {
    // Four pages. Page 1 is 300 × 200 with two lines moved 30 points apart in one text object, a
    // line near the bottom, and "fuori" at x = 400, past the page's width. Page 2 has only a
    // filled square, page 3 has text on a quarter-turned page, and page 4 has an unclosed string,
    // unbalanced q and an inline image with stray bytes.
    std::vector<pdf_test::PageSpec> specs(4);
    specs[0].width = 300;
    specs[0].height = 200;
    specs[0].content = "BT /F1 20 Tf 10 150 Td (Prima riga) Tj 0 -30 Td (seconda) Tj ET "
                       "BT /F1 12 Tf 10 20 Td (in fondo) Tj ET "
                       "BT /F1 12 Tf 400 20 Td (fuori) Tj ET";
    specs[1].content = "0 0 0 rg 0 0 100 100 re f";
    specs[2].width = 300;
    specs[2].height = 200;
    specs[2].rotate = 90;
    specs[2].content = "BT /F1 20 Tf 10 150 Td (Ruotata) Tj ET";
    specs[3].content = "BT /F1 12 Tf 10 10 Td (( Tj ET q q BI ID \x01 EI";
    Document doc = open("text.pdf", pdf_test::makeDocument(specs));

    auto first = doc.page(1);
    ASSERT_TRUE(first.ok());
    auto text = first->text();
    ASSERT_TRUE(text.ok()) << text.error().message;
    const std::string all = textOf(*text);
    // The two lines of one text object must come out as consecutive lines, before "in fondo", and
    // "fuori" must not come out at all.
    EXPECT_NE(all.find("Prima riga\nseconda\n"), std::string::npos) << all;
    EXPECT_LT(all.find("seconda"), all.find("in fondo")) << all;
    EXPECT_EQ(all.find("fuori"), std::string::npos) << "clipped by the page's box: " << all;
    // "P" of the first line: 20 points high, its top near y = 200 - 150 - 20 in page space.
    const TextChar& p = text->blocks.at(0).at(0).chars.at(0);
    // The first block's first line starts with "P", at x = 10 as drawn by Td.
    EXPECT_EQ(p.code, U'P');
    EXPECT_NEAR(p.box.x, 10, 1.5);
    EXPECT_GT(p.box.width, 5);
    EXPECT_LT(p.box.y, 50);
    EXPECT_GT(p.box.y + p.box.height, 45);
    EXPECT_FALSE(text->truncated);

    auto picture = doc.page(2);
    ASSERT_TRUE(picture.ok());
    ASSERT_TRUE(picture->text().ok());
    // A page with no text gives an empty result, not an error.
    EXPECT_TRUE(picture->text()->blocks.empty());

    // Page space is what is shown: a quarter turn puts the text's top to the right.
    auto rotated = doc.page(3);
    ASSERT_TRUE(rotated.ok());
    auto turned = rotated->text();
    ASSERT_TRUE(turned.ok());
    EXPECT_EQ(textOf(*turned), "Ruotata\n\n");
    const Rect r = turned->blocks.at(0).at(0).chars.at(0).box;
    // Comparing with r.normalized() accepts a box whose corners come either way round, as long as
    // it lies inside the shown page.
    EXPECT_TRUE(rotated->bounds().intersected(r) == r.normalized()) << r.x << "," << r.y;

    // Damaged content gives what could be read, or an error, never a crash.
    auto damaged = doc.page(4);
    ASSERT_TRUE(damaged.ok());
    (void)damaged->text();

    CancelToken token;
    token.cancel();
    // A token cancelled in advance must stop text reading with Cancelled.
    auto cancelled = first->text(&token);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().kind, platform::pdf::ErrorKind::Cancelled);
}

// Text is read beside renders on other threads, from one page and from pages of their own.
TEST_F(PdfDocument, TextIsReadWhileOtherThreadsRender) {
    std::vector<pdf_test::PageSpec> specs(3);
    for (auto& s : specs)
        s.content = "BT /F1 12 Tf 10 50 Td (Testo della pagina) Tj ET 0 0 0 rg 0 0 50 50 re f";
    Document doc = open("threads.pdf", pdf_test::makeDocument(specs));
    auto page = doc.page(2);
    ASSERT_TRUE(page.ok());
    std::vector<std::thread> threads;
    std::vector<int> read(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Even t share page 2, and t = 0 and 4 render it before reading, so text is read
            // beside renders on one page. Odd t load page 1 + t % 3: pages 2, 1, 3 and 2 for t =
            // 1, 3, 5 and 7.
            auto mine = t % 2 ? doc.page(1 + t % 3) : page;
            if (!mine.ok()) return;
            if (t % 4 == 0) (void)mine->render(mine->bounds(), 1.0);
            auto text = mine->text();
            read[static_cast<std::size_t>(t)] =
                text.ok() && textOf(*text).find("Testo della pagina") != std::string::npos;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(read, std::vector<int>(8, 1));
}

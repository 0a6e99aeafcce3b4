/*
 * Builds a small three-page PDF for each test, with hand-placed objects, and checks how Object
 * reads them through Document. Typed accessors give empty results instead of failing when the
 * value is the wrong kind. Broken or self-referencing references read as null. VisitedObjects ends
 * a walk around a loop, isSameObject compares the underlying object rather than the handle, and
 * pageNumberOf maps page dictionaries back to 1-based numbers. Each test makes its own Fixture, so
 * no file or Document is shared between tests.
 */
#include "platform/pdf/Document.h"
#include "platform/pdf/PdfTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform::pdf;

namespace {

struct Fixture {
    testing_support::TempDir dir;
    std::optional<Document> doc;
    pdf_test::Layout layout;
    int loopA = 0, loopB = 0, self = 0, stray = 0;

    Fixture() {
        const std::string bytes = pdf_test::makeDocument(
            std::vector<pdf_test::PageSpec>(3), "",
            [&](pdf_test::PdfBuilder& b, const pdf_test::Layout& l) {
                layout = l;
                // Both numbers are reserved before either body is set, so that A and B can each
                // name the other.
                loopA = b.reserve();
                loopB = b.reserve();
                self = b.reserve();
                b.set(loopA, "<< /Title (A) /Next " + std::to_string(loopB) + " 0 R >>");
                b.set(loopB, "<< /Title (B) /Next " + std::to_string(loopA) + " 0 R >>");
                // The whole body of this object is a reference to its own number, a cycle of
                // length one.
                b.set(self, std::to_string(self) + " 0 R");
                // No Pages node lists this page dictionary as a kid, so it lies outside the page
                // tree.
                stray = b.add("<< /Type /Page /MediaBox [0 0 5 5] >>");
                // Becomes the catalog's /Test entry. /Missing points at object 99, far past the
                // /Size the builder writes for this few objects. /Page is the second page's
                // dictionary.
                return "/Test << /Int 42 /Neg -7 /Real 2.5 /Name /GoTo /Str (a\\)b) "
                       "/Text <FEFF00C80043004D> /DocText (Caf\\351) /Arr [1 (x) /N] "
                       "/Loop " +
                       std::to_string(loopA) + " 0 R /Self " + std::to_string(self) +
                       " 0 R /Missing 99 0 R /Page " + std::to_string(l.pageObjects[1]) +
                       " 0 R /Stray " + std::to_string(stray) + " 0 R >>";
            });
        pdf_test::writeFile(dir / "o.pdf", bytes);
        auto opened = Document::open(dir / "o.pdf");
        // If opening fails, doc stays empty, which is why every test asserts it first.
        if (opened.ok()) doc = std::move(opened).value();
    }
};

TEST(PdfObject, ReadsEveryKindOfValue) {
    Fixture f;
    ASSERT_TRUE(f.doc);
    const Object catalog = f.doc->catalog();
    ASSERT_TRUE(catalog.isDictionary());
    EXPECT_EQ(catalog.get("Type").name(), "Catalog");
    const Object t = catalog.get("Test");
    ASSERT_TRUE(t.isDictionary());

    EXPECT_EQ(t.get("Int").integer(), 42);
    EXPECT_EQ(t.get("Neg").integer(), -7);
    EXPECT_EQ(t.get("Int").number(), 42.0);
    EXPECT_EQ(t.get("Real").number(), 2.5);
    // A real has no integer reading, while an integer does have a number reading, as the lines
    // above check.
    EXPECT_FALSE(t.get("Real").integer());
    EXPECT_EQ(t.get("Name").name(), "GoTo");
    EXPECT_FALSE(t.get("Name").string());
    EXPECT_EQ(t.get("Str").string(), "a)b");
    // A UTF-16BE string with a byte-order mark and a string in the document's own encoding, octal
    // escape included, both come back as UTF-8.
    EXPECT_EQ(t.get("Text").textString(), "\xC3\x88"
                                          "CM");
    EXPECT_EQ(t.get("DocText").textString(), "Caf\xC3\xA9");
    EXPECT_FALSE(t.get("Int").textString());

    const Object arr = t.get("Arr");
    ASSERT_TRUE(arr.isArray());
    EXPECT_EQ(arr.size(), 3u);
    EXPECT_EQ(arr.at(0).integer(), 1);
    EXPECT_EQ(arr.at(1).string(), "x");
    EXPECT_EQ(arr.at(2).name(), "N");
    // An index past the end, a key asked of an array and any read of a default Object all give
    // null. size counts array elements only, so a dictionary reports zero.
    EXPECT_TRUE(arr.at(3).isNull());
    EXPECT_TRUE(arr.get("Key").isNull());
    EXPECT_EQ(t.size(), 0u);
    EXPECT_TRUE(t.get("Absent").isNull());
    EXPECT_TRUE(Object().get("x").isNull());
    EXPECT_FALSE(Object().integer());
}

TEST(PdfObject, BrokenReferencesReadAsNull) {
    Fixture f;
    ASSERT_TRUE(f.doc);
    const Object t = f.doc->catalog().get("Test");
    EXPECT_TRUE(t.get("Missing").isNull());
    EXPECT_TRUE(t.get("Self").isNull()); // an object that is a reference to itself
    // Reads chained off the null result stay null, so no integer comes out.
    EXPECT_FALSE(t.get("Self").get("x").integer());
}

TEST(PdfObject, VisitedObjectsStopALoopOfReferences) {
    Fixture f;
    ASSERT_TRUE(f.doc);
    VisitedObjects visited;
    std::vector<std::string> titles;
    // Next leads from A to B and back to A, so the third step meets A again and breaks. Without
    // the visited check this walk would never end.
    for (Object item = f.doc->catalog().get("Test").get("Loop"); item.isDictionary();
         item = item.get("Next")) {
        if (!visited.firstVisit(item)) break;
        titles.push_back(item.get("Title").textString().value_or("?"));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(visited.firstVisit(Object()));
}

TEST(PdfObject, IdentityFollowsTheObjectNotTheHandle) {
    Fixture f;
    ASSERT_TRUE(f.doc);
    const Object t = f.doc->catalog().get("Test");
    const Object a1 = t.get("Loop");
    // Two steps of Next lead back to A, so a different handle reaches the same object, while one
    // step reaches B. A direct array read twice also counts as the same object.
    const Object a2 = t.get("Loop").get("Next").get("Next");
    EXPECT_TRUE(a1.isSameObject(a2));
    EXPECT_FALSE(a1.isSameObject(t.get("Loop").get("Next")));
    EXPECT_TRUE(t.get("Arr").isSameObject(t.get("Arr")));
}

TEST(PdfObject, FindsThePageOfAPageDictionary) {
    Fixture f;
    ASSERT_TRUE(f.doc);
    const Object t = f.doc->catalog().get("Test");
    EXPECT_EQ(f.doc->pageNumberOf(t.get("Page")), 2);
    EXPECT_EQ(f.doc->pageNumberOf(t.get("Stray")), std::nullopt); // a page outside the tree
    EXPECT_EQ(f.doc->pageNumberOf(t.get("Int")), std::nullopt);
    EXPECT_EQ(f.doc->pageNumberOf(Object()), std::nullopt);
    auto page = f.doc->page(3);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(f.doc->pageNumberOf(page->dictionary()), 3);

    // An object of another document is never a page of this one.
    Fixture other;
    ASSERT_TRUE(other.doc);
    // The other fixture is built the same way, so its object numbers match. The answer must
    // therefore depend on which document owns the object, not on the number alone.
    EXPECT_EQ(f.doc->pageNumberOf(other.doc->catalog().get("Test").get("Page")), std::nullopt);
}

TEST(PdfObject, ObjectsKeepTheirDocumentAlive) {
    Object t;
    {
        Fixture f;
        ASSERT_TRUE(f.doc);
        // The fixture and its Document are destroyed at the end of this block, yet reads through t
        // must still work.
        t = f.doc->catalog().get("Test");
    }
    EXPECT_EQ(t.get("Int").integer(), 42);
}

} // namespace

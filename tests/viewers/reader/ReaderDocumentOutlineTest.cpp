/*
 * Tests ReaderDocumentOutline::outlineFromFileURL, which reads a PDF's outline into a tree of
 * entries. Each entry has a title, a nesting level, and a target that is a page number, a URI
 * string or nothing. The fixture's outline helper builds a document with PdfBuilder, chains the
 * given item dictionaries through /Next and substitutes page references; targetOf reads back the
 * target of the single entry. The cases cover titles and children, a missing outline or file,
 * destinations by array, name tree and old-style dictionary, GoTo and URI actions, name-tree
 * limits, loops, and the depth cap.
 */
#include "viewers/reader/ReaderDocumentOutline.h"

#include "platform/pdf/PdfTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Target = DocumentOutlineEntry::Target;
using pdf_test::Layout;
using pdf_test::PdfBuilder;

// Formats an indirect reference to object n with generation 0, e.g. 12 becomes "12 0 R".
std::string ref(int n) {
    return std::to_string(n) + " 0 R";
}

// Writes a five-page document whose outline items are given as dictionaries (without /Next,
// which is added to chain them). `$P1`..`$P5` in an item or in the catalog's extra entries stand
// for the page references.
class Outline : public ::testing::Test {
protected:
    std::optional<ReaderDocumentOutline::Entries> outline(const std::vector<std::string>& items,
                                                          const std::string& catalogExtra = "") {
        const std::string extraObjects;
        const std::string bytes = pdf_test::makeDocument(
            std::vector<pdf_test::PageSpec>(5), "", [&](PdfBuilder& b, const Layout& l) {
                // Replaces every occurrence of $P1..$P5 with a reference to that page's object.
                // The keys count from 1, while pageObjects counts from 0.
                auto fill = [&](std::string text) {
                    for (int p = 1; p <= 5; ++p) {
                        const std::string key = "$P" + std::to_string(p);
                        // Each search starts again from the beginning of the text. The loop still
                        // ends, because the replacement never contains a key.
                        for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
                            text.replace(at, key.size(),
                                         ref(l.pageObjects[static_cast<std::size_t>(p - 1)]));
                    }
                    return text;
                };
                // Object numbers are reserved for all items before any item is written, so each
                // item can refer to the next one by number.
                std::vector<int> numbers;
                for (std::size_t i = 0; i < items.size(); ++i)
                    numbers.push_back(b.reserve());
                for (std::size_t i = 0; i < items.size(); ++i) {
                    std::string body = fill(items[i]);
                    // /Next is inserted before the final >>, which closes the outermost dictionary
                    // of an item written as one dictionary. The last item gets no /Next.
                    if (i + 1 < items.size())
                        body.insert(body.rfind(">>"), " /Next " + ref(numbers[i + 1]) + " ");
                    b.set(numbers[i], body);
                }
                // The returned text goes into the catalog dictionary, after /Outlines when there
                // is one.
                std::string extra = " " + fill(catalogExtra) + " " + fill(extraObjects);
                // With no items there is no /Outlines entry at all.
                if (items.empty()) return extra;
                // The /Outlines root points only at the first item; the others follow through
                // /Next.
                const int outlines =
                    b.add("<< /Type /Outlines /First " + ref(numbers.front()) + " >>");
                return "/Outlines " + ref(outlines) + extra;
            });
        pdf_test::writeFile(dir_ / "o.pdf", bytes);
        return ReaderDocumentOutline::outlineFromFileURL(dir_ / "o.pdf", "");
    }
    Target targetOf(const std::string& item, const std::string& catalogExtra = "") {
        auto entries = outline({item}, catalogExtra);
        // Anything other than exactly one entry is a failure. The empty Target returned then would
        // pass the no-target cases, so ADD_FAILURE is what reports it.
        if (!entries || entries->size() != 1) {
            ADD_FAILURE() << "no entry for " << item;
            return {};
        }
        return entries->front()->target();
    }
    testing_support::TempDir dir_;
};

TEST_F(Outline, TitlesLevelsAndChildren) {
    // Items 0..3 at the top; item 1 has the children defined inline through an object chain.
    const std::string bytes = pdf_test::makeDocument(
        std::vector<pdf_test::PageSpec>(2), "", [&](PdfBuilder& b, const Layout& l) {
            // a is the first top-level item, with children c1 and c2, and c1 has child g. skip has
            // no title and z has an empty title.
            const int a = b.reserve(), c1 = b.reserve(), c2 = b.reserve(), g = b.reserve(),
                      skip = b.reserve(), z = b.reserve();
            // Spaces and tabs around the title are trimmed, but the inner tab stays. The
            // destination is page object index 1, which becomes target 2.
            b.set(a, "<< /Title (  Chapter\t1 \t) /Dest [" + ref(l.pageObjects[1]) +
                         " /Fit] /First " + ref(c1) + " /Next " + ref(skip) + " >>");
            b.set(c1, "<< /Title (Section) /First " + ref(g) + " /Next " + ref(c2) + " >>");
            b.set(g, "<< /Title <FEFF00C8> >>");
            b.set(c2, "<< /Title (Section 2) >>");
            // This item has no /Title, so it is dropped together with its /First children, and
            // reading continues through its /Next to z.
            b.set(skip,
                  "<< /Dest [0 /Fit] /First " + ref(c1) + " /Next " + ref(z) + " >>"); // no title
            // An empty title still makes an entry.
            b.set(z, "<< /Title () >>");
            return "/Outlines << /First " + ref(a) + " >>";
        });
    pdf_test::writeFile(dir_ / "t.pdf", bytes);
    auto entries = ReaderDocumentOutline::outlineFromFileURL(dir_ / "t.pdf", "");
    ASSERT_TRUE(entries);
    // Two top-level entries remain: the chapter and the empty-titled z.
    ASSERT_EQ(entries->size(), 2u);
    const auto& chapter = *entries->at(0);
    EXPECT_EQ(chapter.title(), "Chapter\t1");
    EXPECT_EQ(chapter.level(), 0);
    EXPECT_EQ(chapter.target(), Target(std::int64_t{2}));
    ASSERT_TRUE(chapter.children());
    ASSERT_EQ(chapter.children()->size(), 2u);
    EXPECT_EQ(chapter.children()->at(0)->title(), "Section");
    EXPECT_EQ(chapter.children()->at(0)->level(), 1);
    ASSERT_TRUE(chapter.children()->at(0)->children());
    EXPECT_EQ(chapter.children()->at(0)->children()->at(0)->title(), "\xC3\x88");
    EXPECT_EQ(chapter.children()->at(0)->children()->at(0)->level(), 2);
    EXPECT_FALSE(chapter.children()->at(1)->children());
    // Section 2 has no destination, so its target is empty.
    EXPECT_EQ(chapter.children()->at(1)->target(), Target());
    EXPECT_EQ(entries->at(1)->title(), ""); // after the untitled item, skipped with its children

    // One line per entry, depth first, indented two spaces per level: the chapter, Section, its
    // child, Section 2 and z make five lines.
    testing_support::LogCapture log;
    ReaderDocumentOutline::logDocumentOutlineArray(*entries);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    // rfind(prefix, 0) == 0 is a starts-with check.
    EXPECT_EQ(lines[0].rfind("<DocumentOutlineEntry: 0x", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("> Title = 'Chapter\t1', Target = '2', Level = (0)"),
              std::string::npos);
    EXPECT_EQ(lines[1].rfind("  <DocumentOutlineEntry", 0), 0u);
    EXPECT_EQ(lines[2].rfind("    <DocumentOutlineEntry", 0), 0u);
    // An entry with no target prints (null) for it.
    EXPECT_NE(lines[3].find("Target = '(null)', Level = (1)"), std::string::npos);
}

TEST_F(Outline, NoOutlineOrNoFileGivesNothing) {
    EXPECT_FALSE(outline({}));
    // An /Outlines dictionary without /First gives nothing, the same as having no outline.
    EXPECT_FALSE(outline({}, "/Outlines << /Count 0 >>"));
    EXPECT_FALSE(ReaderDocumentOutline::outlineFromFileURL(dir_ / "missing.pdf", ""));
    EXPECT_FALSE(ReaderDocumentOutline::outlineFromFileURL("", ""));
    pdf_test::writeFile(dir_ / "text.pdf", "no pdf");
    EXPECT_FALSE(ReaderDocumentOutline::outlineFromFileURL(dir_ / "text.pdf", ""));
}

TEST_F(Outline, DestinationsAndActionsGiveTheirTargets) {
    // A name tree with three kids: the first limited to a..c, the second to m..zzz, the third
    // without limits. An old-style /Dests dictionary is added beside it in the catalog.
    const std::string names = "/Names << /Dests << /Kids [<< /Limits [(a) (c)] /Names [(a) [$P2 "
                              "/Fit] (b) << /D [$P3 /Fit] >> "
                              "(c) /Bad] >> << /Limits [(m) (zzz)] /Names [(zz) [$P1 /Fit]] >> << "
                              "/Names [(zz) [$P5 /Fit] (y) [$P4 /Fit]] >>] >> >> "
                              "/Dests << /Old << /D [$P4 /Fit] >> /Bare [$P5 /Fit] >>";
    // An array destination names its page either by reference or as a 0-based integer: [0 /Fit] is
    // page 1 and [4 /Fit] is page 5. -1, an empty array, or a page dictionary that is not in the
    // document gives no target.
    struct Case {
        std::string item;
        Target target;
    } cases[] = {
        {"<< /Title (t) /Dest [$P3 /XYZ 0 0 0] >>", std::int64_t{3}},
        {"<< /Title (t) /Dest [0 /Fit] >>", std::int64_t{1}},
        {"<< /Title (t) /Dest [4 /Fit] >>", std::int64_t{5}},
        {"<< /Title (t) /Dest [-1 /Fit] >>", Target()},
        {"<< /Title (t) /Dest [<< /Type /Page >> /Fit] >>", Target()}, // not one of the pages
        {"<< /Title (t) /Dest [] >>", Target()},
        {"<< /Title (t) /Dest (a) >>", std::int64_t{2}},
        {"<< /Title (t) /Dest (b) >>", std::int64_t{3}},  // a dictionary with /D
        {"<< /Title (t) /Dest (c) >>", Target()},         // neither array nor dictionary
        {"<< /Title (t) /Dest (y) >>", std::int64_t{4}},  // third kid, no limits
        {"<< /Title (t) /Dest (zz) >>", std::int64_t{1}}, // the first kid that holds it
        {"<< /Title (t) /Dest (nope) >>", Target()},
        {"<< /Title (t) /Dest /Old >>", std::int64_t{4}},
        {"<< /Title (t) /Dest /Bare >>", Target()}, // old-style value must be a dictionary
        {"<< /Title (t) /A << /S /GoTo /D [$P2 /Fit] >> >>", std::int64_t{2}},
        {"<< /Title (t) /A << /S /GoTo /D (a) >> >>", std::int64_t{2}},
        {"<< /Title (t) /A << /S /GoTo /D /Old >> >>", Target()},
        {"<< /Title (t) /A << /S /URI /URI (https://example.org/a?b=1#c) >> >>",
         std::string("https://example.org/a?b=1#c")},
        {"<< /Title (t) /A << /S /URI /URI (www.example.org/%41) >> >>",
         std::string("www.example.org/%41")},
        {"<< /Title (t) /A << /S /URI /URI (https://example.org/a b) >> >>", Target()},
        {"<< /Title (t) /A << /S /URI /URI (https://example.org/\\351) >> >>", Target()},
        {"<< /Title (t) /A << /S /URI /URI (bad%zz) >> >>", Target()},
        {"<< /Title (t) /A << /S /URI /URI /NotAString >> >>", Target()},
        {"<< /Title (t) /A << /S /Launch /F (x.exe) >> /Dest [0 /Fit] >>", Target()},
        {"<< /Title (t) /A << /D [0 /Fit] >> >>", Target()},
    };
    // Each case builds its own file with the shared catalog text. A name found in both the second
    // and third kids resolves from the second, and an old-style name inside a GoTo action gives
    // nothing. A URI containing a space, a non-ASCII byte or a malformed percent escape gives no
    // target, while valid escapes are kept as written. A Launch action, or an action without /S,
    // gives no target even when /Dest is present.
    for (const auto& c : cases)
        EXPECT_EQ(targetOf(c.item, names), c.target) << c.item;
}

TEST_F(Outline, NameTreeLimitsCutTheSearch) {
    // The kid holds "b", but its node's limits say it cannot.
    const std::string names =
        "/Names << /Dests << /Limits [(m) (z)] /Kids [<< /Names [(b) [$P2 /Fit]] >>] >> >>";
    // The root's limits m..z exclude b, so the search stops at the root without looking into the
    // kid.
    EXPECT_EQ(targetOf("<< /Title (t) /Dest (b) >>", names), Target());
}

TEST_F(Outline, LoopsInTheOutlineAndTheNameTreeEnd) {
    const std::string bytes = pdf_test::makeDocument(
        std::vector<pdf_test::PageSpec>(1), "", [&](PdfBuilder& b, const Layout&) {
            const int a = b.reserve(), c = b.reserve(), tree = b.reserve();
            // A is its own first child and C's /Next leads back to A, so both the sibling chain
            // and the child chain loop. A's /Dest (x) is looked up in a name tree whose node is
            // its own kid.
            b.set(a, "<< /Title (A) /Next " + ref(c) + " /First " + ref(a) + " /Dest (x) >>");
            b.set(c, "<< /Title (C) /Next " + ref(a) + " /First " + ref(c) + " >>");
            b.set(tree, "<< /Kids [" + ref(tree) + "] >>"); // a name tree node that is its own kid
            return "/Outlines << /First " + ref(a) + " >> /Names << /Dests " + ref(tree) + " >>";
        });
    pdf_test::writeFile(dir_ / "loop.pdf", bytes);
    auto entries = ReaderDocumentOutline::outlineFromFileURL(dir_ / "loop.pdf", "");
    ASSERT_TRUE(entries);
    // The sibling chain stops when it comes back to A, leaving A and C.
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ(entries->at(0)->title(), "A");
    // The self-referencing name tree gives no target instead of hanging.
    EXPECT_EQ(entries->at(0)->target(), Target());
    EXPECT_EQ(entries->at(1)->title(), "C");
    ASSERT_TRUE(entries->at(0)->children());
    // A's child chain starts at A itself, which has already been seen, so the children list exists
    // but is empty.
    EXPECT_TRUE(entries->at(0)->children()->empty());
}

TEST_F(Outline, VeryDeepNestingIsCut) {
    const std::string bytes = pdf_test::makeDocument(
        std::vector<pdf_test::PageSpec>(1), "", [&](PdfBuilder& b, const Layout&) {
            std::vector<int> n;
            // A chain of 300 items, each the only child of the one before it.
            for (int i = 0; i < 300; ++i)
                n.push_back(b.reserve());
            for (int i = 0; i < 300; ++i)
                b.set(n[static_cast<std::size_t>(i)],
                      "<< /Title (x) " +
                          (i + 1 < 300 ? "/First " + ref(n[static_cast<std::size_t>(i + 1)]) : "") +
                          " >>");
            return "/Outlines << /First " + ref(n[0]) + " >>";
        });
    pdf_test::writeFile(dir_ / "deep.pdf", bytes);
    auto entries = ReaderDocumentOutline::outlineFromFileURL(dir_ / "deep.pdf", "");
    ASSERT_TRUE(entries);
    int depth = 0;
    // Depth counts entries while following first children downward. It must equal kMaxDepth, so
    // nesting beyond the cap is cut off while the levels above it are kept.
    for (const DocumentOutlineEntry* e = entries->front().get(); e; ++depth)
        e = e->children() && !e->children()->empty() ? e->children()->front().get() : nullptr;
    EXPECT_EQ(depth, ReaderDocumentOutline::kMaxDepth);
}

} // namespace

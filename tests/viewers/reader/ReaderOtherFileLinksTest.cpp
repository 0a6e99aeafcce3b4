// A document's links to other files (programs to launch, other PDFs) are refused with the alert
// other refused links get; its links inside the document still turn the page, and its mail links
// carry only a mail's fields. Clicks go through the window.
#include "platform/UrlOpener.h"
#include "platform/pdf/PdfTestFiles.h"
#include "ui/AlertController.h"
#include "ui/Strings.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderViewController.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

namespace {

class ReaderOtherFileLinksTest : public viewers_test::ViewersTest {
protected:
    ReaderOtherFileLinksTest() { window.resize(390, 844); }

    // Writes the given PDF bytes to collegamenti.pdf and opens them. The window is shown and
    // active before the reader is presented, because `click` delivers events through the window
    // handle. The failed ASSERTs here only leave this helper, so the test wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    void open(const std::string& pdf) {
        const auto file = documents() / "collegamenti.pdf";
        pdf_test::writeFile(file, pdf);
        auto document = ReaderDocument::withDocumentFilePath(file, "");
        ASSERT_TRUE(document);
        reader = ReaderViewController::initWithReaderDocument(document);
        reader->setDelegate(&closer);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
        nav->presentViewController(reader, false);
        pump();
        pump();
        ASSERT_EQ(reader->currentPage(), 1);
    }
    // Clicks at `at` in `w`'s coordinates by mapping the point to the window, so the click takes
    // the window's normal routing down to whichever widget lies there.
    void click(QWidget* w, QPoint at) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          w->mapTo(&window, at));
        pump();
        // A single tap counts once no second click can follow.
        loop().advance(std::chrono::milliseconds(QApplication::doubleClickInterval()));
        pump();
    }

    // The reader is given a delegate whose dismissal does nothing, so no click here can take the
    // reader off the screen.
    struct Closer : ReaderViewControllerDelegate {
        void dismissReaderViewController(ReaderViewController*) override {}
    } closer;
    std::shared_ptr<ReaderViewController> reader;
};

TEST_F(ReaderOtherFileLinksTest, LinksToOtherFilesAreRefusedAndSaySoWhileLinksInsideWork) {
    // One case per link. The case's index also sets where its link sits on page 1, so the order of
    // the rows decides the layout.
    const struct {
        const char* action;
        const char* named;  // what the alert names; nullptr: no alert
        const char* handed; // what reaches the desktop; nullptr: nothing
        int page;           // the page shown after the click
    } links[] = {
        {"/S /Launch /F (calc.exe)", "calc.exe", nullptr, 1},
        {"/S /Launch /Win << /F (cmd.exe) /P (/c del *.*) >>", "cmd.exe", nullptr, 1},
        // A launch is never a web page, whatever the file is called.
        {"/S /Launch /F (www.example.org)", "www.example.org", nullptr, 1},
        {"/S /GoToR /F (altro.pdf) /D [0 /Fit]", "altro.pdf", nullptr, 1},
        {"/S /GoToR /F << /Type /Filespec /F (allegato.pdf) /UF (allegato.pdf) >> /D [1 /Fit]",
         "allegato.pdf", nullptr, 1},
        {"/S /GoToE /T << /R /C /N (embedded) >>", "GoToE", nullptr, 1},
        {"/S /URI /URI (mailto:a@example.org?subject=Ciao&attach=/etc/passwd)", nullptr,
         "mailto:a@example.org?subject=Ciao", 1},
        {"/S /GoTo /D [1 /Fit]", nullptr, nullptr, 2},
    };
    const int count = static_cast<int>(std::size(links));
    std::vector<pdf_test::PageSpec> specs(2);
    for (auto& s : specs) {
        s.width = 300;
        s.height = 400;
    }
    // With the eight rows, each link gets a 50-unit horizontal strip, counted down from the top of
    // the 400-unit page. Each strip is inset by 2 units, so the strips never touch. For example,
    // row 0 is [60 352 240 398] and row 2 is [60 252 240 298].
    const double strip = 400.0 / count;
    std::string annots = "/Annots [";
    for (int i = 0; i < count; ++i) {
        const double top = 400 - strip * i;
        annots += "<< /Subtype /Link /Rect [60 " + std::to_string(top - strip + 2) + " 240 " +
                  std::to_string(top - 2) + "] /A << " + links[i].action + " >> >>";
    }
    // Only page 1 carries the links. Page 2 exists so that the GoTo row has a page to turn to.
    specs[0].extra = annots + "]";
    ASSERT_NO_FATAL_FAILURE(open(pdf_test::makeDocument(specs)));
    // In tests the platform's URL opener records what it is handed. The cast checks that the
    // recording opener is in place.
    auto* opener = dynamic_cast<platform::RecordingUrlOpener*>(platform::current().urlOpener.get());
    ASSERT_TRUE(opener);

    ReaderContentPage* page = reader->contentViews().at(1)->contentPage();
    // Converts PDF units to pixels of the page view, which may be shown scaled.
    const double unit = page->width() / 300.0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(links[i].action);
        const std::size_t before = opener->opened().size();
        // Hits the middle of row i's strip. x is 150, the centre of 60..240. y is measured down
        // from the view's top, so row 2 lands at 125, which is PDF y 275, inside [252, 298].
        click(page, QPoint(static_cast<int>(150 * unit),
                           static_cast<int>((strip * i + strip / 2) * unit)));
        auto alert =
            std::dynamic_pointer_cast<ui::AlertController>(reader->presentedViewController());
        // Rows with a `handed` value expect exactly one more opened URL, equal to it. The other
        // rows expect no new URL at all.
        if (links[i].handed) {
            ASSERT_EQ(opener->opened().size(), before + 1);
            EXPECT_EQ(opener->opened().back(), links[i].handed);
        } else {
            EXPECT_EQ(opener->opened().size(), before);
        }
        EXPECT_EQ(reader->currentPage(), links[i].page);
        if (!links[i].named) {
            EXPECT_FALSE(alert);
            continue;
        }
        // The alert's title is the localized refusal text with the link's name filled in.
        ASSERT_TRUE(alert) << "no alert";
        EXPECT_EQ(alert->alertTitle().value_or(""),
                  ui::locFormat("strlocReader_LinkRefused", {links[i].named}));
        ASSERT_FALSE(alert->actionButtons().empty());
        // Dismisses the alert with its first button, through the window. The next row then starts
        // with nothing presented.
        QPushButton* ok = alert->actionButtons().front();
        click(ok, ok->rect().center());
        ASSERT_FALSE(reader->presentedViewController());
    }
}

} // namespace

// A page picked from the reader's grid by the keyboard: the reader shows it and the grid goes,
// but only once the key that picked it has been handled (the grid's cell is still handling it).
#include "platform/pdf/PdfTestFiles.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderMainToolbar.h"
#include "viewers/reader/ReaderThumbsView.h"
#include "viewers/reader/ReaderViewController.h"
#include "viewers/reader/ThumbsViewController.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace {

using viewers_test::ViewersTest;

class ThumbsPickByKeyTest : public ViewersTest {
protected:
    ThumbsPickByKeyTest() { window.resize(390, 844); }

    void open(int pageCount) {
        std::vector<pdf_test::PageSpec> specs(static_cast<std::size_t>(pageCount));
        for (auto& s : specs) {
            s.width = 300;
            s.height = 400;
        }
        const auto file = documents() / "griglia.pdf";
        pdf_test::writeFile(file, pdf_test::makeDocument(specs));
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
    }
    std::shared_ptr<ThumbsViewController> grid() {
        return std::dynamic_pointer_cast<ThumbsViewController>(reader->presentedViewController());
    }

    struct Closer : ReaderViewControllerDelegate {
        void dismissReaderViewController(ReaderViewController*) override {}
    } closer;
    std::shared_ptr<ReaderViewController> reader;
};

TEST_F(ThumbsPickByKeyTest, ReturnAndSpaceShowThePageAndCloseTheGridAfterTheKey) {
    ASSERT_NO_FATAL_FAILURE(open(8));
    for (Qt::Key pick : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(pick);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          reader->mainToolbar()->thumbsButton()->mapTo(
                              &window, reader->mainToolbar()->thumbsButton()->rect().center()));
        pump();
        ASSERT_TRUE(grid());
        const std::int64_t from = reader->currentPage();
        QTest::keyClick(window.windowHandle(), Qt::Key_Right);
        pump();

        // The grid's view must outlive the key's delivery to its cell.
        bool inKey = false;
        bool goneInKey = false;
        bool gone = false;
        QObject::connect(grid()->view(), &QObject::destroyed, [&] {
            gone = true;
            goneInKey = inKey;
        });
        // Sent straight to the focused cell: the window's own path runs posted events too.
        QWidget* cell = QApplication::focusWidget();
        ASSERT_TRUE(cell);
        inKey = true;
        QTest::keyPress(cell, pick);
        inKey = false;
        if (!gone) QTest::keyRelease(cell, pick);
        pump();
        pump();
        EXPECT_FALSE(grid());
        EXPECT_TRUE(gone);
        EXPECT_FALSE(goneInKey) << "the grid was deleted inside its own key handling";
        EXPECT_EQ(reader->currentPage(), from + 1);
    }
}

} // namespace

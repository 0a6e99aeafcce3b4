/*
 * Tests the media items and their viewer screens inside a ViewersTest fixture, which provides a
 * root screen inside a navigation controller (nav), a documents folder, a controllable clock and
 * pump() to run queued work. Images open a viewer in a navigation controller of its own, and
 * videos copy their bytes to a fixed file before playing. PDFs resolve a source, copy it to a
 * millisecond-stamped file and open a host that asks the installed reader opener to show it.
 * Documents add type gating, thumbnails and file names. Fake HTTP clients, reader openers and page
 * renderers record what the code asked of them.
 */
#include "ViewersTestSupport.h"
#include "support/FakeHttpClient.h"
#include "ui/AlertController.h"
#include "ui/Strings.h"
#include "viewers/MyDocument.h"
#include "viewers/MyImage.h"
#include "viewers/MyImageViewController.h"
#include "viewers/MyPdf.h"
#include "viewers/MyPdfReaderViewController.h"
#include "viewers/MyPdfViewController.h"
#include "viewers/MyVideo.h"
#include "viewers/MyVideoAVStreamingViewController.h"
#include "viewers/MyVideoViewController.h"

#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using viewers_test::bytesOf;
using viewers_test::encodedPicture;
using viewers_test::FakePdfRenderer;
using viewers_test::FakeReaderOpener;
using viewers_test::textOf;

// Returns null when the presented controller is of another type, which lets ASSERT_TRUE check the
// kind of screen shown.
template <class T> std::shared_ptr<T> presentedAs(const std::shared_ptr<ui::ViewController>& vc) {
    return std::dynamic_pointer_cast<T>(vc);
}

// Sorted so comparisons do not depend on directory iteration order.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- Images ---

using ImageItemTest = viewers_test::ViewersTest;

// The viewer is the top of a fresh navigation controller presented on nav. Its back button
// dismisses that whole controller, leaving nav with nothing presented.
TEST_F(ImageItemTest, OpensTheViewerInANavigationControllerOfItsOwn) {
    MyImage item;
    item.setFromData(encodedPicture(120, 80, Qt::red));
    EXPECT_EQ(item.getImage().size(), QSize(120, 80));
    item.showImage(root.get());
    auto viewerNav = presentedAs<ui::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(viewerNav);
    auto viewer = std::dynamic_pointer_cast<MyImageViewController>(viewerNav->topViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->image().size(), QSize(120, 80));
    EXPECT_EQ(viewer->title(), QString());
    EXPECT_EQ(viewer->imageView()->image().pixelColor(10, 10), QColor(Qt::red));
    viewers_test::snapshot(&window, "image_viewer");
    // The image viewer writes no file.
    EXPECT_TRUE(filesIn(documents()).empty());

    // Back closes the viewer and its navigation controller.
    viewer->view()->findChild<QPushButton*>("backButton")->click();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

// Nothing is presented when the item holds no bytes, when the asking screen sits in no navigation
// controller, or when the screen is null.
TEST_F(ImageItemTest, PresentsNothingWithoutBytesOrOutsideANavigationController) {
    MyImage empty;
    EXPECT_TRUE(empty.getImage().isNull());
    empty.showImage(root.get());
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    MyImage item;
    item.setFromData(encodedPicture(10, 10, Qt::blue));
    auto loose = std::make_shared<ui::ViewController>();
    item.showImage(loose.get());
    item.showImage(nullptr);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(loose->presentedViewController(), nullptr);
}

// Undecodable bytes still open the viewer, with a null image.
TEST_F(ImageItemTest, BytesThatAreNoPictureOpenTheViewerWithoutAnImage) {
    MyImage item;
    item.setFromData(bytesOf("<html>not a picture</html>"));
    EXPECT_TRUE(item.getImage().isNull());
    item.showImage(root.get());
    auto viewerNav = presentedAs<ui::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(viewerNav);
    auto viewer = std::dynamic_pointer_cast<MyImageViewController>(viewerNav->topViewController());
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->image().isNull());
    EXPECT_FALSE(viewer->imageView()->hasImage());
}

// Top is (scroll - image) / 2, truncated, so 401 of spare height gives 200 above. Bottom is always
// one more than top, so 700 over 300 gives 200 and 201.
TEST(ImageViewerInset, CentresTheImageViewVertically) {
    EXPECT_EQ(viewers::centeringInset(700, 300), QMargins(0, 200, 0, 201));
    EXPECT_EQ(viewers::centeringInset(700, 700), QMargins(0, 0, 0, 1));
    EXPECT_EQ(viewers::centeringInset(701, 300), QMargins(0, 200, 0, 201));
    // Taller than the scroll view (zoomed in): no inset, so the top stays reachable.
    EXPECT_EQ(viewers::centeringInset(700, 900), QMargins());
}

// A 400x200 picture fills the viewport width at half that height. The vertical inset places its
// top at H/2 - h/2.
TEST_F(ImageItemTest, TheViewerCentresZoomsAndHidesItsBarOnATap) {
    auto viewer = std::make_shared<MyImageViewController>(viewers_test::picture(400, 200, Qt::red));
    auto viewerNav = std::make_shared<ui::NavigationController>(viewer);
    nav->presentViewController(viewerNav, false);
    pump();
    auto* scroll = viewer->scrollView();
    auto* image = viewer->imageView();
    ASSERT_TRUE(scroll && image);
    const int H = scroll->viewport()->height();
    const int h = image->height();
    EXPECT_EQ(h, scroll->viewport()->width() / 2); // the picture's proportions
    EXPECT_EQ(scroll->contentInset(), viewers::centeringInset(H, h));
    EXPECT_EQ(image->y(), H / 2 - h / 2);
    EXPECT_EQ(viewer->viewForZoomingInScrollView(scroll), image);

    // Zoom scales the view's size, and a scale above the maximum is held there.
    scroll->setZoomScale(2.0);
    EXPECT_EQ(image->height(), 2 * h);
    scroll->setZoomScale(10.0); // held to the layout's maximum
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), scroll->maximumZoomScale());

    auto* bar = viewer->view()->findChild<QWidget*>("topBar");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    // A press and release at the same point count as a tap, which hides the top bar.
    QPoint centre = scroll->viewport()->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, scroll->viewport()->mapToGlobal(centre),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, scroll->viewport()->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroll->viewport(), &press);
    QCoreApplication::sendEvent(scroll->viewport(), &release);
    EXPECT_FALSE(bar->isVisible());
}

// --- Videos ---

class VideoItemTest : public viewers_test::ViewersTest {};

// Presented directly on nav, with no navigation controller of its own. The player's URL is the
// local copy in documents.
TEST_F(VideoItemTest, OpensThePlayerDirectlyOnItsOwnCopy) {
    MyVideo item;
    item.setFromData(bytesOf("first movie"));
    item.showVideo(root.get());
    auto player = presentedAs<MyVideoViewController>(nav->presentedViewController());
    ASSERT_TRUE(player);
    const fs::path copy = documents() / "myMove.mov";
    EXPECT_EQ(textOf(copy), "first movie");
    EXPECT_EQ(player->videoContentUrl(),
              QUrl::fromLocalFile(QString::fromStdString(copy.string())));
    // Appearing made a player for the copy.
    ASSERT_TRUE(player->player());
    EXPECT_EQ(player->player()->source(), player->videoContentUrl());

    // Every appearance starts a new player from the beginning.
    EXPECT_TRUE(player->player()->isPlaying());
    // Disappearing and appearing again must replace the player object, and the new one plays the
    // same copy.
    viewers::VideoPlayback* first = player->player();
    player->beginAppearanceTransition(false, false);
    player->endAppearanceTransition();
    player->beginAppearanceTransition(true, false);
    player->endAppearanceTransition();
    EXPECT_NE(player->player(), first);
    EXPECT_EQ(player->player()->source(), player->videoContentUrl());
    EXPECT_TRUE(player->player()->isPlaying());

    // Done closes it; the next player overwrites the copy.
    player->doneButton()->click();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    MyVideo second;
    second.setFromData(bytesOf("second"));
    // Constructing the player alone rewrites the shared copy file.
    MyVideoViewController other(second);
    EXPECT_EQ(textOf(copy), "second");
}

// Neither case writes the copy file.
TEST_F(VideoItemTest, PresentsNothingWithoutBytesOrOutsideANavigationController) {
    MyVideo empty;
    empty.showVideo(root.get());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    MyVideo item;
    item.setFromData(bytesOf("movie"));
    auto loose = std::make_shared<ui::ViewController>();
    item.showVideo(loose.get());
    EXPECT_EQ(loose->presentedViewController(), nullptr);
    EXPECT_FALSE(fs::exists(documents() / "myMove.mov"));
}

// Constructing a player from an empty item logs the failed copy.
TEST_F(VideoItemTest, AFailedCopyIsLogged) {
    testing_support::LogCapture log;
    MyVideo empty;
    MyVideoViewController player(empty);
    EXPECT_TRUE(log.contains("Video was not successfully saved."));
}

// The streaming player plays the given address directly.
TEST_F(VideoItemTest, StreamingPlaysTheAddress) {
    MyVideo::showVideoStreaming(root.get(), "https://video.example.org/live.m3u8");
    auto player = presentedAs<MyVideoAVStreamingViewController>(nav->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->url(), QUrl("https://video.example.org/live.m3u8"));
    ASSERT_TRUE(player->player());
    EXPECT_EQ(player->player()->source(), player->url());
    EXPECT_TRUE(player->player()->isPlaying());
}

// --- PDF documents ---

class PdfItemTest : public viewers_test::ViewersTest {
protected:
    // Installs the recording reader opener as the shared one for the test's lifetime.
    PdfItemTest() : opener(std::make_shared<FakeReaderOpener>()) {}
    std::shared_ptr<MyPdfReaderViewController> host() {
        return MyPdfReaderViewController::hostOf(nav->presentedViewController());
    }
    // The stamp comes from the test clock, so it stays the same until a test advances it.
    std::string stampedName() { return std::to_string(clock().nowMillis()) + ".pdf"; }

    viewers_test::Scoped<PdfReaderOpener, FakeReaderOpener> opener;
};

// The completion runs once with no error. The copy goes to documents under the current
// millisecond, and the host's target is that copy.
TEST_F(PdfItemTest, HeldBytesAreCopiedAndTheHostOpensTheReaderOnce) {
    MyPdf item;
    item.setFromData(bytesOf(viewers_test::fakePdf(2)));
    int completions = 0;
    item.showPdf(root.get(), "INFO_QUALITY_LINKPDF",
                 [&](std::optional<platform::GenericError> error) {
                     EXPECT_FALSE(error);
                     ++completions;
                 });
    pump();
    EXPECT_EQ(completions, 1);
    const fs::path file = documents() / stampedName();
    EXPECT_EQ(textOf(file), viewers_test::fakePdf(2));
    auto h = host();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->targetPath(), file.string());
    // The first appearance opened the reader on the copy, with the asking screen as origin.
    ASSERT_EQ(opener->opened, std::vector<std::string>{file.string()});
    EXPECT_EQ(opener->origins.front(), root.get());
    // One presentation: the asking screen presents the reader itself.
    EXPECT_EQ(nav->presentedViewController(), opener->lastReader);
    // toLoad turns false once the reader has been opened, so further appearances skip it.
    EXPECT_FALSE(h->toLoad());

    // Shown again, the host does not open the reader a second time.
    h->beginAppearanceTransition(false, false);
    h->endAppearanceTransition();
    h->beginAppearanceTransition(true, false);
    h->endAppearanceTransition();
    EXPECT_EQ(opener->opened.size(), 1u);

    // Closing the reader takes the host with it.
    opener->close(opener->lastReader.get());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(h->presentedViewController(), nullptr);
}

// The held bytes are ignored once an address is set, and the downloaded bytes are what get copied.
TEST_F(PdfItemTest, AnAddressIsDownloadedAndWinsOverHeldBytes) {
    auto http = std::make_shared<platform::http::FakeHttpClient>();
    platform::http::ScopedHttpClient scoped(http);
    http->respond("https://docs.example.org/quality.pdf",
                  platform::http::toBytes(viewers_test::fakePdf(1)));
    MyPdf item;
    item.setFromData(bytesOf("held bytes"));
    item.setFromUrl("https://docs.example.org/quality.pdf");
    item.showPdf(root.get(), "INFO_QUALITY_LINKPDF", nullptr);
    // The download runs off the main thread: nothing is shown until it ends.
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    pump();
    EXPECT_EQ(http->requests(), std::vector<std::string>{"https://docs.example.org/quality.pdf"});
    EXPECT_EQ(textOf(documents() / stampedName()), viewers_test::fakePdf(1));
    ASSERT_TRUE(host());
    auto* shield = root->view()->findChild<QWidget*>("pdfDownloadShield");
    // Any progress overlay is gone or hidden once the download is shown.
    EXPECT_TRUE(!shield || !shield->isVisible());
}

// The resource folder comes from ECM_CATALOGUE_RESOURCES. A resource name beats both the address
// and the bytes, and no request is made.
TEST_F(PdfItemTest, AResourceWinsOverAnAddressAndBytes) {
    testing_support::TempDir resources;
    viewers_test::writeFile(resources / "guida.pdf", viewers_test::fakePdf(3));
    testing_support::ScopedEnv env("ECM_CATALOGUE_RESOURCES", resources.path().c_str());
    auto http = std::make_shared<platform::http::FakeHttpClient>();
    platform::http::ScopedHttpClient scoped(http);
    MyPdf item;
    item.setFromData(bytesOf("held bytes"));
    item.setFromUrl("https://docs.example.org/quality.pdf");
    item.setFromResource("guida.pdf");
    item.showPdf(root.get(), "1715324400000", nullptr);
    pump();
    EXPECT_TRUE(http->requests().empty());
    EXPECT_EQ(textOf(documents() / stampedName()), viewers_test::fakePdf(3));
}

// "../../secret.pdf" would leave the inner folder, so it is refused. The copy fails, is logged,
// writes nothing and presents an alert.
TEST_F(PdfItemTest, AResourceNameCannotLeaveTheResourceFolder) {
    testing_support::TempDir resources;
    viewers_test::writeFile(resources / "inner" / "x.pdf", "");
    viewers_test::writeFile(dir_ / "secret.pdf", viewers_test::fakePdf(1));
    testing_support::ScopedEnv env("ECM_CATALOGUE_RESOURCES", (resources / "inner").c_str());
    testing_support::LogCapture log;
    MyPdf item;
    item.setFromResource("../../secret.pdf");
    item.showPdf(root.get(), "id", nullptr);
    pump();
    EXPECT_TRUE(log.contains("Pdf was not successfully saved."));
    EXPECT_FALSE(fs::exists(documents() / stampedName()));
    EXPECT_TRUE(presentedAs<ui::AlertController>(nav->presentedViewController()));
}

// A missing, empty or "NULL" address with a "null" resource counts as nothing to show. The
// completion is never called and no file is written.
TEST_F(PdfItemTest, NothingToShowPresentsNothingAndReportsNothing) {
    for (std::optional<std::string> url :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("NULL")}) {
        MyPdf item;
        item.setFromUrl(url);
        item.setFromResource("null");
        bool called = false;
        item.showPdf(root.get(), "id", [&](auto) { called = true; });
        EXPECT_FALSE(called);
        EXPECT_EQ(nav->presentedViewController(), nullptr);
    }
    EXPECT_TRUE(filesIn(documents()).empty());
}

// Each failure maps to its own localised alert message and reports an error. Nothing reaches the
// reader or the documents folder; tapping the only action clears the alert.
TEST_F(PdfItemTest, ADocumentTheReaderRefusesGivesAnAlertAndNoHost) {
    auto http = std::make_shared<platform::http::FakeHttpClient>(); // answers 404 by default
    platform::http::ScopedHttpClient scoped(http);
    http->respond("https://docs.example.org/page.html",
                  platform::http::toBytes("<html><body>Not here</body></html>"));
    http->respond("https://docs.example.org/empty.pdf", platform::http::Bytes{});
    const struct {
        const char* url;
        const char* reason;
    } cases[] = {
        {"https://docs.example.org/missing.pdf", "strlocPdf_ErrorDownload"},
        {"https://docs.example.org/page.html", "strlocPdf_ErrorNotPdf"},
        {"https://docs.example.org/empty.pdf", "strlocPdf_ErrorEmpty"},
    };
    for (const auto& c : cases) {
        MyPdf item;
        item.setFromUrl(c.url);
        std::optional<platform::GenericError> reported;
        item.showPdf(root.get(), "id", [&](auto error) { reported = error; });
        pump();
        auto alert = presentedAs<ui::AlertController>(nav->presentedViewController());
        ASSERT_TRUE(alert) << c.url;
        EXPECT_EQ(alert->message(), ui::loc(c.reason)) << c.url;
        EXPECT_TRUE(reported) << c.url;
        EXPECT_TRUE(opener->opened.empty());
        EXPECT_TRUE(filesIn(documents()).empty()) << c.url;
        alert->tapActionAtIndex(0);
        pump();
        EXPECT_EQ(nav->presentedViewController(), nullptr);
    }
}

// hold keeps the request open until release, so the shield and its cancel button can be inspected
// while the download runs.
TEST_F(PdfItemTest, ADownloadCanBeCancelledAndIsBoundedInTime) {
    auto http = std::make_shared<platform::http::FakeHttpClient>();
    platform::http::ScopedHttpClient scoped(http);
    http->respond("https://docs.example.org/slow.pdf",
                  platform::http::toBytes(viewers_test::fakePdf(1)));
    http->hold(true);
    MyPdf item;
    item.setFromUrl("https://docs.example.org/slow.pdf");
    int completions = 0;
    item.showPdf(root.get(), "id", [&](auto error) {
        EXPECT_TRUE(error);
        ++completions;
    });
    pump();
    auto* shield = root->view()->findChild<QWidget*>("pdfDownloadShield");
    ASSERT_TRUE(shield);
    // The cancel button is on the overlay's panel.
    auto* cancel = root->view()->findChild<QPushButton*>("pdfDownloadCancel");
    ASSERT_TRUE(cancel);
    clock().advance(std::chrono::milliseconds(400));
    pump();
    EXPECT_TRUE(cancel->isVisible());
    // After cancelling, the late response is dropped. The completion gets one error but no alert
    // appears.
    cancel->click();
    http->release();
    pump();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(nav->presentedViewController(), nullptr); // cancelled by the user: no alert
    EXPECT_TRUE(filesIn(documents()).empty());

    // A download that outlasts the time limit ends with the alert.
    MyPdf::setDownloadTimeLimit(std::chrono::seconds(5));
    MyPdf again;
    again.setFromUrl("https://docs.example.org/slow.pdf");
    again.showPdf(root.get(), "id", nullptr);
    clock().advance(std::chrono::seconds(6));
    pump();
    auto alert = presentedAs<ui::AlertController>(nav->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), ui::loc("strlocPdf_ErrorTimeout"));
    http->release();
    pump();
    EXPECT_TRUE(opener->opened.empty());
    MyPdf::setDownloadTimeLimit(std::chrono::minutes(2));
}

// When the asking screen is popped and freed, or covered by a pushed screen, before the response
// arrives, nothing is presented and no file is kept. The completion still gets an error, even for
// a download that succeeded.
TEST_F(PdfItemTest, ADownloadWhoseScreenHasGoneOrIsCoveredEndsInSilence) {
    auto http = std::make_shared<platform::http::FakeHttpClient>(); // answers 404 by default
    platform::http::ScopedHttpClient scoped(http);
    http->respond("https://docs.example.org/quality.pdf",
                  platform::http::toBytes(viewers_test::fakePdf(1)));
    const struct {
        const char* url;
        bool popped; // else another screen is pushed over it
    } cases[] = {
        {"https://docs.example.org/missing.pdf", true},
        {"https://docs.example.org/missing.pdf", false},
        {"https://docs.example.org/quality.pdf", true},
        {"https://docs.example.org/quality.pdf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.popped ? ", popped" : ", covered"));
        auto asking = std::make_shared<ui::ViewController>();
        nav->pushViewController(asking, false);
        pump();
        http->hold(true);
        MyPdf item;
        item.setFromUrl(c.url);
        std::optional<platform::GenericError> reported;
        item.showPdf(asking.get(), "id", [&](auto error) { reported = error; });
        pump();
        if (c.popped) {
            nav->popViewControllerAnimated(false);
            asking.reset();
        } else {
            nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        }
        pump();
        http->release();
        pump();
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_TRUE(reported);
        EXPECT_TRUE(opener->opened.empty());
        EXPECT_TRUE(filesIn(documents()).empty());
        nav->popToRootViewControllerAnimated(false);
        pump();
    }
}

// setShared returns the previous opener so it can be restored. With none installed, the host stays
// presented and the failed opening is logged.
TEST_F(PdfItemTest, WithoutAReaderInstalledTheHostStaysAndLogs) {
    auto previous = PdfReaderOpener::setShared(nullptr);
    testing_support::LogCapture log;
    MyPdf item;
    item.setFromData(bytesOf(viewers_test::fakePdf(1)));
    item.showPdf(root.get(), "id", nullptr);
    pump();
    EXPECT_TRUE(log.contains("password:'(null)'] failed."));
    EXPECT_TRUE(host());
    PdfReaderOpener::setShared(previous);
}

// Both items copy to the same stamped name, so the second overwrites the first; one millisecond
// later a new name is used.
TEST_F(PdfItemTest, TwoOpeningsInTheSameMillisecondShareOneFile) {
    MyPdf first;
    first.setFromData(bytesOf(viewers_test::fakePdf(1)));
    first.showPdf(root.get(), "a", nullptr);
    pump();
    nav->dismissViewControllerAnimated(false);
    MyPdf second;
    second.setFromData(bytesOf(viewers_test::fakePdf(2)));
    second.showPdf(root.get(), "b", nullptr);
    pump();
    EXPECT_EQ(filesIn(documents()), std::vector<std::string>{stampedName()});
    EXPECT_EQ(textOf(documents() / stampedName()), viewers_test::fakePdf(2));
    // A later millisecond gives another file; the first stays.
    nav->dismissViewControllerAnimated(false);
    clock().advance(std::chrono::milliseconds(1));
    first.showPdf(root.get(), "c", nullptr);
    pump();
    EXPECT_EQ(filesIn(documents()).size(), 2u);
}

// Only the null word is treated as no address, so the bytes are used.
TEST_F(PdfItemTest, ANullAddressDoesNotHideTheHeldBytes) {
    MyPdf item;
    item.setFromData(bytesOf(viewers_test::fakePdf(1)));
    item.setFromUrl("null");
    item.showPdf(root.get(), "id", nullptr);
    pump();
    EXPECT_EQ(textOf(documents() / stampedName()), viewers_test::fakePdf(1));
}

// --- Documents ---

class DocumentItemTest : public viewers_test::ViewersTest {
protected:
    // Installs both the recording page renderer and the reader opener for each test.
    DocumentItemTest()
        : renderer(std::make_shared<FakePdfRenderer>()),
          opener(std::make_shared<FakeReaderOpener>()) {}
    viewers_test::Scoped<viewers::PdfPageRenderer, FakePdfRenderer> renderer;
    viewers_test::Scoped<PdfReaderOpener, FakeReaderOpener> opener;
};

// Only the exact upper-case "PDF" type opens the reader; other cases and spellings present
// nothing.
TEST_F(DocumentItemTest, OnlyAPdfTypeOpensTheReader) {
    for (const char* type : {"pdf", "Pdf", "PPT", "XLS", "OTHER"}) {
        MyDocument document(type);
        document.setFromData(bytesOf(viewers_test::fakePdf(1)));
        document.showDocument(root.get());
        pump();
        EXPECT_EQ(nav->presentedViewController(), nullptr) << type;
    }
    MyDocument pdf("PDF");
    pdf.setFromData(bytesOf(viewers_test::fakePdf(1)));
    pdf.showDocument(root.get());
    pump();
    ASSERT_TRUE(MyPdfReaderViewController::hostOf(nav->presentedViewController()));
    EXPECT_EQ(opener->opened.size(), 1u);
}

// The bytes are read as a PDF whatever the type. A stamped temp file is drawn at page 0 into a
// 400x600 white-backed image and then deleted at once.
TEST_F(DocumentItemTest, TheThumbnailIsTheFirstPageAndItsFileGoesAtOnce) {
    testing_support::LogCapture log;
    MyDocument document("XLS"); // read as a PDF whatever the type says
    document.setFromData(bytesOf(viewers_test::fakePdf(3)));
    QImage thumbnail = document.getThumbnail();
    ASSERT_EQ(thumbnail.size(), QSize(400, 600));
    EXPECT_EQ(thumbnail.pixelColor(200, 300), FakePdfRenderer::colourOfPage(0));
    EXPECT_EQ(thumbnail.pixelColor(2, 2), QColor(Qt::white));
    const std::string temp = "temp_" + std::to_string(clock().nowMillis()) + ".pdf";
    EXPECT_EQ(renderer->drawn, (std::vector<std::pair<std::string, int>>{{temp, 0}}));
    EXPECT_TRUE(filesIn(documents()).empty());
    EXPECT_TRUE(log.contains("Successfully deleted file -:" + (documents() / temp).string()));
}

// Bytes that are not a PDF give a null thumbnail. An empty item fails its copy and logs it;
// neither leaves a file.
TEST_F(DocumentItemTest, BytesThatAreNoPdfHaveNoThumbnail) {
    testing_support::LogCapture log;
    MyDocument document("PDF");
    document.setFromData(bytesOf("PK\x03\x04 a spreadsheet"));
    EXPECT_TRUE(document.getThumbnail().isNull());
    MyDocument empty("PDF");
    EXPECT_TRUE(empty.getThumbnail().isNull());
    EXPECT_TRUE(log.contains("Pdf was not successfully saved."));
    EXPECT_TRUE(filesIn(documents()).empty());
}

// The name is the last path segment, percent-decoded, with query and fragment dropped and a
// trailing slash ignored.
TEST(DocumentFileName, IsTheLastPathComponentOfTheAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://docs.example.org/a/b/relazione.pdf", "relazione.pdf"},
        {"https://docs.example.org/doc/Relazione%20finale.PDF?v=2#p3", "Relazione finale.PDF"},
        {"/home/user/Documents/archivio.tar.gz", "archivio.tar.gz"},
        {"file:///tmp/x/slides.ppt", "slides.ppt"},
        {"https://docs.example.org/cartella/", "cartella"},
        {"relazione.pdf", "relazione.pdf"},
        {"", ""},
    };
    for (auto [address, name] : cases)
        EXPECT_EQ(MyDocument::extractFile(address), name) << address;
    MyDocument document("PDF");
    document.setFromUrl("https://docs.example.org/a/b/relazione.pdf");
    EXPECT_EQ(document.getFileName(), "relazione.pdf");
}

// --- The web-view PDF screen ---

TEST_F(DocumentItemTest, ThePdfScreenShowsItsOwnCopyPageByPage) {
    // The screen copies the bytes to a fixed file when constructed. Its web view loads that copy
    // once presented.
    MyPdf item;
    item.setFromData(bytesOf(viewers_test::fakePdf(2)));
    auto screen = std::make_shared<MyPdfViewController>(item);
    const fs::path copy = documents() / "myPdf.pdf";
    EXPECT_EQ(textOf(copy), viewers_test::fakePdf(2));
    EXPECT_EQ(screen->targetPath(), copy.string());
    root->presentViewController(screen, false);
    pump();
    ASSERT_TRUE(screen->webView());
    EXPECT_EQ(screen->webView()->url(), QUrl::fromLocalFile(QString::fromStdString(copy.string())));
    EXPECT_EQ(screen->webView()->pageCount(), 2);
    ASSERT_TRUE(screen->webView()->renderedPages().count(0));
    EXPECT_FALSE(screen->webView()->renderedPages().at(0).isNull());
    viewers_test::snapshot(&window, "pdf_web_screen");
    EXPECT_EQ(screen->documentInteractionControllerViewControllerForPreview(), screen.get());

    // A new screen overwrites the copy; back closes the screen.
    MyPdf other;
    other.setFromData(bytesOf(viewers_test::fakePdf(1)));
    MyPdfViewController second(other);
    EXPECT_EQ(textOf(copy), viewers_test::fakePdf(1));
    screen->view()->findChild<QPushButton*>("backButton")->click();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

// An empty item makes the screen's copy fail and log it.
TEST_F(DocumentItemTest, ThePdfScreenLogsAFailedCopy) {
    testing_support::LogCapture log;
    MyPdf empty;
    MyPdfViewController screen(empty);
    EXPECT_TRUE(log.contains("Pdf was not successfully saved."));
}

} // namespace

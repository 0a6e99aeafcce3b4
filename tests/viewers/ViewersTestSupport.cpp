/*
 * Shared fixture, fakes and helpers for the viewer tests. ViewersTest's constructor builds a test
 * platform in the temporary folder with a fixed Rome time, loads Italian texts, turns animations
 * off, routes video playback to FakePlayback and shows a window over a navigation controller. The
 * destructor undoes this after dismissing screens and draining the reader's thumbnail queues. pump
 * and pumpUntil drive the background pool and the manual main loop, because tests never run a real
 * event loop. The fake PDF renderer and opener accept only files that begin with "%PDF".
 */
#include "ViewersTestSupport.h"

#include "ui/Strings.h"
#include "viewers/reader/ReaderThumbQueue.h"

#include <QBuffer>
#include <QPainter>
#include <fstream>
#include <sstream>
#include <thread>

namespace viewers_test {

namespace {

// The environment is registered during static initialisation, before any test runs; the variable
// exists only so the call is made, and Google Test owns the environment.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qt_test::QtEnvironment("test_viewers"));

} // namespace

ViewersTest::ViewersTest() {
    // The platform comes first: the settings call and the controllers below use
    // platform::current().
    platform_.emplace(platform::Platform::makeForTests(
        dir_.path(), testing_support::romeTime("2024-05-10 09:00:00")));
    ui::Strings::shared().load("it");
    // Screens change at once: snapshots show them, not a transition.
    platform::current().settings->setString("KEY_UI_ANIMATIONS", "DISABLED");
    // The factory in place before the test is kept so the destructor can put it back.
    previousPlayback_ = viewers::VideoPlayback::setFactory(
        [](const QUrl& url) { return std::make_unique<FakePlayback>(url); });
    root = std::make_shared<ui::ViewController>();
    nav = std::make_shared<ui::NavigationController>(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
}

ViewersTest::~ViewersTest() {
    // Whatever is still presented goes first, so no screen outlives the window.
    nav->dismissViewControllerAnimated(false);
    pump();
    // Runs the deleteLater deletions still waiting, so dismissed screens are gone before the
    // platform is reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The reader's shared thumbnail queues outlive the test: their work ends with it, so no
    // render is still under way when the next test starts or the program exits.
    auto thumbs = ReaderThumbQueue::sharedInstance();
    thumbs->loadQueue().waitUntilAllOperationsAreFinished();
    thumbs->workQueue().waitUntilAllOperationsAreFinished();
    // The load queue is waited on again after the work queue, so anything placed on it while the
    // work queue drained also ends.
    thumbs->loadQueue().waitUntilAllOperationsAreFinished();
    pump();
    // The factory is restored before the platform goes, in the reverse order of the constructor.
    viewers::VideoPlayback::setFactory(previousPlayback_);
    platform_.reset();
}

void FakePlayback::showIn(QWidget* area) {
    auto* view = new QWidget(area);
    view->setObjectName("fakeVideo");
    // The view is a child of area and is also deleted when this fake playback is destroyed,
    // whichever happens first.
    connect(this, &QObject::destroyed, view, &QObject::deleteLater);
}

void ViewersTest::pump() {
    // Work handed to the background (a document's copy) ends first and reports back, until
    // neither hands the other more.
    auto pool = std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform_->get().background);
    // At most 20 rounds, so work that keeps handing more back and forth cannot hang a test; the
    // loop ends sooner once the pool is idle and the main loop reports nothing pending.
    for (int round = 0; round < 20; ++round) {
        if (pool) pool->waitIdle();
        qt_test::pump(loop());
        if ((!pool || pool->idle()) && loop().runPending() == 0) break;
    }
}

bool ViewersTest::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // done is checked before each pump, so a condition that already holds returns at once; the
    // deadline is on the steady clock, not the fake one.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pump();
        // Other threads get the processor while the main thread has nothing to do.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

QImage picture(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

MyMedia::SharedBytes encodedPicture(int width, int height, QColor colour, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // If the format cannot be written, QImage::save fails and the bytes stay empty.
    picture(width, height, colour).save(&buffer, format);
    return std::make_shared<const MyMedia::Bytes>(bytes.begin(), bytes.end());
}

MyMedia::SharedBytes bytesOf(const std::string& text) {
    return std::make_shared<const MyMedia::Bytes>(text.begin(), text.end());
}

std::string textOf(const std::filesystem::path& file) {
    // Binary mode keeps bytes unchanged; a file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    // Missing parent folders are created first, so a test can write into a new folder.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// fakePdf(2) gives "%PDF-1.4\npage\npage\n".
std::string fakePdf(int pages) {
    std::string text = "%PDF-1.4\n";
    for (int i = 0; i < pages; ++i)
        text += "page\n";
    return text;
}

std::optional<int> FakePdfRenderer::pageCount(const std::filesystem::path& file) {
    std::string text = textOf(file);
    if (text.rfind("%PDF", 0) != 0) return std::nullopt;
    int pages = 0;
    // Each search starts one past the last match; fakePdf(2) yields 2 pages, and a "%PDF" file
    // with no page lines has 0.
    for (std::size_t at = text.find("page\n"); at != std::string::npos;
         at = text.find("page\n", at + 1))
        ++pages;
    return pages;
}

QColor FakePdfRenderer::colourOfPage(int index) {
    static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    // Colours repeat every four pages: page 5 gives 5 % 4 = 1, green.
    return colours[index % 4];
}

QImage FakePdfRenderer::renderPage(const std::filesystem::path& file, int index, QSize size) {
    auto pages = pageCount(file);
    // A file that is not "%PDF", or an index outside 0..pages−1, gives a null image and is not
    // recorded in drawn.
    if (!pages || index < 0 || index >= *pages) return {};
    drawn.emplace_back(file.filename().string(), index);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // A page of A4 proportions fitted in the middle.
    double scale = std::min(size.width() / 210.0, size.height() / 297.0);
    QSizeF page(210 * scale, 297 * scale);
    QRectF r(QPointF((size.width() - page.width()) / 2, (size.height() - page.height()) / 2), page);
    p.fillRect(r.adjusted(10, 10, -10, -10), colourOfPage(index));
    return image;
}

std::shared_ptr<ui::ViewController>
FakeReaderOpener::makeReader(const std::string& path, std::weak_ptr<ui::ViewController> origin,
                             std::function<void(ui::ViewController*)> onDismiss) {
    // Every request is recorded, refused ones included; the origin is null if its screen has
    // already gone.
    opened.push_back(path);
    origins.push_back(origin.lock().get());
    // A refused file leaves lastReader and close as they were.
    if (textOf(path).rfind("%PDF", 0) != 0) return nullptr;
    lastReader = std::make_shared<ui::ViewController>();
    close = std::move(onDismiss);
    return lastReader;
}

std::optional<std::string> FakeReaderOpener::problemWith(const std::string& path) {
    if (textOf(path).rfind("%PDF", 0) != 0) return "strlocPdf_ErrorNotPdf";
    return std::nullopt;
}

} // namespace viewers_test

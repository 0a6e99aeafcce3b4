#pragma once

#include "../ui/QtTestSupport.h"
#include "model/MyMedia.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "viewers/MyPdfReaderViewController.h"
#include "viewers/PdfPageRenderer.h"
#include "viewers/VideoPlayback.h"

#include <QColor>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewers_test {

// A fresh platform in a temporary folder (fake clock, manual main loop), Italian texts, and a
// key window whose root is a navigation controller over a plain screen.
class ViewersTest : public ::testing::Test {
protected:
    ViewersTest();
    ~ViewersTest() override;

    platform::ManualMainLoop& loop() { return *platform_->get().manualLoop(); }
    platform::FakeClock& clock() { return *platform_->get().fakeClock(); }
    std::filesystem::path documents() { return platform_->get().paths->documents(); }
    // Waits for the background work, then runs posted Qt events and the manual loop's ready
    // tasks.
    void pump();
    // Pumps until `done` holds, for work that arrives from other threads or from Qt's own
    // timers; false when it still does not hold after `timeout` of real time. The fake clock
    // does not move.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

    testing_support::TempDir dir_;
    std::optional<platform::ScopedPlatform> platform_;
    viewers::VideoPlayback::Factory previousPlayback_;
    ui::Window window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
};

// Stands in for the media backend: records its address and whether it plays.
class FakePlayback : public viewers::VideoPlayback {
public:
    explicit FakePlayback(QUrl url) : url_(std::move(url)) {}
    QUrl source() const override { return url_; }
    void play() override { playing_ = true; }
    void pause() override { playing_ = false; }
    bool isPlaying() const override { return playing_; }
    void setPosition(qint64) override {}
    void showIn(QWidget* area) override;

private:
    QUrl url_;
    bool playing_ = false;
};

// A picture of one colour, encoded (PNG by default).
MyMedia::SharedBytes encodedPicture(int width, int height, QColor colour,
                                    const char* format = "PNG");
QImage picture(int width, int height, QColor colour);
MyMedia::SharedBytes bytesOf(const std::string& text);
std::string textOf(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);

// A small PDF-like file: "%PDF" followed by one line per page; what FakePdfRenderer reads.
std::string fakePdf(int pages);

// Reads fakePdf files: a file whose first bytes are "%PDF" has one page per "page" line; each
// page is drawn in a colour of its own on white, so a test can tell pages apart.
class FakePdfRenderer : public viewers::PdfPageRenderer {
public:
    std::optional<int> pageCount(const std::filesystem::path& file) override;
    QImage renderPage(const std::filesystem::path& file, int index, QSize size) override;
    static QColor colourOfPage(int index);
    std::vector<std::pair<std::string, int>> drawn; // file name and page, in order
};

// The reader as the host sees it: files that start with "%PDF" open in a plain screen.
class FakeReaderOpener : public PdfReaderOpener {
public:
    std::shared_ptr<ui::ViewController>
    makeReader(const std::string& path, std::weak_ptr<ui::ViewController> origin,
               std::function<void(ui::ViewController*)> onDismiss) override;
    // Files that do not start with "%PDF" are refused before any host is shown.
    std::optional<std::string> problemWith(const std::string& path) override;
    std::vector<std::string> opened;
    std::vector<ui::ViewController*> origins;
    std::shared_ptr<ui::ViewController> lastReader;
    std::function<void(ui::ViewController*)> close;
};

// Installs a renderer or opener for a scope.
template <class Seam, class Fake> class Scoped {
public:
    explicit Scoped(std::shared_ptr<Fake> fake) : fake_(fake) { previous_ = Seam::setShared(fake); }
    ~Scoped() { Seam::setShared(previous_); }
    Fake& operator*() { return *fake_; }
    Fake* operator->() { return fake_.get(); }

private:
    std::shared_ptr<Fake> fake_;
    std::shared_ptr<Seam> previous_;
};

using qt_test::snapshot;

} // namespace viewers_test

// A start shows the window at once, with the launch screen (the application's colour and name, no
// controls), for the whole launch wait; the window draws, resizes and closes meanwhile, and
// nothing of the app starts before the wait is over. Then the home screen takes its place in the
// same window.
#include "JourneySupport.h"
#include "platform/Paths.h"
#include "screens/AppLaunch.h"
#include "screens/LaunchScreen.h"
#include "services/MyApp.h"
#include "ui/Strings.h"
#include "ui/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>

namespace journey {
namespace {

const QColor kAppColour("#e30a0a");

class LaunchJourney : public JourneyTest {
protected:
    // Starts the app as main() does, with a launch wait of `delayMs`.
    void startWithDelay(std::int64_t delayMs) {
        platform::current().settings->setValue("KEY_LAUNCH_DELAY_MS", platform::Json(delayMs));
        launch_ = std::make_unique<AppLaunch>();
        launch_->start();
    }

    // What the user sees while the app waits: the launch screen alone, in the app's colour.
    void expectLaunchScreen() {
        ASSERT_NE(window(), nullptr) << "no window during the launch wait";
        EXPECT_TRUE(window()->isVisible());
        EXPECT_FALSE(launch_->isLaunched());
        EXPECT_TRUE(qobject_cast<LaunchScreen*>(window()->topmostViewController()));
        EXPECT_EQ(screenTitle(), ui::loc("strlocAppName"));
        // A screen reader hears the app's name.
        EXPECT_EQ(window()->accessibleName(), ui::loc("strlocAppName"));
        // Nothing to press, nothing that takes the keyboard.
        EXPECT_EQ(ui::Window::firstControl(topScreen()), nullptr);
        const QImage picture = window()->grab().toImage();
        for (QPoint corner : {QPoint(2, 2), QPoint(picture.width() - 3, picture.height() - 3)})
            EXPECT_EQ(picture.pixelColor(corner), kAppColour)
                << "at " << corner.x() << "," << corner.y();
        // Its mark is the desktop icon, drawn from the icon's own file.
        auto* mark = topScreen()->findChild<QLabel*>("markLabel");
        ASSERT_NE(mark, nullptr);
        QSvgRenderer icon(QString::fromStdString(
            (platform::Paths::resources() / "images" / "it.ecmcatalogue.Catalogue.svg").string()));
        ASSERT_TRUE(icon.isValid());
        const QImage shown = mark->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QImage drawn(shown.size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        icon.render(&painter);
        painter.end();
        EXPECT_EQ(shown, drawn) << "the launch screen's mark is not the desktop icon";
        // Nothing of the app has started: no store yet.
        EXPECT_FALSE(storeExists());
    }

    bool storeExists() const {
        const auto documents = platform::current().paths->documents();
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(documents, ec))
            if (entry.path().filename().string().find("MyDataBase") != std::string::npos)
                return true;
        return false;
    }

    void snapshot(const char* name) {
        const char* dir = std::getenv("ECM_SNAPSHOT_DIR");
        if (!dir || !*dir) return;
        QDir().mkpath(QString::fromUtf8(dir));
        window()->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
    }
};

TEST_F(LaunchJourney, TheLaunchScreenShowsAtOnceAndTheHomeFollowsInTheSameWindow) {
    startWithDelay(300);
    // Before the event loop has run once, so before the wait can have ended.
    ASSERT_NO_FATAL_FAILURE(expectLaunchScreen());
    EXPECT_EQ(window()->windowTitle(), "Catalogo ECM");
    ui::Window* shown = window();

    ASSERT_TRUE(eventually([&] { return launch_->isLaunched(); })) << "the launch never came";
    EXPECT_EQ(window(), shown) << "the home came in another window";
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));
    EXPECT_FALSE(qobject_cast<LaunchScreen*>(window()->topmostViewController()));
    EXPECT_EQ(window()->accessibleName(), "Catalogo ECM");
    // The app runs as after any start: its first update comes to its end.
    EXPECT_TRUE(eventually([] { return MyApp::isFirstOpeningDone(); }, 60000));
}

TEST_F(LaunchJourney, DuringTheWaitTheWindowDrawsResizesAndCloses) {
    // A wait that does not end while the test runs.
    startWithDelay(3600 * 1000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(handle()));
    ASSERT_NO_FATAL_FAILURE(expectLaunchScreen());
    snapshot("launch-390x844");

    // The event loop runs: the window follows a resize and draws the screen to its new size.
    for (QSize size : {QSize(1280, 1024), QSize(320, 568), QSize(390, 844)}) {
        window()->resize(size);
        ASSERT_TRUE(eventually([&] { return topScreen()->size() == size; }))
            << "the launch screen did not follow the window to " << size.width() << "x"
            << size.height();
        ASSERT_NO_FATAL_FAILURE(expectLaunchScreen());
        if (size == QSize(1280, 1024)) snapshot("launch-1280x1024");
        if (size == QSize(320, 568)) snapshot("launch-320x568");
    }
    window()->move(40, 30);
    ASSERT_TRUE(eventually([&] { return window()->pos() == QPoint(40, 30); }));

    // The desktop's close, as the window's close button sends it: the app's last window goes,
    // and the event loop ends, as the app's does, with status 0.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    bool accepted = false;
    QTimer::singleShot(0, [&] {
        QCloseEvent close;
        QGuiApplication::sendEvent(handle(), &close);
        accepted = close.isAccepted();
    });
    // Only ends a run that would hang.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0) << "closing the window did not quit";
    EXPECT_TRUE(accepted);
    EXPECT_EQ(lastClosed.count(), 1);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(launch_->showsWindow());
    // The end of the wait, had the quit not come first, starts nothing.
    launch_->didFinishLaunching();
    EXPECT_FALSE(launch_->isLaunched());
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(storeExists());
}

} // namespace
} // namespace journey

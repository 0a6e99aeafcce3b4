// A map that cannot get its tiles says so on the map, and stays a map.
#include "UiTestSupport.h"
#include "platform/http/CurlHttpClient.h"
#include "support/TestSupport.h"
#include "ui/MapView.h"
#include "ui/Strings.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using ui::MapView;

namespace {

// Tiles of one colour on 127.0.0.1, or a 404 for every one when told to have none.
class NoticeTileServer {
public:
    // Encodes one 256 × 256 PNG of a single colour, answers every tile path with it or with a 404,
    // binds a free loopback port, and serves on its own thread.
    explicit NoticeTileServer(bool hasTiles) {
        // A client that hangs up during a reply would otherwise raise SIGPIPE and end the test
        // process.
        std::signal(SIGPIPE, SIG_IGN);
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(QColor("#3a7bd5"));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        png_ = bytes.toStdString();
        // The route takes any three numbers as z, x and y; they are not read, so every tile is the
        // same image.
        server_.Get(R"(/tiles/(\d+)/(\d+)/(\d+)\.png)",
                    [this, hasTiles](const httplib::Request&, httplib::Response& res) {
                        if (hasTiles)
                            res.set_content(png_, "image/png");
                        else
                            res.status = 404;
                    });
        // The port is known as soon as the bind succeeds, so `pattern()` is valid once the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~NoticeTileServer() {
        // `stop` ends `listen_after_bind`; without it, `join` would wait forever.
        server_.stop();
        thread_.join();
    }
    std::string pattern() const {
        // The map fills in the `{z}`, `{x}` and `{y}` placeholders.
        return "http://127.0.0.1:" + std::to_string(port_) + "/tiles/{z}/{x}/{y}.png";
    }

private:
    std::string png_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// An address on 127.0.0.1 that nothing listens on.
std::string closedPattern() {
    // Requests to this port fail to connect, which is the offline case.
    return "http://127.0.0.1:" + std::to_string(testing_support::closedLoopbackPort()) +
           "/tiles/{z}/{x}/{y}.png";
}

class MapNoTilesNoticeTest : public ui_test::UiTest {
protected:
    // The stretch stays last, so each map inserted at index 0 sits at the top of the root view.
    MapNoTilesNoticeTest() {
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        layout_ = new QVBoxLayout(root->view());
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->addStretch();
    }
    MapView* showMap(const std::string& tiles) {
        // The tile address is read from settings, so it has to be set before the map is created.
        platform::current().settings->setString(MapView::kTileUrlKey, tiles);
        // As on the contacts screen, the map takes the window's width.
        auto* map = new MapView;
        map->setFixedHeight(300);
        layout_->insertWidget(0, map);
        map->setRegion({45.4669, 9.1894}, 0.00725, 0.00725);
        map->addAnnotation({{45.4669, 9.1894}, "Via Giuseppe Verdi 14, 20121 Milano"});
        map->show();
        // Uses EXPECT rather than ASSERT because this helper returns a value. The loop pumps
        // events between checks until the map reports that its tiles have settled.
        EXPECT_TRUE(qt_test::waitUntil([&] {
            pump();
            return map->tilesSettled();
        }));
        pump();
        return map;
    }
    QLabel* notice(MapView* map) { return map->findChild<QLabel*>("mapNoTilesNotice"); }

    platform::http::ScopedHttpClient http{std::make_shared<platform::http::CurlHttpClient>()};
    ui::Window window;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    QVBoxLayout* layout_ = nullptr;
};

TEST_F(MapNoTilesNoticeTest, TheMapSaysWhenItHasNoTilesAndOnlyThen) {
    struct Case {
        const char* what;
        std::unique_ptr<NoticeTileServer> server;
        std::string tiles;
        // Says whether the notice should be shown for this case.
        bool told = false;
    } cases[3];
    // Tiles that arrive stay on disk for the maps after: the map that gets them comes last.
    cases[0].what = "offline";
    cases[0].tiles = closedPattern();
    cases[0].told = true;
    cases[1].what = "the server has no tiles";
    cases[1].server = std::make_unique<NoticeTileServer>(false);
    cases[1].tiles = cases[1].server->pattern();
    cases[1].told = true;
    cases[2].what = "every tile arrives";
    cases[2].server = std::make_unique<NoticeTileServer>(true);
    cases[2].tiles = cases[2].server->pattern();
    // Each map is deleted at the end of its pass, so the next map is alone in the layout.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapView* map = showMap(c.tiles);
        QLabel* label = notice(map);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(map->showsNoTilesNotice(), c.told);
        EXPECT_EQ(label->isVisible(), c.told);
        if (c.told) {
            EXPECT_EQ(label->text(), ui::loc("strlocMap_NoTiles"));
            // Whole, on the map, and clear of the pin at its middle.
            EXPECT_TRUE(map->rect().contains(label->geometry()));
            // A height of at least `heightForWidth` means the notice's text is not cut off.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            // The point 8 px above the pin's coordinate is on the pin itself and must stay
            // uncovered.
            EXPECT_FALSE(label->geometry().contains(
                map->pointForCoordinate({45.4669, 9.1894}).toPoint() - QPoint(0, 8)));
            ui_test::snapshot(&window, "map-no-tiles");
        }
        delete map;
    }
}

TEST_F(MapNoTilesNoticeTest, TheMapUnderTheNoticeStillPans) {
    MapView* map = showMap(closedPattern());
    ASSERT_TRUE(map->showsNoTilesNotice());
    QLabel* label = notice(map);
    const ui::Coordinate before = map->center();
    QWindow* handle = window.windowHandle();
    const QPoint from = label->mapTo(&window, label->rect().center());
    // The drag starts on the notice, so the map only moves if the notice lets the mouse events
    // through.
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    // Five moves of (12, 8) each end at (60, 40), where the button is released.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(handle, from + QPoint(step * 12, step * 8));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(60, 40));
    pump();
    // The drag had both x and y components, so both coordinates must change.
    EXPECT_NE(map->center().longitude, before.longitude);
    EXPECT_NE(map->center().latitude, before.latitude);
}

// Panned so that the pin comes up to where the notice is, the notice moves out of its way: the
// pin is what the map is there to show.
TEST_F(MapNoTilesNoticeTest, TheNoticeLeavesThePinInSightAfterAPan) {
    MapView* map = showMap(closedPattern());
    ASSERT_TRUE(map->showsNoTilesNotice());
    QLabel* label = notice(map);
    QWindow* handle = window.windowHandle();
    // The drags add up: the second starts from wherever the first left the pin.
    for (const int rise : {110, 230}) {
        SCOPED_TRACE(rise);
        const QPoint pinTip = map->pointForCoordinate({45.4669, 9.1894}).toPoint();
        // Dragged from below the pin's title, up until the pin's tip lies `rise` px higher.
        const QPoint from = map->mapTo(&window, pinTip + QPoint(60, 40));
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        // Ten equal steps, e.g. 11 px each for a rise of 110.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(handle, from - QPoint(0, rise * step / 10));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from - QPoint(0, rise));
        pump();
        const QPoint tip = map->pointForCoordinate({45.4669, 9.1894}).toPoint();
        // Once the pin has left the map there is nothing left to keep clear, so the loop ends.
        if (!map->rect().contains(tip)) break;
        ASSERT_TRUE(map->showsNoTilesNotice());
        // The pin is taken as a 24 × 30 box standing on its tip and centred on it horizontally.
        const QRect pin(tip - QPoint(12, 30), QSize(24, 30));
        EXPECT_FALSE(label->geometry().intersects(pin))
            << "notice at " << label->y() << ", pin's tip at " << tip.y();
        EXPECT_TRUE(map->rect().contains(label->geometry()));
    }
}

} // namespace

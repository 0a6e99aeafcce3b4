#include "ui/MapView.h"

#include "UiTestSupport.h"
#include "platform/Platform.h"
#include "platform/http/CurlHttpClient.h"
#include "support/TestSupport.h"
#include "ui/MapTileCache.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using ui::Coordinate;
using ui::MapView;

namespace {

// A tile server on 127.0.0.1: every /tiles/z/x/y.png is a 256 px PNG of one colour; it records
// the paths and User-Agent headers it was asked with.
class TileServer {
public:
    TileServer() {
        std::signal(SIGPIPE, SIG_IGN);
        server_.Get(R"(/tiles/(\d+)/(\d+)/(\d+)\.png)",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        {
                            std::lock_guard lock(mutex_);
                            paths_.push_back(req.path);
                            agents_.push_back(req.get_header_value("User-Agent"));
                        }
                        const int now = ++active_;
                        for (int seen = mostAtOnce_; now > seen;)
                            if (mostAtOnce_.compare_exchange_weak(seen, now)) break;
                        std::this_thread::sleep_for(std::chrono::milliseconds(15));
                        res.set_content(tilePng(req.path), "image/png");
                        --active_;
                    });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The socket already listens: connections wait in its backlog until the loop accepts.
    }
    ~TileServer() {
        server_.stop();
        thread_.join();
    }
    std::string pattern() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/tiles/{z}/{x}/{y}.png";
    }
    std::vector<std::string> paths() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    // The most requests the server was answering at one time.
    int mostAtOnce() const { return mostAtOnce_; }
    std::vector<std::string> agents() const {
        std::lock_guard lock(mutex_);
        return agents_;
    }
    // Blue, with its edges and its path in a corner, so that a snapshot shows where it went.
    static std::string tilePng(const std::string& path) {
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(QColor("#3a7bd5"));
        {
            QPainter p(&image);
            p.setPen(Qt::white);
            p.drawRect(0, 0, 255, 255);
            p.drawText(8, 20, QString::fromStdString(path));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes.toStdString();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_, agents_;
    std::atomic<int> active_{0};
    std::atomic<int> mostAtOnce_{0};
};

class MapViewTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        platform::current().settings->setString(MapView::kTileUrlKey, server.pattern());
    }
    // A map on screen, 390 × 300, showing the region.
    std::unique_ptr<MapView> openMap(Coordinate centre, double zoom) {
        auto map = std::make_unique<MapView>();
        map->resize(390, 300);
        map->setCenter(centre);
        map->setZoom(zoom);
        map->show();
        return map;
    }
    // Waits until every tile in view was answered (the transfers run on the client's thread).
    void waitForTiles(MapView& map) {
        EXPECT_TRUE(qt_test::waitUntil([&] {
            pump();
            return map.tilesSettled();
        }));
        pump();
    }
    QImage picture(MapView& map) { return map.grab().toImage(); }

    TileServer server;
    platform::http::ScopedHttpClient http{std::make_shared<platform::http::CurlHttpClient>()};
};

TEST_F(MapViewTest, FetchesTheTilesInViewWithTheAppsUserAgentAndKeepsThemOnDisk) {
    // Zoom 2 centred on (0, 0): the four middle tiles of the 4 × 4 world.
    auto map = openMap({0, 0}, 2);
    waitForTiles(*map);
    auto paths = server.paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/tiles/2/1/1.png", "/tiles/2/1/2.png",
                                               "/tiles/2/2/1.png", "/tiles/2/2/2.png"}));
    for (const auto& agent : server.agents())
        EXPECT_EQ(agent, "ecm-catalogue/0.1");
    EXPECT_LE(server.mostAtOnce(), static_cast<int>(MapView::kMaxDownloads));
    EXPECT_EQ(map->failedTileCount(), 0);
    // The tiles are drawn: the blue of the tiles around the centre, the attribution drawn.
    const QImage shown = picture(*map);
    EXPECT_EQ(shown.pixelColor(60, 60), QColor("#3a7bd5"));
    ui::MapTileCache cache(ui::MapTileCache::defaultFolder());
    EXPECT_TRUE(cache.read(2, 1, 1).has_value());
    EXPECT_GT(cache.sizeOnDisk(), 0);

    // A second start: a new map finds the tiles on disk and asks the server for none.
    map.reset();
    const auto asked = server.paths().size();
    auto again = openMap({0, 0}, 2);
    waitForTiles(*again);
    EXPECT_EQ(server.paths().size(), asked);
    EXPECT_EQ(again->loadedTileCount(), 4);
    EXPECT_EQ(picture(*again).pixelColor(60, 60), QColor("#3a7bd5"));
    qt_test::saveSnapshot(again.get(), "map-tiles");
}

TEST_F(MapViewTest, PinsSitAtTheirPixelForKnownCoordinates) {
    auto map = openMap({0, 0}, 3);
    // At zoom 3 the world is 2048 px wide: 45 degrees of longitude are 256 px.
    struct Case {
        Coordinate c;
        QPointF expected;
    } cases[] = {
        {{0, 0}, {195, 150}},
        {{0, 45}, {195 + 256, 150}},
        {{0, -22.5}, {195 - 128, 150}},
        // Latitude 66.513 is the top of the tile row above the equator's (Web Mercator).
        {{66.51326044311186, 0}, {195, 150 - 512}},
    };
    for (const auto& c : cases) {
        const QPointF p = map->pointForCoordinate(c.c);
        EXPECT_NEAR(p.x(), c.expected.x(), 0.01) << c.c.latitude << "," << c.c.longitude;
        EXPECT_NEAR(p.y(), c.expected.y(), 0.01) << c.c.latitude << "," << c.c.longitude;
        const Coordinate back = map->coordinateForPoint(p);
        EXPECT_NEAR(back.latitude, c.c.latitude, 1e-9);
        EXPECT_NEAR(back.longitude, c.c.longitude, 1e-9);
    }

    // The contacts page's region: the office at the centre, the span in view.
    map->setRegion({45.4642, 9.19}, 0.007249999791383743, 0.007249999791383743);
    map->addAnnotation({{45.4642, 9.19}, "Via Roma 1, Milano"});
    EXPECT_NEAR(map->pointForCoordinate({45.4642, 9.19}).x(), 195, 0.01);
    EXPECT_NEAR(map->pointForCoordinate({45.4642, 9.19}).y(), 150, 0.01);
    const QPointF east = map->pointForCoordinate({45.4642, 9.19 + 0.007249999791383743 / 2});
    const QPointF north = map->pointForCoordinate({45.4642 + 0.007249999791383743 / 2, 9.19});
    EXPECT_LE(east.x(), 390.01);
    EXPECT_GE(north.y(), -0.01);
    EXPECT_TRUE(std::abs(east.x() - 390) < 0.01 || std::abs(north.y()) < 0.01)
        << "the region fills the map on one side";
}

TEST_F(MapViewTest, DragPansAndTheWheelZoomsAroundTheCursor) {
    auto map = openMap({0, 0}, 4);
    const Coordinate under = map->coordinateForPoint({100, 100});
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 130), QPointF(160, 130), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(160, 130), QPointF(160, 130),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(map.get(), &press);
    QCoreApplication::sendEvent(map.get(), &move);
    QCoreApplication::sendEvent(map.get(), &release);
    // The place that was under the finger moved with it.
    const QPointF now = map->pointForCoordinate(under);
    EXPECT_NEAR(now.x(), 160, 0.5);
    EXPECT_NEAR(now.y(), 130, 0.5);

    const Coordinate atCursor = map->coordinateForPoint({300, 80});
    QWheelEvent wheel(QPointF(300, 80), map->mapToGlobal(QPointF(300, 80)), QPoint(),
                      QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(map.get(), &wheel);
    EXPECT_DOUBLE_EQ(map->zoom(), 5);
    const QPointF still = map->pointForCoordinate(atCursor);
    EXPECT_NEAR(still.x(), 300, 0.5);
    EXPECT_NEAR(still.y(), 80, 0.5);
    waitForTiles(*map);
}

TEST_F(MapViewTest, OfflineItDrawsThePlainBackgroundWithThePinsAndNoAlert) {
    // Nothing listens on the tile server's address any more.
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(testing_support::closedLoopbackPort()) +
        "/tiles/{z}/{x}/{y}.png";
    platform::current().settings->setString(MapView::kTileUrlKey, closed);
    ui::Window window;
    auto root = std::make_shared<ui::ViewController>();
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    // The map takes the window's width, as on a screen, so that its notice is checked whole at
    // the small size too.
    auto* layout = new QVBoxLayout(root->view());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* map = new MapView;
    map->setFixedHeight(300);
    layout->addWidget(map);
    layout->addStretch();
    map->setRegion({45.4642, 9.19}, 0.00725, 0.00725);
    map->addAnnotation({{45.4642, 9.19}, "Via Roma 1, Milano"});
    map->show();
    waitForTiles(*map);
    // The first failed connections stop the others: an offline map does not keep trying.
    EXPECT_GT(map->failedTileCount(), 0);
    EXPECT_LE(map->failedTileCount(), static_cast<int>(MapView::kMaxDownloads));
    EXPECT_EQ(map->loadedTileCount(), 0);
    EXPECT_EQ(root->presentedViewController(), nullptr) << "no alert";
    const QImage shown = picture(*map);
    EXPECT_EQ(shown.pixelColor(3, 3), QColor("#f2efe9")) << "the plain background";
    EXPECT_EQ(shown.pixelColor(195, 150 - 8), QColor("#e30a0a")) << "the pin at the centre";
    ui_test::snapshot(&window, "map-offline");
}

TEST(MapTileCache, KeepsUnderItsCapDroppingTheOldestTiles) {
    testing_support::TempDir dir;
    ui::MapTileCache cache(dir.path() / "tiles", 10 * 1000);
    const std::vector<std::uint8_t> tile(3000, 7);
    for (int y = 0; y < 5; ++y) {
        cache.write(5, 1, y, tile);
        // Distinct times order the tiles by age.
        std::filesystem::last_write_time(cache.pathFor(5, 1, y),
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::minutes(10 - y));
    }
    EXPECT_LE(cache.sizeOnDisk(), 10 * 1000);
    EXPECT_FALSE(cache.read(5, 1, 0).has_value()) << "the oldest went first";
    EXPECT_TRUE(cache.read(5, 1, 4).has_value()) << "the newest stays";
    EXPECT_FALSE(cache.read(5, 1, 4)->stale);
    // A tile older than the maximum age is still read, marked for a new fetch.
    std::filesystem::last_write_time(cache.pathFor(5, 1, 4),
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::hours(24 * 8));
    EXPECT_TRUE(cache.read(5, 1, 4)->stale);
    // A tile bigger than the whole cap is not kept.
    cache.write(5, 2, 0, std::vector<std::uint8_t>(20 * 1000, 1));
    EXPECT_FALSE(cache.read(5, 2, 0).has_value());
}

} // namespace

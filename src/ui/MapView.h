#pragma once

#include "platform/http/HttpClient.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace ui {

class MapTileCache;

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
};

struct PointAnnotation {
    Coordinate coordinate;
    QString title;
};

// A slippy map: raster tiles of the z/x/y scheme (Web Mercator, 256 px) from the tile server in
// the setting kTileUrlKey, fetched through the shared HttpClient and kept on disk
// (MapTileCache), with point pins and the data's attribution. Drag pans, the wheel and pinches
// zoom. Where a tile is missing (offline, an error) it draws a plain background; the pins stay,
// and a notice on the map says that the map could not be loaded.
class MapView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTileUrlKey = "KEY_MAP_TILE_URL";
    static constexpr const char* kDefaultTileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    static constexpr const char* kAttribution = "© OpenStreetMap contributors";
    static constexpr int kTileSize = 256;
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 19;
    // Tile requests on the way at one time.
    static constexpr qsizetype kMaxDownloads = 2;

    explicit MapView(QWidget* parent = nullptr);
    ~MapView() override;

    // Shows at least the region: a centre and the spans in degrees.
    void setRegion(Coordinate center, double latitudeDelta, double longitudeDelta);
    Coordinate center() const { return center_; }
    void setCenter(Coordinate c);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    // The zoom of the tiles drawn: the zoom rounded down.
    int tileZoom() const;

    void addAnnotation(PointAnnotation a);
    void removeAnnotations();
    const std::vector<PointAnnotation>& annotations() const { return annotations_; }

    // Where a coordinate falls in the widget, and back.
    QPointF pointForCoordinate(Coordinate c) const;
    Coordinate coordinateForPoint(QPointF p) const;

    // The address of a tile from the setting (the default server when unset).
    static QString tileUrl(int z, int x, int y);

    // Tiles drawn from memory, requests on the way, and tiles that could not be had.
    int loadedTileCount() const { return static_cast<int>(tiles_.size()); }
    int pendingTileCount() const { return static_cast<int>(pending_.size()); }
    int failedTileCount() const { return static_cast<int>(failed_.size()); }
    // Every tile in view drawn or given up (offline, the ones not asked for), and no request
    // on the way or about to be made.
    bool tilesSettled() const;
    // Whether the notice that the map could not be loaded is up: some part of the map in view
    // has no tile and will get none.
    bool showsNoTilesNotice() const;

    QSize sizeHint() const override { return {300, 200}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct TileKey {
        int z, x, y;
        bool operator==(const TileKey&) const = default;
    };
    friend size_t qHash(const TileKey& k, size_t seed) { return qHashMulti(seed, k.z, k.x, k.y); }

    // World pixel of a coordinate at the zoom.
    static QPointF worldPoint(Coordinate c, double zoom);
    // The tiles of the current zoom level that the view shows (x may wrap around the world).
    struct TileRange {
        int z = 0, count = 1, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        double scale = 1;
        QPointF centre;
    };
    TileRange visibleTiles() const;
    static Coordinate coordinateOf(QPointF world, double zoom);
    void fitRegion();
    void zoomAround(double zoom, QPointF anchor);
    void scheduleTiles();
    void requestTiles();
    // Shows the tile kept on disk, if any; false when there is none.
    bool loadFromDisk(const TileKey& key);
    void download(const TileKey& key);
    // Shows the notice while a part of the map in view stays blank, and places it.
    void updateNotice();
    void placeNotice();
    void drawPins(QPainter& p);
    void drawAttribution(QPainter& p);

    Coordinate center_{41.9, 12.5};
    double zoom_ = 12;
    // The region asked for, fitted again at each resize until the user moves the map.
    struct Region {
        Coordinate center;
        double latDelta, lonDelta;
    };
    std::optional<Region> region_;
    std::vector<PointAnnotation> annotations_;

    std::shared_ptr<MapTileCache> cache_;
    QHash<TileKey, QImage> tiles_;
    QHash<TileKey, platform::http::DownloadHandle> pending_;
    QSet<TileKey> failed_;
    bool tilesScheduled_ = false;
    bool offline_ = false;

    QLabel* notice_ = nullptr;

    bool dragging_ = false;
    QPoint lastDrag_;
};

} // namespace ui

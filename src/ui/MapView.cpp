/*
 * Draws a map of square tiles in spherical Mercator, with red pins and a notice when tiles cannot
 * be had. The position is kept as center_ and a fractional zoom_. worldPoint and coordinateOf
 * convert between places and world pixels, and the view-to-place conversions build on them. Each
 * change calls scheduleTiles, which runs requestTiles once per event loop turn. requestTiles takes
 * visible tiles from the shared disk cache or downloads them, and the download callback stores
 * them and schedules again. paintEvent draws only what is in tiles_, scaling the tiles of the
 * whole-number zoom up to zoom_.
 */
#include "ui/MapView.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "ui/MapTileCache.h"
#include "ui/Strings.h"

#include <QGestureEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace ui {

namespace {

constexpr double kMaxLatitude = 85.0511287798;

double clampZoom(double z) {
    return std::clamp(z, MapView::kMinZoom, MapView::kMaxZoom);
}

// One cache per process: every map shares the folder and its running size.
std::shared_ptr<MapTileCache> sharedCache() {
    static std::mutex mutex;
    static std::shared_ptr<MapTileCache> cache;
    static std::filesystem::path folder;
    std::lock_guard lock(mutex);
    const auto wanted = MapTileCache::defaultFolder();
    // A new cache is made when the default folder changes; maps holding the old one keep it
    // through their shared_ptr.
    if (!cache || folder != wanted) {
        folder = wanted;
        cache = std::make_shared<MapTileCache>(folder);
    }
    return cache;
}

} // namespace

MapView::MapView(QWidget* parent) : QWidget(parent) {
    setObjectName("mapView");
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMouseTracking(false);
    grabGesture(Qt::PinchGesture);
    setCursor(Qt::OpenHandCursor);
    notice_ = new QLabel(loc("strlocMap_NoTiles"), this);
    notice_->setObjectName("mapNoTilesNotice");
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setTextFormat(Qt::PlainText);
    // The map under it still pans and zooms.
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_->setStyleSheet("QLabel { background-color: rgba(255, 255, 255, 235); color: #1c1c1e; "
                           "border: 1px solid rgba(0, 0, 0, 40); border-radius: 6px; "
                           "padding: 6px 10px; }");
    notice_->hide();
}

MapView::~MapView() {
    // Requests still running are cancelled; an entry whose handle was never stored is null and is
    // skipped.
    for (auto& handle : pending_)
        if (handle) handle->cancel();
}

QString MapView::tileUrl(int z, int x, int y) {
    // An empty or missing setting falls back to kDefaultTileUrl. {z}, {x} and {y} are replaced by
    // numbers, so ".../{z}/{x}/{y}.png" with 3, 4, 2 gives ".../3/4/2.png".
    std::string pattern = platform::current().settings->string(kTileUrlKey).value_or("");
    if (pattern.empty()) pattern = kDefaultTileUrl;
    QString url = QString::fromStdString(pattern);
    url.replace("{z}", QString::number(z));
    url.replace("{x}", QString::number(x));
    url.replace("{y}", QString::number(y));
    return url;
}

QPointF MapView::worldPoint(Coordinate c, double zoom) {
    // The world is kTileSize × 2^zoom pixels square; at any zoom, latitude 0 and longitude 0 map
    // to its middle, (size/2, size/2), and longitude 180 maps to its right edge.
    const double size = kTileSize * std::exp2(zoom);
    // Latitude is clamped to kMaxLatitude so that tan stays finite near the poles.
    const double lat = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
    const double x = (c.longitude + 180.0) / 360.0 * size;
    const double y = (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

Coordinate MapView::coordinateOf(QPointF world, double zoom) {
    const double size = kTileSize * std::exp2(zoom);
    const double lon = world.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * world.y() / size);
    // The inverse of worldPoint: y = size/2 gives n = 0 and so latitude 0.
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lon};
}

QPointF MapView::pointForCoordinate(Coordinate c) const {
    const QPointF centre = worldPoint(center_, zoom_);
    // Offsets a place from the centre's world point, then moves the centre to the middle of the
    // widget.
    return worldPoint(c, zoom_) - centre + QPointF(width() / 2.0, height() / 2.0);
}

Coordinate MapView::coordinateForPoint(QPointF p) const {
    const QPointF centre = worldPoint(center_, zoom_);
    return coordinateOf(centre + p - QPointF(width() / 2.0, height() / 2.0), zoom_);
}

int MapView::tileZoom() const {
    // The zoom whose tiles are drawn; the small epsilon keeps a zoom like 2.9999999999 from
    // falling to zoom-2 tiles.
    return static_cast<int>(std::floor(zoom_ + 1e-9));
}

void MapView::setRegion(Coordinate center, double latitudeDelta, double longitudeDelta) {
    // Spans are made positive and at least 1e-6, so that log2 in fitRegion stays finite.
    region_ = Region{center, std::max(1e-6, std::abs(latitudeDelta)),
                     std::max(1e-6, std::abs(longitudeDelta))};
    fitRegion();
}

void MapView::fitRegion() {
    if (!region_) return;
    center_ = region_->center;
    const double w = std::max(width(), 1);
    const double h = std::max(height(), 1);
    // The zoom at which each span fills its side; the smaller one shows the whole region.
    const double zLon = std::log2(w * 360.0 / (kTileSize * region_->lonDelta));
    // Latitude spans are measured in world pixels at zoom 0, since Mercator stretches them
    // unevenly; h divided by that span gives the zoom at which the span fills the height.
    const QPointF top = worldPoint({center_.latitude + region_->latDelta / 2, 0}, 0);
    const QPointF bottom = worldPoint({center_.latitude - region_->latDelta / 2, 0}, 0);
    const double span0 = std::max(bottom.y() - top.y(), 1e-12);
    const double zLat = std::log2(h / span0);
    zoom_ = clampZoom(std::min(zLon, zLat));
    scheduleTiles();
    update();
}

void MapView::setCenter(Coordinate c) {
    // remainder wraps longitude into [-180, 180], so 190 becomes -170.
    center_ = {std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude),
               std::remainder(c.longitude, 360.0)};
    scheduleTiles();
    update();
}

void MapView::setZoom(double zoom) {
    zoom_ = clampZoom(zoom);
    scheduleTiles();
    update();
}

void MapView::zoomAround(double zoom, QPointF anchor) {
    // The place under the anchor stays under it.
    const Coordinate under = coordinateForPoint(anchor);
    // Zooming by hand leaves the region, so a later resize does not refit it.
    region_.reset();
    zoom_ = clampZoom(zoom);
    const QPointF offset = anchor - QPointF(width() / 2.0, height() / 2.0);
    // The new centre is the remembered place's world point at the new zoom, minus the anchor's
    // offset from the middle.
    setCenter(coordinateOf(worldPoint(under, zoom_) - offset, zoom_));
}

void MapView::addAnnotation(PointAnnotation a) {
    annotations_.push_back(std::move(a));
    update();
}

void MapView::removeAnnotations() {
    annotations_.clear();
    update();
}

void MapView::scheduleTiles() {
    // Several changes in one turn of the event loop give one requestTiles; the QPointer skips the
    // call when the view is gone.
    if (tilesScheduled_) return;
    tilesScheduled_ = true;
    QPointer<MapView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->tilesScheduled_ = false;
        self->requestTiles();
    });
}

MapView::TileRange MapView::visibleTiles() const {
    TileRange r;
    r.z = tileZoom();
    // At tile zoom z a side has 2^z tiles. r.scale lies between 1 and 2; for example, zoom_ 3.7
    // draws zoom-3 tiles at 2^0.7, about 1.62.
    r.count = 1 << r.z;
    r.scale = std::exp2(zoom_ - r.z);
    r.centre = worldPoint(center_, r.z);
    const double halfW = width() / 2.0 / r.scale, halfH = height() / 2.0 / r.scale;
    r.x0 = static_cast<int>(std::floor((r.centre.x() - halfW) / kTileSize));
    r.x1 = static_cast<int>(std::floor((r.centre.x() + halfW) / kTileSize));
    // Columns are left unclamped and wrap around the world when used; rows are clamped to the
    // tiles that exist, 0 to count - 1.
    r.y0 = std::max(0, static_cast<int>(std::floor((r.centre.y() - halfH) / kTileSize)));
    r.y1 = std::min(r.count - 1, static_cast<int>(std::floor((r.centre.y() + halfH) / kTileSize)));
    return r;
}

bool MapView::showsNoTilesNotice() const {
    return notice_ && !notice_->isHidden();
}

void MapView::updateNotice() {
    bool blank = false;
    if (width() > 0 && height() > 0) {
        const TileRange r = visibleTiles();
        for (int ty = r.y0; ty <= r.y1 && !blank; ++ty)
            for (int tx = r.x0; tx <= r.x1 && !blank; ++tx) {
                // Columns wrap: at count 4, column -1 is tile 3 and column 5 is tile 1.
                const TileKey key{r.z, ((tx % r.count) + r.count) % r.count, ty};
                // Offline, a tile not asked for is not coming either.
                blank = !tiles_.contains(key) &&
                        (failed_.contains(key) || (offline_ && !pending_.contains(key)));
            }
    }
    // Shown, it follows the pins as the map pans.
    if (blank) placeNotice();
    // The notice's visibility is touched only when it changes.
    if (blank != showsNoTilesNotice()) notice_->setVisible(blank);
}

void MapView::placeNotice() {
    if (!notice_) return;
    // At the top of the map, else at its bottom above the attribution: wherever it covers no
    // pin and no pin's title.
    const int margin = 8;
    // The style sheet's padding counts in the height only once it is applied.
    notice_->ensurePolished();
    // The notice is at most 320 and at least 40 pixels wide, with 8-pixel margins.
    const int w = std::max(40, std::min(width() - 2 * margin, 320));
    const int h = std::min(notice_->heightForWidth(w), std::max(0, height() - 2 * margin));
    const int attribution = QFontMetrics(font()).height() + 8;
    const QRect top((width() - w) / 2, margin, w, h);
    // The bottom slot sits above the attribution's height, but never higher than the top margin.
    const QRect bottom(top.x(), std::max(margin, height() - attribution - margin - h), w, h);
    auto covers = [this](const QRect& r) {
        for (const auto& a : annotations_) {
            const QPointF tip = pointForCoordinate(a.coordinate);
            // The pin above its tip, its title below.
            const QRectF pin(tip.x() - 14, tip.y() - 32, 28, a.title.isEmpty() ? 34 : 60);
            if (pin.intersects(r)) return true;
        }
        return false;
    };
    // Top is kept unless it covers a pin and bottom does not; when both cover a pin, top is used.
    notice_->setGeometry(covers(top) && !covers(bottom) ? bottom : top);
}

bool MapView::tilesSettled() const {
    // Settled means nothing is scheduled or downloading and every visible tile is either shown or
    // failed; offline, or with no size, there is nothing more to wait for.
    if (tilesScheduled_ || !pending_.isEmpty()) return false;
    if (offline_ || width() <= 0 || height() <= 0) return true;
    const TileRange r = visibleTiles();
    for (int ty = r.y0; ty <= r.y1; ++ty)
        for (int tx = r.x0; tx <= r.x1; ++tx) {
            const TileKey key{r.z, ((tx % r.count) + r.count) % r.count, ty};
            if (!tiles_.contains(key) && !failed_.contains(key)) return false;
        }
    return true;
}

void MapView::requestTiles() {
    // With no size there is nothing to ask for; the next resize schedules again.
    if (width() <= 0 || height() <= 0) return;
    const TileRange r = visibleTiles();
    const int z = r.z, count = r.count, x0 = r.x0, x1 = r.x1, y0 = r.y0, y1 = r.y1;
    const QPointF centre = r.centre;
    QSet<TileKey> wanted;
    std::vector<std::pair<double, TileKey>> byDistance;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            const TileKey key{z, ((tx % count) + count) % count, ty};
            // At low zooms a wide view repeats a column after wrapping; each tile is asked for
            // once.
            if (wanted.contains(key)) continue;
            wanted.insert(key);
            const double dx = (tx + 0.5) * kTileSize - centre.x();
            const double dy = (ty + 0.5) * kTileSize - centre.y();
            byDistance.push_back({dx * dx + dy * dy, key});
        }
    // The middle of the map first.
    std::sort(byDistance.begin(), byDistance.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Requests for tiles no longer in view are dropped.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!wanted.contains(it.key())) {
            if (it.value()) it.value()->cancel();
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [distance, key] : byDistance) {
        // A tile in failed_ is not asked for again by this view.
        if (tiles_.contains(key) || pending_.contains(key) || failed_.contains(key)) continue;
        // The disk comes first; a tile found there, even a stale one, is not downloaded by this
        // loop.
        if (loadFromDisk(key)) continue;
        // Tile servers ask for few connections at a time; the rest follow as these end.
        if (!offline_ && pending_.size() < kMaxDownloads) download(key);
    }
    // This runs after the requests, so that pending_ is current when the notice decides.
    updateNotice();
    // Memory holds what is in view and a margin of recent tiles.
    if (tiles_.size() > 4 * wanted.size() + 64)
        for (auto it = tiles_.begin(); it != tiles_.end();)
            it = wanted.contains(it.key()) ? std::next(it) : tiles_.erase(it);
}

bool MapView::loadFromDisk(const TileKey& key) {
    // The cache is fetched on the first tile, not at construction.
    if (!cache_) cache_ = sharedCache();
    auto tile = cache_->read(key.z, key.x, key.y);
    if (!tile) return false;
    QImage image;
    // Bytes that do not decode count as not cached, so requestTiles downloads the tile instead.
    if (!image.loadFromData(tile->bytes.data(), static_cast<int>(tile->bytes.size()))) return false;
    tiles_.insert(key, image);
    update();
    // A tile past its age is shown while a fresh one is asked for.
    if (tile->stale && !offline_ && pending_.size() < kMaxDownloads) download(key);
    return true;
}

void MapView::download(const TileKey& key) {
    if (!cache_) cache_ = sharedCache();
    auto http = platform::http::HttpClient::shared();
    // Without an HTTP client the tile is left unasked, not marked failed.
    if (!http) return;
    QPointer<MapView> self(this);
    auto cache = cache_;
    const std::string url = tileUrl(key.z, key.x, key.y).toStdString();
    // The key is pending before download is called, and the handle is stored only if the key is
    // still pending: a callback that already ran has removed the key, so no finished handle stays
    // behind.
    pending_.insert(key, nullptr);
    auto handle = http->download(
        url, {}, [self, cache, key, url](platform::http::Result<platform::http::Bytes> result) {
            if (!self) return;
            self->pending_.remove(key);
            // Each ended request frees a download slot, so the next requestTiles fills it.
            self->scheduleTiles();
            if (!result) {
                // No alert: the plain background stands in for the tile. Without a connection
                // the other tiles are not asked for until the map is made again.
                platform::log("MapView: no tile: " + result.error().message);
                const auto kind = result.error().kind;
                if (kind == platform::http::ErrorKind::ConnectFailed ||
                    kind == platform::http::ErrorKind::TimedOut ||
                    kind == platform::http::ErrorKind::Network)
                    self->offline_ = true;
                // A tile already shown, such as a stale one being refreshed, is not marked failed.
                if (!self->tiles_.contains(key)) self->failed_.insert(key);
                self->update();
                return;
            }
            QImage image;
            const auto& bytes = result.value();
            if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
                platform::log("MapView: the tile of " + platform::http::redactUrl(url) +
                              " is not a picture");
                if (!self->tiles_.contains(key)) self->failed_.insert(key);
                return;
            }
            // Only tiles that decode are written to disk.
            cache->write(key.z, key.x, key.y, bytes);
            self->tiles_.insert(key, image);
            self->update();
        });
    if (pending_.contains(key)) pending_[key] = handle;
}

void MapView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeNotice();
    // A set region is refitted so that it stays whole at the new size.
    if (region_)
        fitRegion();
    else
        scheduleTiles();
}

void MapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The plain background shows wherever a tile is missing.
    p.fillRect(rect(), QColor("#f2efe9"));
    p.setPen(QPen(QColor("#e2ddd3"), 1));
    for (int x = 0; x < width(); x += 32)
        p.drawLine(x, 0, x, height());
    for (int y = 0; y < height(); y += 32)
        p.drawLine(0, y, width(), y);

    const TileRange r = visibleTiles();
    const int z = r.z, count = r.count, x0 = r.x0, x1 = r.x1, y0 = r.y0, y1 = r.y1;
    const double scale = r.scale;
    const QPointF centre = r.centre;
    const double side = kTileSize * scale;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            auto it = tiles_.constFind({z, ((tx % count) + count) % count, ty});
            if (it == tiles_.constEnd()) continue;
            // The tile's corner in zoom-z world pixels, taken relative to the centre, scaled by
            // r.scale and moved to the widget's middle.
            const QPointF topLeft = (QPointF(tx * kTileSize, ty * kTileSize) - centre) * scale +
                                    QPointF(width() / 2.0, height() / 2.0);
            // Whole pixels and one pixel of overlap keep seams from showing at fractional zooms.
            const QRectF target(std::floor(topLeft.x()), std::floor(topLeft.y()),
                                std::ceil(side) + 1, std::ceil(side) + 1);
            p.drawImage(target, it.value());
        }
    drawPins(p);
    drawAttribution(p);
}

void MapView::drawPins(QPainter& p) {
    const QFontMetrics fm(font());
    for (const auto& a : annotations_) {
        const QPointF tip = pointForCoordinate(a.coordinate);
        QPainterPath pin;
        pin.moveTo(tip);
        // Two curves from the tip meet 30 pixels above it and make the teardrop; the white dot
        // sits 21 pixels above the tip.
        pin.cubicTo(tip + QPointF(-12, -16), tip + QPointF(-11, -30), tip + QPointF(0, -30));
        pin.cubicTo(tip + QPointF(11, -30), tip + QPointF(12, -16), tip);
        p.setPen(QPen(QColor("#8c0606"), 1));
        p.setBrush(QColor("#e30a0a"));
        p.drawPath(pin);
        p.setBrush(Qt::white);
        p.drawEllipse(tip + QPointF(0, -21), 4, 4);
        if (a.title.isEmpty()) continue;
        // The label takes the width its text needs, up to the map's; a longer title wraps.
        const int maxText = std::max(40, width() - 24);
        const QRect textRect = fm.boundingRect(QRect(0, 0, maxText, 1000),
                                               Qt::AlignHCenter | Qt::TextWordWrap, a.title);
        QRectF box(0, 0, textRect.width() + 12, textRect.height() + 6);
        box.moveTop(tip.y() + 4);
        // The box is centred under the tip and kept 4 pixels inside both edges; the max keeps the
        // clamp's upper bound from dropping below 4 when the box is wider than the map.
        box.moveLeft(
            std::clamp(tip.x() - box.width() / 2, 4.0, std::max(4.0, width() - box.width() - 4)));
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawRoundedRect(box, 6, 6);
        p.setPen(QColor("#1c1c1e"));
        p.drawText(box.adjusted(6, 3, -6, -3), Qt::AlignHCenter | Qt::TextWordWrap, a.title);
    }
}

void MapView::drawAttribution(QPainter& p) {
    // The text is drawn in a 10-pixel font in the bottom right corner, and the widget's font is
    // restored afterwards.
    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);
    const QFontMetrics fm(small);
    const QString text = QString::fromUtf8(kAttribution);
    const QRectF box(width() - fm.horizontalAdvance(text) - 10, height() - fm.height() - 4,
                     fm.horizontalAdvance(text) + 10, fm.height() + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRect(box);
    p.setPen(QColor("#333333"));
    p.drawText(box, Qt::AlignCenter, text);
    p.setFont(font());
}

void MapView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    dragging_ = true;
    lastDrag_ = e->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
}

void MapView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return QWidget::mouseMoveEvent(e);
    const QPoint now = e->position().toPoint();
    // The map moves with the pointer: the centre moves the opposite way by the same pixels at the
    // current zoom.
    const QPointF moved = now - lastDrag_;
    lastDrag_ = now;
    // A drag leaves the region as well.
    region_.reset();
    setCenter(coordinateOf(worldPoint(center_, zoom_) - moved, zoom_));
}

void MapView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
}

void MapView::wheelEvent(QWheelEvent* e) {
    // A notch of 120 units zooms in by half a level, and a notch the other way zooms out by half.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0) return;
    zoomAround(zoom_ + steps * 0.5, e->position());
    e->accept();
}

bool MapView::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // The native zoom value is a relative change, so 0.25 adds log2(1.25), about 0.32
            // levels.
            zoomAround(zoom_ + std::log2(1.0 + g->value()), g->position());
            return true;
        }
    } else if (e->type() == QEvent::Gesture) {
        auto* g = static_cast<QGestureEvent*>(e);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
            // scaleFactor is held at 0.01 or more so that log2 stays finite; the pinch centre
            // comes in screen coordinates.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomAround(zoom_ + std::log2(std::max(pinch->scaleFactor(), 0.01)),
                           mapFromGlobal(pinch->centerPoint()));
            // The pinch is taken even when only its centre moved.
            return true;
        }
    }
    return QWidget::event(e);
}

} // namespace ui

#include "ui/MapView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

namespace {
// Web Mercator y of a latitude, in the unit square's scale.
double mercatorY(double lat) {
    lat = std::clamp(lat, -85.0, 85.0) * std::numbers::pi / 180.0;
    return std::log(std::tan(std::numbers::pi / 4 + lat / 2));
}
} // namespace

MapView::MapView(QWidget* parent) : QWidget(parent) {
    setObjectName("mapView");
}

void MapView::setRegion(Coordinate center, double latitudeDelta, double longitudeDelta) {
    center_ = center;
    latDelta_ = std::max(1e-6, std::abs(latitudeDelta));
    lonDelta_ = std::max(1e-6, std::abs(longitudeDelta));
    update();
}

void MapView::addAnnotation(PointAnnotation a) {
    annotations_.push_back(std::move(a));
    update();
}

void MapView::removeAnnotations() {
    annotations_.clear();
    update();
}

QPointF MapView::pointForCoordinate(Coordinate c) const {
    const double x = width() / 2.0 + (c.longitude - center_.longitude) / lonDelta_ * width();
    const double top = mercatorY(center_.latitude + latDelta_ / 2);
    const double bottom = mercatorY(center_.latitude - latDelta_ / 2);
    const double yc = mercatorY(center_.latitude);
    const double y = height() / 2.0 - (mercatorY(c.latitude) - yc) / (top - bottom) * height();
    return {x, y};
}

void MapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor("#f2efe9"));
    p.setPen(QPen(QColor("#e2ddd3"), 1));
    for (int x = 0; x < width(); x += 32)
        p.drawLine(x, 0, x, height());
    for (int y = 0; y < height(); y += 32)
        p.drawLine(0, y, width(), y);
    for (const auto& a : annotations_) {
        QPointF tip = pointForCoordinate(a.coordinate);
        QPainterPath pin;
        pin.moveTo(tip);
        pin.cubicTo(tip + QPointF(-12, -16), tip + QPointF(-11, -30), tip + QPointF(0, -30));
        pin.cubicTo(tip + QPointF(11, -30), tip + QPointF(12, -16), tip);
        p.setPen(QPen(QColor("#8c0606"), 1));
        p.setBrush(QColor("#e30a0a"));
        p.drawPath(pin);
        p.setBrush(Qt::white);
        p.drawEllipse(tip + QPointF(0, -21), 4, 4);
        if (!a.title.isEmpty()) {
            p.setPen(QColor("#333333"));
            p.drawText(QRectF(tip.x() - 100, tip.y() + 2, 200, 20), Qt::AlignHCenter | Qt::AlignTop,
                       a.title);
        }
    }
}

} // namespace ui

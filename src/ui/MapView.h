#pragma once

#include <QString>
#include <QWidget>
#include <vector>

namespace ui {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
};

struct PointAnnotation {
    Coordinate coordinate;
    QString title;
};

// A map region with point pins. Without map tiles it draws a plain background with a light grid,
// and the pins at their places in the region (Web Mercator).
class MapView : public QWidget {
    Q_OBJECT
public:
    explicit MapView(QWidget* parent = nullptr);

    // The region shown: a centre and the spans in degrees.
    void setRegion(Coordinate center, double latitudeDelta, double longitudeDelta);
    Coordinate center() const { return center_; }

    void addAnnotation(PointAnnotation a);
    void removeAnnotations();
    const std::vector<PointAnnotation>& annotations() const { return annotations_; }

    // Where a coordinate falls in the widget.
    QPointF pointForCoordinate(Coordinate c) const;

    QSize sizeHint() const override { return {300, 200}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Coordinate center_{41.9, 12.5};
    double latDelta_ = 0.05;
    double lonDelta_ = 0.05;
    std::vector<PointAnnotation> annotations_;
};

} // namespace ui

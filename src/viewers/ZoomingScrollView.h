#pragma once

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <functional>

namespace viewers {

// The content inset that centres a view of height `viewHeight` vertically in a scroll view of
// height `scrollHeight`: top H/2 − h/2, bottom one point more, no sides. A view taller than the
// scroll view gets no inset, so its top stays reachable.
QMargins centeringInset(int scrollHeight, int viewHeight);

// A picture's view at scale 1 in a scroll view whose viewport is `port`: the viewport's width,
// the picture's aspect ratio, at most the viewport's height (the picture is then fitted inside).
QSize fittedSize(const QImage& image, QSize port);

// A scroll view that zooms one view (its zooming view) between a minimum and a maximum scale:
// Ctrl+wheel, a pinch or a touchpad zoom gesture zooms around the pointer, a double click toggles
// between 1 and 2 (unless turned off). At scale 1 the zooming view has its base size; the content
// inset adds room around it. Dragging pans; a click that is not a drag is reported as a tap.
class ZoomingScrollView : public QScrollArea {
    Q_OBJECT
    Q_PROPERTY(double minimumZoomScale READ minimumZoomScale WRITE setMinimumZoomScale)
    Q_PROPERTY(double maximumZoomScale READ maximumZoomScale WRITE setMaximumZoomScale)
public:
    explicit ZoomingScrollView(QWidget* parent = nullptr);

    // Asked for the view to zoom whenever the content is laid out (the scroll view's delegate).
    void setViewForZooming(std::function<QWidget*()> provider);
    QWidget* zoomingView() const { return zooming_; }
    // The scroll area's widget: the zooming view and the inset around it.
    QWidget* zoomingContentWidget() const { return content_; }

    // The size of the zooming view at scale 1; by default the viewport's size.
    void setBaseSizeProvider(std::function<QSize(QSize viewport)> provider);
    // Called before each layout of the content (where the screen updates the inset).
    void setWillLayout(std::function<void()> callback) { willLayout_ = std::move(callback); }
    void setTapHandler(std::function<void()> handler) { tap_ = std::move(handler); }
    // Called when a zoom by wheel or gesture has ended (a pinch when the fingers lift).
    void setDidEndZooming(std::function<void()> callback) { didEndZooming_ = std::move(callback); }
    // Whether a double click toggles the zoom (on by default).
    void setDoubleClickZooms(bool on) { doubleClickZooms_ = on; }

    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double s);
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double s);
    double zoomScale() const { return zoom_; }
    void setZoomScale(double s);
    // Zooms to `s` keeping the content under `viewportPoint` where it is.
    void zoomAround(double s, QPointF viewportPoint);
    // Whether the content can scroll further by dx, dy (the sign is the direction).
    bool canScroll(int dx, int dy) const;

    QMargins contentInset() const { return inset_; }
    void setContentInset(const QMargins& inset);

    // Lays the content out now (also done on every resize and zoom).
    void layoutContent();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool handlePointer(QEvent* e);

    QWidget* content_;
    QPointer<QWidget> zooming_;
    std::function<QWidget*()> viewForZooming_;
    std::function<QSize(QSize)> baseSize_;
    std::function<void()> willLayout_;
    std::function<void()> tap_;
    std::function<void()> didEndZooming_;
    bool doubleClickZooms_ = true;
    QMargins inset_;
    double minZoom_ = 1.0;
    double maxZoom_ = 1.0;
    double zoom_ = 1.0;
    QPoint pressPos_;
    QPoint lastPos_;
    bool pressed_ = false;
    bool dragged_ = false;
    bool laying_ = false;
};

} // namespace viewers

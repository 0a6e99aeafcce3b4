/*
 * Two layout helpers and a scroll area that zooms one supplied widget. Every change of provider,
 * base size, scale, inset or viewport size runs layoutContent. It sizes the zooming view as its
 * base size times the scale and makes the content widget that size plus the inset. Ctrl+wheel,
 * native zoom gestures and pinches reach zoomAround through viewportEvent, and viewport mouse
 * events reach handlePointer through the event filter, which pans with the scroll bars. The
 * willLayout callback runs in the middle of a layout, so an inset it sets is used in that same
 * pass; the laying_ flag keeps that call from nesting.
 */
#include "viewers/ZoomingScrollView.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace viewers {

// Each height is halved on its own with integer division. Scroll view 800 and view 501 give 400 −
// 250 = 150, so top 150 and bottom 151. A view of 900 gives −50, and the result is empty margins.
QMargins centeringInset(int scrollHeight, int viewHeight) {
    int top = scrollHeight / 2 - viewHeight / 2;
    if (top < 0) return {};
    return QMargins(0, top, 0, top + 1);
}

// Image 400×300 in a 1000×600 viewport: h = 1000·300/400 = 750, capped to 600, so the result is
// 1000×600. The width is always the viewport's width. A null image or an empty viewport returns
// the viewport unchanged.
QSize fittedSize(const QImage& image, QSize port) {
    if (image.isNull() || port.isEmpty()) return port;
    QSizeF s = image.deviceIndependentSize();
    int h = static_cast<int>(std::lround(port.width() * s.height() / s.width()));
    return QSize(port.width(), std::min(h, port.height()));
}

// The content widget is not resizable, so only layoutContent sets its size. The filter on the
// viewport routes mouse events to handlePointer before the scroll area sees them.
ZoomingScrollView::ZoomingScrollView(QWidget* parent) : QScrollArea(parent) {
    content_ = new QWidget;
    content_->setObjectName("zoomingContent");
    setWidget(content_);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Panned by dragging and the wheel; bars would take room from the picture.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->grabGesture(Qt::PinchGesture);
    viewport()->installEventFilter(this);
}

// Lays out at once so the provider's view is reparented into the content widget and sized.
void ZoomingScrollView::setViewForZooming(std::function<QWidget*()> provider) {
    viewForZooming_ = std::move(provider);
    layoutContent();
}

void ZoomingScrollView::setBaseSizeProvider(std::function<QSize(QSize)> provider) {
    baseSize_ = std::move(provider);
    layoutContent();
}

void ZoomingScrollView::setMinimumZoomScale(double s) {
    // Very small minimums fit a poster-sized page to the screen.
    minZoom_ = std::max(1e-6, s);
    // Raising the maximum keeps min ≤ max, which std::clamp in setZoomScale requires. The current
    // scale is then re-clamped into the new range.
    if (maxZoom_ < minZoom_) maxZoom_ = minZoom_;
    setZoomScale(zoom_);
}

void ZoomingScrollView::setMaximumZoomScale(double s) {
    // The maximum is never set below the minimum.
    maxZoom_ = std::max(minZoom_, s);
    setZoomScale(zoom_);
}

// Non-finite scales are ignored. When the clamped scale equals the current one, no layout runs.
// With a range of 0.5–4, a request of 10 becomes 4.
void ZoomingScrollView::setZoomScale(double s) {
    if (!std::isfinite(s)) return;
    double clamped = std::clamp(s, minZoom_, maxZoom_);
    if (clamped == zoom_) return;
    zoom_ = clamped;
    layoutContent();
}

// Keeps the content under the pointer fixed. At scale 1 with scroll (0,0), no inset and pointer
// (100,50), the unscaled point is (100,50). At scale 2 the target scroll is (200,100) − (100,50) =
// (100,50). If clamping leaves the scale unchanged, the scroll position is not touched.
void ZoomingScrollView::zoomAround(double s, QPointF p) {
    if (!std::isfinite(s)) return;
    const double old = zoom_;
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The point of the zooming view (at scale 1) under the pointer.
    const QPointF unscaled = (scroll + p - QPointF(inset_.left(), inset_.top())) / old;
    setZoomScale(s);
    if (zoom_ == old) return;
    const QPointF target = unscaled * zoom_ + QPointF(inset_.left(), inset_.top()) - p;
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(target.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(target.y())));
}

// True when any requested direction still has room on its scroll bar. dx = dy = 0 gives false.
bool ZoomingScrollView::canScroll(int dx, int dy) const {
    const QScrollBar* h = horizontalScrollBar();
    const QScrollBar* v = verticalScrollBar();
    return (dx > 0 && h->value() < h->maximum()) || (dx < 0 && h->value() > h->minimum()) ||
           (dy > 0 && v->value() < v->maximum()) || (dy < 0 && v->value() > v->minimum());
}

// An unchanged inset returns early, so a willLayout callback that sets the same inset again costs
// no layout.
void ZoomingScrollView::setContentInset(const QMargins& inset) {
    if (inset == inset_) return;
    inset_ = inset;
    layoutContent();
}

void ZoomingScrollView::layoutContent() {
    if (laying_) return;
    laying_ = true;
    if (viewForZooming_) {
        QWidget* v = viewForZooming_();
        if (v != zooming_) {
            // The old view is hidden only while it is still a child of the content widget.
            if (zooming_ && zooming_->parent() == content_) zooming_->hide();
            zooming_ = v;
            if (v) v->setParent(content_);
        }
    }
    const QSize port = viewport()->size();
    QSize base = baseSize_ ? baseSize_(port) : port;
    QSize scaled(std::max(0, int(std::lround(base.width() * zoom_))),
                 std::max(0, int(std::lround(base.height() * zoom_))));
    if (zooming_) {
        zooming_->resize(scaled);
        zooming_->show();
    }
    // The screen may change the inset from the zooming view's new size.
    if (willLayout_) willLayout_();
    // Placed after the callback, so any inset it set is the one used for the position and for the
    // content size.
    if (zooming_) zooming_->move(inset_.left(), inset_.top());
    content_->resize(scaled.width() + inset_.left() + inset_.right(),
                     scaled.height() + inset_.top() + inset_.bottom());
    laying_ = false;
}

// Every viewport resize changes the base size, so the content is laid out again.
void ZoomingScrollView::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    layoutContent();
}

// Handled zoom events return true so the scroll area does not also scroll. A wheel without Ctrl
// falls through to normal scrolling.
bool ZoomingScrollView::viewportEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        if (w->modifiers() & Qt::ControlModifier) {
            // One notch (120 units) is a factor of 1.25. Two notches down (−240) gives steps −2,
            // so the scale divides by 1.5625.
            double steps = w->angleDelta().y() / 120.0;
            zoomAround(zoom_ * std::pow(1.25, steps), w->position());
            if (didEndZooming_) didEndZooming_();
            return true;
        }
        break;
    }
    case QEvent::NativeGesture: {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // A native zoom value is a relative change: 0.1 multiplies the scale by 1.1.
            zoomAround(zoom_ * (1.0 + g->value()), g->position());
            return true;
        }
        if (g->gestureType() == Qt::EndNativeGesture) {
            if (didEndZooming_) didEndZooming_();
            return true;
        }
        break;
    }
    case QEvent::Gesture: {
        auto* g = static_cast<QGestureEvent*>(e);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
            // The pinch factor is applied to the current scale on each update, around the pinch
            // centre mapped into the viewport.
            zoomAround(zoom_ * pinch->scaleFactor(),
                       viewport()->mapFromGlobal(pinch->centerPoint().toPoint()));
            if (pinch->state() == Qt::GestureFinished && didEndZooming_) didEndZooming_();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QScrollArea::viewportEvent(e);
}

bool ZoomingScrollView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == viewport() && handlePointer(e)) return true;
    return QScrollArea::eventFilter(watched, e);
}

// Dragging pans; a press and release without a drag is a tap.
bool ZoomingScrollView::handlePointer(QEvent* e) {
    // A press returns false so the viewport still receives it. A move is consumed only once it
    // counts as a drag. A release is consumed after a drag, and reports a tap otherwise.
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) return false;
        pressed_ = true;
        dragged_ = false;
        pressPos_ = lastPos_ = m->position().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        if (!pressed_) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        QPoint p = m->position().toPoint();
        // A move of (4,3) has length 7 > 6 and starts a drag. dragged_ then stays set until the
        // next press.
        if ((p - pressPos_).manhattanLength() > 6) dragged_ = true;
        if (dragged_) {
            QPoint d = p - lastPos_;
            // Content follows the pointer: dragging 10 px right lowers the horizontal scroll value
            // by 10.
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
            verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
        }
        lastPos_ = p;
        return dragged_;
    }
    case QEvent::MouseButtonRelease: {
        if (!pressed_) return false;
        pressed_ = false;
        if (!dragged_ && tap_) tap_();
        return dragged_;
    }
    case QEvent::MouseButtonDblClick:
        if (!doubleClickZooms_) return false;
        // Goes to 1 from any scale above 1, otherwise asks for 2, which is still clamped to the
        // maximum. The scroll position is not adjusted, and didEndZooming is not called.
        setZoomScale(zoom_ > 1.0 ? 1.0 : 2.0);
        return true;
    default:
        return false;
    }
}

} // namespace viewers

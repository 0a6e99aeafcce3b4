#include "viewers/reader/ReaderContentView.h"

#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbRequest.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTouchEvent>
#include <algorithm>

namespace {

// The container's shadow: 4 points of soft black around the page (offset 0, radius 4, opacity 1).
// Painted by a view of its own behind the container, so it stays right at any zoom.
class ContainerShadow : public QWidget {
public:
    static constexpr int kRadius = 4;
    explicit ContainerShadow(QWidget* parent) : QWidget(parent) {
        setObjectName("ReaderContainerShadow");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        const QRectF page = QRectF(rect()).adjusted(kRadius, kRadius, -kRadius, -kRadius);
        for (int i = kRadius; i >= 1; --i) {
            const double fade = 1.0 - (i - 0.5) / kRadius;
            painter.setBrush(QColor(0, 0, 0, static_cast<int>(110 * fade * fade)));
            painter.drawRoundedRect(page.adjusted(-i, -i, i, i), i, i);
        }
    }
};

} // namespace

ReaderContentView::ReaderContentView(const QRect& frame, const std::filesystem::path& fileURL,
                                     std::int64_t page, const std::string& password,
                                     QWidget* parent)
    : viewers::ZoomingScrollView(parent) {
    setGeometry(frame);
    setStyleSheet("QScrollArea { background: transparent; } "
                  "QWidget#zoomingContent { background: transparent; }");
    viewport()->setAutoFillBackground(false);
    // Double taps belong to the reader screen, which turns them into zoom steps.
    setDoubleClickZooms(false);
    // Fingers are reported as they land (two fingers hide the reader's bars); a touch left
    // unanswered still reaches the page as the mouse.
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    userInterfaceIdiom_ = 0; // desktop windows behave as the phone layout

    theContentPage_ = new ReaderContentPage(fileURL, page, password);
    const QRect bounds(0, 0, theContentPage_->width(), theContentPage_->height());
    baseSize_ = bounds.size();

    theContainerView_ = new QWidget;
    theContainerView_->setObjectName("ReaderContainerView");
    theContainerView_->setGeometry(bounds);
    theContainerView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // White through the style sheet: the application's sheet would override a palette.
    theContainerView_->setAttribute(Qt::WA_StyledBackground);
    theContainerView_->setStyleSheet("QWidget#ReaderContainerView { background-color: white; }");

    theThumbView_ = new ReaderContentThumb(bounds, theContainerView_);
    theContentPage_->setParent(theContainerView_);
    theContentPage_->raise();

    shadow_ = new ContainerShadow(zoomingContentWidget());
    setBaseSizeProvider([this](QSize) { return baseSize_.toSize(); });
    setWillLayout([this] { centerScrollViewContent(); });
    setDidEndZooming([this] { scrollViewDidEndZooming(); });
    setViewForZooming([this] { return theContainerView_; });
    // The page and its thumbnail follow the container's size.
    theContainerView_->installEventFilter(this);

    updateMinimumMaximumZoom();
    setZoomScale(minimumZoomScale());
    tag_ = page;
}

ReaderContentView::~ReaderContentView() = default;

double ReaderContentView::widthInset() {
    // Set once for the class: on the phone layout (every desktop window) 2 × the screen scale.
    static const double inset = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return 2.0 * (screen ? screen->devicePixelRatio() : 1.0);
    }();
    return inset;
}

QSizeF ReaderContentView::pageSize() const {
    return baseSize_;
}

void ReaderContentView::showPageThumb(const std::filesystem::path& fileURL, std::int64_t page,
                                      const std::string& password, const std::string& guid) {
    const double side = userInterfaceIdiom_ == 1 ? 240 : 144;
    auto request = ReaderThumbRequest::newForView(theThumbView_->target(), fileURL, password, guid,
                                                  page, platform::pdf::Size{side, side});
    if (auto image = ReaderThumbCache::sharedInstance()->thumbRequest(request, true))
        theThumbView_->showImage(image);
}

ReaderContentPage::Target ReaderContentView::processSingleTap(QPointF location, bool ended) {
    return theContentPage_->processSingleTap(location, ended);
}

void ReaderContentView::updateMinimumMaximumZoom() {
    const QSizeF page = pageSize();
    if (page.width() <= 0 || page.height() <= 0) {
        setMinimumZoomScale(1.0);
        setMaximumZoomScale(1.0);
        realMaximumZoom_ = 1.0;
        tempMaximumZoom_ = 2.0;
        return;
    }
    const double byWidth = viewport()->width() / (page.width() + widthInset());
    const double byHeight = viewport()->height() / page.height();
    const double minimum = std::max(1e-6, std::min(byWidth, byHeight));
    // The maximum first when it grows, so the minimum is never above it.
    setMaximumZoomScale(std::max(maximumZoomScale(), 16.0 * minimum));
    setMinimumZoomScale(minimum);
    setMaximumZoomScale(16.0 * minimum);
    realMaximumZoom_ = maximumZoomScale();
    tempMaximumZoom_ = 2.0 * realMaximumZoom_;
}

void ReaderContentView::centerScrollViewContent() {
    // Content narrower or lower than the view is centred by the content inset.
    const QSize port = viewport()->size();
    const QSize content = theContainerView_->size();
    const int h = content.width() < port.width() ? (port.width() - content.width()) / 2 : 0;
    const int v = content.height() < port.height() ? (port.height() - content.height()) / 2 : 0;
    const QMargins inset(h, v, h, v);
    if (inset != contentInset()) setContentInset(inset);
    if (shadow_) {
        shadow_->setGeometry(QRect(QPoint(inset.left(), inset.top()), content)
                                 .adjusted(-ContainerShadow::kRadius, -ContainerShadow::kRadius,
                                           ContainerShadow::kRadius, ContainerShadow::kRadius));
        shadow_->lower();
    }
}

bool ReaderContentView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == theContainerView_ && event->type() == QEvent::Resize) {
        const QRect r(QPoint(0, 0), theContainerView_->size());
        theThumbView_->setGeometry(r);
        theContentPage_->setGeometry(r);
    }
    return viewers::ZoomingScrollView::eventFilter(watched, event);
}

void ReaderContentView::zoomToRect(const QRectF& rect) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const double scale =
        std::min(viewport()->width() / rect.width(), viewport()->height() / rect.height());
    setZoomScale(scale);
    // The rectangle's centre (page units) in the middle of the view.
    const QPointF centre =
        rect.center() * zoomScale() + QPointF(contentInset().left(), contentInset().top());
    horizontalScrollBar()->setValue(static_cast<int>(centre.x() - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(static_cast<int>(centre.y() - viewport()->height() / 2.0));
    scrollViewDidEndZooming();
}

QRectF ReaderContentView::zoomRectForScale(double scale, QPointF center) const {
    const double w = viewport()->width() / scale, h = viewport()->height() / scale;
    return QRectF(center.x() - w / 2.0, center.y() - h / 2.0, w, h);
}

void ReaderContentView::zoomIncrement(QPointF location) {
    const QPointF centre = location / zoomScale();
    if (zoomScale() < maximumZoomScale()) {
        zoomToRect(zoomRectForScale(std::min(zoomScale() * 2.0, maximumZoomScale()), centre));
    } else if (zoomBounced_) {
        zoomToRect(zoomRectForScale(minimumZoomScale(), centre));
    } else {
        // The overshoot and its spring back keep the point under the pointer where it is.
        const QPointF at = theContentPage_->mapTo(viewport(), location);
        setMaximumZoomScale(tempMaximumZoom_);
        zoomAround(tempMaximumZoom_, at);
        zoomAround(realMaximumZoom_, at);
        setMaximumZoomScale(realMaximumZoom_);
        zoomBounced_ = true;
    }
}

void ReaderContentView::zoomDecrement(QPointF location) {
    const QPointF centre = location / zoomScale();
    const double target = zoomScale() > minimumZoomScale()
                              ? std::max(zoomScale() / 2.0, minimumZoomScale())
                              : maximumZoomScale();
    zoomToRect(zoomRectForScale(target, centre));
}

void ReaderContentView::zoomResetAnimated(bool) {
    if (zoomScale() > minimumZoomScale()) {
        setZoomScale(minimumZoomScale());
        zoomBounced_ = false;
    }
}

void ReaderContentView::scrollViewDidEndZooming() {
    if (zoomScale() > realMaximumZoom_) {
        // Springs back around the middle of the view, not its top left corner.
        zoomAround(realMaximumZoom_, QRectF(viewport()->rect()).center());
        setMaximumZoomScale(realMaximumZoom_);
        zoomBounced_ = true;
    } else if (zoomScale() < realMaximumZoom_) {
        zoomBounced_ = false;
    }
}

void ReaderContentView::resizeEvent(QResizeEvent* event) {
    viewers::ZoomingScrollView::resizeEvent(event);
    frameChanged();
}

void ReaderContentView::frameChanged() {
    const double oldMinimum = minimumZoomScale();
    const double scale = zoomScale();
    updateMinimumMaximumZoom();
    if (scale == oldMinimum || scale < minimumZoomScale())
        setZoomScale(minimumZoomScale());
    else if (scale > maximumZoomScale())
        setZoomScale(maximumZoomScale());
    centerScrollViewContent();
}

bool ReaderContentView::viewportEvent(QEvent* event) {
    const bool handled = viewers::ZoomingScrollView::viewportEvent(event);
    if (!message_) return handled;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press Qt makes from a finger was reported with the finger's touch.
        const QPointingDevice* device = mouse->pointingDevice();
        if (device && device->type() == QInputDevice::DeviceType::TouchScreen) break;
        message_->contentViewTouchesBegan(this, {viewport()->mapTo(this, mouse->position())});
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
        // The fingers that have just come down, as one report.
        std::vector<QPointF> began;
        for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points())
            if (point.state() == QEventPoint::State::Pressed)
                began.push_back(viewport()->mapTo(this, point.position()));
        if (!began.empty()) message_->contentViewTouchesBegan(this, began);
        break;
    }
    default:
        break;
    }
    return handled;
}

#include "viewers/reader/ReaderContentView.h"

#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbRequest.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

ReaderContentView::ReaderContentView(const QRect& frame, const std::filesystem::path& fileURL,
                                     std::int64_t page, const std::string& password,
                                     QWidget* parent)
    : QScrollArea(parent) {
    setGeometry(frame);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setStyleSheet("QScrollArea { background: transparent; }");
    viewport()->setAutoFillBackground(false);
    userInterfaceIdiom_ = 0; // desktop windows behave as the phone layout

    theContentPage_ = new ReaderContentPage(fileURL, page, password);
    const QRect bounds(0, 0, theContentPage_->width(), theContentPage_->height());
    baseSize_ = bounds.size();

    theContainerView_ = new QWidget;
    theContainerView_->setGeometry(bounds);
    theContainerView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    theContainerView_->setAutoFillBackground(true);
    QPalette palette = theContainerView_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    theContainerView_->setPalette(palette);
    // No drop shadow: Qt's shadow effect stops drawing the container once it is zoomed past
    // the view.

    theThumbView_ = new ReaderContentThumb(bounds, theContainerView_);
    theContentPage_->setParent(theContainerView_);
    theContentPage_->raise();
    setWidget(theContainerView_);

    updateMinimumMaximumZoom();
    setZoomScale(minimumZoom_);
    tag_ = page;
}

ReaderContentView::~ReaderContentView() = default;

double ReaderContentView::widthInset() {
    // Set once for the class; desktop windows are no phones, so the inset stays 0.
    static const double inset = 0.0;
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
        minimumZoom_ = maximumZoom_ = realMaximumZoom_ = 1.0;
        tempMaximumZoom_ = 2.0;
        return;
    }
    const double byWidth = width() / (page.width() + widthInset());
    const double byHeight = height() / page.height();
    minimumZoom_ = std::min(byWidth, byHeight);
    maximumZoom_ = 16.0 * minimumZoom_;
    realMaximumZoom_ = maximumZoom_;
    tempMaximumZoom_ = 2.0 * realMaximumZoom_;
}

void ReaderContentView::centerScrollViewContent() {
    // The scroll area centres content narrower than the view (its alignment).
}

void ReaderContentView::setZoomScale(double scale) {
    const QSizeF page = pageSize();
    scale = std::clamp(scale, minimumZoom_, std::max(minimumZoom_, maximumZoom_));
    zoomScale_ = scale;
    if (page.width() <= 0 || page.height() <= 0) return;
    const QSize size(std::max(1, static_cast<int>(std::lround(page.width() * scale))),
                     std::max(1, static_cast<int>(std::lround(page.height() * scale))));
    theContainerView_->resize(size);
    theThumbView_->setGeometry(QRect(QPoint(0, 0), size));
    theContentPage_->setGeometry(QRect(QPoint(0, 0), size));
}

void ReaderContentView::zoomToRect(const QRectF& rect) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const QPointF centre = rect.center() * zoomScale_;
    const double oldScale = zoomScale_;
    setZoomScale(std::min(width() / rect.width(), height() / rect.height()));
    const QPointF scaled = centre / oldScale * zoomScale_;
    horizontalScrollBar()->setValue(static_cast<int>(scaled.x() - width() / 2.0));
    verticalScrollBar()->setValue(static_cast<int>(scaled.y() - height() / 2.0));
    scrollViewDidEndZooming();
}

QRectF ReaderContentView::zoomRectForScale(double scale, QPointF center) const {
    const double w = width() / scale, h = height() / scale;
    return QRectF(center.x() - w / 2.0, center.y() - h / 2.0, w, h);
}

void ReaderContentView::zoomIncrement(QPointF location) {
    const QPointF centre = location / zoomScale_;
    if (zoomScale_ < maximumZoom_) {
        zoomToRect(zoomRectForScale(std::min(zoomScale_ * 2.0, maximumZoom_), centre));
    } else if (zoomBounced_) {
        zoomToRect(zoomRectForScale(minimumZoom_, centre));
    } else {
        maximumZoom_ = tempMaximumZoom_;
        zoomToRect(zoomRectForScale(tempMaximumZoom_, centre));
    }
}

void ReaderContentView::zoomDecrement(QPointF location) {
    const QPointF centre = location / zoomScale_;
    const double target =
        zoomScale_ > minimumZoom_ ? std::max(zoomScale_ / 2.0, minimumZoom_) : maximumZoom_;
    zoomToRect(zoomRectForScale(target, centre));
}

void ReaderContentView::zoomResetAnimated(bool) {
    if (zoomScale_ > minimumZoom_) {
        setZoomScale(minimumZoom_);
        zoomBounced_ = false;
    }
}

void ReaderContentView::scrollViewDidEndZooming() {
    if (zoomScale_ > realMaximumZoom_) {
        maximumZoom_ = realMaximumZoom_;
        setZoomScale(realMaximumZoom_);
        zoomBounced_ = true;
    } else if (zoomScale_ < realMaximumZoom_) {
        zoomBounced_ = false;
    }
}

void ReaderContentView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    frameChanged();
}

void ReaderContentView::frameChanged() {
    centerScrollViewContent();
    const double oldMinimum = minimumZoom_;
    updateMinimumMaximumZoom();
    if (zoomScale_ == oldMinimum || zoomScale_ < minimumZoom_)
        setZoomScale(minimumZoom_);
    else if (zoomScale_ > maximumZoom_)
        setZoomScale(maximumZoom_);
}

bool ReaderContentView::viewportEvent(QEvent* event) {
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::MouseButtonPress && message_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        message_->contentViewTouchesBegan(this, {viewport()->mapTo(this, mouse->position())});
    }
    return handled;
}

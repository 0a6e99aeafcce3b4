#include "viewers/reader/ReaderContentThumb.h"

#include <QPainter>

ReaderThumbWidget::ReaderThumbWidget(QWidget* parent, bool aspectFill)
    : QWidget(parent), target_(ReaderThumbTarget::create(this)), aspectFill_(aspectFill) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ReaderThumbWidget::~ReaderThumbWidget() {
    target_->detach();
}

void ReaderThumbWidget::showImage(const ReaderThumbImagePtr& image) {
    if (!image || image->bitmap.isNull()) {
        image_ = QImage();
    } else {
        const auto& b = image->bitmap;
        image_ =
            QImage(b.bytes().data(), b.width(), b.height(), b.width() * 4, QImage::Format_RGBA8888)
                .copy();
    }
    update();
}

void ReaderThumbWidget::reuse() {
    target_->reuse();
    image_ = QImage();
    update();
}

void ReaderThumbWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (imageBackground_.alpha() > 0) painter.fillRect(rect(), imageBackground_);
    if (!image_.isNull()) {
        const QSize size = image_.size().scaled(
            this->size(), aspectFill_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        const QRect area(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                         size);
        painter.setClipRect(rect());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, image_);
    }
    if (border_.alpha() > 0) {
        painter.setPen(border_);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

ReaderContentThumb::ReaderContentThumb(const QRect& frame, QWidget* parent)
    : ReaderThumbWidget(parent, true) {
    setGeometry(frame);
}

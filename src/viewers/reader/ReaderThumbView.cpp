/*
 * The Qt side of thumbnails: an image widget that paints a QImage centred and scaled by its
 * content mode, and a view that owns a ReaderThumbTarget with itself as the display. Delivered
 * images are converted to premultiplied ARGB with a device pixel ratio equal to their scale, so a
 * thumbnail rendered at scale 2 is drawn at half its pixel size. The destructor detaches the
 * target so queued work never reaches a destroyed view.
 */
#include "viewers/reader/ReaderThumbView.h"

#include "platform/Paths.h"
#include "viewers/reader/ReaderThumbOperation.h"

#include <QPainter>

QImage readerImageNamed(const QString& name) {
    const auto file =
        platform::Paths::resources() / "images" / "reader" / (name.toStdString() + ".png");
    QImage image(QString::fromStdString(file.string()));
    if (!image.isNull()) image.setDevicePixelRatio(2.0);
    return image;
}

ReaderThumbImageView::ReaderThumbImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ReaderThumbImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void ReaderThumbImageView::setContentMode(ContentMode mode) {
    mode_ = mode;
    update();
}

void ReaderThumbImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Center mode keeps this size. Fit and fill scale it to the widget: a 100×200 image in a 50×50
    // widget fits as 25×50 and fills as 50×100.
    QSizeF size = image_.deviceIndependentSize();
    if (mode_ == ContentMode::AspectFit) size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    if (mode_ == ContentMode::AspectFill)
        size.scale(QSizeF(width(), height()), Qt::KeepAspectRatioByExpanding);
    // The origin is negative when filling overflows, so the excess is split over both edges, where
    // the painter clips it.
    const QPointF origin((width() - size.width()) / 2.0, (height() - size.height()) / 2.0);
    painter.drawImage(QRectF(origin, size), image_);
}

ReaderThumbView::ReaderThumbView(const QRect& frame, QWidget* parent)
    : QWidget(parent), target_(ReaderThumbTarget::create(this)) {
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    imageView_ = new ReaderThumbImageView(this);
    imageView_->setGeometry(0, 0, frame.width(), frame.height());
}

ReaderThumbView::~ReaderThumbView() {
    target_->detach();
}

void ReaderThumbView::showImage(const ReaderThumbImagePtr& image) {
    if (image) showImage(toQImage(*image));
}

void ReaderThumbView::showImage(const QImage& image) {
    imageView_->setImage(image);
}

void ReaderThumbView::showTouched(bool) {}

void ReaderThumbView::reuse() {
    target_->reuse();
    imageView_->setImage({});
}

void ReaderThumbView::removeFromSuperview() {
    // Unlike reuse(), the picture is kept; the view only leaves its parent.
    target_->reuse();
    setParent(nullptr);
}

std::shared_ptr<ReaderThumbOperation> ReaderThumbView::operation() const {
    return target_->operation();
}

void ReaderThumbView::setOperation(std::shared_ptr<ReaderThumbOperation> operation) {
    target_->setOperation(std::move(operation));
}

QImage ReaderThumbView::toQImage(const ReaderThumbImage& image) {
    const auto& bitmap = image.bitmap;
    if (bitmap.isNull()) return {};
    // Wraps the bitmap's bytes without copying, taking rows as tightly packed RGBA. The conversion
    // on the next line makes an owned copy, so the result outlives the bitmap.
    QImage copy(bitmap.bytes().data(), bitmap.width(), bitmap.height(), bitmap.width() * 4,
                QImage::Format_RGBA8888);
    QImage result = copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A non-positive scale falls back to 1, so the image shows at its pixel size.
    result.setDevicePixelRatio(image.scale > 0 ? image.scale : 1.0);
    return result;
}

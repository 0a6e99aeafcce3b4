#include "ui/ImageView.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

bool ImageView::setImageData(const QByteArray& bytes) {
    QImage img;
    if (bytes.isEmpty() || !img.loadFromData(bytes)) return false;
    setImage(img);
    return true;
}

void ImageView::clear() {
    image_ = QImage();
    update();
}

void ImageView::setContentMode(ContentMode m) {
    mode_ = m;
    update();
}

void ImageView::setCornerRadius(qreal r) {
    radius_ = r;
    update();
}

QSize ImageView::sizeHint() const {
    if (image_.isNull()) return {120, 80};
    return image_.size().scaled(240, 240, Qt::KeepAspectRatio);
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (radius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(area, radius_, radius_);
        p.setClipPath(clip);
    }
    if (image_.isNull()) {
        // Neutral placeholder: a light panel with a small landscape glyph.
        p.fillRect(area, QColor("#eeeeee"));
        const qreal side = std::min(area.width(), area.height()) * 0.35;
        if (side < 8) return;
        QRectF glyph(area.center().x() - side / 2, area.center().y() - side * 0.4, side,
                     side * 0.8);
        QColor ink("#c8c8c8");
        p.setPen(QPen(ink, std::max<qreal>(1.5, side / 20)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(glyph, side / 10, side / 10);
        QPainterPath hills;
        hills.moveTo(glyph.left(), glyph.bottom() - glyph.height() * 0.15);
        hills.lineTo(glyph.left() + glyph.width() * 0.35, glyph.top() + glyph.height() * 0.45);
        hills.lineTo(glyph.left() + glyph.width() * 0.55, glyph.top() + glyph.height() * 0.65);
        hills.lineTo(glyph.left() + glyph.width() * 0.72, glyph.top() + glyph.height() * 0.5);
        hills.lineTo(glyph.right(), glyph.bottom() - glyph.height() * 0.15);
        p.drawPath(hills);
        p.setBrush(ink);
        p.drawEllipse(
            QPointF(glyph.left() + glyph.width() * 0.75, glyph.top() + glyph.height() * 0.28),
            side / 14, side / 14);
        return;
    }
    QSizeF size = image_.size();
    QSizeF target =
        size.scaled(area.size(), mode_ == ContentMode::AspectFit ? Qt::KeepAspectRatio
                                                                 : Qt::KeepAspectRatioByExpanding);
    QRectF dest(area.center().x() - target.width() / 2, area.center().y() - target.height() / 2,
                target.width(), target.height());
    p.drawImage(dest, image_);
}

} // namespace ui

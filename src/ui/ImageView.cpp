/*
 * Shows a picture scaled into the widget, either already decoded or as encoded bytes that are
 * decoded off the main thread at the widget's device-pixel size. loadImageData keeps the bytes
 * with a key made from their length and hash. requestScaled serves a scaled copy from a shared
 * cache keyed by bytes, size and mode, or else decodes on the background queue and posts the
 * result back to the main loop. A generation counter, bumped by setImage, loadImageData and clear,
 * and the last requested size let late results be dropped. Until a picture exists, paintEvent
 * draws a grey placeholder with a landscape glyph.
 */
#include "ui/ImageView.h"

#include "platform/Platform.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>
#include <QtMath>
#include <memory>

namespace ui {

namespace {

// Pictures as scaled for a view, by bytes and size in device pixels; used on the main thread only.
// Costs are in KiB.
QCache<QString, QImage>& scaledPictures() {
    // 48 * 1024 KiB is 48 MiB in all, against which each picture costs its KiB plus one.
    static QCache<QString, QImage> cache(48 * 1024);
    return cache;
}

// For example, key "5120:1a2b", 300x200 device pixels and fill give "5120:1a2b@300x200f". Fill and
// fit are cached apart.
QString scaledKey(const QString& bytesKey, QSize size, bool fill) {
    return QStringLiteral("%1@%2x%3%4")
        .arg(bytesKey)
        .arg(size.width())
        .arg(size.height())
        .arg(fill ? QLatin1Char('f') : QLatin1Char('t'));
}

// Reads the picture scaled down to cover (fill) or fit the size: a JPEG decoder then skips most
// of the work of the full size.
QImage decodeScaled(const QByteArray& bytes, QSize size, bool fill) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    // Example: a 4000x3000 picture for 300x200 reads at 300x225 when filling (cover) and at
    // 266x200 when fitting. Only shrinking is asked of the reader; a smaller picture is read at
    // full size and scaled when painted.
    if (full.isValid() && !size.isEmpty()) {
        const QSize target =
            full.scaled(size, fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        if (!target.isEmpty() && target.width() < full.width()) reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Premultiplied ARGB is the format QPainter draws from fastest.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ImageView::setImage(const QImage& image) {
    // A decode still running for earlier bytes carries the old generation and is ignored when it
    // arrives.
    ++generation_;
    source_.reset();
    requested_ = QSize();
    waiting_ = false;
    image_ = image;
    update();
}

bool ImageView::setImageData(const QByteArray& bytes) {
    QImage img;
    if (bytes.isEmpty() || !img.loadFromData(bytes)) return false;
    setImage(img);
    return true;
}

void ImageView::loadImageData(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        clear();
        return;
    }
    ++generation_;
    // Byte arrays equal in size and hash share cache entries.
    source_ = Source{bytes, QStringLiteral("%1:%2").arg(bytes.size()).arg(qHash(bytes), 0, 16)};
    requested_ = QSize();
    waiting_ = true;
    image_ = QImage();
    update();
    // Does nothing while hidden; showEvent and resizeEvent ask again once the size is known.
    requestScaled();
}

void ImageView::forgetScaledPictures() {
    scaledPictures().clear();
}

QSize ImageView::deviceSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(qCeil(width() * ratio), qCeil(height() * ratio));
}

void ImageView::requestScaled() {
    // A hidden view is laid out when it shows: its size then is the one to scale to.
    if (!source_ || !isVisible()) return;
    const QSize size = deviceSize();
    // An equal size means a decode for it is already out or done. Resetting requested_ to empty on
    // each load lets the first request through.
    if (size.isEmpty() || size == requested_) return;
    requested_ = size;
    const bool fill = mode_ == ContentMode::AspectFill;
    const QString key = scaledKey(source_->key, size, fill);
    if (const QImage* known = scaledPictures().object(key)) {
        image_ = *known;
        waiting_ = false;
        update();
        return;
    }
    // Weak, so a pending decode does not keep the main loop alive; if the loop is gone, the result
    // is dropped.
    std::weak_ptr<platform::MainLoop> main = platform::current().mainLoop;
    platform::current().background->post([self = QPointer<ImageView>(this),
                                          generation = generation_, bytes = source_->bytes, size,
                                          fill, key, main]() mutable {
        QImage scaled = decodeScaled(bytes, size, fill);
        // The copy of the bytes is released here on the background thread rather than carried
        // back.
        bytes = QByteArray();
        auto loop = main.lock();
        if (!loop) return;
        loop->post([self = std::move(self), generation, size, key, scaled = std::move(scaled)] {
            // Cached even when the view is gone or outdated, so a later request for the same key
            // hits. Cost is in KiB rounded down plus one: 300x225 ARGB is 270000 bytes, which
            // costs 264.
            if (!scaled.isNull())
                scaledPictures().insert(key, new QImage(scaled),
                                        static_cast<int>(scaled.sizeInBytes() / 1024) + 1);
            // Dropped if the widget was destroyed, was given other content, or was resized since
            // the request.
            if (!self || self->generation_ != generation || self->requested_ != size) return;
            self->waiting_ = false;
            // Bytes that are no picture leave the placeholder.
            if (scaled.isNull()) return;
            self->image_ = scaled;
            self->update();
        });
    });
}

void ImageView::clear() {
    ++generation_;
    source_.reset();
    requested_ = QSize();
    waiting_ = false;
    image_ = QImage();
    update();
}

void ImageView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    requestScaled();
}

void ImageView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    requestScaled();
}

void ImageView::setContentMode(ContentMode m) {
    mode_ = m;
    update();
}

void ImageView::setCornerRadius(qreal r) {
    radius_ = r;
    update();
}

// Without a picture the hint is 120x80; with one it is the picture fitted into 240x240, so 300x225
// gives 240x180.
QSize ImageView::sizeHint() const {
    if (image_.isNull()) return {120, 80};
    return image_.size().scaled(240, 240, Qt::KeepAspectRatio);
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    // The rounded clip applies to both the placeholder and the picture.
    if (radius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(area, radius_, radius_);
        p.setClipPath(clip);
    }
    if (image_.isNull()) {
        // Neutral placeholder: a light panel with a small landscape glyph.
        p.fillRect(area, QColor("#eeeeee"));
        const qreal side = std::min(area.width(), area.height()) * 0.35;
        // Below 8 px the glyph would be unreadable, so only the panel is drawn.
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
    // The device-pixel image is drawn into the logical area, centred. Fill overflows and is
    // clipped: 300x225 in 300x200 puts dest's top at -12.5. Fit leaves the uncovered strips
    // unpainted.
    QSizeF target =
        size.scaled(area.size(), mode_ == ContentMode::AspectFit ? Qt::KeepAspectRatio
                                                                 : Qt::KeepAspectRatioByExpanding);
    QRectF dest(area.center().x() - target.width() / 2, area.center().y() - target.height() / 2,
                target.width(), target.height());
    p.drawImage(dest, image_);
}

} // namespace ui

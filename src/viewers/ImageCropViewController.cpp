/*
 * Lets the user drag and resize a crop rectangle on a picture and reports the cropped pixels to a
 * delegate. The controller holds the picture, the crop in picture pixels and an optional
 * width:height lock. CropAreaView, its friend, paints from that state and writes crop_ directly
 * while dragging. It converts view points to picture pixels through one scale factor. Crop changes
 * are clamped so the crop stays inside the picture.
 */
#include "viewers/ImageCropViewController.h"

#include "ui/Strings.h"
#include "viewers/KeepAlive.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace viewers {

namespace {
constexpr int kHandle = 22;  // grab distance of a corner, in view points
constexpr int kMinCrop = 16; // smallest crop side, in picture pixels
} // namespace

// Shows the picture fitted into the view, dims what lies outside the crop, and lets the user
// move the crop (inside) or resize it (near a corner).
class CropAreaView : public QWidget {
public:
    explicit CropAreaView(ImageCropViewController* owner) : owner_(owner) {
        setObjectName("cropArea");
        setMouseTracking(false);
        setMinimumSize(100, 100);
    }

protected:
    // Draws the letterboxed picture and dims what lies outside the crop, which is outside an
    // ellipse in Circular style while the border stays rectangular. Then it draws the border and
    // guide lines at one and two thirds of each side.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const QImage& image = owner_->image_;
        if (image.isNull()) return;
        QRectF shown = imageRect();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(shown, image);
        QRectF crop = toView(owner_->crop_);
        QPainterPath outside;
        outside.addRect(shown);
        QPainterPath inside;
        if (owner_->style_ == ImageCropViewController::CroppingStyle::Circular)
            inside.addEllipse(crop);
        else
            inside.addRect(crop);
        p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 150));
        p.setPen(QPen(Qt::white, 1.5));
        p.drawRect(crop);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        for (int i = 1; i < 3; ++i) {
            double x = crop.left() + crop.width() * i / 3.0;
            double y = crop.top() + crop.height() * i / 3.0;
            p.drawLine(QPointF(x, crop.top()), QPointF(x, crop.bottom()));
            p.drawLine(QPointF(crop.left(), y), QPointF(crop.right(), y));
        }
    }

    // A press within kHandle of a corner resizes, a press inside the crop moves it, and any other
    // press does nothing. Corners 0 to 3 are top-left, top-right, bottom-left and bottom-right,
    // the order mouseMoveEvent expects. When several corners are in reach, the last one wins.
    void mousePressEvent(QMouseEvent* e) override {
        QPointF pos = e->position();
        QRectF crop = toView(owner_->crop_);
        corner_ = -1;
        const QPointF corners[4] = {crop.topLeft(), crop.topRight(), crop.bottomLeft(),
                                    crop.bottomRight()};
        for (int i = 0; i < 4; ++i)
            if (QLineF(pos, corners[i]).length() <= kHandle) corner_ = i;
        moving_ = corner_ < 0 && crop.contains(pos);
        // Each move is applied to the crop as it was at the press, so rounding does not pile up
        // over many events.
        start_ = pos;
        startCrop_ = owner_->crop_;
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (corner_ < 0 && !moving_) return;
        double scale = pictureScale();
        if (scale <= 0) return;
        // View points become picture pixels by dividing by the scale: at scale 0.5, a 10-point
        // drag moves 20 pixels.
        QPointF d = (e->position() - start_) / scale;
        QRect r = startCrop_;
        if (moving_) {
            r.translate(int(std::lround(d.x())), int(std::lround(d.y())));
            // Moves without resizing: an 800-wide picture and a 200-wide crop allow a left edge
            // from 0 to 600.
            r.moveLeft(std::clamp(r.left(), 0, owner_->image_.width() - r.width()));
            r.moveTop(std::clamp(r.top(), 0, owner_->image_.height() - r.height()));
            owner_->crop_ = r;
        } else {
            // The opposite corner stays; the dragged one follows, kept to the ratio if locked.
            QPoint fixed = corner_ == 0   ? r.bottomRight()
                           : corner_ == 1 ? r.bottomLeft()
                           : corner_ == 2 ? r.topRight()
                                          : r.topLeft();
            QPoint moved = (corner_ == 0   ? r.topLeft()
                            : corner_ == 1 ? r.topRight()
                            : corner_ == 2 ? r.bottomLeft()
                                           : r.bottomRight()) +
                           QPoint(int(std::lround(d.x())), int(std::lround(d.y())));
            moved.setX(std::clamp(moved.x(), 0, owner_->image_.width() - 1));
            moved.setY(std::clamp(moved.y(), 0, owner_->image_.height() - 1));
            // Both corners are pixels inside the crop, hence the +1: corners at x 0 and 99 give
            // width 100. No side goes below kMinCrop.
            int w = std::max(kMinCrop, std::abs(moved.x() - fixed.x()) + 1);
            int h = std::max(kMinCrop, std::abs(moved.y() - fixed.y()) + 1);
            if (owner_->ratio_) {
                double ratio = double(owner_->ratio_->width()) / owner_->ratio_->height();
                // Trims whichever side is too long for the ratio. With 16:9 (about 1.78), w 400
                // and h 300 give 400/300 = 1.33, so h becomes lround(400 / 1.78) = 225.
                if (w / double(h) > ratio)
                    w = int(std::lround(h * ratio));
                else
                    h = int(std::lround(w / ratio));
            }
            // The crop grows away from the fixed corner: with fixed x 99, the dragged corner to
            // its left and w 100, left is 0.
            int left = moved.x() < fixed.x() ? fixed.x() - w + 1 : fixed.x();
            int top = moved.y() < fixed.y() ? fixed.y() - h + 1 : fixed.y();
            owner_->crop_ = owner_->fitted(QRect(left, top, w, h));
        }
        update();
    }

    void mouseReleaseEvent(QMouseEvent*) override {
        corner_ = -1;
        moving_ = false;
    }

private:
    // The smaller factor fits the whole picture: an 800x400 picture in a 400x300 view gives
    // min(0.5, 0.75) = 0.5. A null picture gives 0, which mouseMoveEvent treats as nothing to
    // drag.
    double pictureScale() const {
        const QImage& image = owner_->image_;
        if (image.isNull()) return 0;
        return std::min(double(width()) / image.width(), double(height()) / image.height());
    }
    QRectF imageRect() const {
        double s = pictureScale();
        QSizeF size(owner_->image_.width() * s, owner_->image_.height() * s);
        return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }
    QRectF toView(const QRect& r) const {
        double s = pictureScale();
        QPointF origin = imageRect().topLeft();
        return QRectF(origin.x() + r.x() * s, origin.y() + r.y() * s, r.width() * s,
                      r.height() * s);
    }

    ImageCropViewController* owner_;
    int corner_ = -1;
    bool moving_ = false;
    QPointF start_;
    QRect startCrop_;
};

// crop_ is initialised from image_, which is declared before it.
ImageCropViewController::ImageCropViewController(CroppingStyle style, QImage image)
    : style_(style), image_(std::move(image)), crop_(image_.rect()) {}

// Builds the crop area, which takes the spare height, above a bar of Cancel, Reset, the ratio
// chooser and Done. Each chooser item carries its ratio as a QSize, and the free item's is
// invalid.
void ImageCropViewController::loadView() {
    auto* v = new QWidget;
    v->setObjectName("imageCropper");
    v->setStyleSheet("#imageCropper { background: #000000; }");
    auto* column = new QVBoxLayout(v);
    column->setContentsMargins(0, 0, 0, 0);
    area_ = new CropAreaView(this);
    column->addWidget(area_, 1);

    auto* bar = new QWidget(v);
    bar->setObjectName("topBar");
    bar->setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(bar);
    cancel_ = new QPushButton(ui::loc("strlocAlertButtonCancel"), bar);
    cancel_->setObjectName("cancelButton");
    cancel_->setFlat(true);
    reset_ = new QPushButton(QStringLiteral("⟲"), bar);
    reset_->setObjectName("resetButton");
    reset_->setFlat(true);
    chooser_ = new QComboBox(bar);
    chooser_->setObjectName("aspectRatioChooser");
    // Free first; then the picture's own ratio and the usual ones.
    chooser_->addItem(QStringLiteral("—"), QSize());
    if (!image_.isNull()) {
        // Reduces the picture's size to its ratio while the label shows the pixel size: 1920x1080
        // has gcd 120, so the item carries 16:9.
        int g = std::gcd(image_.width(), image_.height());
        QSize own(image_.width() / g, image_.height() / g);
        chooser_->addItem(QStringLiteral("%1×%2").arg(image_.width()).arg(image_.height()), own);
    }
    for (QSize r : {QSize(1, 1), QSize(3, 2), QSize(4, 3), QSize(5, 4), QSize(16, 9)})
        chooser_->addItem(QStringLiteral("%1:%2").arg(r.width()).arg(r.height()), r);
    chooser_->setVisible(!ratioHidden_);
    done_ = new QPushButton(ui::loc("strlocConfirm"), bar);
    done_->setObjectName("doneButton");
    done_->setFlat(true);
    row->addWidget(cancel_);
    row->addStretch(1);
    row->addWidget(reset_);
    row->addWidget(chooser_);
    row->addStretch(1);
    row->addWidget(done_);
    column->addWidget(bar);

    connect(cancel_, &QPushButton::clicked, this, &ImageCropViewController::cancel);
    connect(done_, &QPushButton::clicked, this, &ImageCropViewController::done);
    connect(reset_, &QPushButton::clicked, this, &ImageCropViewController::resetCrop);
    // activated fires only on a user's choice, so the setCurrentIndex in resetCrop does not lead
    // back into setAspectRatio.
    connect(chooser_, &QComboBox::activated, this, [this](int index) {
        QSize r = chooser_->itemData(index).toSize();
        setAspectRatio(r.isValid() && !r.isEmpty() ? std::optional<QSize>(r) : std::nullopt);
    });
    setView(v);
}

void ImageCropViewController::setAspectRatioPickerButtonHidden(bool hidden) {
    ratioHidden_ = hidden;
    if (chooser_) chooser_->setVisible(!hidden);
}

// Shrinks the rectangle to the picture's size, then slides it inside: in an 800x600 picture, (700,
// 0, 200, 100) moves to left 600. A picture with no pixels gives a null rectangle.
QRect ImageCropViewController::fitted(QRect r) const {
    QRect whole = image_.rect();
    if (whole.isEmpty()) return {};
    r.setWidth(std::min(r.width(), whole.width()));
    r.setHeight(std::min(r.height(), whole.height()));
    r.moveLeft(std::clamp(r.left(), 0, whole.width() - r.width()));
    r.moveTop(std::clamp(r.top(), 0, whole.height() - r.height()));
    return r;
}

void ImageCropViewController::setCropRect(const QRect& r) {
    crop_ = fitted(r.normalized());
    if (area_) area_->update();
}

// The largest crop of the ratio, centred on the current one.
void ImageCropViewController::setAspectRatio(std::optional<QSize> ratio) {
    ratio_ = ratio;
    if (ratio_ && !ratio_->isEmpty() && !image_.isNull()) {
        double q = double(ratio_->width()) / ratio_->height();
        // Starts from the full width and falls back to the full height when that is too tall. For
        // 1:1 on 1000x500, h 1000 is more than 500, so h becomes 500 and w 500.
        int w = image_.width();
        int h = int(std::lround(w / q));
        if (h > image_.height()) {
            h = image_.height();
            w = int(std::lround(h * q));
        }
        QPoint c = crop_.center();
        crop_ = fitted(QRect(c.x() - w / 2, c.y() - h / 2, w, h));
    }
    if (area_) area_->update();
}

// With resetAspectRatio_ on, the lock goes and the chooser shows the free item. Otherwise the kept
// ratio is reapplied over the whole picture, giving its largest crop, centred.
void ImageCropViewController::resetCrop() {
    crop_ = image_.rect();
    if (resetAspectRatio_) {
        ratio_.reset();
        if (chooser_) chooser_->setCurrentIndex(0);
    } else if (ratio_) {
        setAspectRatio(ratio_);
    }
    if (area_) area_->update();
}

void ImageCropViewController::done() {
    QImage cropped = image_.isNull() ? QImage() : image_.copy(crop_);
    // The delegate may dismiss and release this controller while Done's signal is still running,
    // so a shared reference is held until the event loop is idle.
    keepAliveUntilIdle(weakSelf().lock());
    if (delegate_) delegate_->cropViewControllerDidCropToImage(*this, cropped, crop_, 0);
}

void ImageCropViewController::cancel() {
    // This is the same hold as in done; here the cropper dismisses itself before telling the
    // delegate.
    keepAliveUntilIdle(weakSelf().lock());
    dismissViewControllerAnimated(true);
    if (delegate_) delegate_->cropViewControllerDidFinishCancelled(*this);
}

} // namespace viewers

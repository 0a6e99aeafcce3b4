/*
 * Builds one thumbnail cell from stacked child widgets: a shadowed white card, a page-number
 * label, the inherited image view with a dark tint inside it, and a bookmark ribbon and focus ring
 * above all. The constructor places card, label and image view on defaultRect_, showImage moves
 * them to the image's own size centred in the cell, and reuse puts them back and hides the
 * overlays. The ribbon and ring are placed from the image view and the card, so they are re-placed
 * after every geometry change.
 */
#include "viewers/reader/ThumbsPageThumb.h"

#include <QColor>
#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QPixmap>
#include <cmath>

namespace {
constexpr int kInset = 8;

// Children ignore the mouse so presses reach the cell, and auto-fill so the palette's Window
// colour is painted.
void plainView(QWidget* view) {
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setAutoFillBackground(true);
}

void fill(QWidget* view, const QColor& colour) {
    QPalette p = view->palette();
    p.setColor(QPalette::Window, colour);
    view->setPalette(p);
}
} // namespace

ThumbsPageThumb::ThumbsPageThumb(const QRect& frame, int fontSize, QWidget* parent)
    : ReaderThumbView(frame, parent) {
    imageView_->setContentMode(ReaderThumbImageView::ContentMode::Center);
    // For a 160-by-160 frame the inset rect is (8, 8, 144, 144), which becomes the maximum size;
    // narrowing to three quarters gives width 108 shifted right by 18, so defaultRect_ ends up
    // (26, 8, 108, 144).
    defaultRect_ =
        QRect(0, 0, frame.width(), frame.height()).adjusted(kInset, kInset, -kInset, -kInset);
    maximumSize_ = QSizeF(defaultRect_.width(), defaultRect_.height());
    const double w = defaultRect_.width();
    const double narrowed = w * 0.75;
    defaultRect_.setX(defaultRect_.x() + static_cast<int>(std::trunc((w - narrowed) / 2.0)));
    defaultRect_.setWidth(static_cast<int>(std::trunc(narrowed)));
    imageView_->setGeometry(defaultRect_);

    textLabel_ = new QLabel(this);
    plainView(textLabel_);
    textLabel_->setGeometry(defaultRect_);
    textLabel_->setAlignment(Qt::AlignCenter);
    // Through the style sheet: the application's sheet would override a plain font.
    textLabel_->setStyleSheet(QString("font-size: %1px;").arg(fontSize));
    QPalette lp = textLabel_->palette();
    // Grey text on the white background that plainView's auto-fill paints.
    lp.setColor(QPalette::WindowText, QColor::fromRgbF(0.24f, 0.24f, 0.24f, 1.0f));
    lp.setColor(QPalette::Window, Qt::white);
    textLabel_->setPalette(lp);

    backView_ = new QWidget(this);
    plainView(backView_);
    backView_->setGeometry(defaultRect_);
    fill(backView_, Qt::white);
    auto* shadow = new QGraphicsDropShadowEffect(backView_);
    shadow->setOffset(0, 1);
    shadow->setBlurRadius(6); // radius 3 spread both ways
    shadow->setColor(QColor(0, 0, 0, 255));
    backView_->setGraphicsEffect(shadow);

    // Back to front: card, label, image view (with the tint and ribbon inside).
    backView_->lower();
    textLabel_->stackUnder(imageView_);
    backView_->stackUnder(textLabel_);

    // As a child of the image view the tint clips to it and only needs resizing when the image
    // view changes size; it stays hidden until showTouched(true).
    tintView_ = new QWidget(imageView_);
    plainView(tintView_);
    tintView_->setGeometry(imageView_->rect());
    fill(tintView_, QColor::fromRgbF(0, 0, 0, 0.25f));
    tintView_->hide();

    // The ribbon hangs over the page's top edge: it lies in the cell, over the image view, so
    // the image view does not clip it.
    bookMark_ = new QLabel(this);
    bookMark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bookMark_->setAlignment(Qt::AlignCenter);
    const QImage ribbon = readerImageNamed("Reader-Mark-Y");
    if (!ribbon.isNull()) {
        bookMark_->setPixmap(QPixmap::fromImage(ribbon));
        bookMark_->resize(ribbon.deviceIndependentSize().toSize());
    } else {
        bookMark_->resize(20, 34);
    }
    placeBookmark();
    bookMark_->hide();

    focusRing_ = new QWidget(this);
    focusRing_->setObjectName("thumbFocusRing");
    focusRing_->setAttribute(Qt::WA_TransparentForMouseEvents);
    focusRing_->setAttribute(Qt::WA_StyledBackground);
    focusRing_->setStyleSheet("#thumbFocusRing { border: 3px solid #e30a0a; border-radius: 4px; "
                              "background: transparent; }");
    placeFocusRing();
    focusRing_->hide();
}

void ThumbsPageThumb::placeFocusRing() {
    // Five pixels outside the card on every side; raise keeps the ring above the ribbon and the
    // image view.
    focusRing_->setGeometry(backView_->geometry().adjusted(-5, -5, 5, 5));
    focusRing_->raise();
}

void ThumbsPageThumb::showFocused(bool focused) {
    placeFocusRing();
    focusRing_->setVisible(focused);
}

void ThumbsPageThumb::placeBookmark() {
    bookMark_->setGeometry(markRectInImageView().translated(imageView_->pos()));
    bookMark_->raise();
}

QRect ThumbsPageThumb::markRectInImageView() const {
    const QSize ribbon = bookMark_->size();
    // Right-aligned 8 pixels in from the image view's right edge and starting 2 above its top: a
    // 108-wide image view with a 20-wide ribbon gives x 80, y -2.
    return {imageView_->width() - ribbon.width() - 8, -2, ribbon.width(), ribbon.height()};
}

void ThumbsPageThumb::showImage(const QImage& image) {
    // A 160-by-160 cell and an image of 100 by 141 points give centre (80, 80) and top-left (30,
    // 10).
    const QPoint c(static_cast<int>(std::trunc(width() * 0.5)),
                   static_cast<int>(std::trunc(height() * 0.5)));
    const QSizeF points = image.deviceIndependentSize();
    QRect r(0, 0, static_cast<int>(std::lround(points.width())),
            static_cast<int>(std::lround(points.height())));
    r.moveCenter(c);
    // moveCenter puts the centre at (x + (w - 1) / 2): place by the exact centre instead.
    r.moveTopLeft(QPoint(c.x() - r.width() / 2, c.y() - r.height() / 2));
    textLabel_->setGeometry(r);
    imageView_->setGeometry(r);
    ReaderThumbView::showImage(image);
    // The ribbon and tint read the image view's new geometry and the ring reads the card's, so
    // each is placed only after the view it follows.
    placeBookmark();
    tintView_->setGeometry(imageView_->rect());
    backView_->setGeometry(r);
    placeFocusRing();
}

void ThumbsPageThumb::reuse() {
    // Undoes what showImage and the show methods changed, so a recycled cell starts with no text,
    // default geometry and no overlays.
    ReaderThumbView::reuse();
    textLabel_->setText(QString());
    textLabel_->setGeometry(defaultRect_);
    imageView_->setGeometry(defaultRect_);
    backView_->setGeometry(defaultRect_);
    bookMark_->hide();
    placeBookmark();
    tintView_->hide();
    tintView_->setGeometry(imageView_->rect());
    focusRing_->hide();
    placeFocusRing();
}

void ThumbsPageThumb::showText(const QString& text) {
    textLabel_->setText(text);
}

void ThumbsPageThumb::showBookmark(bool show) {
    bookMark_->setVisible(show);
}

void ThumbsPageThumb::showTouched(bool touched) {
    tintView_->setVisible(touched);
}

/*
 * Fills the whole view with the page thumbnail, aspect-filled and clipped, and resizes the image
 * view to match on every resize of this view.
 */
#include "viewers/reader/ReaderContentThumb.h"

#include <QResizeEvent>

ReaderContentThumb::ReaderContentThumb(const QRect& frame, QWidget* parent)
    : ReaderThumbView(frame, parent) {
    imageView_->setContentMode(ReaderThumbImageView::ContentMode::AspectFill);
    imageView_->setGeometry(rect());
}

void ReaderContentThumb::resizeEvent(QResizeEvent* event) {
    ReaderThumbView::resizeEvent(event);
    // The image follows the zoomed page.
    imageView_->setGeometry(rect());
}

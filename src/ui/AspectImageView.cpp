/*
 * A picture view whose height follows its width at a set ratio, reported to layouts through
 * height-for-width, so a picture of those proportions fills it.
 */
#include "ui/AspectImageView.h"

#include <QSizePolicy>
#include <cmath>

namespace ui {

AspectImageView::AspectImageView(QWidget* parent) : ImageView(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AspectImageView::setAspect(double heightOverWidth) {
    // Zero, negative and unchanged ratios are ignored; updateGeometry makes the layout ask for the
    // height again.
    if (heightOverWidth <= 0 || heightOverWidth == aspect_) return;
    aspect_ = heightOverWidth;
    updateGeometry();
}

int AspectImageView::heightForWidth(int width) const {
    return static_cast<int>(std::lround(width * aspect_));
}

QSize AspectImageView::sizeHint() const {
    const int width = ImageView::sizeHint().width();
    return {width, heightForWidth(width)};
}

} // namespace ui

#pragma once

#include "ui/ImageView.h"

namespace ui {

// An image view as tall as its width at a picture's proportions, so that a layout gives a
// picture of those proportions its whole area in any width.
class AspectImageView : public ImageView {
    Q_OBJECT
public:
    // The catalogue's pictures are 16:9.
    static constexpr double kPictureAspect = 9.0 / 16.0;

    explicit AspectImageView(QWidget* parent = nullptr);

    // Height over width.
    void setAspect(double heightOverWidth);
    double aspect() const { return aspect_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    double aspect_ = kPictureAspect;
};

} // namespace ui

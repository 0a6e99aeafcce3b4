#pragma once

#include "model/MyMedia.h"

#include <QImage>

namespace ui {
class ViewController;
}

// The bytes of a picture, opened in the image viewer.
class MyImage {
public:
    void setFromData(MyMedia::SharedBytes data) { data_ = std::move(data); }
    MyMedia::SharedBytes getData() const { return data_; }
    // The bytes decoded; the null image when there are none or they are no picture.
    QImage getImage() const;
    // Presents the image viewer, in a navigation controller of its own, from the screen's
    // navigation controller. Nothing without bytes or outside a navigation controller.
    void showImage(ui::ViewController* screen) const;

private:
    MyMedia::SharedBytes data_;
};

/*
 * Decodes stored picture bytes with Qt's format detection and presents them, animated, in a fresh
 * image viewer inside a navigation controller of its own.
 */
#include "viewers/MyImage.h"

#include "ui/NavigationController.h"
#include "viewers/MyImageViewController.h"

QImage MyImage::getImage() const {
    if (!data_ || data_->empty()) return {};
    return QImage::fromData(QByteArrayView(data_->data(), static_cast<qsizetype>(data_->size())));
}

void MyImage::showImage(ui::ViewController* screen) const {
    if (!data_ || !screen) return;
    auto* nav = screen->navigationController();
    if (!nav) return;
    auto viewer = std::make_shared<MyImageViewController>(getImage());
    auto viewerNav = std::make_shared<ui::NavigationController>(viewer);
    nav->presentViewController(viewerNav, true);
}

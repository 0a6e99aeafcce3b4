#include "viewers/MyImageViewController.h"

#include "ui/NavigationController.h"
#include "ui/Strings.h"

#include <cmath>

namespace {

// The picture's view at scale 1: the scroll view's width, the picture's aspect ratio, at most
// the scroll view's height (the picture is then fitted inside it).
QSize fittedSize(const QImage& image, QSize port) {
    if (image.isNull() || port.isEmpty()) return port;
    QSizeF s = image.deviceIndependentSize();
    int h = static_cast<int>(std::lround(port.width() * s.height() / s.width()));
    return QSize(port.width(), std::min(h, port.height()));
}

} // namespace

MyImageViewController::MyImageViewController(const QImage& image) : image_(image) {
    setTitle(QString());
}

void MyImageViewController::viewDidLoad() {
    ui::UiViewController<Ui::MyImageViewController>::viewDidLoad();
    scrollView_ = ui.scrollView;
    imageView_ = ui.imageView;
    ui.backButton->setText(ui::loc("strlocBack"));
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
    // Hiding the bars on a tap, as the navigation controller does for this screen.
    scrollView_->setTapHandler([this] { ui.topBar->setVisible(!ui.topBar->isVisible()); });
    scrollView_->setViewForZooming(
        [this]() -> QWidget* { return viewForZoomingInScrollView(scrollView_); });
    scrollView_->setBaseSizeProvider([this](QSize port) { return fittedSize(image_, port); });
    scrollView_->setWillLayout([this] { viewWillLayoutSubviews(); });
    imageView_->setImage(image_);
    scrollView_->layoutContent();
}

void MyImageViewController::viewWillAppear(bool animated) {
    ui::UiViewController<Ui::MyImageViewController>::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
}

void MyImageViewController::viewWillLayoutSubviews() {
    if (!scrollView_ || !imageView_) return;
    scrollView_->setContentInset(
        viewers::centeringInset(scrollView_->viewport()->height(), imageView_->height()));
}

QWidget* MyImageViewController::viewForZoomingInScrollView(viewers::ZoomingScrollView* scrollView) {
    (void)scrollView;
    return imageView_;
}

void MyImageViewController::setImage(const QImage& image) {
    image_ = image;
    if (imageView_) imageView_->setImage(image);
    if (scrollView_) scrollView_->layoutContent();
}

void MyImageViewController::backButtonPressed() {
    dismissViewControllerAnimated(true);
}

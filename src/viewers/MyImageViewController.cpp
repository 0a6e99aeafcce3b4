/*
 * Builds a zoomable picture screen from the designed scroll view and image view. viewDidLoad hands
 * the scroll view callbacks for taps, the zoom target, the fitted base size and layout, and each
 * layout recomputes the centring inset. Calling setImage before the view loads only stores the
 * picture, which viewDidLoad then applies.
 */
#include "viewers/MyImageViewController.h"

#include "ui/NavigationController.h"
#include "ui/Strings.h"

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
    scrollView_->setBaseSizeProvider(
        [this](QSize port) { return viewers::fittedSize(image_, port); });
    // Routing layout through viewWillLayoutSubviews makes the inset follow each change of the
    // picture's laid-out height.
    scrollView_->setWillLayout([this] { viewWillLayoutSubviews(); });
    imageView_->setImage(image_);
    scrollView_->layoutContent();
}

void MyImageViewController::viewWillAppear(bool animated) {
    ui::UiViewController<Ui::MyImageViewController>::viewWillAppear(animated);
    // Repeated here as well as in viewDidLoad so the bar stays hidden each time the screen
    // reappears.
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

// Before viewDidLoad both pointers are null, so only image_ changes; QPointer also turns them null
// if the widgets are destroyed.
void MyImageViewController::setImage(const QImage& image) {
    image_ = image;
    if (imageView_) imageView_->setImage(image);
    if (scrollView_) scrollView_->layoutContent();
}

void MyImageViewController::backButtonPressed() {
    dismissViewControllerAnimated(true);
}

/*
 * Builds one page of the slide show around a zooming scroll view. viewDidLoad routes the scroll
 * view's tap to the form's button and makes the image view the zoom target. It sizes the content
 * by fitting the picture into the viewport and recentres it before each layout. When the page
 * appears, it reports its index to the slide show, which updates the counter. A button click shows
 * its picture as a JPEG over the slide show, which is held weakly and looked up on each use.
 */
#include "viewers/MySlideShowPageViewController.h"

#include "viewers/MyImage.h"
#include "viewers/MySlideShowViewController.h"

#include <QBuffer>
#include <cmath>

MySlideShowPageViewController::MySlideShowPageViewController(const QImage& image,
                                                             MySlideShowViewController* slideShow)
    : image_(image) {
    if (slideShow) myPageViewController_ = slideShow->weakSelf();
    setTitle(QString());
}

MySlideShowViewController* MySlideShowPageViewController::slideShow() const {
    // Null once the slide show has been destroyed; the locked reference lives only for the cast.
    return static_cast<MySlideShowViewController*>(myPageViewController_.lock().get());
}

void MySlideShowPageViewController::viewDidLoad() {
    ui::UiViewController<Ui::MySlideShowPageViewController>::viewDidLoad();
    scrollView_ = ui.scrollView;
    imageView_ = ui.imageView;
    // The tap reaches the button through the scroll view, which keeps its drag and zoom.
    ui.button->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    scrollView_->setTapHandler([this] { ui.button->click(); });
    scrollView_->setViewForZooming(
        [this]() -> QWidget* { return viewForZoomingInScrollView(scrollView_); });
    // The base size is the picture fitted into the viewport size that the scroll view passes in,
    // so it is recomputed as the viewport changes.
    scrollView_->setBaseSizeProvider(
        [this](QSize port) { return viewers::fittedSize(image_, port); });
    scrollView_->setWillLayout([this] { viewWillLayoutSubviews(); });
    imageView_->setImage(image_);
    scrollView_->layoutContent();
}

void MySlideShowPageViewController::viewDidAppear(bool animated) {
    ui::UiViewController<Ui::MySlideShowPageViewController>::viewDidAppear(animated);
    if (auto owner = myPageViewController_.lock())
        static_cast<MySlideShowViewController*>(owner.get())->updatePageIndex(index_);
}

void MySlideShowPageViewController::viewWillLayoutSubviews() {
    if (!scrollView_ || !imageView_) return;
    // The inset comes from comparing the viewport height with the image height, so a picture
    // shorter than the viewport sits vertically centred.
    scrollView_->setContentInset(
        viewers::centeringInset(scrollView_->viewport()->height(), imageView_->height()));
}

QWidget*
MySlideShowPageViewController::viewForZoomingInScrollView(viewers::ZoomingScrollView* scrollView) {
    (void)scrollView;
    return imageView_;
}

void MySlideShowPageViewController::buttonClicked() {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image_.save(&buffer, "JPEG", static_cast<int>(std::lround(0.8f * 100)));
    MyImage item;
    item.setFromData(std::make_shared<const MyMedia::Bytes>(jpeg.begin(), jpeg.end()));
    item.showImage(slideShow());
}

void MySlideShowPageViewController::backButtonPressed() {
    dismissViewControllerAnimated(true);
}

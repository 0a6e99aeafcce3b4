/*
 * Feeds a cover-flow carousel from a fixed list of pictures and reacts when an item is selected.
 * viewDidLoad wires this object in as the carousel's data source and delegate, then reloads the
 * carousel. The carousel asks for the item count and for each item's widget, which wraps an
 * aspect-fit image view sized from the carousel's current size. The spacing option is overridden
 * and every other option is passed back. Selecting encodes the carousel's current picture as JPEG
 * and hands it to the image viewer over this screen.
 */
#include "viewers/MySlideShowCarouselViewController.h"

#include "platform/Log.h"
#include "ui/NavigationController.h"
#include "viewers/MyImage.h"

#include <QBuffer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

MySlideShowCarouselViewController::MySlideShowCarouselViewController(QString title,
                                                                     std::vector<QImage> images)
    : objectsToShow_(std::move(images)), title_(std::move(title)) {}

void MySlideShowCarouselViewController::viewDidLoad() {
    // Data source, delegate and type are all set before reloadData asks this object for items.
    myCarousel_ = ui.myCarousel;
    myCarousel_->setDataSource(this);
    myCarousel_->setDelegate(this);
    myCarousel_->setType(viewers::CarouselType::CoverFlow);
    ui::UiViewController<Ui::MySlideShowCarouselViewController>::viewDidLoad();
    myCarousel_->reloadData();
}

void MySlideShowCarouselViewController::viewWillAppear(bool animated) {
    ui::UiViewController<Ui::MySlideShowCarouselViewController>::viewWillAppear(animated);
    // The guarded pointer becomes null once the carousel widget is gone, so both appearance hooks
    // check it before changing visibility.
    if (myCarousel_) myCarousel_->setHidden(false);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void MySlideShowCarouselViewController::viewWillDisappear(bool animated) {
    ui::UiViewController<Ui::MySlideShowCarouselViewController>::viewWillDisappear(animated);
    if (myCarousel_) myCarousel_->setHidden(true);
}

int MySlideShowCarouselViewController::numberOfItemsInCarousel(viewers::CarouselView& carousel) {
    (void)carousel;
    return static_cast<int>(objectsToShow_.size());
}

QWidget* MySlideShowCarouselViewController::viewForItemAtIndex(viewers::CarouselView& carousel,
                                                               int index, QWidget* reusing) {
    (void)reusing; // a new item view every time
    // The item is three quarters of the carousel's width and four fifths of its height: an 800 ×
    // 600 carousel gives 600 × 480 items.
    const float w = static_cast<float>(carousel.width()) * 0.75f;
    const float h = static_cast<float>(carousel.height()) * 0.8f;
    auto* item = new QWidget;
    item->setObjectName("carouselItem");
    item->setGeometry(0, 0, static_cast<int>(w), static_cast<int>(h));
    // An index outside the list yields a null image, so the item becomes an empty image view
    // instead of reading out of range.
    QImage image = index >= 0 && static_cast<std::size_t>(index) < objectsToShow_.size()
                       ? objectsToShow_[static_cast<std::size_t>(index)]
                       : QImage();
    ui::ImageView* imageView =
        getRescaledImageCentered(image, static_cast<int>(w), static_cast<int>(h));
    // The content follows the item's size as the carousel scales it.
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imageView);
    return item;
}

double MySlideShowCarouselViewController::valueForOption(viewers::CarouselView& carousel,
                                                         viewers::CarouselOption option,
                                                         double value) {
    (void)carousel;
    // Spacing is always answered with 0.4, after the default the carousel offered is traced; any
    // other option returns that default narrowed to float precision.
    if (option == viewers::CarouselOption::Spacing) {
        char text[64];
        std::snprintf(text, sizeof text, "Spacing %f default value", value);
        platform::trace(text);
        return static_cast<double>(0.4f);
    }
    return static_cast<double>(static_cast<float>(value));
}

void MySlideShowCarouselViewController::carouselCurrentItemIndexDidChange(
    viewers::CarouselView& carousel) {
    (void)carousel;
}

void MySlideShowCarouselViewController::didSelectItemAtIndex(viewers::CarouselView& carousel,
                                                             int index) {
    (void)index; // the current item is opened, whichever was tapped
    // The carousel's current index is used instead of the tapped one, and it is range-checked
    // because it comes from the carousel.
    int current = carousel.currentItemIndex();
    if (current < 0 || static_cast<std::size_t>(current) >= objectsToShow_.size()) return;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Quality 0.8 × 100 rounds to 80; the JPEG bytes become a new image item that presents itself
    // from this screen.
    objectsToShow_[static_cast<std::size_t>(current)].save(
        &buffer, "JPEG", static_cast<int>(std::lround(0.8f * 100)));
    MyImage item;
    item.setFromData(std::make_shared<const MyMedia::Bytes>(jpeg.begin(), jpeg.end()));
    item.showImage(this);
}

ui::ImageView* MySlideShowCarouselViewController::getRescaledImageCentered(const QImage& image,
                                                                           int width, int height) {
    auto* imageView = new ui::ImageView;
    imageView->setGeometry(0, 0, width, height);
    imageView->setContentMode(ui::ImageView::ContentMode::AspectFit);
    imageView->setImage(image);
    return imageView;
}

/*
 * Declares a view controller that is both the carousel's data source and its delegate. One object
 * therefore answers item counts, builds item widgets, overrides options and handles selection. It
 * owns the pictures by value and reaches the carousel through a guarded pointer, which it takes
 * from the generated form when the view loads.
 */
#pragma once

#include "ui/ImageView.h"
#include "ui/ViewController.h"
#include "ui_MySlideShowCarouselViewController.h"
#include "viewers/CarouselView.h"

#include <QImage>
#include <QPointer>
#include <vector>

// Shows pictures in a cover-flow carousel; selecting an item opens the current picture in the
// image viewer.
class MySlideShowCarouselViewController
    : public ui::UiViewController<Ui::MySlideShowCarouselViewController>,
      public viewers::CarouselDataSource,
      public viewers::CarouselDelegate {
    Q_OBJECT
public:
    MySlideShowCarouselViewController(QString title, std::vector<QImage> images);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfItemsInCarousel(viewers::CarouselView& carousel) override;
    QWidget* viewForItemAtIndex(viewers::CarouselView& carousel, int index,
                                QWidget* reusing) override;
    double valueForOption(viewers::CarouselView& carousel, viewers::CarouselOption option,
                          double value) override;
    void carouselCurrentItemIndexDidChange(viewers::CarouselView& carousel) override;
    void didSelectItemAtIndex(viewers::CarouselView& carousel, int index) override;

    // An image view of the given frame showing the picture fitted, aspect kept.
    ui::ImageView* getRescaledImageCentered(const QImage& image, int width, int height);

    viewers::CarouselView* myCarousel() const { return myCarousel_; }
    void setMyCarousel(viewers::CarouselView* c) { myCarousel_ = c; }

private:
    std::vector<QImage> objectsToShow_;
    QString title_;
    // Null once the carousel widget is destroyed; setMyCarousel can replace it, but viewDidLoad
    // overwrites it from the form.
    QPointer<viewers::CarouselView> myCarousel_;
};

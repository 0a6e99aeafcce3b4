#pragma once

#include "ui/ImageView.h"
#include "ui/ViewController.h"
#include "ui_MySlideShowPageViewController.h"
#include "viewers/ZoomingScrollView.h"

#include <QImage>
#include <QPointer>
#include <cstdint>
#include <memory>

class MySlideShowViewController;

// One page of the slide show: the picture, zoomable and centred; a tap opens it in the image
// viewer over the slide show's navigation controller.
class MySlideShowPageViewController
    : public ui::UiViewController<Ui::MySlideShowPageViewController> {
    Q_OBJECT
public:
    MySlideShowPageViewController(const QImage& image, MySlideShowViewController* slideShow);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews();
    QWidget* viewForZoomingInScrollView(viewers::ZoomingScrollView* scrollView);

    std::int64_t index() const { return index_; }
    void setIndex(std::int64_t i) { index_ = i; }
    std::int64_t totalPages() const { return totalPages_; }
    void setTotalPages(std::int64_t n) { totalPages_ = n; }
    viewers::ZoomingScrollView* scrollView() const { return scrollView_; }
    void setScrollView(viewers::ZoomingScrollView* v) { scrollView_ = v; }
    ui::ImageView* imageView() const { return imageView_; }
    void setImageView(ui::ImageView* v) { imageView_ = v; }
    const QImage& image() const { return image_; }
    MySlideShowViewController* slideShow() const;

public slots:
    void buttonClicked();
    void backButtonPressed();

private:
    QImage image_;
    // The slide show holds its pages; a page holds it weakly so the two do not keep each other.
    std::weak_ptr<ui::ViewController> myPageViewController_;
    std::int64_t index_ = 0;
    std::int64_t totalPages_ = 0;
    QPointer<viewers::ZoomingScrollView> scrollView_;
    QPointer<ui::ImageView> imageView_;
};

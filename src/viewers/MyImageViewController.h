#pragma once

#include "ui/ImageView.h"
#include "ui/ViewController.h"
#include "ui_MyImageViewController.h"
#include "viewers/ZoomingScrollView.h"

#include <QImage>
#include <QPointer>

// Shows one picture, zoomable, centred vertically; opened as the root of a navigation
// controller of its own. A tap shows or hides the bar.
class MyImageViewController : public ui::UiViewController<Ui::MyImageViewController> {
    Q_OBJECT
public:
    explicit MyImageViewController(const QImage& image);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Centres the picture through the scroll view's content inset.
    void viewWillLayoutSubviews();
    QWidget* viewForZoomingInScrollView(viewers::ZoomingScrollView* scrollView);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    viewers::ZoomingScrollView* scrollView() const { return scrollView_; }
    void setScrollView(viewers::ZoomingScrollView* v) { scrollView_ = v; }
    ui::ImageView* imageView() const { return imageView_; }
    void setImageView(ui::ImageView* v) { imageView_ = v; }

public slots:
    void backButtonPressed();

private:
    QImage image_;
    QPointer<viewers::ZoomingScrollView> scrollView_;
    QPointer<ui::ImageView> imageView_;
};

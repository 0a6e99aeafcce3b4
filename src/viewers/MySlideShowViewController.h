/*
 * Declares the slide-show screen, which is both the data source and the delegate of a
 * PageViewController that it creates when its view loads. It owns the pictures, shares the pager
 * and owns the optional HUD. It also tracks the current page index that updatePageIndex writes.
 * getPageAtIndex creates the page screens, and each one points back to the slide show weakly.
 * Accessors expose the pager, the page area and the counter text.
 */
#pragma once

#include "ui/ProgressOverlay.h"
#include "ui/ViewController.h"
#include "ui_MySlideShowViewController.h"
#include "viewers/PageViewController.h"

#include <QImage>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class MySlideShowPageViewController;

// Pages through pictures horizontally, one page screen per picture, with the counter "n/count"
// at the top right. A tap on a picture opens it in the image viewer.
class MySlideShowViewController : public ui::UiViewController<Ui::MySlideShowViewController>,
                                  public viewers::PageViewControllerDataSource,
                                  public viewers::PageViewControllerDelegate {
    Q_OBJECT
public:
    MySlideShowViewController(QString title, std::vector<QImage> images);
    ~MySlideShowViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Both observer hooks are empty; viewWillAppear and viewWillDisappear call them as a pair.
    void addObservers() {}
    void removeObservers() {}
    void updateColors();

    // Returns null for an index outside the pictures, which the pager treats as no page in that
    // direction.
    std::shared_ptr<MySlideShowPageViewController> getPageAtIndex(long index);
    void updatePageIndex(long index);
    // Empty; it is called with each page the pager shows or asks from.
    void updateBar(ui::ViewController* page) { (void)page; }

    std::shared_ptr<ui::ViewController>
    viewControllerBeforeViewController(viewers::PageViewController& pageView,
                                       ui::ViewController& current) override;
    std::shared_ptr<ui::ViewController>
    viewControllerAfterViewController(viewers::PageViewController& pageView,
                                      ui::ViewController& current) override;
    long presentationCountForPageViewController(viewers::PageViewController& pageView) override;
    long presentationIndexForPageViewController(viewers::PageViewController& pageView) override;

    void close();
    void goBack();

    void showHUD();
    void showHUD(const QString& text);
    void showHudNow();
    void hideHUD();
    void hideHUDWithDuration(float seconds);
    ui::HudController* hud() const { return hud_.get(); }

    const std::shared_ptr<viewers::PageViewController>& pageController() const {
        return pageController_;
    }
    void setPageController(std::shared_ptr<viewers::PageViewController> p) {
        pageController_ = std::move(p);
    }
    QWidget* pageView() const { return pageView_; }
    void setPageView(QWidget* v) { pageView_ = v; }

    // The right bar item's title ("1/3").
    QString rightBarButtonTitle() const { return ui.rightBarButton->text(); }
    std::uint64_t currentPageIndex() const { return currentPageIndex_; }
    const std::vector<QImage>& images() const { return objectsToShow_; }
    const QString& slideShowTitle() const { return title_; }

protected:
    std::vector<ui::ViewController*> appearanceChildren() const override;

private:
    std::vector<QImage> objectsToShow_;
    QString title_;
    // Written only by updatePageIndex; it keeps the last index reported, whether that came from a
    // neighbour request or an appearing page.
    std::uint64_t currentPageIndex_ = 0;
    std::unique_ptr<ui::HudController> hud_;
    std::shared_ptr<viewers::PageViewController> pageController_;
    // Taken from the form in viewDidLoad; the guarded pointer lets updateColors skip styling when
    // the pointer is unset or its widget is destroyed.
    QPointer<QWidget> pageView_;
};

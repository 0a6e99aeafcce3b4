#pragma once

#include "ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <functional>
#include <memory>
#include <vector>

namespace viewers {

class PageViewController;

// Supplies the pages around the one shown; null where there is none.
class PageViewControllerDataSource {
public:
    virtual ~PageViewControllerDataSource() = default;
    virtual std::shared_ptr<ui::ViewController>
    viewControllerBeforeViewController(PageViewController& pageView,
                                       ui::ViewController& current) = 0;
    virtual std::shared_ptr<ui::ViewController>
    viewControllerAfterViewController(PageViewController& pageView,
                                      ui::ViewController& current) = 0;
    // A page indicator is shown when the count is above 0.
    virtual long presentationCountForPageViewController(PageViewController& pageView) {
        (void)pageView;
        return 0;
    }
    virtual long presentationIndexForPageViewController(PageViewController& pageView) {
        (void)pageView;
        return 0;
    }
};

class PageViewControllerDelegate {
public:
    virtual ~PageViewControllerDelegate() = default;
};

// A container that shows one page screen at a time and turns to the neighbour its data source
// gives on a horizontal swipe (drag, horizontal wheel, or the arrow keys). Pages are made on
// demand and dropped when they leave. The page shown receives the appearance callbacks.
class PageViewController : public ui::ViewController {
    Q_OBJECT
public:
    enum class TransitionStyle { Scroll, PageCurl };
    enum class NavigationOrientation { Horizontal, Vertical };
    enum class NavigationDirection { Forward, Reverse };

    PageViewController(TransitionStyle style, NavigationOrientation orientation);
    ~PageViewController() override;

    void setDataSource(PageViewControllerDataSource* ds) { dataSource_ = ds; }
    void setDelegate(PageViewControllerDelegate* d) { delegate_ = d; }

    void setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> pages,
                            NavigationDirection direction, bool animated,
                            std::function<void(bool)> completion = {});
    const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers() const {
        return pages_;
    }

    // What a swipe does: asks the data source for the neighbour and turns to it. False when there
    // is none.
    bool goToNextPage(bool animated);
    bool goToPreviousPage(bool animated);

protected:
    void loadView() override;
    std::vector<ui::ViewController*> appearanceChildren() const override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void show(std::shared_ptr<ui::ViewController> page, bool animated);
    void watch(QWidget* w);
    void updateIndicator();

    PageViewControllerDataSource* dataSource_ = nullptr;
    PageViewControllerDelegate* delegate_ = nullptr;
    TransitionStyle style_;
    NavigationOrientation orientation_;
    std::vector<std::shared_ptr<ui::ViewController>> pages_;
    std::vector<std::shared_ptr<ui::ViewController>> retired_;
    QPointer<QStackedLayout> stack_;
    QPointer<QLabel> indicator_;
    QPoint pressPos_;
    bool pressed_ = false;
    bool swiped_ = false;
};

} // namespace viewers

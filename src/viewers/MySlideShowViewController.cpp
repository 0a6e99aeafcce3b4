/*
 * Runs the slide show. viewDidLoad creates a horizontally scrolling PageViewController, makes this
 * object its data source and delegate, shows page 0 when there are pictures, and embeds the
 * pager's widget in the form's page area. getPageAtIndex builds pages on demand whenever the pager
 * asks for a neighbour; each page holds a copy of its picture and its index. The counter text is
 * refreshed both when the pager asks for neighbours and when a page appears. The HUD is created
 * lazily, and navigation goes through the enclosing navigation controller.
 */
#include "viewers/MySlideShowViewController.h"

#include "platform/Log.h"
#include "ui/NavigationController.h"
#include "viewers/MySlideShowPageViewController.h"

#include <QVBoxLayout>

using viewers::PageViewController;

MySlideShowViewController::MySlideShowViewController(QString title, std::vector<QImage> images)
    : objectsToShow_(std::move(images)), title_(std::move(title)) {}

MySlideShowViewController::~MySlideShowViewController() {
    // Qt deletes child widgets along with their parent, so the pager's widget is detached from
    // this screen first; the pager itself is shared through pageController_.
    if (pageController_ && pageController_->isViewLoaded() &&
        pageController_->view()->parentWidget())
        pageController_->view()->setParent(nullptr);
}

void MySlideShowViewController::viewDidLoad() {
    ui::UiViewController<Ui::MySlideShowViewController>::viewDidLoad();
    pageView_ = ui.pageView;

    pageController_ =
        std::make_shared<PageViewController>(PageViewController::TransitionStyle::Scroll,
                                             PageViewController::NavigationOrientation::Horizontal);
    pageController_->setDelegate(this);
    pageController_->setDataSource(this);
    QWidget* pages = pageController_->view();
    pages->resize(view()->size());

    if (!objectsToShow_.empty()) {
        auto first = getPageAtIndex(0);
        pageController_->setViewControllers(
            {first}, PageViewController::NavigationDirection::Forward, false);
        updateBar(first.get());
    }

    auto* layout = new QVBoxLayout(pageView_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);
    // Always starts the counter on the first page, so three pictures show "1/3".
    updatePageIndex(0);
}

void MySlideShowViewController::viewWillAppear(bool animated) {
    ui::UiViewController<Ui::MySlideShowViewController>::viewWillAppear(animated);
    addObservers();
    updateColors();
}

void MySlideShowViewController::viewWillDisappear(bool animated) {
    ui::UiViewController<Ui::MySlideShowViewController>::viewWillDisappear(animated);
    removeObservers();
}

std::vector<ui::ViewController*> MySlideShowViewController::appearanceChildren() const {
    if (!pageController_) return {};
    return {pageController_.get()};
}

void MySlideShowViewController::updateColors() {
    if (!pageView_) return;
    pageView_->setAttribute(Qt::WA_StyledBackground, true);
    // A plain QWidget paints a style-sheet background only when WA_StyledBackground is set.
    pageView_->setStyleSheet("#pageView { background: #ffffff; }");
}

std::shared_ptr<MySlideShowPageViewController>
MySlideShowViewController::getPageAtIndex(long index) {
    platform::trace("getPageAtIndex " + std::to_string(index));
    if (index < 0 || static_cast<std::size_t>(index) >= objectsToShow_.size()) return nullptr;
    auto page = std::make_shared<MySlideShowPageViewController>(
        objectsToShow_[static_cast<std::size_t>(index)], this);
    page->setIndex(index);
    // totalPages holds the last valid index, not the count: three pictures give 2, and the
    // after-callback stops once a page's index reaches it.
    page->setTotalPages(static_cast<std::int64_t>(objectsToShow_.size()) - 1);
    return page;
}

void MySlideShowViewController::updatePageIndex(long index) {
    platform::trace("updatePageIndex " + std::to_string(index));
    // The displayed number is one-based and measured against the picture count: index 1 of three
    // shows "2/3".
    ui.rightBarButton->setText(QStringLiteral("%1/%2").arg(index + 1).arg(objectsToShow_.size()));
    updateColors();
    currentPageIndex_ = static_cast<std::uint64_t>(index);
}

std::shared_ptr<ui::ViewController>
MySlideShowViewController::viewControllerBeforeViewController(PageViewController& pageView,
                                                              ui::ViewController& current) {
    (void)pageView;
    auto& page = static_cast<MySlideShowPageViewController&>(current);
    // The pager asks from its current page, so the counter is set to that page before the
    // neighbour is built.
    updateBar(&page);
    updatePageIndex(static_cast<long>(page.index()));
    if (page.index() == 0) return nullptr;
    return getPageAtIndex(static_cast<long>(page.index()) - 1);
}

std::shared_ptr<ui::ViewController>
MySlideShowViewController::viewControllerAfterViewController(PageViewController& pageView,
                                                             ui::ViewController& current) {
    (void)pageView;
    auto& page = static_cast<MySlideShowPageViewController&>(current);
    updateBar(&page);
    updatePageIndex(static_cast<long>(page.index()));
    if (page.index() >= page.totalPages()) return nullptr;
    return getPageAtIndex(static_cast<long>(page.index()) + 1);
}

long MySlideShowViewController::presentationCountForPageViewController(PageViewController& pv) {
    (void)pv;
    platform::trace("presentationCountForPageViewController");
    // A count of 0 makes PageViewController hide its dot indicator, which leaves the counter as
    // the only position display.
    return 0;
}

long MySlideShowViewController::presentationIndexForPageViewController(PageViewController& pv) {
    (void)pv;
    return 0;
}

void MySlideShowViewController::close() {
    if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void MySlideShowViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void MySlideShowViewController::showHUD() {
    showHUD(QStringLiteral("Waiting..."));
}

void MySlideShowViewController::showHUD(const QString& text) {
    // The overlay is created on first use over this screen's view; later calls only pass the new
    // text to it.
    if (!hud_) hud_ = std::make_unique<ui::HudController>(view(), QStringLiteral("Waiting..."));
    hud_->showHUD(text);
}

void MySlideShowViewController::showHudNow() {
    if (hud_) hud_->showHudNow();
}

void MySlideShowViewController::hideHUD() {
    hideHUDWithDuration(0.3f);
}

void MySlideShowViewController::hideHUDWithDuration(float seconds) {
    if (hud_) hud_->hideHUDWithDuration(seconds);
}

/*
 * Shows one page screen at a time in a stacked layout, with an optional dot indicator beneath it.
 * The pager's own view and the current page's widgets are event-filtered, so drags, wheel turns
 * along the paging axis and arrow keys call goToNextPage or goToPreviousPage. Those ask the data
 * source for the neighbour and hand it to show. show swaps the stack's widget and wraps the swap
 * in appearance transitions while the pager is visible. It keeps the old page alive until a queued
 * call clears it.
 */
#include "viewers/PageViewController.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdlib>

namespace viewers {

namespace {
// Minimum travel in pixels along the paging axis before a drag counts as a swipe.
constexpr int kSwipeDistance = 40;
}

PageViewController::PageViewController(TransitionStyle style, NavigationOrientation orientation)
    : style_(style), orientation_(orientation) {}

PageViewController::~PageViewController() {
    // Page views are detached first because Qt deletes child widgets along with their parent.
    for (auto& page : pages_)
        if (page->isViewLoaded() && page->view()->parentWidget()) page->view()->setParent(nullptr);
}

void PageViewController::loadView() {
    auto* v = new QWidget;
    v->setObjectName("pageViewController");
    v->setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(v);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* host = new QWidget(v);
    stack_ = new QStackedLayout(host);
    stack_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(host, 1);
    indicator_ = new QLabel(v);
    indicator_->setObjectName("pageIndicator");
    indicator_->setAlignment(Qt::AlignCenter);
    indicator_->hide();
    column->addWidget(indicator_);
    v->installEventFilter(this);
    setView(v);
    // Pages set before the view existed are only stored; the current one is added to the stack and
    // watched now.
    if (!pages_.empty()) {
        stack_->addWidget(pages_.front()->view());
        watch(pages_.front()->view());
    }
}

std::vector<ui::ViewController*> PageViewController::appearanceChildren() const {
    if (pages_.empty()) return {};
    return {pages_.front().get()};
}

void PageViewController::setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> pages,
                                            NavigationDirection direction, bool animated,
                                            std::function<void(bool)> completion) {
    (void)direction;
    // Only the first page is shown and the direction is ignored; completion is always reported as
    // finished.
    std::shared_ptr<ui::ViewController> page = pages.empty() ? nullptr : pages.front();
    show(page, animated);
    updateIndicator();
    if (completion) completion(true);
}

bool PageViewController::goToNextPage(bool animated) {
    // Returns false when there is no data source, no current page or no neighbour, and nothing
    // changes in those cases.
    if (!dataSource_ || pages_.empty()) return false;
    auto next = dataSource_->viewControllerAfterViewController(*this, *pages_.front());
    if (!next) return false;
    show(next, animated);
    return true;
}

bool PageViewController::goToPreviousPage(bool animated) {
    if (!dataSource_ || pages_.empty()) return false;
    auto previous = dataSource_->viewControllerBeforeViewController(*this, *pages_.front());
    if (!previous) return false;
    show(previous, animated);
    return true;
}

void PageViewController::show(std::shared_ptr<ui::ViewController> page, bool animated) {
    auto old = pages_.empty() ? nullptr : pages_.front();
    // Showing the current page again, or null when there is none, does nothing.
    if (old == page) return;
    const bool live = isVisible();
    if (page) page->view();
    // Appearance transitions run only while this pager is visible: begin comes before the widget
    // swap and end comes after it, for both pages.
    if (live && old) old->beginAppearanceTransition(false, animated);
    if (live && page) page->beginAppearanceTransition(true, animated);
    pages_.clear();
    if (page) pages_.push_back(page);
    if (stack_) {
        if (page) {
            stack_->addWidget(page->view());
            stack_->setCurrentWidget(page->view());
            watch(page->view());
        }
        if (old && old->isViewLoaded()) {
            stack_->removeWidget(old->view());
            old->view()->hide();
            old->view()->setParent(nullptr);
        }
    }
    if (live && old) old->endAppearanceTransition();
    if (live && page) page->endAppearanceTransition();
    // A swipe turns the page from inside an event sent to the old page's widgets: the old page
    // is released only once that event is over.
    if (old) {
        retired_.push_back(std::move(old));
        QMetaObject::invokeMethod(
            this, [this] { retired_.clear(); }, Qt::QueuedConnection);
    }
}

void PageViewController::updateIndicator() {
    if (!dataSource_) return;
    long count = dataSource_->presentationCountForPageViewController(*this);
    long index = dataSource_->presentationIndexForPageViewController(*this);
    // Loads this view so indicator_ exists before it is touched.
    view();
    if (count <= 0) {
        indicator_->hide();
        return;
    }
    QString dots;
    // One dot per page, with the current one filled: count 3 and index 1 give "○●○".
    for (long i = 0; i < count; ++i)
        dots += i == index ? QStringLiteral("●") : QStringLiteral("○");
    indicator_->setText(dots);
    indicator_->show();
}

// Swipes are seen on the page and on everything in it; a swipe swallows the release so a button
// under the finger does not fire.
void PageViewController::watch(QWidget* w) {
    w->installEventFilter(this);
    for (auto* child : w->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool PageViewController::eventFilter(QObject* watched, QEvent* e) {
    // Screen positions from the widget that gets the event (the same for every widget it passes).
    auto screenPos = [watched](QMouseEvent* m) {
        auto* w = qobject_cast<QWidget*>(watched);
        return w ? w->mapToGlobal(m->position()).toPoint() : m->globalPosition().toPoint();
    };
    const bool horizontal = orientation_ == NavigationOrientation::Horizontal;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Only a left press arms swipe tracking, and every press resets the swipe flag.
        pressed_ = m->button() == Qt::LeftButton;
        swiped_ = false;
        pressPos_ = screenPos(m);
        return false;
    }
    case QEvent::MouseMove: {
        // After a swipe, every further move is swallowed until release; without a left press,
        // moves pass through.
        if (!pressed_ || swiped_) return swiped_;
        auto* m = static_cast<QMouseEvent*>(e);
        QPoint d = screenPos(m) - pressPos_;
        int along = horizontal ? d.x() : d.y();
        int across = horizontal ? d.y() : d.x();
        // A swipe needs more than 40 px along the axis and more than twice the cross movement: 50
        // left and 10 down turns to the next page, while 50 right and 30 up does nothing.
        if (std::abs(along) > kSwipeDistance && std::abs(along) > 2 * std::abs(across)) {
            swiped_ = true;
            if (along < 0)
                goToNextPage(true);
            else
                goToPreviousPage(true);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // The release is swallowed only when its press produced a swipe; both flags reset for the
        // next press.
        bool swallow = swiped_;
        pressed_ = false;
        swiped_ = false;
        return swallow;
    }
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        int delta = horizontal ? w->angleDelta().x() : w->angleDelta().y();
        // Ctrl-wheel and wheel motion across the axis are left to other handlers; other wheel
        // events are consumed even when no neighbour exists.
        if (delta == 0 || (w->modifiers() & Qt::ControlModifier)) return false;
        if (delta < 0)
            goToNextPage(true);
        else
            goToPreviousPage(true);
        return true;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        // Returns whether the page turned, so arrow keys at either end fall through to other
        // handlers.
        if (k->key() == (horizontal ? Qt::Key_Right : Qt::Key_Down)) return goToNextPage(true);
        if (k->key() == (horizontal ? Qt::Key_Left : Qt::Key_Up)) return goToPreviousPage(true);
        return false;
    }
    default:
        return false;
    }
}

} // namespace viewers

#include "viewers/reader/ReaderViewController.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/UrlOpener.h"
#include "ui/AlertController.h"
#include "ui/CheckedLink.h"
#include "ui/Strings.h"
#include "ui/Transition.h"
#include "util/MyUtils.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderLinkView.h"
#include "viewers/reader/ReaderOpenPDFDocument.h"
#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbQueue.h"
#include "viewers/reader/ReaderThumbRequest.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QPrintDialog>
#include <QResizeEvent>
#include <QTouchEvent>
#include <QWidget>
#include <cmath>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

constexpr int kBarHeight = 68;
constexpr double kTapAreaSize = 60.0;

QColor appColour() {
    const util::Color c = MyUtils::colorFromHexString("#e30a0a");
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// Waits and animations run on time that passes, whatever is done to the wall clock.
platform::MonotonicPoint now() {
    return platform::current().clock->monotonic();
}

} // namespace

std::shared_ptr<ReaderViewController>
ReaderViewController::initWithReaderDocument(std::shared_ptr<ReaderDocument> document) {
    if (!document) return nullptr;
    return std::make_shared<ReaderViewController>(std::move(document));
}

ReaderViewController::ReaderViewController(std::shared_ptr<ReaderDocument> document) {
    userInterfaceIdiom_ = 0;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        appConnections_.push_back(QObject::connect(app, &QGuiApplication::applicationStateChanged,
                                                   this, [this](Qt::ApplicationState state) {
                                                       if (state != Qt::ApplicationActive)
                                                           applicationWillResign();
                                                   }));
        appConnections_.push_back(QObject::connect(app, &QCoreApplication::aboutToQuit, this,
                                                   [this] { applicationWillResign(); }));
    }
    scrollViewOutset_ = userInterfaceIdiom_ == 1 ? 8.0 : 4.0;
    document->updateDocumentProperties();
    document_ = std::move(document);
    // The screen is named by the document's own title: seen in its bar, heard when it comes.
    setTitle(document_->title().empty() ? ui::loc("strlocReader_Untitled")
                                        : QString::fromStdString(document_->title()));
    ReaderThumbCache::touchThumbCacheWithGUID(document_->guid());
    document_->setPageNumber(1);
}

ReaderViewController::~ReaderViewController() {
    if (singleTap_) singleTap_->cancel();
    if (pageTurn_ && pageTurn_->ticks) pageTurn_->ticks->cancel();
    for (auto& c : appConnections_)
        QObject::disconnect(c);
}

void ReaderViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    QWidget* root = view();
    root->setStyleSheet("background-color: grey;");
    root->setAttribute(Qt::WA_StyledBackground);
    const QRect r = root->rect();

    theScrollView_ = new ReaderPagingView(root);
    theScrollView_->setObjectName("ReaderPagingView");
    theScrollView_->setStyleSheet("background: transparent;");
    theScrollView_->setGeometry(pagingFrame());
    filterTouches(theScrollView_);

    mainToolbar_ =
        new ReaderMainToolbar(QRect(r.x(), r.y(), r.width(), kBarHeight), document_, root);
    mainToolbar_->setDelegate(this);
    mainToolbar_->setBackgroundColour(appColour());
    mainToolbar_->setTitle(title());

    mainPagebar_ = new ReaderMainPagebar(
        QRect(r.x(), r.height() - kBarHeight, r.width(), kBarHeight), document_, root);
    mainPagebar_->setDelegate(this);
    mainPagebar_->setBackgroundColour(appColour());
    mainPagebar_->raise();

    contentViews_.clear();
    lastHideTime_ = now();
    minimumPage_ = 1;
    maximumPage_ = document_->pageCount().value_or(0);
    root->installEventFilter(this);
    // The keys turn pages. The paging view holds the keyboard focus (the screen's focus goes
    // there) and names the page shown to a screen reader; the bars' buttons take Tab.
    theScrollView_->setFocusPolicy(Qt::StrongFocus);
    root->setFocusPolicy(Qt::NoFocus);
    root->setFocusProxy(theScrollView_);
    for (auto* button : root->findChildren<QAbstractButton*>())
        button->installEventFilter(this);
    updatePageName();
    // Until the screen shows in its window, thumbnails are drawn for the sharpest screen.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        ReaderThumbRequest::setScreenScale(app->devicePixelRatio());
}

// The pages lie between the bars, so that the bars at rest cover no part of a page, and within
// the screen, so that the focus ring round them is seen on every side; the outset is the gap
// beside each page.
QRect ReaderViewController::pagingFrame() {
    const QRect r = view()->rect();
    const int height = r.height() - 2 * kBarHeight;
    if (height < kBarHeight) return r;
    return QRect(r.x(), r.y() + kBarHeight, r.width(), height);
}

void ReaderViewController::filterTouches(QWidget* widget) {
    widget->installEventFilter(this);
}

bool ReaderViewController::eventFilter(QObject* watched, QEvent* event) {
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize) {
        const QRect r = view()->rect();
        theScrollView_->setGeometry(pagingFrame());
        mainToolbar_->setGeometry(r.x(), r.y(), r.width(), kBarHeight);
        mainPagebar_->setGeometry(r.x(), r.height() - kBarHeight, r.width(), kBarHeight);
        if (contentWidth_ > 0 && !ignoreDidScroll_) updateContentViews();
        return false;
    }
    // Keys reach the reader on whichever of its widgets holds the focus.
    if (event->type() == QEvent::KeyPress && isViewLoaded()) {
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && (target == view() || view()->isAncestorOf(target)))
            return handleKey(static_cast<QKeyEvent*>(event), target);
        return false;
    }
    // Only touches on the paging view or a page reach the tap handling; the bars keep theirs.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !isViewLoaded()) return false;
    const bool isPage = widget == theScrollView_ || contentViewOf(widget) != nullptr;
    if (!isPage) return false;
    // A page passes what it leaves alone on to the paging view; it was handled at the page.
    if (widget == theScrollView_) {
        QPointF at;
        if (auto* mouse = dynamic_cast<QMouseEvent*>(event))
            at = mouse->position();
        else if (auto* wheel = dynamic_cast<QWheelEvent*>(event))
            at = wheel->position();
        else
            return false;
        if (theScrollView_->childAt(at.toPoint())) return false;
    }
    if (event->type() == QEvent::Wheel)
        return handleWheel(widget, static_cast<QWheelEvent*>(event));
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate) {
        const bool several = static_cast<QTouchEvent*>(event)->pointCount() > 1;
        severalFingers_ = (event->type() == QEvent::TouchUpdate && severalFingers_) || several;
        if (several && singleTap_) singleTap_->cancel();
        return false;
    }
    return handlePointer(widget, event);
}

ReaderContentView* ReaderViewController::contentViewOf(QWidget* widget) const {
    return widget ? qobject_cast<ReaderContentView*>(widget->parentWidget()) : nullptr;
}

// A press and release without a drag is a tap (or half of a double tap). A drag pans a zoomed
// page; once the page cannot move further that way, or when it is not zoomed, the drag moves
// between pages and its release snaps to a page: the next or previous one when the drag went
// past half a page or was flicked, else back to the page it started on.
bool ReaderViewController::handlePointer(QWidget* widget, QEvent* event) {
    constexpr double kSlop = 6;
    // The mouse Qt makes of the first finger of a touch that two fingers made is no tap, double
    // tap or drag: the two fingers only hide the bars. A page already sliding under the first
    // finger still snaps when it lifts.
    if (auto* mouse = dynamic_cast<QMouseEvent*>(event);
        mouse && severalFingers_ && !drag_.paging) {
        const QPointingDevice* device = mouse->pointingDevice();
        if (device && device->type() == QInputDevice::DeviceType::TouchScreen) {
            if (singleTap_) singleTap_->cancel();
            drag_ = Drag{};
            return false;
        }
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        view()->setFocus(Qt::MouseFocusReason);
        // A finger on the pages ends a sliding turn on its page.
        finishPageTurn();
        drag_ = Drag{};
        drag_.pressed = true;
        drag_.start = drag_.last = mouse->globalPosition();
        drag_.startOffset = contentOffsetX_;
        drag_.speed.add(drag_.start.x(), platform::current().clock->monotonicMillis());
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!drag_.pressed || !(mouse->buttons() & Qt::LeftButton)) return false;
        const QPointF p = mouse->globalPosition();
        const QPointF delta = p - drag_.last;
        drag_.last = p;
        drag_.speed.add(p.x(), platform::current().clock->monotonicMillis());
        if (!drag_.moved && (p - drag_.start).manhattanLength() <= kSlop) return true;
        if (!drag_.moved) {
            drag_.moved = true;
            if (singleTap_) singleTap_->cancel();
            const QPointF total = p - drag_.start;
            ReaderContentView* page = contentViewOf(widget);
            // A mostly horizontal drag pages unless the page can still pan that way.
            const bool horizontal = std::abs(total.x()) >= std::abs(total.y());
            const bool pans = page && page->canScroll(total.x() < 0 ? 1 : -1, 0);
            drag_.paging = horizontal && (!page || !pans || !page->isZoomed());
            if (!drag_.paging) return false;
            // The whole drag so far moves the pages.
            setContentOffset(pagingOffset(drag_.startOffset - total.x()));
            return true;
        }
        if (!drag_.paging) return false;
        setContentOffset(pagingOffset(contentOffsetX_ - delta.x()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const bool wasDrag = drag_.moved;
        const bool wasPaging = drag_.paging;
        drag_.pressed = false;
        if (wasPaging) {
            endPagingDrag();
            return true;
        }
        bandTurnFrom_.reset();
        if (wasDrag) return false; // a pan: no tap
        // The release that ends a double click is no tap of its own.
        if (drag_.doubleClicked) return false;
        pendingTap_ = widget->mapTo(view(), mouse->position());
        if (singleTap_) singleTap_->cancel();
        // A side band turns the page as soon as the click ends; a double click there takes
        // the turn back. The pages moved under the pointer: the release goes no further.
        if (inSideBand(pendingTap_)) {
            bandTurnFrom_ = currentPage_;
            handleSingleTap(pendingTap_);
            return true;
        }
        std::weak_ptr<ViewController> weak = weakSelf();
        singleTap_ = platform::current().mainLoop->after(
            platform::Milliseconds(QApplication::doubleClickInterval()), [weak] {
                if (auto self = std::static_pointer_cast<ReaderViewController>(weak.lock()))
                    self->handleSingleTap(self->pendingTap_);
            });
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (singleTap_) singleTap_->cancel();
        drag_ = Drag{};
        drag_.pressed = mouse->button() == Qt::LeftButton;
        drag_.doubleClicked = true;
        drag_.start = drag_.last = mouse->globalPosition();
        drag_.startOffset = contentOffsetX_;
        // A right-button or Alt double click stands for the two-finger double tap.
        const int fingers =
            (mouse->button() == Qt::RightButton || (mouse->modifiers() & Qt::AltModifier)) ? 2 : 1;
        const QPointF at = widget->mapTo(view(), mouse->position());
        if (const auto from = std::exchange(bandTurnFrom_, std::nullopt);
            from && mouse->button() == Qt::LeftButton) {
            // The first click's turn is taken back; the double click zooms where it landed.
            showDocumentPage(*from);
            if (auto found = contentViews_.find(currentPage_); found != contentViews_.end()) {
                ReaderContentView* page = found->second;
                if (fingers == 1)
                    page->zoomIncrement(page->contentPage()->mapFrom(view(), at));
                else
                    page->zoomDecrement(page->contentPage()->mapFrom(view(), at));
            }
            return true;
        }
        handleDoubleTap(at, fingers);
        return false;
    }
    default:
        return false;
    }
}

// A drag reaches at most the neighbouring pages (whose views exist) and never leaves the
// document.
double ReaderViewController::pagingOffset(double x) const {
    const double w = theScrollView_->width();
    const double last = w * static_cast<double>(std::max<std::int64_t>(0, maximumPage_ - 1));
    const double start = std::round(drag_.startOffset / std::max(1.0, w)) * w;
    return std::clamp(std::clamp(x, start - w, start + w), 0.0, last);
}

void ReaderViewController::endPagingDrag() {
    const double w = theScrollView_->width();
    if (w <= 0) return;
    // Positive: the finger moved right, towards the previous page.
    const double speed = drag_.speed.speed();
    const double startPage = std::round(drag_.startOffset / w);
    const double moved = contentOffsetX_ - startPage * w;
    double target = startPage;
    if (moved > w / 2 || (moved > 10 && speed < -ReaderPointerSpeed::kFlick))
        target = startPage + 1;
    else if (moved < -w / 2 || (moved < -10 && speed > ReaderPointerSpeed::kFlick))
        target = startPage - 1;
    target =
        std::clamp(target, 0.0, static_cast<double>(std::max<std::int64_t>(0, maximumPage_ - 1)));
    setContentOffset(target * w);
    handleScrollViewDidEnd();
}

// The wheel scrolls a zoomed page while it can; otherwise each notch (or a touchpad's worth of
// it) turns a page. Ctrl+wheel zooms the page.
bool ReaderViewController::handleWheel(QWidget* widget, QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) return false;
    const QPoint angle = event->angleDelta();
    const int delta = std::abs(angle.y()) >= std::abs(angle.x()) ? angle.y() : angle.x();
    if (delta == 0) return true;
    if (ReaderContentView* page = contentViewOf(widget); page && page->isZoomed()) {
        const int dy = std::abs(angle.y()) >= std::abs(angle.x()) ? (angle.y() < 0 ? 1 : -1) : 0;
        const int dx = dy == 0 ? (angle.x() < 0 ? 1 : -1) : 0;
        if (page->canScroll(dx, dy)) {
            wheelAccumulated_ = 0;
            return false;
        }
    }
    if ((wheelAccumulated_ > 0) != (delta > 0)) wheelAccumulated_ = 0;
    wheelAccumulated_ += delta;
    if (wheelAccumulated_ <= -120) {
        wheelAccumulated_ = 0;
        incrementPageNumber();
    } else if (wheelAccumulated_ >= 120) {
        wheelAccumulated_ = 0;
        decrementPageNumber();
    }
    return true;
}

bool ReaderViewController::handleKey(QKeyEvent* event, QWidget* target) {
    // The grid or a sheet over the reader keeps its keys.
    if (presentedViewController()) return false;
    // A focused button of the bars takes Space, Return and Enter as a press.
    if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        if (event->key() == Qt::Key_Space) return false;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            button->click();
            return true;
        }
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        // Return follows the focused link, or the one a screen reader's caret is on.
        if (auto* link = qobject_cast<ReaderLinkView*>(target)) {
            link->press();
            return true;
        }
        const ReaderContentPage* page = theScrollView_->page();
        const ReaderPageText* text = page ? page->pageText() : nullptr;
        if (const auto* range = text ? text->linkAt(theScrollView_->caret()) : nullptr)
            followLink(page->linkTarget(range->index));
        return true;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomByKey(1);
            return true;
        case Qt::Key_Minus:
            zoomByKey(-1);
            return true;
        case Qt::Key_0:
            zoomByKey(0);
            return true;
        default:
            break;
        }
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        closeDocument();
        return true;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        incrementPageNumber();
        return true;
    case Qt::Key_Space:
        if (event->modifiers() & Qt::ShiftModifier)
            decrementPageNumber();
        else
            incrementPageNumber();
        return true;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        decrementPageNumber();
        return true;
    // Up and Down move a screen reader's caret through the page's lines.
    case Qt::Key_Down:
    case Qt::Key_Up:
        theScrollView_->moveCaretByLine(event->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Home:
        showDocumentPage(minimumPage_);
        return true;
    case Qt::Key_End:
        showDocumentPage(maximumPage_);
        return true;
    default:
        return false;
    }
}

// Ctrl+plus doubles the page's size up to its largest, Ctrl+minus halves it down to the fitted
// size, Ctrl+0 fits it again; around the middle of what is shown.
void ReaderViewController::zoomByKey(int step) {
    auto found = contentViews_.find(currentPage_);
    if (found == contentViews_.end()) return;
    ReaderContentView* page = found->second;
    if (step == 0) {
        page->zoomResetAnimated(false);
        return;
    }
    const double scale = step > 0 ? std::min(page->zoomScale() * 2.0, page->realMaximumZoom())
                                  : std::max(page->zoomScale() / 2.0, page->minimumZoomScale());
    page->zoomAround(scale, QRectF(page->viewport()->rect()).center());
}

QRect ReaderViewController::pageFrame(std::int64_t page) const {
    const double w = theScrollView_->width();
    return QRect(static_cast<int>(w * static_cast<double>(page - 1) + scrollViewOutset_), 0,
                 static_cast<int>(w - 2 * scrollViewOutset_), theScrollView_->height());
}

void ReaderViewController::updateContentSize() {
    contentWidth_ = theScrollView_->width() * static_cast<double>(maximumPage_);
}

void ReaderViewController::addContentView(std::int64_t page) {
    auto* contentView = new ReaderContentView(pageFrame(page), document_->fileURL(), page,
                                              document_->password(), theScrollView_);
    contentView->move(contentView->x() - static_cast<int>(contentOffsetX_), 0);
    contentView->setMessage(this);
    // The arrow keys turn pages rather than scroll one.
    contentView->setFocusPolicy(Qt::NoFocus);
    contentView->setAccessibleName(pageName(page));
    filterTouches(contentView->viewport());
    ReaderContentPage* contentPage = contentView->contentPage();
    for (ReaderLinkView* link : contentPage->linkViews()) {
        // A focused link takes the reader's keys before the page's scroll area could.
        link->installEventFilter(this);
        QObject::connect(link, &ReaderLinkView::pressed, this, [this, contentPage](int index) {
            if (!presentedViewController()) followLink(contentPage->linkTarget(index));
        });
    }
    contentViews_[page] = contentView;
    contentView->show();
    if (page == currentPage_) updateLinkFocus();
    contentView->showPageThumb(document_->fileURL(), page, document_->password(),
                               document_->guid());
    // With a screen reader listening, a page's text is ready before the page is turned to.
    if (QAccessible::isActive()) contentView->contentPage()->readText();
}

void ReaderViewController::layoutContentViews() {
    const double w = theScrollView_->width();
    if (w <= 0) return;
    const double x = contentOffsetX_;
    const std::int64_t lowest =
        std::max(minimumPage_, static_cast<std::int64_t>(std::trunc(x / w)));
    const std::int64_t highest =
        std::min(maximumPage_, static_cast<std::int64_t>(std::trunc((x + w - 1) / w)) + 2);
    std::vector<std::int64_t> toCreate;
    for (std::int64_t p = lowest; p <= highest; ++p)
        toCreate.push_back(p);
    for (auto it = contentViews_.begin(); it != contentViews_.end();) {
        auto found = std::find(toCreate.begin(), toCreate.end(), it->first);
        if (found != toCreate.end()) {
            toCreate.erase(found);
            ++it;
        } else {
            // Its tiles go now; the view itself when the event loop next turns.
            it->second->contentPage()->releaseTiles();
            it->second->hide();
            it->second->deleteLater();
            it = contentViews_.erase(it);
        }
    }
    if (toCreate.size() == 3) {
        addContentView(toCreate[1]);
        addContentView(toCreate[2]);
        addContentView(toCreate[0]);
    } else if (toCreate.size() == 2 && maximumPage_ >= 3) {
        if (toCreate[1] == maximumPage_) {
            addContentView(toCreate[1]);
            addContentView(toCreate[0]);
        } else {
            addContentView(toCreate[0]);
            addContentView(toCreate[1]);
        }
    } else {
        for (auto p : toCreate)
            addContentView(p);
    }
}

void ReaderViewController::setContentOffset(double x) {
    contentOffsetX_ = x;
    for (auto& [page, contentView] : contentViews_) {
        const QRect frame = pageFrame(page);
        contentView->setGeometry(frame.translated(static_cast<int>(-x), 0));
    }
    scrollViewDidScroll();
}

void ReaderViewController::scrollViewDidScroll() {
    if (!ignoreDidScroll_) layoutContentViews();
}

void ReaderViewController::updateContentViews() {
    finishPageTurn();
    updateContentSize();
    const double target = theScrollView_->width() * static_cast<double>(currentPage_ - 1);
    for (auto& [page, contentView] : contentViews_)
        contentView->setGeometry(pageFrame(page).translated(static_cast<int>(-contentOffsetX_), 0));
    if (contentOffsetX_ != target) setContentOffset(target);
    mainToolbar_->setBookmarkState(document_->bookmarks().count(currentPage_) > 0);
    mainPagebar_->updatePagebar();
    lastLayoutSize_ = theScrollView_->size();
}

void ReaderViewController::resetOtherZooms() {
    for (auto& [page, contentView] : contentViews_)
        if (page != currentPage_) contentView->zoomResetAnimated(false);
}

void ReaderViewController::handleScrollViewDidEnd() {
    const double w = theScrollView_->width();
    if (w <= 0) return;
    const auto page = static_cast<std::int64_t>(std::trunc(contentOffsetX_ / w)) + 1;
    if (page != currentPage_) {
        currentPage_ = page;
        document_->setPageNumber(page);
        resetOtherZooms();
        mainToolbar_->setBookmarkState(document_->bookmarks().count(page) > 0);
        mainPagebar_->updatePagebar();
        updatePageName();
    }
}

QString ReaderViewController::pageName(std::int64_t page) const {
    return ui::locFormat("strlocAccess_ReaderPage",
                         {QString::number(page), QString::number(maximumPage_)});
}

void ReaderViewController::updatePageName() {
    if (!theScrollView_) return;
    const QString name = currentPage_ > 0 ? pageName(currentPage_) : QString();
    // The new page is heard first by its name, then by its text.
    if (theScrollView_->accessibleName() != name) theScrollView_->setAccessibleName(name);
    auto shown = contentViews_.find(currentPage_);
    theScrollView_->showPage(shown != contentViews_.end() ? shown->second->contentPage() : nullptr);
    updateLinkFocus();
}

// Tab walks from the page shown to its links in reading order, then on to the bars; the links
// of the pages beside it take no focus. The focus on a link of a page turned away goes back to
// the pages.
void ReaderViewController::updateLinkFocus() {
    if (!theScrollView_) return;
    QWidget* focus = QApplication::focusWidget();
    QWidget* before = theScrollView_;
    for (auto& [page, contentView] : contentViews_) {
        const bool shown = page == currentPage_;
        for (ReaderLinkView* link : contentView->contentPage()->linkViews()) {
            link->setFocusPolicy(shown ? Qt::TabFocus : Qt::NoFocus);
            if (shown) {
                QWidget::setTabOrder(before, link);
                before = link;
            } else if (link == focus) {
                theScrollView_->setFocus(Qt::OtherFocusReason);
            }
        }
    }
}

void ReaderViewController::showDocumentPage(std::int64_t page) {
    finishPageTurn();
    if (page == currentPage_ || page < minimumPage_ || page > maximumPage_) return;
    currentPage_ = page;
    document_->setPageNumber(page);
    const double target = theScrollView_->width() * static_cast<double>(page - 1);
    if (contentOffsetX_ != target)
        setContentOffset(target);
    else
        layoutContentViews();
    resetOtherZooms();
    mainToolbar_->setBookmarkState(document_->bookmarks().count(page) > 0);
    mainPagebar_->updatePagebar();
    updatePageName();
}

void ReaderViewController::showDocument() {
    updateContentSize();
    showDocumentPage(document_->pageNumber());
    document_->setLastOpen(platform::current().clock->now());
    lastLayoutSize_ = theScrollView_->size();
}

void ReaderViewController::incrementPageNumber() {
    if (minimumPage_ < maximumPage_ && currentPage_ != maximumPage_) turnPageBy(1);
}

void ReaderViewController::decrementPageNumber() {
    if (minimumPage_ < maximumPage_ && currentPage_ != minimumPage_) turnPageBy(-1);
}

// A turn asked for while one slides goes on from where that one is going, so quick taps or
// key presses each count and the slide never stops between pages.
void ReaderViewController::turnPageBy(int direction) {
    const double w = theScrollView_->width();
    if (w <= 0) return;
    const double last = w * static_cast<double>(std::max<std::int64_t>(0, maximumPage_ - 1));
    const double base = pageTurn_ ? pageTurn_->to : contentOffsetX_;
    const double target = std::clamp(base + direction * w, 0.0, last);
    if (target == base) return;
    if (!ui::Transition::enabled() || !view()->isVisible()) {
        stopPageTurn();
        setContentOffset(target);
        handleScrollViewDidEnd();
        return;
    }
    if (pageTurn_) {
        pageTurn_->from = contentOffsetX_;
        pageTurn_->to = target;
        pageTurn_->start = now();
        return;
    }
    pageTurn_ = PageTurn{contentOffsetX_, target, now(), nullptr};
    std::weak_ptr<ViewController> weak = weakSelf();
    pageTurn_->ticks = platform::current().mainLoop->every(platform::Milliseconds(16), [weak] {
        if (auto self = std::static_pointer_cast<ReaderViewController>(weak.lock()))
            self->stepPageTurn();
    });
}

void ReaderViewController::stepPageTurn() {
    if (!pageTurn_) return;
    const double t =
        std::chrono::duration<double, std::milli>(now() - pageTurn_->start).count() / kPageTurnMs;
    if (t >= 1) {
        finishPageTurn();
        return;
    }
    // Eases out, as a scroll view's own animated scroll does.
    const double eased = 1 - std::pow(1 - std::max(0.0, t), 3);
    setContentOffset(pageTurn_->from + (pageTurn_->to - pageTurn_->from) * eased);
}

void ReaderViewController::finishPageTurn() {
    if (!pageTurn_) return;
    const double target = pageTurn_->to;
    stopPageTurn();
    setContentOffset(target);
    handleScrollViewDidEnd();
}

void ReaderViewController::stopPageTurn() {
    if (!pageTurn_) return;
    if (pageTurn_->ticks) pageTurn_->ticks->cancel();
    pageTurn_.reset();
}

// A document's link reaches the desktop only as a web page, a mail (with a mail's fields only) or
// a phone call, as web PDF viewers allow; a file, a share, a launcher or a script named by a
// downloaded document is refused and the user is told which address it was.
void ReaderViewController::openLink(const std::string& text) {
    if (auto address = ui::checkedLinkAddress(text)) {
        (void)platform::current().urlOpener->open(*address);
        return;
    }
    refuseLink(text);
}

void ReaderViewController::refuseLink(const std::string& text) {
    platform::log("ReaderViewController: refused a document link to " + text);
    QString shown = QString::fromStdString(text);
    constexpr int kShownLength = 200;
    if (shown.size() > kShownLength) shown = shown.left(kShownLength - 1) + QChar(0x2026);
    auto alert = ui::AlertController::alertControllerWithTitle(
        ui::locFormat("strlocReader_LinkRefused", {shown}), std::nullopt,
        ui::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("Ok"), ui::AlertAction::Style::Cancel, {}});
    presentViewController(alert, true);
}

bool ReaderViewController::followLink(const ReaderContentPage::Target& target) {
    if (const auto* text = std::get_if<std::string>(&target)) {
        openLink(*text);
    } else if (const auto* other = std::get_if<ReaderContentPage::OtherFileLink>(&target)) {
        refuseLink(other->file);
    } else if (const auto* refused = std::get_if<ReaderContentPage::RefusedLink>(&target)) {
        refuseLink(refused->shown);
    } else if (const auto* number = std::get_if<std::int64_t>(&target)) {
        showDocumentPage(*number);
    } else {
        return false;
    }
    return true;
}

bool ReaderViewController::inSideBand(QPointF location) {
    const QRectF b = view()->rect();
    return b.contains(location) &&
           (location.x() < b.x() + kTapAreaSize || location.x() > b.right() - kTapAreaSize);
}

void ReaderViewController::handleSingleTap(QPointF location, bool ended) {
    if (!ended || !isViewLoaded()) return;
    const QRectF b = view()->rect();
    const QRectF middle = b.adjusted(kTapAreaSize, 0, -kTapAreaSize, 0);
    const QRectF right(b.width() - kTapAreaSize, b.y(), kTapAreaSize, b.height());
    const QRectF left(b.x(), b.y(), kTapAreaSize, b.height());
    if (middle.contains(location)) {
        auto found = contentViews_.find(currentPage_);
        ReaderContentPage::Target target;
        if (found != contentViews_.end()) {
            ReaderContentPage* page = found->second->contentPage();
            target = found->second->processSingleTap(page->mapFrom(view(), location));
        }
        if (!followLink(target)) {
            const bool hidden = mainToolbar_->alpha() < 1 || mainPagebar_->alpha() < 1;
            if (now() - lastHideTime_ > std::chrono::milliseconds(750) && hidden) {
                mainToolbar_->showToolbar();
                mainPagebar_->showPagebar();
            }
        }
    } else if (right.contains(location)) {
        incrementPageNumber();
    } else if (left.contains(location)) {
        decrementPageNumber();
    }
}

void ReaderViewController::handleDoubleTap(QPointF location, int fingers, bool ended) {
    if (!ended || !isViewLoaded()) return;
    const QRectF b = view()->rect();
    const QRectF inner = b.adjusted(kTapAreaSize, kTapAreaSize, -kTapAreaSize, -kTapAreaSize);
    const QRectF right(b.width() - kTapAreaSize, b.y(), kTapAreaSize, b.height());
    const QRectF left(b.x(), b.y(), kTapAreaSize, b.height());
    if (inner.contains(location)) {
        auto found = contentViews_.find(currentPage_);
        if (found == contentViews_.end()) return;
        const QPointF inPage = found->second->contentPage()->mapFrom(view(), location);
        if (fingers == 1)
            found->second->zoomIncrement(inPage);
        else
            found->second->zoomDecrement(inPage);
    } else if (right.contains(location)) {
        incrementPageNumber();
    } else if (left.contains(location)) {
        decrementPageNumber();
    }
}

void ReaderViewController::contentViewTouchesBegan(ReaderContentView* contentView,
                                                   const std::vector<QPointF>& touches) {
    if (!(mainToolbar_->alpha() > 0 || mainPagebar_->alpha() > 0)) return;
    bool hide = touches.size() > 1;
    if (touches.size() == 1) {
        const QRectF b = view()->rect();
        const QRectF inner = b.adjusted(kTapAreaSize, kTapAreaSize, -kTapAreaSize, -kTapAreaSize);
        hide = inner.contains(contentView->mapTo(view(), touches.front()));
    }
    if (hide) {
        mainToolbar_->hideToolbar();
        mainPagebar_->hidePagebar();
        lastHideTime_ = now();
    }
}

void ReaderViewController::closeDocument() {
    document_->archiveDocumentProperties();
    ReaderThumbQueue::sharedInstance()->cancelOperationsWithGUID(document_->guid());
    ReaderThumbCache::sharedInstance()->removeAllObjects();
    if (delegate_) delegate_->dismissReaderViewController(this);
}

bool ReaderViewController::backPressed() {
    if (presentedViewController()) return false;
    closeDocument();
    return true;
}

void ReaderViewController::tappedInToolbarDoneButton(ReaderMainToolbar*, QPushButton*) {
    closeDocument();
}

void ReaderViewController::tappedInToolbarThumbsButton(ReaderMainToolbar*, QPushButton*) {
    auto thumbs = ThumbsViewController::initWithReaderDocument(document_);
    if (!thumbs) return;
    thumbs->setTitle(title());
    thumbs->setDelegate(this);
    presentViewController(std::move(thumbs), false);
}

// Export: the desktop's "open with" (the file handed to the program the desktop chooses) or a
// copy saved where the user picks.
void ReaderViewController::tappedInToolbarExportButton(ReaderMainToolbar*, QPushButton*) {
    auto sheet = ui::AlertController::alertControllerWithTitle(
        ui::loc("strlocReader_Export"), std::nullopt, ui::AlertController::Style::ActionSheet);
    sheet->addAction({ui::loc("strlocAlertButtonCancel"), ui::AlertAction::Style::Cancel, {}});
    std::weak_ptr<ViewController> weak = weakSelf();
    sheet->addAction({ui::loc("strlocReader_OpenWith"), ui::AlertAction::Style::Default, [weak] {
                          auto self = std::static_pointer_cast<ReaderViewController>(weak.lock());
                          if (!self) return;
                          const QUrl url = QUrl::fromLocalFile(
                              QString::fromStdString(self->document_->fileURL().string()));
                          (void)platform::current().urlOpener->open(
                              url.toString(QUrl::FullyEncoded).toStdString());
                      }});
    sheet->addAction({ui::loc("strlocReader_SaveCopy"), ui::AlertAction::Style::Default, [weak] {
                          if (auto self =
                                  std::static_pointer_cast<ReaderViewController>(weak.lock()))
                              self->saveCopy();
                      }});
    presentViewController(sheet, true);
}

void ReaderViewController::saveCopy() {
    const QString suggested = QString::fromStdString(document_->fileName());
    const QString target =
        saveCopyChooser_ ? saveCopyChooser_(suggested)
                         : QFileDialog::getSaveFileName(view(), ui::loc("strlocReader_SaveCopy"),
                                                        suggested, "PDF (*.pdf)");
    if (target.isEmpty()) return;
    std::ifstream in(document_->fileURL(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto failure = platform::writeFileAtomically(target.toStdString(), bytes))
        platform::log("ReaderViewController: the copy was not saved: " + *failure);
}

// Print: Qt's print dialog (printers or a PDF file), two-sided along the long edge, the job
// named after the file, page ranges allowed; the pages are drawn through the PDF layer at the
// printer's resolution.
void ReaderViewController::tappedInToolbarPrintButton(ReaderMainToolbar*, QPushButton*) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(document_->fileName()));
    printer.setDuplex(QPrinter::DuplexLongSide);
    printer.setFromTo(1, static_cast<int>(maximumPage_));
    QPrintDialog dialog(&printer, view());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, static_cast<int>(maximumPage_));
    if (dialog.exec() != QDialog::Accepted) return;
    if (!printDocument(*document_, printer))
        platform::log("ReaderViewController: nothing was printed");
}

bool ReaderViewController::printDocument(const ReaderDocument& document, QPrinter& printer) {
    auto pdf = ReaderOpenPDFDocument(document.fileURL(), document.password());
    if (!pdf) return false;
    const int count = ReaderValidPageCount(*pdf).value_or(0);
    if (count < 1) return false;
    int first = 1, last = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage(), 1, count);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() : count, first, count);
    }
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRect paper = painter.viewport();
    for (int number = first; number <= last; ++number) {
        if (number > first) printer.newPage();
        auto page = pdf->page(number);
        if (!page.ok()) continue;
        // The page fitted to the printable area at the printer's resolution, one band at a
        // time so that no bitmap grows beyond a band.
        const double w = paper.width(), h = paper.height();
        const auto fit = page->fitTransform(platform::pdf::Rect{0, 0, w, h});
        constexpr int kBand = 512;
        for (int y = 0; y < paper.height(); y += kBand) {
            const int bandHeight = std::min(kBand, paper.height() - y);
            auto band = page->render(paper.width(), bandHeight,
                                     fit.then(platform::pdf::Matrix::translation(0, -y)));
            if (!band.ok()) break;
            const QImage image(band->bytes().data(), band->width(), band->height(),
                               band->width() * 4, QImage::Format_RGBA8888);
            painter.drawImage(QPoint(paper.x(), paper.y() + y), image);
        }
    }
    return painter.end();
}

void ReaderViewController::tappedInToolbarEmailButton(ReaderMainToolbar*, QPushButton*) {}

void ReaderViewController::tappedInToolbarMarkButton(ReaderMainToolbar* toolbar, QPushButton*) {
    auto& marks = document_->bookmarks();
    bool state = false;
    if (marks.count(currentPage_)) {
        marks.erase(currentPage_);
    } else {
        marks.insert(currentPage_);
        state = true;
    }
    toolbar->setBookmarkState(state);
}

void ReaderViewController::pagebarGotoPage(ReaderMainPagebar*, std::int64_t page) {
    showDocumentPage(page);
}

void ReaderViewController::thumbsViewControllerGotoPage(ThumbsViewController&, std::int64_t page) {
    showDocumentPage(page);
}

void ReaderViewController::dismissThumbsViewController(ThumbsViewController&) {
    dismissViewControllerAnimated(false);
    // The grid held the focus; left alone, Qt would pass it to whatever lies next in line,
    // a screen hidden behind the reader.
    if (isViewLoaded() && view()->isVisible()) view()->setFocus(Qt::OtherFocusReason);
}

void ReaderViewController::showHUD() {
    showHUD(ui::loc("strlocUpdating"));
}

void ReaderViewController::showHUD(const QString& text) {
    if (!isViewLoaded()) return;
    if (!hud_) hud_ = std::make_unique<ui::HudController>(view(), ui::loc("strlocUpdating"));
    hud_->showHUD(text);
}

void ReaderViewController::showHudNow() {
    if (hud_) hud_->showHudNow();
}

void ReaderViewController::hideHUD() {
    hideHUDWithDuration(0.3);
}

void ReaderViewController::hideHUDWithDuration(double seconds) {
    if (hud_) hud_->hideHUDWithDuration(seconds);
}

ui::ProgressOverlay* ReaderViewController::hud() const {
    return hud_ ? hud_->hud() : nullptr;
}

void ReaderViewController::applicationWillResign() {
    document_->archiveDocumentProperties();
}

void ReaderViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Thumbnails are drawn for the screen the window is on.
    const QWidget* window = view()->window();
    ReaderThumbRequest::setScreenScale(window ? window->devicePixelRatioF() : 1.0);
    if (lastAppearSize_.isValid() && !lastAppearSize_.isEmpty() &&
        view()->size() != lastAppearSize_)
        updateContentViews();
    lastAppearSize_ = QSize();
}

void ReaderViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    view()->setFocus(Qt::OtherFocusReason);
    if (contentWidth_ == 0) {
        std::weak_ptr<ViewController> weak = weakSelf();
        platform::current().mainLoop->post([weak] {
            if (auto self = weak.lock()) static_cast<ReaderViewController&>(*self).showDocument();
        });
    }
}

void ReaderViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    lastAppearSize_ = view()->size();
}

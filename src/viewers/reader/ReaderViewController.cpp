#include "viewers/reader/ReaderViewController.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/UrlOpener.h"
#include "util/MyUtils.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbQueue.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWidget>
#include <cmath>

namespace {

constexpr int kBarHeight = 68;
constexpr double kTapAreaSize = 60.0;

QColor appColour() {
    const util::Color c = MyUtils::colorFromHexString("#e30a0a");
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

platform::TimePoint now() {
    return platform::current().clock->now();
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
    ReaderThumbCache::touchThumbCacheWithGUID(document_->guid());
    document_->setPageNumber(1);

    singleTapTimer_.setSingleShot(true);
    singleTapTimer_.setInterval(QApplication::doubleClickInterval());
    QObject::connect(&singleTapTimer_, &QTimer::timeout, this,
                     [this] { handleSingleTap(pendingTap_); });
}

ReaderViewController::~ReaderViewController() {
    for (auto& c : appConnections_)
        QObject::disconnect(c);
}

void ReaderViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    QWidget* root = view();
    root->setStyleSheet("background-color: grey;");
    root->setAttribute(Qt::WA_StyledBackground);
    const QRect r = root->rect();

    theScrollView_ = new QWidget(root);
    theScrollView_->setObjectName("ReaderPagingView");
    theScrollView_->setStyleSheet("background: transparent;");
    theScrollView_->setGeometry(r.adjusted(static_cast<int>(-scrollViewOutset_), 0,
                                           static_cast<int>(scrollViewOutset_), 0));
    filterTouches(theScrollView_);

    mainToolbar_ =
        new ReaderMainToolbar(QRect(r.x(), r.y(), r.width(), kBarHeight), document_, root);
    mainToolbar_->setDelegate(this);
    mainToolbar_->setBackgroundColour(appColour());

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
}

void ReaderViewController::filterTouches(QWidget* widget) {
    widget->installEventFilter(this);
}

bool ReaderViewController::eventFilter(QObject* watched, QEvent* event) {
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize) {
        const QRect r = view()->rect();
        theScrollView_->setGeometry(r.adjusted(static_cast<int>(-scrollViewOutset_), 0,
                                               static_cast<int>(scrollViewOutset_), 0));
        mainToolbar_->setGeometry(r.x(), r.y(), r.width(), kBarHeight);
        mainPagebar_->setGeometry(r.x(), r.height() - kBarHeight, r.width(), kBarHeight);
        if (contentWidth_ > 0 && !ignoreDidScroll_) updateContentViews();
        return false;
    }
    // Only touches on the paging view or a page reach the tap handling; the bars keep theirs.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !isViewLoaded()) return false;
    const bool isPage = widget == theScrollView_ ||
                        qobject_cast<ReaderContentView*>(widget->parentWidget()) != nullptr;
    if (!isPage) return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pendingTap_ = widget->mapTo(view(), mouse->position());
        singleTapTimer_.start();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        singleTapTimer_.stop();
        // A right-button or Alt double click stands for the two-finger double tap.
        const int fingers =
            (mouse->button() == Qt::RightButton || (mouse->modifiers() & Qt::AltModifier)) ? 2 : 1;
        handleDoubleTap(widget->mapTo(view(), mouse->position()), fingers);
    }
    return false;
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
    filterTouches(contentView->viewport());
    contentViews_[page] = contentView;
    contentView->show();
    contentView->showPageThumb(document_->fileURL(), page, document_->password(),
                               document_->guid());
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
    }
}

void ReaderViewController::showDocumentPage(std::int64_t page) {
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
}

void ReaderViewController::showDocument() {
    updateContentSize();
    showDocumentPage(document_->pageNumber());
    document_->setLastOpen(now());
    lastLayoutSize_ = theScrollView_->size();
}

void ReaderViewController::incrementPageNumber() {
    if (minimumPage_ < maximumPage_ && currentPage_ != maximumPage_) {
        // The scroll animation ends at once here; its end records the page.
        setContentOffset(contentOffsetX_ + theScrollView_->width());
        handleScrollViewDidEnd();
    }
}

void ReaderViewController::decrementPageNumber() {
    if (minimumPage_ < maximumPage_ && currentPage_ != minimumPage_) {
        setContentOffset(contentOffsetX_ - theScrollView_->width());
        handleScrollViewDidEnd();
    }
}

void ReaderViewController::openLink(const std::string& text) {
    QUrl url(QString::fromStdString(text));
    if (url.scheme().isEmpty() && url.toString().startsWith("www"))
        url = QUrl(QString("http://%1").arg(url.toString()));
    if (!url.isValid()) return;
    (void)platform::current().urlOpener->open(url.toString(QUrl::FullyEncoded).toStdString());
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
        if (const auto* text = std::get_if<std::string>(&target)) {
            openLink(*text);
        } else if (const auto* number = std::get_if<std::int64_t>(&target)) {
            showDocumentPage(*number);
        } else {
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

void ReaderViewController::tappedInToolbarExportButton(ReaderMainToolbar*, QPushButton*) {
    // No button sends it; the desktop has no open-in menu to show.
}

void ReaderViewController::tappedInToolbarPrintButton(ReaderMainToolbar*, QPushButton*) {
    // No button sends it; printing is skipped where the platform offers none.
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
}

void ReaderViewController::applicationWillResign() {
    document_->archiveDocumentProperties();
}

void ReaderViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (lastAppearSize_.isValid() && !lastAppearSize_.isEmpty() &&
        view()->size() != lastAppearSize_)
        updateContentViews();
    lastAppearSize_ = QSize();
}

void ReaderViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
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

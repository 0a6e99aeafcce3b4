/*
 * Runs the thumbnail grid screen: it builds a red top bar and a grid view, acts as delegate for
 * both, and reports page choices and dismissal to its own delegate. The grid works by index;
 * pageForIndex maps an index to a page, either index + 1 over all pages or an entry of bookmarked_
 * when only bookmarked pages are shown. Pressing a thumb toggles its page's bookmark and marks
 * bookmarked_ stale for the next switch to that mode, and each mode keeps its own scroll offset.
 */
#include "viewers/reader/ThumbsViewController.h"

#include "ui/Strings.h"
#include "util/MyUtils.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbRequest.h"
#include "viewers/reader/ThumbsPageThumb.h"

#include <QAbstractButton>
#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <algorithm>
#include <cassert>
#include <cmath>

namespace {
// This build runs in a phone-sized window: the phone rules apply.
constexpr bool kPhone = true;

QColor qColor(const util::Color& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.alpha));
}
} // namespace

std::shared_ptr<ThumbsViewController>
ThumbsViewController::initWithReaderDocument(std::shared_ptr<ReaderDocument> document) {
    // A missing document gives no screen rather than one that would fail viewDidLoad's assertion.
    if (!document) return nullptr;
    return std::make_shared<ThumbsViewController>(std::move(document));
}

ThumbsViewController::ThumbsViewController(std::shared_ptr<ReaderDocument> document)
    : document_(std::move(document)) {}

ThumbsViewController::~ThumbsViewController() {
    // The grid's cells outlive nothing of this screen: detach the grid first.
    if (theThumbsView_) theThumbsView_->setDelegate(nullptr);
    if (mainToolbar_) mainToolbar_->setDelegate(nullptr);
}

double ThumbsViewController::thumbSizeFor(double m, bool phone) {
    // Non-phone cells are 256; on a phone a shorter side above 320 is split in three, e.g. 390
    // gives 130, and anything up to 320 gives 160.
    if (!phone) return 256;
    return m > 320 ? std::floor(m / 3.0) : 160;
}

void ThumbsViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("thumbsView");
    root->setAutoFillBackground(true);
    QPalette p = root->palette();
    p.setColor(QPalette::Window, Qt::gray);
    root->setPalette(p);
    // A screen presented over the window takes the window's size; this is its first guess.
    root->resize(390, 844);
    setView(root);
}

void ThumbsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The delegate and document must be set before the view loads.
    assert(delegate_ && document_);
    QWidget* root = view();
    const QRect r = root->rect();

    // The bar is given the file name without directory or extension, e.g. "/docs/report.pdf" gives
    // "report".
    const QString name =
        QString::fromStdString(std::filesystem::path(document_->fileName()).stem().string());
    mainToolbar_ =
        new ThumbsMainToolbar(QRect(r.x(), r.y(), r.width(), kToolbarHeight), name, root);
    mainToolbar_->setObjectName("mainToolbar");
    mainToolbar_->setDelegate(this);
    mainToolbar_->setBackgroundColour(qColor(MyUtils::colorFromHexString("#e30a0a")));

    // On a phone the grid fills the whole view and scrolls under the bar through a top inset;
    // otherwise it starts below the bar.
    QRect gridFrame = r;
    if (!kPhone) gridFrame.adjust(0, kToolbarHeight, 0, 0);
    theThumbsView_ = new ReaderThumbsView(gridFrame, root);
    theThumbsView_->setObjectName("theThumbsView");
    if (kPhone) theThumbsView_->setTopContentInset(kToolbarHeight);
    theThumbsView_->setDelegate(this);
    theThumbsView_->stackUnder(mainToolbar_);

    fontSize_ = kPhone ? 16 : 19;
    const double side = thumbSizeFor(std::min(r.width(), r.height()), kPhone);
    theThumbsView_->setThumbSize(QSizeF(side, side));

    // The grid and the bar follow the root view's size (a presented screen fills the window).
    // Escape, and Return on the back button, reach the screen from any of its widgets.
    root->installEventFilter(this);
    mainToolbar_->doneButton()->installEventFilter(this);
    // Focus given to the screen goes to its grid, which hands it to a thumbnail.
    root->setFocusProxy(theThumbsView_);
}

bool ThumbsViewController::eventFilter(QObject* watched, QEvent* event) {
    // Re-applies viewDidLoad's layout whenever the root view is resized.
    if (event->type() == QEvent::Resize && isViewLoaded() && watched == view() && mainToolbar_) {
        const QRect r = view()->rect();
        mainToolbar_->setGeometry(r.x(), r.y(), r.width(), kToolbarHeight);
        QRect gridFrame = r;
        if (!kPhone) gridFrame.adjust(0, kToolbarHeight, 0, 0);
        theThumbsView_->setGeometry(gridFrame);
    }
    if (event->type() == QEvent::KeyPress && isViewLoaded() && mainToolbar_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool onBack = watched == mainToolbar_->doneButton();
        // Escape closes the screen wherever the filter sees it; Return and Enter close it only
        // when sent to the back button, and the key is then consumed.
        if (key == Qt::Key_Escape || (onBack && (key == Qt::Key_Return || key == Qt::Key_Enter))) {
            tappedInToolbarDoneButton(*mainToolbar_, mainToolbar_->doneButton());
            return true;
        }
    }
    return ui::ViewController::eventFilter(watched, event);
}

bool ThumbsViewController::backPressed() {
    // Before the view exists, false leaves the Back key to the caller.
    if (!isViewLoaded() || !mainToolbar_) return false;
    tappedInToolbarDoneButton(*mainToolbar_, mainToolbar_->doneButton());
    return true;
}

void ThumbsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Pages are 1-based and grid indices 0-based: page 5 centres index 4.
    if (theThumbsView_) theThumbsView_->reloadThumbsCenterOnIndex(document_->pageNumber() - 1);
}

void ThumbsViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // In bookmarked mode the first bookmarked thumb takes focus, since the current page may not be
    // in that list.
    if (theThumbsView_)
        theThumbsView_->focusThumbWithIndex(showBookmarked_ ? 0 : document_->pageNumber() - 1);
}

void ThumbsViewController::tappedInToolbarDoneButton(ThumbsMainToolbar&, QWidget*) {
    if (delegate_) delegate_->dismissThumbsViewController(*this);
}

void ThumbsViewController::tappedInToolbarShowControl(ThumbsMainToolbar&, int selectedSegment) {
    switch (selectedSegment) {
    case 1:
        showBookmarked_ = true;
        thumbsOffset_ = theThumbsView_->insetContentOffset();
        // The list is rebuilt, and scrolled to the top, only when a bookmark changed since the
        // last build; otherwise the earlier bookmarked offset is restored.
        if (updateBookmarked_) {
            bookmarked_.assign(document_->bookmarks().begin(), document_->bookmarks().end());
            markedOffset_ = QPointF(0, 0);
            updateBookmarked_ = false;
        }
        theThumbsView_->reloadThumbsContentOffset(markedOffset_);
        break;
    case 0:
        showBookmarked_ = false;
        // The bookmarked offset is kept so coming back to that segment lands where it was left.
        markedOffset_ = theThumbsView_->insetContentOffset();
        theThumbsView_->reloadThumbsContentOffset(thumbsOffset_);
        break;
    default:
        break;
    }
}

std::int64_t ThumbsViewController::pageForIndex(std::int64_t index) const {
    if (showBookmarked_) {
        // An out-of-range index in bookmarked mode yields page 0.
        if (index < 0 || index >= static_cast<std::int64_t>(bookmarked_.size())) return 0;
        return bookmarked_[static_cast<std::size_t>(index)];
    }
    return index + 1;
}

std::int64_t ThumbsViewController::numberOfThumbsInThumbsView(ReaderThumbsView&) {
    if (showBookmarked_) return static_cast<std::int64_t>(bookmarked_.size());
    // An unknown page count shows an empty grid.
    return document_->pageCount().value_or(0);
}

ReaderThumbView* ThumbsViewController::thumbsViewThumbCellWithFrame(ReaderThumbsView&,
                                                                    const QRect& frame) {
    return new ThumbsPageThumb(frame, fontSize_);
}

void ThumbsViewController::thumbsViewUpdateThumbCell(ReaderThumbsView&, ReaderThumbView& cell,
                                                     std::int64_t index) {
    auto* thumb = dynamic_cast<ThumbsPageThumb*>(&cell);
    if (!thumb) return;
    // Thumbnails are requested at the cell's largest image size, so the image fits inside the
    // inset bounds.
    const QSizeF size = thumb->maximumContentSize();
    const std::int64_t page = pageForIndex(index);
    thumb->showText(QString::number(page));
    thumb->setAccessibleName(
        ui::locFormat("strlocAccess_ReaderThumbPage", {QString::number(page)}));
    thumb->showBookmark(document_->bookmarks().contains(page));
    auto request = ReaderThumbRequest::newForView(thumb->target(), document_->fileURL(),
                                                  document_->password(), document_->guid(), page,
                                                  platform::pdf::Size{size.width(), size.height()});
    // The shared cache is fetched once and kept; when it can answer the request at once, the image
    // is shown now.
    if (!thumbCache_) thumbCache_ = ReaderThumbCache::sharedInstance();
    if (auto image = thumbCache_->thumbRequest(request, true))
        thumb->ReaderThumbView::showImage(image);
}

void ThumbsViewController::thumbsViewRefreshThumbCell(ReaderThumbsView&, ReaderThumbView& cell,
                                                      std::int64_t index) {
    // A refresh updates only the ribbon, leaving text and image in place.
    if (auto* thumb = dynamic_cast<ThumbsPageThumb*>(&cell))
        thumb->showBookmark(document_->bookmarks().contains(pageForIndex(index)));
}

void ThumbsViewController::thumbsViewDidSelectThumbWithIndex(ReaderThumbsView&,
                                                             std::int64_t index) {
    const std::int64_t page = pageForIndex(index);
    // Without a delegate a selection does nothing; with one, the page is reported before the
    // screen is asked to close.
    if (!delegate_) return;
    delegate_->thumbsViewControllerGotoPage(*this, page);
    delegate_->dismissThumbsViewController(*this);
}

void ThumbsViewController::thumbsViewDidPressThumbWithIndex(ReaderThumbsView& thumbsView,
                                                            std::int64_t index) {
    const std::int64_t page = pageForIndex(index);
    auto& bookmarks = document_->bookmarks();
    // The bookmark is toggled in the collection the document returns by reference, not in a copy.
    if (bookmarks.contains(page)) {
        bookmarks.erase(page);
    } else {
        bookmarks.insert(page);
    }
    // Only this cell's ribbon is refreshed now; the bookmarked list itself waits until that
    // segment is chosen again.
    updateBookmarked_ = true;
    thumbsView.refreshThumbWithIndex(index);
}

#pragma once

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "ui/ProgressOverlay.h"
#include "ui/ViewController.h"
#include "viewers/reader/ReaderContentView.h"
#include "viewers/reader/ReaderMainPagebar.h"
#include "viewers/reader/ReaderMainToolbar.h"
#include "viewers/reader/ReaderPagingView.h"
#include "viewers/reader/ReaderPointerSpeed.h"
#include "viewers/reader/ThumbsViewController.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPrinter>
#include <QSize>
#include <QUrl>
#include <QWheelEvent>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class ReaderDocument;
class ReaderViewController;

class ReaderViewControllerDelegate {
public:
    virtual void dismissReaderViewController(ReaderViewController* viewController) {
        (void)viewController;
    }

protected:
    ~ReaderViewControllerDelegate() = default;
};

// The PDF reader's main screen: the document page by page in a horizontally paging view, the
// toolbar on top, the page bar at the bottom.
class ReaderViewController : public ui::ViewController,
                             public ReaderMainToolbarDelegate,
                             public ReaderMainPagebarDelegate,
                             public ReaderContentViewDelegate,
                             public ThumbsViewControllerDelegate {
    Q_OBJECT
public:
    // Null without a document.
    static std::shared_ptr<ReaderViewController>
    initWithReaderDocument(std::shared_ptr<ReaderDocument> document);
    explicit ReaderViewController(std::shared_ptr<ReaderDocument> document);
    ~ReaderViewController() override;

    ReaderViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ReaderViewControllerDelegate* d) { delegate_ = d; }
    // Sets the delegate and keeps it alive as long as the screen.
    void holdDelegate(std::shared_ptr<ReaderViewControllerDelegate> d) {
        heldDelegate_ = d;
        delegate_ = d.get();
    }

    void showDocumentPage(std::int64_t page);
    // The progress overlay, shown 0.3 s after it is asked for ("strlocUpdating" by default).
    void showHUD();
    void showHUD(const QString& text);
    void showHudNow();
    void hideHUD();
    void hideHUDWithDuration(double seconds);
    ui::ProgressOverlay* hud() const;
    void showDocument();
    void closeDocument();
    // One page on or back: the pages slide one width (at once when animations are off); the
    // page counts as turned when the slide ends.
    void incrementPageNumber();
    void decrementPageNumber();
    bool isTurningPage() const { return pageTurn_.has_value(); }
    static constexpr int kPageTurnMs = 300;

    // Taps at a position of the root view; ended: the recognizer has ended.
    void handleSingleTap(QPointF location, bool ended = true);
    void handleDoubleTap(QPointF location, int fingers, bool ended = true);

    // Toolbar, page bar, grid screen, content views.
    void tappedInToolbarDoneButton(ReaderMainToolbar*, QPushButton*) override;
    void tappedInToolbarThumbsButton(ReaderMainToolbar*, QPushButton*) override;
    void tappedInToolbarExportButton(ReaderMainToolbar*, QPushButton*) override;
    void tappedInToolbarPrintButton(ReaderMainToolbar*, QPushButton*) override;
    void tappedInToolbarEmailButton(ReaderMainToolbar*, QPushButton*) override;
    void tappedInToolbarMarkButton(ReaderMainToolbar*, QPushButton*) override;
    void pagebarGotoPage(ReaderMainPagebar* pagebar, std::int64_t page) override;
    void thumbsViewControllerGotoPage(ThumbsViewController& viewController,
                                      std::int64_t page) override;
    void dismissThumbsViewController(ThumbsViewController& viewController) override;
    void contentViewTouchesBegan(ReaderContentView* contentView,
                                 const std::vector<QPointF>& touches) override;
    void applicationWillResign();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The platform's Back key closes the document, as Escape does.
    bool backPressed() override;

    const std::shared_ptr<ReaderDocument>& document() const { return document_; }
    std::int64_t currentPage() const { return currentPage_; }
    std::int64_t minimumPage() const { return minimumPage_; }
    std::int64_t maximumPage() const { return maximumPage_; }
    const std::map<std::int64_t, ReaderContentView*>& contentViews() const { return contentViews_; }
    ReaderMainToolbar* mainToolbar() const { return mainToolbar_; }
    ReaderMainPagebar* mainPagebar() const { return mainPagebar_; }
    ReaderPagingView* scrollView() const { return theScrollView_; }
    double contentOffsetX() const { return contentOffsetX_; }
    double scrollViewOutset() const { return scrollViewOutset_; }

    // Lays the page views out again for the paging view's present size.
    void updateContentViews();

    // Prints pages of the document through the PDF layer at the printer's resolution: the
    // printer's page range when it has one, else every page, in order. False when nothing
    // could be printed.
    static bool printDocument(const ReaderDocument& document, QPrinter& printer);
    // The export choice's two actions act through these (tests replace them).
    void setSaveCopyChooser(std::function<QString(const QString& suggested)> chooser) {
        saveCopyChooser_ = std::move(chooser);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect pagingFrame();
    QRect pageFrame(std::int64_t page) const;
    void updateContentSize();
    void addContentView(std::int64_t page);
    void layoutContentViews();
    void handleScrollViewDidEnd();
    // Moves the paging view's content; every move is a scroll report.
    void setContentOffset(double x);
    void scrollViewDidScroll();
    void resetOtherZooms();
    // Follows a link's target as a tap on it does; false when there is none.
    bool followLink(const ReaderContentPage::Target& target);
    void updateLinkFocus();
    void zoomByKey(int step);
    bool inSideBand(QPointF location);
    void openLink(const std::string& text);
    // Tells the user the document's link was not followed, naming where it led.
    void refuseLink(const std::string& text);
    void filterTouches(QWidget* widget);
    // Paging by dragging, flicking, the wheel and the keys.
    bool handlePointer(QWidget* widget, QEvent* event);
    bool handleWheel(QWidget* widget, QWheelEvent* event);
    // `target`: the reader's widget the key was sent to.
    bool handleKey(QKeyEvent* event, QWidget* target);
    // "Pagina 3 di 40": what a screen reader hears for a page.
    QString pageName(std::int64_t page) const;
    void updatePageName();
    void endPagingDrag();
    void turnPageBy(int direction);
    void stepPageTurn();
    // Ends the slide at once where it was going (the page then counts as turned) or where it is.
    void finishPageTurn();
    void stopPageTurn();
    double pagingOffset(double x) const;
    ReaderContentView* contentViewOf(QWidget* widget) const;
    void saveCopy();

    std::shared_ptr<ReaderDocument> document_;
    ReaderPagingView* theScrollView_ = nullptr;
    ReaderMainToolbar* mainToolbar_ = nullptr;
    ReaderMainPagebar* mainPagebar_ = nullptr;
    std::map<std::int64_t, ReaderContentView*> contentViews_;
    std::int64_t userInterfaceIdiom_ = 0;
    std::int64_t currentPage_ = 0;
    std::int64_t minimumPage_ = 1;
    std::int64_t maximumPage_ = 0;
    double scrollViewOutset_ = 4.0;
    double contentOffsetX_ = 0;
    double contentWidth_ = 0;
    QSize lastAppearSize_;
    QSize lastLayoutSize_;
    platform::MonotonicPoint lastHideTime_{};
    bool ignoreDidScroll_ = false;
    // A click waits this long for a second one before it counts as a single tap.
    platform::TimerHandle singleTap_;
    QPointF pendingTap_;
    // The page a click on a side band turned from, until a double click may take the turn back.
    std::optional<std::int64_t> bandTurnFrom_;
    ReaderViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<ReaderViewControllerDelegate> heldDelegate_;
    std::vector<QMetaObject::Connection> appConnections_;
    std::unique_ptr<ui::HudController> hud_;
    std::function<QString(const QString&)> saveCopyChooser_;

    // The drag in progress on a page or the paging view.
    struct Drag {
        bool pressed = false;
        bool moved = false;  // beyond the tap slop
        bool paging = false; // moving between pages rather than panning the page
        bool doubleClicked = false;
        QPointF start, last; // global positions
        double startOffset = 0;
        ReaderPointerSpeed speed; // along x, for the flick
    } drag_;
    // More than one finger has touched the pages since the first came down: the mouse Qt makes
    // of the first finger is then no tap.
    bool severalFingers_ = false;
    struct PageTurn {
        double from = 0, to = 0;
        platform::MonotonicPoint start{};
        platform::TimerHandle ticks;
    };
    std::optional<PageTurn> pageTurn_;
    int wheelAccumulated_ = 0;
};

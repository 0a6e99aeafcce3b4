#pragma once

#include "ui/ViewController.h"
#include "viewers/reader/ReaderThumbsView.h"
#include "viewers/reader/ThumbsMainToolbar.h"

#include <QPointF>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <vector>

class ReaderDocument;
class ReaderThumbCache;
class ThumbsViewController;

class ThumbsViewControllerDelegate {
public:
    virtual ~ThumbsViewControllerDelegate() = default;
    virtual void thumbsViewControllerGotoPage(ThumbsViewController& controller,
                                              std::int64_t page) = 0;
    virtual void dismissThumbsViewController(ThumbsViewController& controller) = 0;
};

// Every page of the reader's document as a grid of thumbnails under a bar with a back button.
// A tap goes to that page; a long press adds the page to the bookmarks or removes it.
class ThumbsViewController : public ui::ViewController,
                             public ReaderThumbsViewDelegate,
                             public ThumbsMainToolbarDelegate {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 68;

    // Null without a document.
    static std::shared_ptr<ThumbsViewController>
    initWithReaderDocument(std::shared_ptr<ReaderDocument> document);
    explicit ThumbsViewController(std::shared_ptr<ReaderDocument> document);
    ~ThumbsViewController() override;

    ThumbsViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ThumbsViewControllerDelegate* d) { delegate_ = d; }

    // The cache the cells ask (the shared one unless replaced, as tests do).
    void setThumbCache(std::shared_ptr<ReaderThumbCache> cache) { thumbCache_ = std::move(cache); }

    // The cell side for a root view whose smaller side is `m`: floor(m / 3) above 320, else 160
    // on a phone; 256 on a tablet.
    static double thumbSizeFor(double m, bool phone);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The thumbnail of the reader's page takes the keyboard focus.
    void viewDidAppear(bool animated) override;
    // The platform's Back key goes back to the reader, as Escape does.
    bool backPressed() override;

    ThumbsMainToolbar* mainToolbar() const { return mainToolbar_; }
    ReaderThumbsView* thumbsView() const { return theThumbsView_; }
    const std::shared_ptr<ReaderDocument>& document() const { return document_; }
    bool showBookmarked() const { return showBookmarked_; }
    const std::vector<std::int64_t>& bookmarked() const { return bookmarked_; }

    // ThumbsMainToolbarDelegate
    void tappedInToolbarDoneButton(ThumbsMainToolbar& toolbar, QWidget* button) override;
    void tappedInToolbarShowControl(ThumbsMainToolbar& toolbar, int selectedSegment) override;

    // ReaderThumbsViewDelegate
    std::int64_t numberOfThumbsInThumbsView(ReaderThumbsView& thumbsView) override;
    ReaderThumbView* thumbsViewThumbCellWithFrame(ReaderThumbsView& thumbsView,
                                                  const QRect& frame) override;
    void thumbsViewUpdateThumbCell(ReaderThumbsView& thumbsView, ReaderThumbView& cell,
                                   std::int64_t index) override;
    void thumbsViewDidSelectThumbWithIndex(ReaderThumbsView& thumbsView,
                                           std::int64_t index) override;
    bool respondsToRefresh() const override { return true; }
    void thumbsViewRefreshThumbCell(ReaderThumbsView& thumbsView, ReaderThumbView& cell,
                                    std::int64_t index) override;
    bool respondsToPress() const override { return true; }
    void thumbsViewDidPressThumbWithIndex(ReaderThumbsView& thumbsView,
                                          std::int64_t index) override;

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::int64_t pageForIndex(std::int64_t index) const;

    std::shared_ptr<ReaderDocument> document_;
    QPointer<ThumbsMainToolbar> mainToolbar_;
    QPointer<ReaderThumbsView> theThumbsView_;
    std::vector<std::int64_t> bookmarked_;
    QPointF thumbsOffset_;
    QPointF markedOffset_;
    bool updateBookmarked_ = true;
    bool showBookmarked_ = false;
    int fontSize_ = 16;
    ThumbsViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<ReaderThumbCache> thumbCache_;
};

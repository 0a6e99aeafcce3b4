#pragma once

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "ui/ScrollGlide.h"
#include "viewers/reader/ReaderPointerSpeed.h"

#include <QPointF>
#include <QRect>
#include <QScrollArea>
#include <QSizeF>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class ReaderThumbView;
class ReaderThumbsView;

class ReaderThumbsViewDelegate {
public:
    virtual ~ReaderThumbsViewDelegate() = default;
    virtual std::int64_t numberOfThumbsInThumbsView(ReaderThumbsView& thumbsView) = 0;
    // A new cell with that frame; the grid takes it as its child.
    virtual ReaderThumbView* thumbsViewThumbCellWithFrame(ReaderThumbsView& thumbsView,
                                                          const QRect& frame) = 0;
    virtual void thumbsViewUpdateThumbCell(ReaderThumbsView& thumbsView, ReaderThumbView& cell,
                                           std::int64_t index) = 0;
    virtual void thumbsViewDidSelectThumbWithIndex(ReaderThumbsView& thumbsView,
                                                   std::int64_t index) = 0;
    // Optional: answered when respondsToRefresh() / respondsToPress() say so.
    virtual bool respondsToRefresh() const { return false; }
    virtual void thumbsViewRefreshThumbCell(ReaderThumbsView& thumbsView, ReaderThumbView& cell,
                                            std::int64_t index) {
        (void)thumbsView, (void)cell, (void)index;
    }
    virtual bool respondsToPress() const { return false; }
    virtual void thumbsViewDidPressThumbWithIndex(ReaderThumbsView& thumbsView,
                                                  std::int64_t index) {
        (void)thumbsView, (void)index;
    }
};

// A vertically scrolling grid of equal cells that has cell widgets only for the rows in view and
// recycles the cells that scroll out, like a table view with several columns. Offsets are in
// content coordinates: y 0 is the top of the first row, and a top inset lets the content start
// below a bar laid over the grid (the offset is then -inset at the top).
class ReaderThumbsView : public QScrollArea {
    Q_OBJECT
public:
    struct Range {
        std::int64_t first = 0;
        std::int64_t last = -1; // empty when last < first
        bool empty() const { return last < first; }
    };

    explicit ReaderThumbsView(const QRect& frame, QWidget* parent = nullptr);
    ~ReaderThumbsView() override;

    ReaderThumbsViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ReaderThumbsViewDelegate* d) { delegate_ = d; }

    // Taken only when no size is set yet and the new one is not zero.
    void setThumbSize(QSizeF size);
    QSizeF thumbSize() const { return thumbSize_; }

    // Reloads and scrolls the index's row to the middle (the index limited to the cells).
    void reloadThumbsCenterOnIndex(std::int64_t index);
    // Reloads and scrolls to an inset offset (only its y counts).
    void reloadThumbsContentOffset(QPointF offset);
    // The content offset counted from the top of the first row.
    QPointF insetContentOffset() const;
    void refreshThumbWithIndex(std::int64_t index);
    void refreshVisibleThumbs();

    // Content insets: the top one also moves the scroll position at the top.
    void setTopContentInset(double inset);
    double topContentInset() const { return topInset_; }
    QPointF contentOffset() const;
    void setContentOffset(QPointF offset);
    QSizeF contentSize() const { return contentSize_; }

    std::int64_t thumbCount() const { return static_cast<std::int64_t>(thumbCount_); }
    std::int64_t thumbsX() const { return thumbsX_; }
    std::int64_t thumbsY() const { return thumbsY_; }
    std::int64_t thumbX() const { return thumbX_; }
    const std::vector<ReaderThumbView*>& visibleCells() const { return thumbCellsVisible_; }
    const std::vector<ReaderThumbView*>& queuedCells() const { return thumbCellsQueue_; }
    ReaderThumbView* touchedCell() const { return touchedCell_; }

    Range visibleIndexSetForContentOffset() const;
    QRect thumbCellFrameForIndex(std::int64_t index) const;
    ReaderThumbView* thumbCellContainingPoint(QPointF point) const;

    // A tap or a long press at a point in content coordinates (what the touch handling calls).
    void handleTapGesture(QPointF point);
    void handlePressGesture(QPointF point);
    // Touch highlight: a touch began at a content point (exactly one touch), or touches ended.
    void touchesBegan(std::optional<QPointF> singleTouch);
    void touchesEnded();

    // The keyboard: the thumbnails take Tab in page order; the arrows, Page Up / Down, Home and
    // End move between them, scrolling as needed; Return, Enter and Space pick the focused one.
    // Focuses the cell of the index (limited to the cells), scrolling its row into view.
    void focusThumbWithIndex(std::int64_t index, Qt::FocusReason reason = Qt::OtherFocusReason);
    // The index the keyboard is on: the focused cell's, else the last one focused; -1 before.
    std::int64_t currentIndex() const { return currentIndex_; }

    // A drag moves the grid with the pointer; a flick glides on and slows down (at once to
    // where it would stop when animations are off). A press stops a glide.
    bool isGliding() const { return glide_.isGliding(); }
    static constexpr int kLongPressMs = 800;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The focus given to the grid goes on to the thumbnail the keyboard was on (the first in
    // view before any).
    void focusInEvent(QFocusEvent* event) override;
    // Tab between the cells: the grid brings the focused cell into view itself, below its bar.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

private:
    void updateContentSize(std::int64_t count);
    ReaderThumbView* dequeueThumbCellWithFrame(const QRect& frame);
    void requeueThumbCell(ReaderThumbView* cell);
    void requeueAllThumbCells();
    void placeIndex(std::int64_t index);
    void scrollViewDidScroll();
    void layoutPass();
    void reloadAt(std::optional<std::int64_t> centerIndex, double offsetY);
    QRect visibleBounds() const;
    // Cells in page order for Tab and for a screen reader; the keyboard focus stays in the grid
    // when its cell scrolls away.
    void orderCells();
    void afterPlacing();
    bool cellHasFocus(const ReaderThumbView* cell) const;
    void scrollIndexIntoView(std::int64_t index);
    bool handleCellKey(ReaderThumbView* cell, int key);
    // A cell frame in content coordinates to the frame in the content widget.
    QRect widgetFrame(const QRect& frame) const;
    QPointF contentPointOf(QPoint viewportPoint) const;
    void applyContentWidgetSize();
    void startGlide(double velocity);
    void stopGlide();
    // Content offsets y the grid can take.
    double minimumOffsetY() const;
    double maximumOffsetY() const;

    QWidget* content_ = nullptr;
    ReaderThumbsViewDelegate* delegate_ = nullptr;
    QSizeF thumbSize_;
    std::uint64_t thumbCount_ = 0;
    std::int64_t thumbsX_ = 0;
    std::int64_t thumbsY_ = 0;
    std::int64_t thumbX_ = 0;
    QSizeF contentSize_;
    double topInset_ = 0;
    std::vector<ReaderThumbView*> thumbCellsVisible_;
    std::vector<ReaderThumbView*> thumbCellsQueue_;
    ReaderThumbView* touchedCell_ = nullptr;
    std::int64_t currentIndex_ = -1;
    bool refocus_ = false;
    QPointF lastContentOffset_;
    QSizeF lastViewSize_;
    bool canUpdate_ = true;
    // Touch tracking: a long press fires after 0.8 s; the release after it is no tap.
    platform::TimerHandle pressTimer_;
    std::optional<QPointF> pressPoint_;
    bool pressFired_ = false;
    // The pointer's drag: where it was pressed (viewport point, content offset y) and its speed
    // along y.
    struct Drag {
        bool pressed = false;
        bool moving = false;
        bool stoppedGlide = false; // the press only stopped a glide: no tap
        QPointF start;             // viewport position
        double startOffset = 0;
        ReaderPointerSpeed speed;
    } drag_;
    ui::ScrollGlide glide_;
};

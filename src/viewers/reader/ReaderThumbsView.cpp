/*
 * A scrolling grid of page thumbnails that gets cells from a delegate, keeps only the cells that
 * intersect the view, and recycles the rest through a spare queue. reloadAt computes the layout
 * and a starting offset. From then on every change of the vertical bar runs scrollViewDidScroll,
 * which requeues cells that have left and places the missing indices; layoutPass does the same on
 * resize. Offsets exclude the top inset, so the bar value is the offset plus the inset. Viewport
 * mouse events become taps, long presses, drags and flick glides, while keyboard focus lives in
 * the cells and is steered through an event filter on each.
 */
#include "viewers/reader/ReaderThumbsView.h"

#include "platform/Platform.h"
#include "ui/FocusRing.h"
#include "ui/Transition.h"
#include "viewers/reader/ReaderThumbView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace {
// Forces the next scroll report to lay out.
const QPointF kMarker(std::numeric_limits<double>::min(), std::numeric_limits<double>::min());
// Exact: QPointF's own comparison is fuzzy and takes the marker for (0, 0).
bool sameOffset(QPointF a, QPointF b) {
    // Offsets are whole scroll-bar values and the marker is the smallest positive double, so with
    // an exact comparison the marker never equals a real offset.
    return a.x() == b.x() && a.y() == b.y();
}
// Manhattan distance in pixels a press may move before it becomes a drag: a move of 6 right and 5
// down (11) starts dragging.
constexpr int kTapSlop = 10;

// Monotonic, so speed samples are unaffected by changes to the wall clock.
std::int64_t nowMs() {
    return platform::current().clock->monotonicMillis();
}

// Set on every cell the grid creates, so the accessibility factory wraps only grid cells.
constexpr const char* kCellProperty = "ecmThumbCell";

// Walks up from the cell's parent (the content widget) to the first enclosing grid; null for a
// cell that has no parent yet.
ReaderThumbsView* gridOf(QWidget* cell) {
    for (QWidget* w = cell ? cell->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* grid = qobject_cast<ReaderThumbsView*>(w)) return grid;
    return nullptr;
}

// A screen reader hears a cell as a button named by its page; pressing it picks the page.
class ThumbCellAccessible : public QAccessibleWidget {
public:
    explicit ThumbCellAccessible(QWidget* cell) : QAccessibleWidget(cell, QAccessible::Button) {}
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        auto* cell = static_cast<ReaderThumbView*>(widget());
        ReaderThumbsView* grid = gridOf(cell);
        // Only a visible cell selects, since a spare cell carries kNoTag as its index.
        if (name == pressAction() && grid && grid->delegate() && cell->isVisible()) {
            grid->delegate()->thumbsViewDidSelectThumbWithIndex(*grid, cell->tag());
            return;
        }
        // Any other action, or a press with no grid or delegate, falls back to the default
        // handling.
        QAccessibleWidget::doAction(name);
    }
};

// Returning null leaves every non-cell object to Qt's other factories.
QAccessibleInterface* thumbCellAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kCellProperty).toBool() &&
        dynamic_cast<ReaderThumbView*>(widget))
        return new ThumbCellAccessible(widget);
    return nullptr;
}
} // namespace

ReaderThumbsView::ReaderThumbsView(const QRect& frame, QWidget* parent)
    : QScrollArea(parent),
      glide_({[this] { return contentOffset().y(); },
              [this](double y) { setContentOffset(QPointF(contentOffset().x(), y)); },
              [this] { return minimumOffsetY(); }, [this] { return maximumOffsetY(); }}) {
    setGeometry(frame);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Indicators lie over the grid on a phone; the wheel scrolls.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content widget is sized by applyContentWidgetSize, because its height follows the grid
    // and the inset.
    setWidgetResizable(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setWidget(content_);
    // The grid shows its parent's background between and below the cells.
    content_->setObjectName("thumbsContent");
    viewport()->setObjectName("thumbsViewport");
    setStyleSheet("ReaderThumbsView, #thumbsViewport, #thumbsContent { background: transparent; }");
    // With no thumbnails yet, the content starts at least as large as the view.
    applyContentWidgetSize();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { scrollViewDidScroll(); });
    // Makes the first scroll report lay out even when the offset is (0, 0).
    lastContentOffset_ = kMarker;
    // The cells hold the keyboard focus, not the grid: a click picks a page and takes no focus.
    setFocusPolicy(Qt::NoFocus);
    // A function-local static, so the factory is installed once per process however many grids are
    // made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(thumbCellAccessible);
        return true;
    }();
    (void)factoryInstalled;
}

ReaderThumbsView::~ReaderThumbsView() {
    // The pending long-press callback is cancelled before the grid goes.
    if (pressTimer_) pressTimer_->cancel();
    stopGlide();
}

void ReaderThumbsView::setThumbSize(QSizeF size) {
    // Set once: a second call, or an empty size, is ignored.
    if (!thumbSize_.isEmpty() || size.isEmpty()) return;
    thumbSize_ = size;
}

void ReaderThumbsView::setTopContentInset(double inset) {
    // Negative insets are clamped to 0.
    topInset_ = std::max(0.0, inset);
    applyContentWidgetSize();
}

QPointF ReaderThumbsView::contentOffset() const {
    // The inset is subtracted: with an inset of 44, a bar value of 0 is offset -44, which shows
    // the inset above the first row.
    return {static_cast<double>(horizontalScrollBar()->value()),
            verticalScrollBar()->value() - topInset_};
}

void ReaderThumbsView::setContentOffset(QPointF offset) {
    // Rounded to whole pixels, since the bars hold ints; fractional offsets from drags or glides
    // are lost here.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(offset.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(offset.y() + topInset_)));
}

QPointF ReaderThumbsView::insetContentOffset() const {
    const QPointF o = contentOffset();
    return {o.x(), o.y() + topInset_};
}

void ReaderThumbsView::applyContentWidgetSize() {
    // The content widget holds the inset above the first row and at least fills the view, so
    // the offset can always reach -inset.
    // A widget is at most QWIDGETSIZE_MAX high; a larger grid is cut there (a page count that
    // large is refused when the document is read, so only a hostile caller gets here).
    const auto limited = [](double v) {
        // ceil makes a grid 100.2 high into 101 pixels, so its last row can be reached.
        return static_cast<int>(std::clamp(std::ceil(v), 0.0, double(QWIDGETSIZE_MAX)));
    };
    const int w = std::max(limited(contentSize_.width()), width());
    const int h = limited(contentSize_.height() + topInset_);
    content_->resize(w, std::max(h, 1));
    // A hidden scroll area learns of the new size only when shown; offsets are needed before.
    horizontalScrollBar()->setRange(0, std::max(0, w - width()));
    // Content 1000 high in a view 400 high gives a bar range of 0 to 600, which is offsets -inset
    // to 600 - inset.
    verticalScrollBar()->setRange(0, std::max(0, h - height()));
    verticalScrollBar()->setPageStep(std::max(1, height()));
}

void ReaderThumbsView::updateContentSize(std::int64_t count) {
    // Scroll reports are suppressed while the content resizes and the offset is restored, so no
    // cells are placed for a half-updated layout.
    canUpdate_ = false;
    const double w = width();
    if (count > 0 && !thumbSize_.isEmpty()) {
        const double tw = thumbSize_.width(), th = thumbSize_.height();
        // No more columns than thumbnails: a short document's row is centred too.
        thumbsX_ =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::trunc(w / tw)), 1, count);
        // Ceiling division: 10 thumbnails in 3 columns give 4 rows.
        thumbsY_ = (count + thumbsX_ - 1) / thumbsX_;
        const double cw = tw * static_cast<double>(thumbsX_);
        // Centres the columns: a width of 320 with three 100-wide columns leaves 20, so thumbX_ is
        // 10.
        thumbX_ = cw < w ? static_cast<std::int64_t>(std::trunc((w - cw) * 0.5)) : 0;
        // Never narrower than the view, and exactly whole rows high.
        contentSize_ = QSizeF(std::max(w, cw), th * static_cast<double>(thumbsY_));
    } else {
        contentSize_ = QSizeF();
    }
    // The offset is kept across the resize, though the bar may clamp it to its new range.
    const QPointF offset = contentOffset();
    applyContentWidgetSize();
    setContentOffset(offset);
    canUpdate_ = true;
}

ReaderThumbsView::Range ReaderThumbsView::visibleIndexSetForContentOffset() const {
    Range range;
    // Nothing can be laid out yet, so the default range is returned.
    if (thumbCount_ == 0 || thumbSize_.isEmpty() || thumbsX_ < 1) return range;
    const double th = thumbSize_.height();
    const double y = contentOffset().y();
    const double h = height();
    // Whole rows, from the row holding the top edge to the row holding the bottom pixel. With
    // 150-high rows, offset 200 and height 400, that is rows 1 to trunc(599/150) = 3, so with 3
    // columns indices 3 to 11. A negative offset truncates toward row 0.
    range.first =
        std::max<std::int64_t>(0, thumbsX_ * static_cast<std::int64_t>(std::trunc(y / th)));
    const auto lastRow = static_cast<std::int64_t>(std::trunc((y + h - 1) / th));
    // Capped at the last thumbnail when the final row is short.
    range.last = std::min<std::int64_t>(static_cast<std::int64_t>(thumbCount_) - 1,
                                        thumbsX_ * lastRow + thumbsX_ - 1);
    return range;
}

QRect ReaderThumbsView::thumbCellFrameForIndex(std::int64_t index) const {
    const std::int64_t columns = std::max<std::int64_t>(1, thumbsX_);
    const double tw = thumbSize_.width(), th = thumbSize_.height();
    // Frames are in grid coordinates without the inset, and the columns start at the centring
    // margin thumbX_.
    const auto x = static_cast<int>(
        std::trunc(tw * static_cast<double>(index % columns) + static_cast<double>(thumbX_)));
    const auto y = static_cast<int>(std::trunc(th * static_cast<double>(index / columns)));
    return {x, y, static_cast<int>(tw), static_cast<int>(th)};
}

QRect ReaderThumbsView::widgetFrame(const QRect& frame) const {
    // Cells live in the content widget, whose top holds the inset, so grid frames are shifted down
    // by it.
    return frame.translated(0, static_cast<int>(std::lround(topInset_)));
}

QRect ReaderThumbsView::visibleBounds() const {
    const QPointF o = contentOffset();
    // May start above the first row while the inset is showing.
    return {static_cast<int>(std::floor(o.x())), static_cast<int>(std::floor(o.y())), width(),
            height()};
}

ReaderThumbView* ReaderThumbsView::thumbCellContainingPoint(QPointF point) const {
    // Points are in grid coordinates, as contentPointOf gives them; only placed cells are
    // searched.
    for (ReaderThumbView* cell : thumbCellsVisible_) {
        if (QRectF(thumbCellFrameForIndex(cell->tag())).contains(point)) return cell;
    }
    return nullptr;
}

ReaderThumbView* ReaderThumbsView::dequeueThumbCellWithFrame(const QRect& frame) {
    ReaderThumbView* cell = nullptr;
    // Spare cells are reused first, oldest first, before the delegate is asked for a new one.
    if (!thumbCellsQueue_.empty()) {
        cell = thumbCellsQueue_.front();
        thumbCellsQueue_.erase(thumbCellsQueue_.begin());
        cell->setGeometry(widgetFrame(frame));
    } else {
        // The delegate makes the widget. The grid then adopts it into the content widget, gives it
        // Tab focus and filters its events.
        cell = delegate_->thumbsViewThumbCellWithFrame(*this, frame);
        cell->setProperty(kCellProperty, true);
        cell->setFocusPolicy(Qt::TabFocus);
        cell->installEventFilter(this);
        cell->setParent(content_);
        cell->setGeometry(widgetFrame(frame));
        // A new cell starts spare and hidden; placeIndex gives it an index and shows it.
        cell->setTag(ReaderThumbView::kNoTag);
        cell->hide();
        // It stays below placed cells until orderCells raises them in index order.
        cell->lower();
    }
    // Counted as visible before it has an index, so the caller must set one.
    thumbCellsVisible_.push_back(cell);
    return cell;
}

void ReaderThumbsView::requeueThumbCell(ReaderThumbView* cell) {
    // A highlighted cell that leaves the view loses its highlight, and touchesEnded can no longer
    // reach it once it is recycled.
    if (cell == touchedCell_) {
        cell->showTouched(false);
        touchedCell_ = nullptr;
    }
    if (cellHasFocus(cell)) {
        // Hiding the focused cell would hand the focus down Qt's chain (and scroll to it).
        content_->setFocus(Qt::OtherFocusReason);
        // afterPlacing then moves the focus to the nearest cell still in view.
        refocus_ = true;
    }
    thumbCellsQueue_.push_back(cell);
    std::erase(thumbCellsVisible_, cell);
    cell->setTag(ReaderThumbView::kNoTag);
    cell->hide();
    cell->reuse();
}

void ReaderThumbsView::requeueAllThumbCells() {
    // Iterates a copy, because requeueThumbCell removes cells from thumbCellsVisible_.
    const auto cells = thumbCellsVisible_;
    for (ReaderThumbView* cell : cells)
        requeueThumbCell(cell);
}

void ReaderThumbsView::placeIndex(std::int64_t index) {
    ReaderThumbView* cell = dequeueThumbCellWithFrame(thumbCellFrameForIndex(index));
    // The delegate fills the cell before it gets its index and is shown.
    delegate_->thumbsViewUpdateThumbCell(*this, *cell, index);
    cell->setTag(index);
    cell->show();
}

void ReaderThumbsView::scrollViewDidScroll() {
    // Ignored while updateContentSize runs, while there are no thumbnails, and without a delegate
    // to fill cells.
    if (!canUpdate_ || thumbCount_ == 0 || !delegate_) return;
    const QPointF offset = contentOffset();
    // Skips repeated reports of the same offset; the constructor and reloadAt set kMarker to force
    // one pass.
    if (sameOffset(offset, lastContentOffset_)) return;
    lastContentOffset_ = offset;
    const QRect bounds = visibleBounds();
    std::vector<std::int64_t> staying;
    const auto cells = thumbCellsVisible_;
    for (ReaderThumbView* cell : cells) {
        // A cell stays while any part of its frame is in view, and its index is then not placed a
        // second time below.
        if (thumbCellFrameForIndex(cell->tag()).intersects(bounds)) {
            staying.push_back(cell->tag());
        } else {
            requeueThumbCell(cell);
        }
    }
    const Range range = visibleIndexSetForContentOffset();
    for (std::int64_t i = range.first; i <= range.last; ++i) {
        // A linear search per index, over at most the cells of one screen.
        if (std::find(staying.begin(), staying.end(), i) == staying.end()) placeIndex(i);
    }
    afterPlacing();
}

void ReaderThumbsView::reloadAt(std::optional<std::int64_t> centerIndex, double offsetY) {
    // In release builds the asserts vanish and the guard on the next line returns quietly.
    assert(delegate_ && "delegate must be set");
    assert(!thumbSize_.isEmpty() && "thumb size must be set");
    if (!delegate_ || thumbSize_.isEmpty()) return;
    stopGlide();
    setContentOffset(contentOffset()); // stops any running scroll
    // Makes the layout below run even if the offset does not change.
    lastContentOffset_ = kMarker;
    requeueAllThumbCells();
    // Zeroed so that scroll reports during updateContentSize bail out until the new count is
    // stored.
    thumbCount_ = 0;
    const std::int64_t count =
        std::max<std::int64_t>(0, delegate_->numberOfThumbsInThumbsView(*this));
    updateContentSize(count);
    thumbCount_ = static_cast<std::uint64_t>(count);
    double y = 0;
    if (count > 0) {
        const double bh = std::trunc(static_cast<double>(height()));
        // The largest start, one pixel short of the content's end: content 1200 high in a view 400
        // high gives 799.
        const double maxY = std::max(0.0, std::trunc(contentSize_.height() - bh) - 1);
        if (centerIndex) {
            const std::int64_t i = std::clamp<std::int64_t>(*centerIndex, 0, count - 1);
            const double th = thumbSize_.height();
            // Puts the middle of the index's row at the middle of the view. With 150-high rows, 3
            // columns, index 7 (row 2) and height 400: 75 + 300 - 200 = 175.
            y = std::trunc(th * 0.5 + std::trunc(th * static_cast<double>(i / thumbsX_)) -
                           std::trunc(bh / 2));
        } else {
            y = std::trunc(offsetY);
        }
        // Early pages therefore sit at the top and late ones at the bottom.
        y = std::clamp(y, 0.0, maxY);
    }
    // y is a bar value; as an offset it is y - inset, so y = 0 shows the inset above the first
    // row.
    const QPointF target(0, y - topInset_);
    // An unchanged bar value emits no valueChanged, so the layout is run directly.
    if (sameOffset(contentOffset(), target)) {
        scrollViewDidScroll();
    } else {
        setContentOffset(target);
        // The scroll bar may round or refuse the value; lay out for wherever it stands.
        scrollViewDidScroll();
    }
}

bool ReaderThumbsView::cellHasFocus(const ReaderThumbView* cell) const {
    // Checked through the window, because the focus may sit in a child of the cell.
    const QWidget* focus = window() ? window()->focusWidget() : nullptr;
    return focus && (focus == cell || cell->isAncestorOf(focus));
}

void ReaderThumbsView::orderCells() {
    auto cells = thumbCellsVisible_;
    // Raising in index order stacks later cells above earlier ones, and the Tab chain then follows
    // reading order.
    std::sort(cells.begin(), cells.end(), [](const ReaderThumbView* a, const ReaderThumbView* b) {
        return a->tag() < b->tag();
    });
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i]->raise();
        if (i > 0) QWidget::setTabOrder(cells[i - 1], cells[i]);
    }
}

void ReaderThumbsView::afterPlacing() {
    orderCells();
    if (!refocus_) return;
    refocus_ = false;
    // The focused cell scrolled away: the focus goes to the cell in view nearest to it.
    ReaderThumbView* nearest = nullptr;
    for (ReaderThumbView* cell : thumbCellsVisible_) {
        // On a tie, the earlier cell in thumbCellsVisible_ is kept.
        if (!nearest ||
            std::abs(cell->tag() - currentIndex_) < std::abs(nearest->tag() - currentIndex_))
            nearest = cell;
    }
    // With no visible cell, the focus stays on the content widget.
    if (nearest) nearest->setFocus(Qt::OtherFocusReason);
}

void ReaderThumbsView::scrollIndexIntoView(std::int64_t index) {
    const QRect frame = thumbCellFrameForIndex(index);
    const double y = contentOffset().y();
    // The part of the view below a bar laid over the grid's top.
    const double top = y + topInset_;
    const double bottom = y + height();
    double target = y;
    // A cell above the area under the bar scrolls to sit just under it; one past the bottom
    // scrolls to end at the bottom. With inset 44, offset 100 and a frame top of 120, top is 144,
    // so the target is 76. QRect::bottom() is top + height - 1, hence the + 1.
    if (frame.top() < top)
        target = frame.top() - topInset_;
    else if (frame.bottom() + 1 > bottom)
        target = frame.bottom() + 1 - height();
    target = std::clamp(target, minimumOffsetY(), maximumOffsetY());
    // The glide is stopped only when the grid actually moves, so an index already in view does not
    // interrupt it.
    if (target != y) {
        stopGlide();
        setContentOffset(QPointF(contentOffset().x(), target));
    }
}

void ReaderThumbsView::focusThumbWithIndex(std::int64_t index, Qt::FocusReason reason) {
    if (thumbCount_ == 0 || thumbSize_.isEmpty()) return;
    // Clamped, so out-of-range requests land on the first or last thumbnail.
    index = std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(thumbCount_) - 1);
    currentIndex_ = index;
    // Scrolling lays out synchronously through the bar's signal, so the cell for the index is
    // normally placed by the time of the search below.
    scrollIndexIntoView(index);
    for (ReaderThumbView* cell : thumbCellsVisible_) {
        if (cell->tag() == index) {
            cell->setFocus(reason);
            return;
        }
    }
}

void ReaderThumbsView::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    // The focus passed on keeps its reason: given after a click, it shows no ring.
    const Qt::FocusReason reason = event->reason();
    // currentIndex_ remembers the last focused cell, and returning focus goes back to it.
    if (currentIndex_ >= 0) {
        focusThumbWithIndex(currentIndex_, reason);
        return;
    }
    // Otherwise the focus goes to the first thumbnail in view.
    const Range range = visibleIndexSetForContentOffset();
    if (!range.empty()) focusThumbWithIndex(range.first, reason);
}

bool ReaderThumbsView::handleCellKey(ReaderThumbView* cell, int key) {
    const std::int64_t index = cell->tag();
    const std::int64_t columns = std::max<std::int64_t>(1, thumbsX_);
    // Rows that fit below the inset, at least 1: height 400, inset 44 and 150-high rows give 2.
    const std::int64_t rowsInView = std::max<std::int64_t>(
        1, static_cast<std::int64_t>((height() - topInset_) / std::max(1.0, thumbSize_.height())));
    std::int64_t target = index;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        // The choice may close the grid, and this runs inside the cell's own key handling: the
        // grid goes once that has returned.
        QMetaObject::invokeMethod(
            this,
            [this, index] {
                if (delegate_) delegate_->thumbsViewDidSelectThumbWithIndex(*this, index);
            },
            Qt::QueuedConnection);
        return true;
    case Qt::Key_Left:
        target = index - 1;
        break;
    case Qt::Key_Right:
        target = index + 1;
        break;
    case Qt::Key_Up:
        target = index - columns;
        break;
    case Qt::Key_Down:
        target = index + columns;
        break;
    case Qt::Key_PageUp:
        target = index - columns * rowsInView;
        break;
    case Qt::Key_PageDown:
        target = index + columns * rowsInView;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = static_cast<std::int64_t>(thumbCount_) - 1;
        break;
    default:
        return false;
    }
    // Up from the first row and down from the last stay put, as in a list.
    if (target < 0 || target >= static_cast<std::int64_t>(thumbCount_)) {
        // Page keys instead clamp within the same column: PageUp goes to the first row, PageDown
        // to the last row, or to the last thumbnail when that row is short. With 3 columns, 10
        // thumbnails and index 4, PageDown gives min(9, 3·3 + 1) = 9.
        if (key == Qt::Key_PageUp)
            target = index % columns;
        else if (key == Qt::Key_PageDown)
            target = std::min<std::int64_t>(static_cast<std::int64_t>(thumbCount_) - 1,
                                            (thumbsY_ - 1) * columns + index % columns);
        else
            return true;
    }
    // Tab reason, so the cell shows its focus ring and the filter scrolls it into view.
    focusThumbWithIndex(target, Qt::TabFocusReason);
    return true;
}

bool ReaderThumbsView::eventFilter(QObject* watched, QEvent* event) {
    auto* cell = dynamic_cast<ReaderThumbView*>(watched);
    // Only this grid's cells are handled; anything else goes to the base class.
    if (!cell || cell->parentWidget() != content_) return QScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) cell->showFocused(false);
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool byKey = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        // As the application's ring: none while the pointer leads.
        cell->showFocused(byKey ||
                          (reason != Qt::MouseFocusReason && ui::FocusRing::keyboardLeads()));
        // Recorded so that returning focus, and refocusing after a scroll, start from this index.
        currentIndex_ = cell->tag();
        // Tab brings a cell half under the bar into view; the grid keeping the focus while the
        // wheel scrolls does not pull the grid back.
        if (byKey) scrollIndexIntoView(cell->tag());
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys with Ctrl, Alt or Meta are left to the cell and the application.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        // Keys not handled return false and reach the cell itself.
        return handleCellKey(cell, key->key());
    }
    return QScrollArea::eventFilter(watched, event);
}

void ReaderThumbsView::reloadThumbsCenterOnIndex(std::int64_t index) {
    reloadAt(index, 0);
}

void ReaderThumbsView::reloadThumbsContentOffset(QPointF offset) {
    reloadAt(std::nullopt, offset.y());
}

void ReaderThumbsView::refreshThumbWithIndex(std::int64_t index) {
    // Refresh is optional for a delegate; without it nothing is asked.
    if (!delegate_ || !delegate_->respondsToRefresh()) return;
    for (ReaderThumbView* cell : thumbCellsVisible_) {
        if (cell->tag() == index) {
            delegate_->thumbsViewRefreshThumbCell(*this, *cell, index);
            return;
        }
    }
}

void ReaderThumbsView::refreshVisibleThumbs() {
    if (!delegate_ || !delegate_->respondsToRefresh()) return;
    for (ReaderThumbView* cell : thumbCellsVisible_)
        delegate_->thumbsViewRefreshThumbCell(*this, *cell, cell->tag());
}

void ReaderThumbsView::layoutPass() {
    const QSizeF viewSize(QWidget::size());
    // The first pass only records the size and sizes the content; cells wait for reloadAt.
    if (lastViewSize_.isNull()) {
        lastViewSize_ = viewSize;
        applyContentWidgetSize();
        return;
    }
    // A repeat pass at the same size changes nothing.
    if (viewSize == lastViewSize_) return;
    lastViewSize_ = viewSize;
    // The column count may follow the width, so the grid is recomputed and each placed cell either
    // moves to its index's new frame or is recycled.
    updateContentSize(static_cast<std::int64_t>(thumbCount_));
    if (thumbCount_ == 0 || !delegate_) return;
    const Range range = visibleIndexSetForContentOffset();
    std::vector<std::int64_t> left;
    for (std::int64_t i = range.first; i <= range.last; ++i)
        left.push_back(i);
    const auto cells = thumbCellsVisible_;
    for (ReaderThumbView* cell : cells) {
        const std::int64_t index = cell->tag();
        auto it = std::find(left.begin(), left.end(), index);
        if (it != left.end()) {
            cell->setGeometry(widgetFrame(thumbCellFrameForIndex(index)));
            left.erase(it);
        } else {
            requeueThumbCell(cell);
        }
    }
    // Indices now in view that have no cell yet are placed.
    for (std::int64_t i : left)
        placeIndex(i);
    // Recorded so that a later scroll report at this same offset does not lay out again.
    lastContentOffset_ = contentOffset();
    afterPlacing();
}

void ReaderThumbsView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutPass();
}

void ReaderThumbsView::handleTapGesture(QPointF point) {
    if (!delegate_) return;
    // Taps are matched against the cells placed at release time, in grid coordinates.
    if (ReaderThumbView* cell = thumbCellContainingPoint(point))
        delegate_->thumbsViewDidSelectThumbWithIndex(*this, cell->tag());
}

void ReaderThumbsView::handlePressGesture(QPointF point) {
    // The long press is optional for a delegate.
    if (!delegate_ || !delegate_->respondsToPress()) return;
    if (ReaderThumbView* cell = thumbCellContainingPoint(point))
        delegate_->thumbsViewDidPressThumbWithIndex(*this, cell->tag());
}

void ReaderThumbsView::touchesBegan(std::optional<QPointF> singleTouch) {
    // Any earlier highlight is cleared first; a call without a point highlights nothing.
    if (touchedCell_) {
        touchedCell_->showTouched(false);
        touchedCell_ = nullptr;
    }
    if (!singleTouch) return;
    if (ReaderThumbView* cell = thumbCellContainingPoint(*singleTouch)) {
        touchedCell_ = cell;
        cell->showTouched(true);
    }
}

void ReaderThumbsView::touchesEnded() {
    if (touchedCell_) {
        touchedCell_->showTouched(false);
        touchedCell_ = nullptr;
    }
}

QPointF ReaderThumbsView::contentPointOf(QPoint viewportPoint) const {
    // The offset excludes the inset, so a point in the inset area has a negative y.
    return QPointF(viewportPoint) + contentOffset();
}

double ReaderThumbsView::minimumOffsetY() const {
    // An offset of -inset shows the inset above the first row; it is the top limit for drags,
    // glides and scrollIndexIntoView.
    return -topInset_;
}

double ReaderThumbsView::maximumOffsetY() const {
    // The bar's maximum, turned into an offset. applyContentWidgetSize keeps it current even while
    // the grid is hidden.
    return verticalScrollBar()->maximum() - topInset_;
}

void ReaderThumbsView::startGlide(double velocity) {
    // Animation is requested only when transitions are enabled and the grid is shown.
    glide_.start(velocity, ui::Transition::enabled() && isVisible());
}

void ReaderThumbsView::stopGlide() {
    glide_.stop();
}

bool ReaderThumbsView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        // Each press starts a fresh drag record with its own speed samples.
        drag_ = Drag{};
        drag_.pressed = true;
        drag_.stoppedGlide = isGliding();
        stopGlide();
        drag_.start = e->position();
        drag_.startOffset = contentOffset().y();
        drag_.speed.add(drag_.start.y(), nowMs());
        // A press that stops a glide only stops it.
        if (drag_.stoppedGlide) return true;
        const QPointF point = contentPointOf(e->position().toPoint());
        pressPoint_ = point;
        pressFired_ = false;
        // A new press replaces any pending long-press timer.
        if (pressTimer_) pressTimer_->cancel();
        // The timer may outlive the grid; the QPointer makes that case do nothing.
        QPointer<ReaderThumbsView> self(this);
        pressTimer_ =
            platform::current().mainLoop->after(platform::Milliseconds(kLongPressMs), [self] {
                // A drag or a release resets pressPoint_, so only a press held still for
                // kLongPressMs fires.
                if (!self || !self->pressPoint_) return;
                self->pressFired_ = true;
                self->handlePressGesture(*self->pressPoint_);
            });
        // Highlights the cell under the press, if there is one.
        touchesBegan(point);
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Moves without the left button, or after a left press the grid did not record, are
        // swallowed.
        if (!drag_.pressed || !(e->buttons() & Qt::LeftButton)) return true;
        const double y = e->position().y();
        drag_.speed.add(y, nowMs());
        // Small jitter within kTapSlop still counts as a tap.
        if (!drag_.moving && (e->position() - drag_.start).manhattanLength() <= kTapSlop)
            return true;
        if (!drag_.moving) {
            // Dragging the grid is no tap, no long press and no highlight.
            drag_.moving = true;
            if (pressTimer_) pressTimer_->cancel();
            pressPoint_.reset();
            touchesEnded();
        }
        // The offset follows the pointer from where the drag began: moving 30 down from a start
        // offset of 200 gives 170.
        const double wanted = drag_.startOffset - (y - drag_.start.y());
        // Clamped to the range from -inset to the bar's maximum.
        setContentOffset(
            QPointF(contentOffset().x(), std::clamp(wanted, minimumOffsetY(), maximumOffsetY())));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        if (pressTimer_) pressTimer_->cancel();
        // A tap needs a recorded press, no long press already fired, no drag and no stopped glide.
        const bool tap = pressPoint_ && !pressFired_ && !drag_.moving && !drag_.stoppedGlide;
        pressPoint_.reset();
        touchesEnded();
        // Reset before the delegate is called, so the drag state is already clear whatever the
        // selection does.
        const Drag drag = std::exchange(drag_, Drag{});
        if (drag.moving) {
            // Positive: downwards.
            const double speed = drag.speed.speed();
            // Negated because the content moves against the pointer; a slow release just stops.
            if (std::abs(speed) > ReaderPointerSpeed::kFlick) startGlide(-speed);
        }
        // Uses the release point, which lies within kTapSlop of the press since no drag began.
        if (tap) handleTapGesture(contentPointOf(e->position().toPoint()));
        return true;
    }
    case QEvent::Wheel:
        // The wheel takes over from a glide.
        stopGlide();
        break;
    default:
        break;
    }
    // Unhandled events, wheel scrolling among them, go to QScrollArea.
    return QScrollArea::viewportEvent(event);
}

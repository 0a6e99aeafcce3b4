#include "ui/TableView.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "ui/FocusRing.h"
#include "ui/ReadableWidth.h"
#include "ui/TableViewAccessible.h"
#include "ui/Transition.h"
#include "ui/Unheard.h"
#include "ui/Window.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr int kHeaderHeight = 34;
constexpr int kFooterHeight = 28;
constexpr int kTapSlop = 10;
// Faster than this, in points per millisecond, a release is a flick; a flick glides at most this
// fast, slowing down exponentially with the time constant (ms) until within half a point of its
// rest.
constexpr double kFlickSpeed = 0.5;
// Enough rounds of scrolling and measuring for a row to settle in view from any estimate.
constexpr int kSettleRounds = 64;

// A layout forgets what it computed, down through its nested layouts, which invalidate() alone
// leaves alone (a nested column would keep answering that nothing in it wraps).
void invalidateLayout(QLayout* layout) {
    layout->invalidate();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        item->invalidate();
        if (QLayout* nested = item->layout()) invalidateLayout(nested);
    }
}
} // namespace

TableView::TableView(QWidget* parent)
    : QAbstractScrollArea(parent),
      glide_({[this] { return double(verticalScrollBar()->value()); },
              [this](double y) { verticalScrollBar()->setValue(int(std::lround(y))); },
              [] { return 0.0; }, [this] { return double(verticalScrollBar()->maximum()); }}) {
    setObjectName("tableView");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setObjectName("tableViewport");
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(24);
    installTableViewAccessibility();
}

TableView::~TableView() = default;

void TableView::registerCell(const QString& reuseIdentifier, CellFactory factory) {
    factories_[reuseIdentifier] = std::move(factory);
}

TableViewCell* TableView::dequeueReusableCell(const QString& reuseIdentifier) {
    auto& pooled = pool_[reuseIdentifier];
    TableViewCell* cell = nullptr;
    if (!pooled.empty()) {
        cell = pooled.back();
        pooled.pop_back();
        cell->prepareForReuse();
    } else {
        cell = makeCell(reuseIdentifier);
    }
    cell->filledToBeRead_ = fillingToRead_;
    return cell;
}

TableViewCell* TableView::makeCell(const QString& reuseIdentifier) {
    TableViewCell* cell = nullptr;
    auto it = factories_.find(reuseIdentifier);
    if (it != factories_.end()) {
        cell = it->second();
    } else {
        platform::log("TableView: no cell registered for " + reuseIdentifier.toStdString());
    }
    if (!cell) cell = new TableViewCell(reuseIdentifier);
    cell->setReuseIdentifier(reuseIdentifier);
    cell->setParent(viewport());
    cell->hide();
    cell->awakeFromNib();
    return cell;
}

bool TableView::prepareCell(const QString& reuseIdentifier) {
    if (!factories_.count(reuseIdentifier)) return false;
    const int estimate = estimatedRowHeight_ > 0 ? static_cast<int>(estimatedRowHeight_) : 44;
    const int wanted = viewport()->height() / estimate + 2;
    auto& pooled = pool_[reuseIdentifier];
    if (viewport()->height() <= 0 || static_cast<int>(pooled.size()) >= wanted) return false;
    TableViewCell* cell = makeCell(reuseIdentifier);
    cell->resize(rowWidth(), estimate);
    cell->ensurePolished();
    pooled.push_back(cell);
    return static_cast<int>(pooled.size()) < wanted;
}

void TableView::prepareCells(const QString& reuseIdentifier) {
    const bool waiting = !preparing_.isEmpty();
    preparing_ = reuseIdentifier;
    if (drawn_ && !waiting) QTimer::singleShot(0, this, [this] { prepareNextCell(); });
}

void TableView::prepareNextCell() {
    // Rows came: they made what they needed.
    if (preparing_.isEmpty() || !items_.empty() || !prepareCell(preparing_)) {
        preparing_.clear();
        return;
    }
    // Queued, so that input and paints are served between two cells.
    QTimer::singleShot(0, this, [this] { prepareNextCell(); });
}

bool TableView::viewportEvent(QEvent* e) {
    // The wheel takes over from a glide.
    if (e->type() == QEvent::Wheel) stopGlide();
    if (e->type() == QEvent::LayoutRequest && readableWidth_ > 0)
        insetLayout(viewport(), rowLeft());
    const bool handled = QAbstractScrollArea::viewportEvent(e);
    if (e->type() == QEvent::Paint && !drawn_) {
        drawn_ = true;
        if (!preparing_.isEmpty()) QTimer::singleShot(0, this, [this] { prepareNextCell(); });
    }
    return handled;
}

void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    reloadData();
}

void TableView::setEstimatedRowHeight(double h) {
    estimatedRowHeight_ = h;
    reloadData();
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= static_cast<int>(rowCounts_.size())) return 0;
    return rowCounts_[section];
}

void TableView::enqueue(TableViewCell* cell, bool hideNow) {
    if (hideNow) cell->hide();
    cell->setHighlighted(false);
    cell->setMarked(false);
    pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::hidePooledCells() {
    for (auto& [identifier, cells] : pool_)
        for (TableViewCell* cell : cells)
            if (!cell->isHidden()) cell->hide();
}

QLabel* TableView::takeHeaderLabel() {
    if (!headerPool_.empty()) {
        QLabel* l = headerPool_.back();
        headerPool_.pop_back();
        return l;
    }
    auto* l = new QLabel(viewport());
    l->setObjectName("tableSectionHeader");
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_StyledBackground, true);
    l->setContentsMargins(16, 8, 16, 4);
    l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return l;
}

int TableView::rowHeightFor(const IndexPath& ip) const {
    std::optional<double> h;
    if (delegate_) h = delegate_->heightForRowAtIndexPath(const_cast<TableView&>(*this), ip);
    double v = h ? *h : rowHeight_;
    if (v == AutomaticDimension || v < 0) return -1;
    return static_cast<int>(std::lround(v));
}

void TableView::rebuildItems() {
    // What the user sees stays put: the first item in view keeps its place, and rows keep the
    // heights they were measured at until they are measured again.
    struct Place {
        Kind kind;
        int section;
        int row;
        long long below;
    };
    std::optional<Place> place;
    if (!items_.empty()) {
        recomputeOffsets();
        const int y0 = verticalScrollBar()->value();
        if (const int first = itemAt(y0); first >= 0)
            place = Place{items_[first].kind, items_[first].section, items_[first].row,
                          y0 - offsets_[first]};
    }
    // The cells in view stay shown until the layout that follows: the same rows usually take
    // them again, and hiding and showing them again would cost a layout of each. Pooled in
    // reverse, the cells come back to the same rows when the same rows are in view.
    for (auto it = visibleCells_.rbegin(); it != visibleCells_.rend(); ++it)
        enqueue(it->second, false);
    visibleCells_.clear();
    for (auto& [index, label] : visibleHeaders_) {
        label->hide();
        headerPool_.push_back(label);
    }
    visibleHeaders_.clear();
    // The old items are kept for their measured heights, by section and row.
    previousItems_.swap(items_);
    items_.clear();
    ++reloads_;
    rowStart_.assign(1, 0);
    std::vector<int> previousCounts, previousStarts;
    previousCounts.swap(rowCounts_);
    previousStarts.swap(sectionStart_);
    auto keptHeight = [&](int s, int r) {
        if (s >= static_cast<int>(previousCounts.size()) || r >= previousCounts[s]) return -1;
        std::size_t index = static_cast<std::size_t>(previousStarts[s]);
        if (previousItems_[index].kind == Kind::Header) ++index;
        const Item& old = previousItems_[index + static_cast<std::size_t>(r)];
        return old.known ? old.height : -1;
    };
    if (!dataSource_) {
        offsetsDirty_ = true;
        return;
    }
    const int estimate = estimatedRowHeight_ > 0 ? static_cast<int>(estimatedRowHeight_) : 44;
    const int sections = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    for (int s = 0; s < sections; ++s) {
        const int rows = std::max(0, dataSource_->numberOfRowsInSection(*this, s));
        rowCounts_.push_back(rows);
        rowStart_.push_back(rowStart_.back() + rows);
        sectionStart_.push_back(static_cast<int>(items_.size()));
        if (!dataSource_->titleForHeaderInSection(*this, s).isEmpty())
            items_.push_back({Kind::Header, s, -1, kHeaderHeight, true, true});
        for (int r = 0; r < rows; ++r) {
            int fixed = rowHeightFor({s, r});
            int height = fixed >= 0 ? fixed : estimate;
            const int previous = fixed < 0 ? keptHeight(s, r) : -1;
            const bool kept = previous > 0;
            if (kept) height = previous;
            // A row with a kept height is still measured again when shown: its content may
            // have changed.
            items_.push_back({Kind::Row, s, r, height, fixed >= 0, fixed >= 0 || kept});
        }
        if (!dataSource_->titleForFooterInSection(*this, s).isEmpty())
            items_.push_back({Kind::Footer, s, -1, kFooterHeight, true, true});
    }
    if (current_ && itemIndexFor(*current_) < 0) current_.reset();
    offsetsDirty_ = true;
    anchor_.reset();
    if (place && !items_.empty()) {
        const int sections = static_cast<int>(rowCounts_.size());
        int item = static_cast<int>(items_.size()) - 1;
        if (place->section < sections) {
            const int s = place->section;
            const int end =
                s + 1 < sections ? sectionStart_[s + 1] : static_cast<int>(items_.size());
            if (place->kind == Kind::Row && rowCounts_[s] > 0)
                item = itemIndexFor({s, std::min(place->row, rowCounts_[s] - 1)});
            else if (place->kind == Kind::Footer && end > sectionStart_[s])
                item = end - 1;
            else
                item = std::min(sectionStart_[s], item);
        }
        anchor_ = Anchor{item, place->below};
    }
}

void TableView::recomputeOffsets() {
    if (!offsetsDirty_) return;
    offsets_.resize(items_.size() + 1);
    long long y = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        offsets_[i] = y;
        y += items_[i].height;
    }
    offsets_[items_.size()] = y;
    offsetsDirty_ = false;
}

int TableView::contentHeight() const {
    const_cast<TableView*>(this)->recomputeOffsets();
    return offsets_.empty() ? 0 : static_cast<int>(offsets_.back());
}

int TableView::itemAt(int contentY) const {
    // Below the last row (a short list's empty space) is no row.
    if (items_.empty() || contentY < 0 || contentY >= offsets_.back()) return -1;
    auto it =
        std::upper_bound(offsets_.begin(), offsets_.end() - 1, static_cast<long long>(contentY));
    int index = static_cast<int>(it - offsets_.begin()) - 1;
    if (index < 0 || index >= static_cast<int>(items_.size())) return -1;
    return index;
}

int TableView::itemIndexFor(const IndexPath& ip) const {
    if (ip.section < 0 || ip.section >= static_cast<int>(rowCounts_.size())) return -1;
    if (ip.row < 0 || ip.row >= rowCounts_[ip.section]) return -1;
    int index = sectionStart_[ip.section];
    if (items_[index].kind == Kind::Header) ++index;
    return index + ip.row;
}

int TableView::rowWidth() const {
    const int w = viewport()->width();
    return readableWidth_ > 0 ? std::min(w, readableWidth_) : w;
}

int TableView::rowLeft() const {
    return (viewport()->width() - rowWidth()) / 2;
}

void TableView::setReadableWidth(int width) {
    if (width == readableWidth_) return;
    readableWidth_ = width;
    lastWidth_ = -1;
    QResizeEvent resize(size(), size());
    resizeEvent(&resize);
}

int TableView::measure(TableViewCell* cell) const {
    const int w = rowWidth();
    // Unpolished cells measure with the default font, and nested layouts keep the height they
    // had for the previous content until their posted layout request runs: both make rows that
    // clip their text (first show, reused cells).
    cell->ensurePolished();
    for (auto* child : cell->findChildren<QWidget*>()) {
        if (child->layout()) invalidateLayout(child->layout());
        child->updateGeometry();
    }
    cell->layoutSubviews();
    if (cell->layout()) invalidateLayout(cell->layout());
    int h = cell->hasHeightForWidth() ? cell->heightForWidth(w) : -1;
    if (h <= 0) h = cell->sizeHint().height();
    return std::max({h, cell->minimumHeight(), 1});
}

void TableView::reloadData() {
    // The row the user acted on is read again when a reload changed it (a ticked row).
    TableViewCell* before = current_ ? cellForRowAtIndexPath(*current_) : nullptr;
    const bool wasChecked = before && before->isChecked();
    const IndexPath acted = current_.value_or(IndexPath{});
    rebuildItems();
    layoutVisible();
    hidePooledCells();
    // The rows may show other content in the same cells and places: the list is drawn again.
    viewport()->update();
    if (!before || current_ != acted) return;
    TableViewCell* after = cellForRowAtIndexPath(acted);
    if (!after) return;
    if (after != before && hasFocus() && keyboardLeads_) {
        QAccessibleEvent focus(after, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    if (after->isCheckable() && after->isChecked() != wasChecked) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(after, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QLabel* TableView::showEmptyText(const QString& text) {
    if (!emptyLabel_ && text.isEmpty()) return nullptr;
    // Qt would tell the line whenever it or a screen round it shows (also a screen sliding away
    // after it was left) and before the screen's title: it is told by tellEmptyLine instead.
    Unheard unheard;
    if (!emptyLabel_) {
        emptyLabel_ = new QLabel(viewport());
        emptyLabel_->setObjectName("emptyListLabel");
        emptyLabel_->setTextFormat(Qt::PlainText);
        emptyLabel_->setWordWrap(true);
        emptyLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        emptyLabel_->hide();
        auto* layout = new QVBoxLayout(viewport());
        layout->setContentsMargins(24, 32, 24, 0);
        layout->addWidget(emptyLabel_);
        layout->addStretch();
    }
    if (!text.isEmpty()) emptyLabel_->setText(text);
    // While the list is hidden the line waits for it (see showEvent).
    emptyWithList_ = !text.isEmpty() && !isVisible();
    emptyLabel_->setVisible(!text.isEmpty() && !emptyWithList_);
    // Each time the list comes out empty, as after another search that matches nothing.
    if (!text.isEmpty()) tellEmptyLine();
    return emptyLabel_;
}

void TableView::tellEmptyLine() {
    if (emptyTellPosted_) return;
    emptyTellPosted_ = true;
    // Once what the same input did is done: after the screen's title and its focus.
    QMetaObject::invokeMethod(
        this,
        [this] {
            emptyTellPosted_ = false;
            if (!emptyLabel_ || !emptyLabel_->isVisible()) return;
            // Only from the screen on top: not from one sliding away, nor under a presented one.
            for (QWidget* p = this; p; p = p->parentWidget())
                if (p->property("ecmSlidingOut").toBool()) return;
            if (auto* win = qobject_cast<Window*>(window()))
                if (QWidget* top = win->keyLayer(); top && !top->isAncestorOf(this)) return;
            QAccessibleEvent shown(emptyLabel_, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
        },
        Qt::QueuedConnection);
}

void TableView::layoutVisible() {
    if (laying_) return;
    laying_ = true;
    const int width = rowWidth();
    const int left = rowLeft();
    const int viewHeight = viewport()->height();
    std::vector<TableViewCell*> placedCells;
    for (int pass = 0; pass < 6; ++pass) {
        recomputeOffsets();
        const int total = static_cast<int>(offsets_.empty() ? 0 : offsets_.back());
        QScrollBar* bar = verticalScrollBar();
        {
            QSignalBlocker block(bar);
            bar->setRange(0, std::max(0, total - viewHeight));
            bar->setPageStep(viewHeight);
        }
        if (anchor_ && anchor_->item < static_cast<int>(items_.size())) {
            const long long wanted = offsets_[anchor_->item] + anchor_->below;
            QSignalBlocker block(bar);
            bar->setValue(static_cast<int>(std::clamp<long long>(wanted, 0, bar->maximum())));
        }
        const int y0 = bar->value();
        const int y1 = y0 + viewHeight;

        // The items in view.
        std::vector<int> wanted;
        int first = itemAt(y0);
        if (first >= 0)
            for (int i = first; i < static_cast<int>(items_.size()) && offsets_[i] < y1; ++i)
                wanted.push_back(i);

        // Cells and headers that left the view go back to their pools.
        for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
            if (!std::binary_search(wanted.begin(), wanted.end(), it->first)) {
                enqueue(it->second);
                it = visibleCells_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = visibleHeaders_.begin(); it != visibleHeaders_.end();) {
            if (!std::binary_search(wanted.begin(), wanted.end(), it->first)) {
                it->second->hide();
                headerPool_.push_back(it->second);
                it = visibleHeaders_.erase(it);
            } else {
                ++it;
            }
        }

        bool heightsChanged = false;
        // Where the rows handled so far end with their measured heights: once measuring has
        // pushed the rest below the view, they are left for the next pass, which drops them.
        long long bottom = wanted.empty() ? 0 : offsets_[wanted.front()];
        for (int i : wanted) {
            if (heightsChanged && bottom >= y1) break;
            Item& item = items_[i];
            bottom += item.height; // grown below if measuring changes it
            if (item.kind != Kind::Row) {
                if (!visibleHeaders_.count(i)) {
                    QLabel* l = takeHeaderLabel();
                    l->setProperty("footer", item.kind == Kind::Footer);
                    l->setText(item.kind == Kind::Header
                                   ? dataSource_->titleForHeaderInSection(*this, item.section)
                                   : dataSource_->titleForFooterInSection(*this, item.section));
                    visibleHeaders_[i] = l;
                }
                continue;
            }
            auto found = visibleCells_.find(i);
            TableViewCell* cell = found == visibleCells_.end() ? nullptr : found->second;
            const bool placed = !cell;
            if (!cell) {
                cell = dataSource_->cellForRowAtIndexPath(*this, {item.section, item.row});
                if (!cell) cell = dequeueReusableCell(QStringLiteral("__missing"));
                if (cell->parentWidget() != viewport()) cell->setParent(viewport());
                visibleCells_[i] = cell;
                placedCells.push_back(cell);
                cell->layoutSubviews();
            }
            if (!item.measured) {
                // A cell filled with what it showed at its last measure keeps that height.
                int h = cell->measuredHeight_;
                if (!cell->keepsHeight_ || cell->measuredWidth_ != width || h <= 0) {
                    cell->resize(width, item.height);
                    h = measure(cell);
                    cell->measuredWidth_ = width;
                    cell->measuredHeight_ = h;
                }
                item.measured = true;
                item.known = true;
                if (h != item.height) {
                    bottom += h - item.height;
                    item.height = h;
                    offsetsDirty_ = true;
                    heightsChanged = true;
                }
            } else if (placed) {
                // Filled and not measured: its last measure may be of other content.
                cell->measuredWidth_ = -1;
            }
            cell->keepsHeight_ = false;
        }
        if (heightsChanged) continue;

        for (int i : wanted) {
            QRect r(left, static_cast<int>(offsets_[i] - y0), width, items_[i].height);
            if (auto it = visibleCells_.find(i); it != visibleCells_.end()) {
                it->second->setGeometry(r);
                it->second->show();
            } else if (auto h = visibleHeaders_.find(i); h != visibleHeaders_.end()) {
                h->second->setGeometry(r);
                h->second->show();
            }
        }
        keepChildrenInRowOrder(wanted);
        break;
    }
    // Only a reload's own layout holds the view on its anchor; later ones (a scroll, a
    // resize) start from where the view is.
    if (viewHeight > 0) anchor_.reset();
    laying_ = false;
    showCurrentMark();
    tellChangedNames(placedCells);
}

TableView::RowReading TableView::readRow(const IndexPath& ip) {
    auto read = [](const TableViewCell* cell) {
        return RowReading{cell->spokenName(), cell->isCheckable(), cell->isChecked()};
    };
    if (TableViewCell* cell = cellForRowAtIndexPath(ip)) return read(cell);
    if (!dataSource_ || itemIndexFor(ip) < 0) return {};
    fillingToRead_ = true;
    TableViewCell* spare = dataSource_->cellForRowAtIndexPath(*this, ip);
    fillingToRead_ = false;
    if (!spare) return {};
    spare->layoutSubviews();
    const RowReading reading = read(spare);
    if (indexPathForCell(spare)) return reading;
    if (spare->parentWidget() != viewport()) spare->setParent(viewport());
    // What it measured before was another row's texts.
    spare->measuredWidth_ = -1;
    enqueue(spare);
    return reading;
}

void TableView::tellChangedNames(const std::vector<TableViewCell*>& placed) {
    // A recycled cell speaks for its new row at once: a screen reader that keeps the names it
    // has read would otherwise say the row the cell showed before. Without one, Qt drops the
    // events, and the texts are not read for them.
    if (!QAccessible::isActive()) return;
    for (TableViewCell* cell : placed) {
        if (!cell->isVisibleTo(viewport())) continue;
        QString name = cell->spokenName();
        if (name == cell->toldName_) continue;
        cell->toldName_ = std::move(name);
        QAccessibleEvent changed(cell, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void TableView::keepChildrenInRowOrder(const std::vector<int>& shown) {
    std::vector<QWidget*> order;
    order.reserve(shown.size());
    for (int i : shown) {
        if (auto it = visibleCells_.find(i); it != visibleCells_.end())
            order.push_back(it->second);
        else if (auto h = visibleHeaders_.find(i); h != visibleHeaders_.end())
            order.push_back(h->second);
    }
    std::size_t next = 0;
    for (QObject* child : viewport()->children()) {
        if (next == order.size()) break;
        if (child == order[next])
            ++next;
        else if (std::find(order.begin() + next, order.end(), child) != order.end())
            break; // out of order
    }
    if (next == order.size()) return;
    for (QWidget* w : order)
        w->raise();
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    int index = itemIndexFor(ip);
    auto it = visibleCells_.find(index);
    return it == visibleCells_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (const auto& [index, c] : visibleCells_)
        if (c == cell) return IndexPath{items_[index].section, items_[index].row};
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (const auto& [index, c] : visibleCells_)
        out.push_back({items_[index].section, items_[index].row});
    return out;
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    std::vector<TableViewCell*> out;
    for (const auto& [index, c] : visibleCells_)
        out.push_back(c);
    return out;
}

QLabel* TableView::headerViewForSection(int section) const {
    for (const auto& [index, l] : visibleHeaders_)
        if (items_[index].kind == Kind::Header && items_[index].section == section) return l;
    return nullptr;
}

std::optional<std::pair<int, int>> TableView::rectForRow(const IndexPath& ip) const {
    int index = itemIndexFor(ip);
    if (index < 0) return std::nullopt;
    const_cast<TableView*>(this)->recomputeOffsets();
    return std::make_pair(static_cast<int>(offsets_[index]), items_[index].height);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip) {
    const int item = itemIndexFor(ip);
    if (item < 0) return;
    anchor_.reset();
    stopGlide();
    // Rows measured as they come into view move the row and the end of the list: scroll again
    // until the row, measured, stays in view.
    QScrollBar* bar = verticalScrollBar();
    for (int round = 0; round < kSettleRounds; ++round) {
        layoutVisible();
        recomputeOffsets();
        int top = static_cast<int>(offsets_[item]);
        const int bottom = top + items_[item].height;
        // A section's first row comes with its header, when both fit.
        if (item > 0 && items_[item - 1].kind == Kind::Header &&
            bottom - offsets_[item - 1] <= viewport()->height())
            top = static_cast<int>(offsets_[item - 1]);
        int wanted = bar->value();
        if (top < wanted)
            wanted = top;
        else if (bottom > wanted + viewport()->height())
            wanted = std::min(top, bottom - viewport()->height());
        // In view after a layout, the row is measured: where it is now is where it stays.
        if (wanted == bar->value()) return;
        bar->setValue(wanted);
    }
}

void TableView::showFromTopOrRow(std::optional<IndexPath> ip) {
    if (ip && itemIndexFor(*ip) < 0) ip.reset();
    if (current_ && current_ != ip)
        if (auto* old = cellForRowAtIndexPath(*current_)) old->setHighlighted(false);
    current_ = ip;
    anchor_.reset();
    stopGlide();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(0);
    layoutVisible();
    if (ip) {
        const int item = itemIndexFor(*ip);
        // Rows above it are measured as the view passes them: place it again until it stays.
        for (int round = 0; round < kSettleRounds; ++round) {
            recomputeOffsets();
            const int wanted = std::min(static_cast<int>(offsets_[item]), bar->maximum());
            if (wanted == bar->value()) break;
            bar->setValue(wanted);
            layoutVisible();
        }
    }
    showCurrentMark();
}

void TableView::tapRowAtIndexPath(const IndexPath& ip) {
    if (itemIndexFor(ip) < 0) return;
    TableViewCell* cell = cellForRowAtIndexPath(ip);
    if (cell && !cell->isUserInteractionEnabled()) return;
    if (delegate_) delegate_->didSelectRowAtIndexPath(*this, ip);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    if (auto* cell = cellForRowAtIndexPath(ip)) cell->setSelected(false, animated);
}

int TableView::cellWidgetCount() const {
    return static_cast<int>(
        viewport()->findChildren<TableViewCell*>(Qt::FindDirectChildrenOnly).size());
}

void TableView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // What a screen lays out over the rows (a line saying the list is empty) lines up with them.
    if (readableWidth_ > 0) insetLayout(viewport(), rowLeft());
    if (rowWidth() != lastWidth_) {
        lastWidth_ = rowWidth();
        // Wrapped texts change height with the width: measure again as rows come into view.
        for (auto& item : items_)
            if (item.kind == Kind::Row && rowHeightFor({item.section, item.row}) < 0)
                item.measured = false;
    }
    layoutVisible();
}

void TableView::hideEvent(QHideEvent* e) {
    stopGlide();
    QAbstractScrollArea::hideEvent(e);
    // The line would show with the list again before it could be told in its turn.
    if (emptyLabel_ && !emptyLabel_->isHidden()) {
        Unheard unheard;
        emptyLabel_->hide();
        emptyWithList_ = true;
    }
}

void TableView::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    if (emptyWithList_ && emptyLabel_) {
        emptyWithList_ = false;
        {
            Unheard unheard;
            emptyLabel_->show();
        }
        tellEmptyLine();
    }
    layoutVisible();
}

void TableView::scrollContentsBy(int, int) {
    // The user's scroll wins over a reload's anchor still waiting for a sized view.
    if (!laying_) anchor_.reset();
    layoutVisible();
}

void TableView::mousePressEvent(QMouseEvent* e) {
    pressedItem_ = -1;
    if (e->button() != Qt::LeftButton) return;
    pressPos_ = e->position().toPoint();
    drag_ = Drag{};
    drag_.pressed = true;
    drag_.stoppedGlide = isGliding();
    stopGlide();
    drag_.start = pressPos_;
    drag_.startValue = verticalScrollBar()->value();
    drag_.samples.emplace_back(pressPos_.y(), platform::current().clock->monotonicMillis());
    // A press that stops a glide only stops it.
    if (drag_.stoppedGlide) return;
    int index = itemAt(verticalScrollBar()->value() + pressPos_.y());
    if (index < 0 || items_[index].kind != Kind::Row) return;
    pressedItem_ = index;
    // The pointer leads now: no keyboard mark, but the keys go on from the row pressed.
    keyboardLeads_ = false;
    if (current_)
        if (auto* old = cellForRowAtIndexPath(*current_)) old->setMarked(false);
    current_ = IndexPath{items_[index].section, items_[index].row};
    if (auto it = visibleCells_.find(index); it != visibleCells_.end())
        if (it->second->isUserInteractionEnabled()) it->second->setHighlighted(true);
}

void TableView::mouseMoveEvent(QMouseEvent* e) {
    if (!drag_.pressed || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint at = e->position().toPoint();
    const std::int64_t now = platform::current().clock->monotonicMillis();
    drag_.samples.emplace_back(at.y(), now);
    // The speed is that of the last tenth of a second.
    while (drag_.samples.size() > 2 && now - drag_.samples.front().second > 100)
        drag_.samples.erase(drag_.samples.begin());
    if (!drag_.moving && (at - drag_.start).manhattanLength() <= kTapSlop) return;
    if (!drag_.moving) {
        // Dragging the list is no tap and shows no highlight.
        drag_.moving = true;
        if (auto it = visibleCells_.find(pressedItem_); it != visibleCells_.end())
            it->second->setHighlighted(false);
        pressedItem_ = -1;
    }
    verticalScrollBar()->setValue(drag_.startValue - (at.y() - drag_.start.y()));
}

void TableView::mouseReleaseEvent(QMouseEvent* e) {
    int pressed = pressedItem_;
    pressedItem_ = -1;
    if (e->button() != Qt::LeftButton) return;
    const Drag drag = std::exchange(drag_, Drag{});
    if (drag.moving && drag.samples.size() >= 2) {
        const auto& [fromY, fromMs] = drag.samples.front();
        const auto& [toY, toMs] = drag.samples.back();
        // Positive: the pointer went down, towards the top of the list.
        const double speed = toMs > fromMs ? double(toY - fromY) / double(toMs - fromMs) : 0.0;
        if (std::abs(speed) > kFlickSpeed) startGlide(-speed);
    }
    if (pressed < 0) return;
    if (auto it = visibleCells_.find(pressed); it != visibleCells_.end())
        it->second->setHighlighted(false);
    int index = itemAt(verticalScrollBar()->value() + e->position().toPoint().y());
    if (index != pressed) return;
    tapRowAtIndexPath({items_[index].section, items_[index].row});
}

void TableView::startGlide(double velocity) {
    glide_.start(velocity, Transition::enabled() && isVisible());
}

void TableView::stopGlide() {
    glide_.stop();
}

int TableView::nextRowItem(int item, int step) const {
    for (int i = item + step; i >= 0 && i < static_cast<int>(items_.size()); i += step)
        if (items_[i].kind == Kind::Row) return i;
    return -1;
}

int TableView::pageRowItem(int item, int step) const {
    const_cast<TableView*>(this)->recomputeOffsets();
    const long long page = std::max(1, viewport()->height());
    // The edge a screenful on from the row: below its top, or above its bottom.
    const long long y =
        step > 0 ? offsets_[item] + page : offsets_[item] + items_[item].height - page;
    int to = y < 0 ? -1 : y >= offsets_.back() ? -1 : itemAt(static_cast<int>(y));
    if (to < 0) return nextRowItem(step > 0 ? static_cast<int>(items_.size()) : -1, -step);
    if (items_[to].kind != Kind::Row) {
        const int row = nextRowItem(to, step > 0 ? -1 : 1);
        to = row >= 0 ? row : nextRowItem(to, step);
    }
    // A row taller than the view moves on by one.
    if (to == item || to < 0) {
        const int next = nextRowItem(item, step);
        return next < 0 ? item : next;
    }
    return to;
}

void TableView::moveCurrentTo(int item) {
    if (item < 0) return;
    keyboardLeads_ = true;
    const IndexPath ip{items_[item].section, items_[item].row};
    if (current_ && current_ != ip)
        if (auto* old = cellForRowAtIndexPath(*current_)) old->setMarked(false);
    current_ = ip;
    scrollToRowAtIndexPath(ip);
    showCurrentMark();
    tellCurrentFocused();
}

bool TableView::focusCurrentRow() {
    int item = current_ ? itemIndexFor(*current_) : -1;
    if (item < 0) item = nextRowItem(-1, 1);
    if (item < 0) return false;
    // The row is told after the list's own focus, so it is what is heard.
    keyboardLeads_ = true;
    setFocus(Qt::OtherFocusReason);
    moveCurrentTo(item);
    return true;
}

void TableView::tellCurrentFocused() {
    if (!current_) return;
    TableViewCell* cell = cellForRowAtIndexPath(*current_);
    if (!cell) return;
    // A screen reader reads the row it moved to, by the name it has now.
    QString name = cell->spokenName();
    if (name != cell->toldName_) {
        cell->toldName_ = std::move(name);
        QAccessibleEvent changed(cell, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    QAccessibleEvent focus(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void TableView::showCurrentMark() {
    if (!current_) return;
    const int item = itemIndexFor(*current_);
    auto it = visibleCells_.find(item);
    if (it == visibleCells_.end()) return;
    // Also the row a click made current, once the keyboard leads: it is the one Return opens.
    it->second->setMarked(hasFocus() && (keyboardLeads_ || FocusRing::keyboardLeads()));
}

void TableView::keyPressEvent(QKeyEvent* e) {
    const int current = current_ ? itemIndexFor(*current_) : -1;
    auto step = [&](int direction) {
        if (current < 0) {
            int i = itemAt(verticalScrollBar()->value());
            return i >= 0 && items_[i].kind == Kind::Row ? i : nextRowItem(i, 1);
        }
        const int next = nextRowItem(current, direction);
        return next < 0 ? current : next;
    };
    switch (e->key()) {
    case Qt::Key_Down:
        moveCurrentTo(step(1));
        return;
    case Qt::Key_Up:
        moveCurrentTo(step(-1));
        return;
    case Qt::Key_Home:
        moveCurrentTo(nextRowItem(-1, 1));
        return;
    case Qt::Key_End:
        moveCurrentTo(nextRowItem(static_cast<int>(items_.size()), -1));
        return;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        if (current < 0) {
            moveCurrentTo(step(1));
            return;
        }
        // The screenful on from the marked row is laid out, so measured, before the row at its
        // far edge is chosen: the marked row at the top for Page Down, at the bottom for Up.
        const int direction = e->key() == Qt::Key_PageDown ? 1 : -1;
        scrollToRowAtIndexPath(*current_);
        recomputeOffsets();
        const long long top = offsets_[current];
        verticalScrollBar()->setValue(static_cast<int>(
            direction > 0 ? top : top + items_[current].height - viewport()->height()));
        layoutVisible();
        moveCurrentTo(pageRowItem(current, direction));
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!current_ || e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            e->ignore(); // for the screen's own default action, if any
            return;
        }
        {
            // The row opened is the one the user sees marked.
            const IndexPath ip = *current_;
            keyboardLeads_ = true;
            scrollToRowAtIndexPath(ip);
            showCurrentMark();
            tapRowAtIndexPath(ip);
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(e);
    }
}

void TableView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    showCurrentMark();
    // As a list view does, the focus coming to the list is heard as its current row. Qt tells
    // the list's own focus once this returns: the row is told after it, so it is what is heard.
    if (keyboardLeads_)
        QTimer::singleShot(0, this, [this] {
            if (hasFocus() && keyboardLeads_) tellCurrentFocused();
        });
}

void TableView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    showCurrentMark();
}

} // namespace ui

/*
 * Lays out a row of item views from a fractional scroll offset and moves that offset by drag,
 * wheel, arrow keys and animation. reloadData asks the data source for every item at once and
 * keeps them in items_ by index; layoutItems places, scales, fades and stacks them from offset_.
 * While scrolling, setOffset changes offset_, lays out again and tells the delegate when the
 * rounded index changes. A drag follows the pointer and settle() snaps to the nearest item on
 * release; taps, the wheel and keys animate through scrollToItemAtIndex.
 */
#include "viewers/CarouselView.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace viewers {

CarouselView::CarouselView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

CarouselView::~CarouselView() {
    if (animation_) animation_->stop();
}

void CarouselView::setType(CarouselType t) {
    type_ = t;
    // Lays out at once with the spacing read at the last reloadData; the new type's default
    // spacing only applies from the next reloadData.
    layoutItems();
}

double CarouselView::option(CarouselOption o, double value) {
    // Without a delegate the built-in default is used.
    return delegate_ ? delegate_->valueForOption(*this, o, value) : value;
}

void CarouselView::reloadData() {
    // Old item and pool views are deleted; QPointer turns a view already destroyed elsewhere into
    // null, which delete ignores.
    for (auto& [index, item] : items_)
        delete item.data();
    items_.clear();
    for (auto& item : pool_)
        delete item.data();
    pool_.clear();
    // A negative count from the data source is treated as zero.
    count_ = dataSource_ ? std::max(0, dataSource_->numberOfItemsInCarousel(*this)) : 0;
    // Cover flow defaults to a quarter of an item width between items, the linear type to a whole
    // width; the delegate may override both options.
    spacing_ = option(CarouselOption::Spacing, type_ == CarouselType::CoverFlow ? 0.25 : 1.0);
    tilt_ = option(CarouselOption::Tilt, 0.9);
    // The old position is kept where possible, clamped into 0 … count − 1, so a reload with fewer
    // items lands on the last one.
    offset_ = count_ == 0 ? 0 : std::clamp(offset_, 0.0, double(count_ - 1));
    // Recorded without telling the delegate, so a reload on its own never reports an index change.
    lastIndex_ = currentItemIndex();
    for (int i = 0; i < count_; ++i) {
        QWidget* reuse = nullptr;
        if (!pool_.empty()) {
            reuse = pool_.back();
            pool_.pop_back();
        }
        QWidget* item = dataSource_->viewForItemAtIndex(*this, i, reuse);
        // A pooled view the data source did not return is deleted here, since the carousel owns
        // it.
        if (reuse && reuse != item) delete reuse;
        // A null view leaves a gap: items_ has no entry there and itemViewAtIndex gives null for
        // that index.
        if (!item) continue;
        adopt(item);
        items_[i] = item;
    }
    layoutItems();
}

void CarouselView::adopt(QWidget* item) {
    item->setParent(this);
    // Items let the mouse through so presses reach the carousel, which finds the hit item itself
    // with indexOfItemAt.
    item->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    item->show();
}

int CarouselView::currentItemIndex() const {
    if (count_ == 0) return -1;
    // Rounds to the nearest item: offset 2.49 gives 2 and 2.5 gives 3, since lround rounds halves
    // away from zero.
    return std::clamp(static_cast<int>(std::lround(offset_)), 0, count_ - 1);
}

QWidget* CarouselView::itemViewAtIndex(int index) const {
    auto it = items_.find(index);
    return it == items_.end() ? nullptr : it->second.data();
}

void CarouselView::scrollToItemAtIndex(int index, bool animated) {
    if (count_ == 0) return;
    // The index is clamped, so scrolling past either end stops at the first or last item.
    double target = std::clamp(index, 0, count_ - 1);
    if (animation_) animation_->stop();
    // A hidden view jumps straight to the target, as there is nothing to animate.
    if (!animated || !isVisible()) {
        setOffset(target);
        return;
    }
    auto* a = new QVariantAnimation(this);
    a->setStartValue(offset_);
    a->setEndValue(target);
    // Each frame passes through setOffset, so the delegate hears of index changes during the 250
    // ms ease-out.
    a->setDuration(250);
    a->setEasingCurve(QEasingCurve::OutCubic);
    connect(a, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setOffset(v.toDouble()); });
    animation_ = a;
    // The animation deletes itself when it ends or is stopped, and the QPointer animation_ then
    // reads null.
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void CarouselView::setOffset(double offset) {
    offset_ = count_ == 0 ? 0 : std::clamp(offset, 0.0, double(count_ - 1));
    layoutItems();
    int now = currentItemIndex();
    // The delegate hears only of changes of the rounded index, not of every offset step.
    if (now != lastIndex_) {
        lastIndex_ = now;
        if (delegate_) delegate_->carouselCurrentItemIndexDidChange(*this);
    }
}

// Each item keeps the size its data source gave it at the front; behind, it shrinks and dims.
void CarouselView::layoutItems() {
    const QPointF centre(width() / 2.0, height() / 2.0);
    std::vector<std::pair<double, QWidget*>> order;
    for (auto& [index, item] : items_) {
        if (!item) continue;
        // The first size seen is stored on the item as its base, so the scaled geometry set below
        // never feeds back into the next layout.
        QSize base = item->property("carouselBaseSize").toSize();
        if (!base.isValid()) {
            base = item->size();
            item->setProperty("carouselBaseSize", base);
        }
        // d is the signed distance from the current position in items: 0 in the middle, negative
        // to the left.
        double d = index - offset_;
        double scale = 1.0;
        double x = centre.x() + d * spacing_ * base.width();
        if (type_ == CarouselType::CoverFlow) {
            // The neighbours turn away (here: shrink) and stand aside by half the tilt, the
            // others follow at the spacing.
            double clamped = std::clamp(d, -1.0, 1.0);
            // Example with tilt 0.9, spacing 0.25 and an item 200 wide: at d = 1 the item is
            // scaled to 0.75 and centred (0.45 + 0.25) × 200 = 140 pixels right of the middle; at
            // d = 2 it is full size, at (0.45 + 0.5) × 200 = 190.
            scale = 1.0 - 0.25 * std::abs(clamped);
            x = centre.x() + (clamped * 0.5 * tilt_ + d * spacing_) * base.width();
        }
        // Sides never drop below one pixel.
        QSize s(std::max(1, int(base.width() * scale)), std::max(1, int(base.height() * scale)));
        item->setGeometry(int(x - s.width() / 2.0), int(centre.y() - s.height() / 2.0), s.width(),
                          s.height());
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(item->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(item);
            item->setGraphicsEffect(fade);
        }
        // Opacity falls by 0.3 per item of distance down to 0.35: 1 in the middle, 0.7 next to it,
        // 0.4 two away, 0.35 beyond.
        fade->setOpacity(std::max(0.35, 1.0 - 0.3 * std::abs(d)));
        // Items four or more places away are hidden.
        item->setVisible(std::abs(d) < 4.0);
        order.emplace_back(std::abs(d), item);
    }
    // The nearest item is on top.
    std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [distance, item] : order)
        item->raise();
}

int CarouselView::indexOfItemAt(QPoint p) const {
    int best = -1;
    // Where items overlap, the one nearest the offset wins, matching the stacking in layoutItems;
    // hidden items are never hit.
    double bestDistance = 1e9;
    for (auto& [index, item] : items_) {
        if (!item || !item->isVisible() || !item->geometry().contains(p)) continue;
        double distance = std::abs(index - offset_);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return best;
}

void CarouselView::settle() {
    // Snaps to the nearest item after a drag.
    scrollToItemAtIndex(currentItemIndex(), true);
}

void CarouselView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutItems();
}

void CarouselView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A press stops a running scroll so a drag starts from where the animation had got to.
    if (animation_) animation_->stop();
    pressed_ = true;
    dragged_ = false;
    pressPos_ = e->position().toPoint();
    pressOffset_ = offset_;
}

void CarouselView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    int dx = e->position().toPoint().x() - pressPos_.x();
    // A move of more than 6 pixels turns the press into a drag; below that the release counts as a
    // tap.
    if (std::abs(dx) > 6) dragged_ = true;
    if (!dragged_) return;
    // One item per 37.5% of the width, and dragging left (dx < 0) raises the offset: at 800 pixels
    // wide the step is 300, so a drag of −600 moves two items on.
    double step = std::max(1.0, width() * 0.375);
    setOffset(pressOffset_ - dx / step);
}

void CarouselView::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_) return;
    pressed_ = false;
    if (dragged_) {
        settle();
        return;
    }
    // A tap selects the front-most item under the pointer; the delegate hears of it before the
    // scroll starts.
    int index = indexOfItemAt(e->position().toPoint());
    if (index < 0) return;
    if (delegate_) delegate_->didSelectItemAtIndex(*this, index);
    if (index != currentItemIndex()) scrollToItemAtIndex(index, true);
}

void CarouselView::wheelEvent(QWheelEvent* e) {
    // Horizontal wheel movement wins over vertical; any negative delta moves exactly one item on,
    // whatever its size.
    int delta = e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y();
    if (delta == 0) return;
    scrollToItemAtIndex(currentItemIndex() + (delta < 0 ? 1 : -1), true);
}

void CarouselView::keyPressEvent(QKeyEvent* e) {
    // Arrow keys move one item; any other key goes on to QWidget's handler.
    if (e->key() == Qt::Key_Right)
        scrollToItemAtIndex(currentItemIndex() + 1, true);
    else if (e->key() == Qt::Key_Left)
        scrollToItemAtIndex(currentItemIndex() - 1, true);
    else
        QWidget::keyPressEvent(e);
}

} // namespace viewers

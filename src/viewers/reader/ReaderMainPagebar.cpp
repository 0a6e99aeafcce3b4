/*
 * Builds the bar at the bottom of the reader. It holds a row of small page thumbnails spread over
 * the document, a larger thumbnail that slides to the page in view, and a page-number box with a
 * hairline above the bar, both floating in the parent. A ReaderTrackControl lies over the
 * thumbnails and turns a pointer position into a page. While dragging, the label and large
 * thumbnail follow at once, and the delegate is asked to go to a page once the pointer has rested
 * 250 ms on it. On release the jump happens at once, and the track ignores the mouse for 250 ms.
 * alpha_ records whether the bar was last shown or hidden.
 */
#include "viewers/reader/ReaderMainPagebar.h"

#include "platform/Platform.h"
#include "ui/Strings.h"
#include "ui/Style.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderFade.h"
#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbRequest.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// One small thumbnail's width of 33 plus a 2-point gap.
constexpr int kThumbSlot = 35;
constexpr int kSmallW = 33, kSmallH = 42, kLargeW = 48, kLargeH = 63;
constexpr int kRowInset = 4;
constexpr int kLabelFontSize = 16;
constexpr int kBoxWidth = 96;

// An unknown page count counts as 0. The row then has no thumbnails, the label reads "n of 0", and
// the track always gives page 1.
std::int64_t pageCountOf(const ReaderDocument& d) {
    return d.pageCount().value_or(0);
}

} // namespace

ReaderTrackControl::ReaderTrackControl(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setAttribute(Qt::WA_NoSystemBackground);
}

// Clamps to [0, width - 1]; for a width of 0 the upper bound is raised to 0, so the value is 0.
double ReaderTrackControl::limitValue(double x) const {
    const double minX = 0, maxX = width() - 1;
    return std::clamp(x, minX, std::max(minX, maxX));
}

void ReaderTrackControl::beginTracking(double x) {
    value_ = limitValue(x);
    emit touchDown();
}

void ReaderTrackControl::continueTracking(double x) {
    // Drag positions outside the control are ignored, not clamped, so the value stays at the last
    // point inside. Press and release positions are clamped instead.
    if (x < 0 || x >= width()) return;
    const double v = limitValue(x);
    // valueChanged is sent only when the position actually changes.
    if (v != value_) {
        value_ = v;
        emit valueChanged();
    }
}

void ReaderTrackControl::endTracking(double x, bool) {
    value_ = limitValue(x);
    emit touchUp();
}

void ReaderTrackControl::mousePressEvent(QMouseEvent* e) {
    beginTracking(e->position().x());
}
void ReaderTrackControl::mouseMoveEvent(QMouseEvent* e) {
    continueTracking(e->position().x());
}
void ReaderTrackControl::mouseReleaseEvent(QMouseEvent* e) {
    endTracking(e->position().x(), rect().contains(e->position().toPoint()));
}

ReaderPagebarShadow::ReaderPagebarShadow(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ReaderPagebarShadow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    // A grey that is fully transparent at the top and opaque at the bottom.
    gradient.setColorAt(0, QColor::fromRgbF(0.42f, 0.42f, 0.42f, 0.0f));
    gradient.setColorAt(1, QColor::fromRgbF(0.42f, 0.42f, 0.42f, 1.0f));
    painter.fillRect(rect(), gradient);
}

ReaderPagebarThumb::ReaderPagebarThumb(const QRect& frame, bool small, QWidget* parent)
    : ReaderThumbView(frame, parent) {
    // Small thumbnails are filled at alpha 0.6, the large one at 0.7. The image view covers the
    // whole thumbnail with a 1-point border.
    const QString grey = small ? "0.6" : "0.7";
    const QString fill = QString("rgba(204, 204, 204, %1)").arg(grey);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("ReaderPagebarThumb { background-color: " + fill + "; }");
    imageView_->setGeometry(rect());
    imageView_->setAttribute(Qt::WA_StyledBackground);
    imageView_->setStyleSheet("background-color: " + fill +
                              "; border: 1px solid rgba(102, 102, 102, 0.6);");
}

namespace {

// The dark box under the page number, with a soft shadow of 2 points around it (black at 0.6).
class PageNumberBox : public QWidget {
public:
    static constexpr int kShadow = 2;
    explicit PageNumberBox(QWidget* parent) : QWidget(parent) {
        setObjectName("ReaderPageNumberView");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // The box's own rectangle inside the view (the view is larger by the shadow).
    QRect box() const { return rect().adjusted(kShadow, kShadow, -kShadow, -kShadow); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        // Rings are drawn from the outside in. For kShadow 2, the outer ring has alpha 153·1/3/2 =
        // 25, and the inner one is painted with 51 over it, so the shadow darkens toward the box.
        for (int i = kShadow; i >= 1; --i) {
            painter.setBrush(
                QColor(0, 0, 0, static_cast<int>(153.0 * (kShadow - i + 1) / (kShadow + 1) / 2)));
            painter.drawRect(QRectF(box()).adjusted(-i, -i, i, i));
        }
        // Alpha 102 of 255, a 0.4 black.
        painter.fillRect(box(), QColor(0, 0, 0, 102));
    }
};

// White text with a black shadow one point below it, drawn here rather than by a graphics
// effect, so that the box around it can fade.
class ShadowLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(Qt::black);
        // The black pass first and one point lower, so the white text covers it except along the
        // bottom.
        painter.drawText(rect().translated(0, 1), static_cast<int>(alignment()), text());
        painter.setPen(Qt::white);
        painter.drawText(rect(), static_cast<int>(alignment()), text());
    }
};

} // namespace

ReaderMainPagebar::ReaderMainPagebar(const QRect& frame, std::shared_ptr<ReaderDocument> document,
                                     QWidget* parent)
    : QWidget(parent), document_(std::move(document)) {
    assert(document_);
    setGeometry(frame);
    setAttribute(Qt::WA_StyledBackground);
    // The bar is a light grey at alpha 0.94.
    setBackgroundColour(QColor::fromRgbF(0.94f, 0.94f, 0.94f, 0.94f));

    // The hairline just above the bar and the page number box float over the parent.
    QWidget* floating = parent ? parent : this;
    line_ = new QWidget(floating);
    line_->setObjectName("ReaderPagebarLine");
    line_->setAttribute(Qt::WA_TransparentForMouseEvents);
    line_->setAttribute(Qt::WA_StyledBackground);
    line_->setStyleSheet(
        "background-color: " + ui::cssColor(QColor::fromRgbF(0.64f, 0.64f, 0.64f, 0.94f)) + ";");

    // Without a parent, the floating views become children of the bar and are placed in its own
    // coordinates.
    pageNumberView_ = new PageNumberBox(floating);
    pageNumberLabel_ = new ShadowLabel(pageNumberView_);
    pageNumberLabel_->setObjectName("ReaderPageNumberLabel");
    pageNumberLabel_->setAlignment(Qt::AlignCenter);
    pageNumberLabel_->setStyleSheet("color: white; background: transparent;");
    QFont font = pageNumberLabel_->font();
    font.setPixelSize(kLabelFontSize);
    pageNumberLabel_->setFont(font);
    pageNumberLabel_->setGeometry(PageNumberBox::kShadow + 4, PageNumberBox::kShadow + 2, 96 - 8,
                                  30 - 4);
    // Placed before the track control exists; placement touches only the box, its label and the
    // hairline.
    placeFloatingViews();

    // Starts over the whole bar; layoutRow narrows it to the thumbnail row.
    trackControl_ = new ReaderTrackControl(rect(), this);
    connect(trackControl_, &ReaderTrackControl::touchDown, this,
            [this] { trackViewTouchDown(trackControl_); });
    connect(trackControl_, &ReaderTrackControl::valueChanged, this,
            [this] { trackViewValueChanged(trackControl_); });
    connect(trackControl_, &ReaderTrackControl::touchUp, this,
            [this] { trackViewTouchUp(trackControl_); });
    updatePageNumberText(document_->pageNumber());
}

// The timers' callbacks capture this, so they are cancelled first. The floating views belong to
// the bar's parent, which would otherwise keep them after the bar is gone.
ReaderMainPagebar::~ReaderMainPagebar() {
    stopTimers();
    // The floating views live in the parent; they go with the bar.
    delete pageNumberView_.data();
    delete line_.data();
}

void ReaderMainPagebar::stopTimers() {
    if (trackTimer_) trackTimer_->cancel();
    if (enableTimer_) enableTimer_->cancel();
    trackTimer_.reset();
    enableTimer_.reset();
}

void ReaderMainPagebar::setBackgroundColour(QColor colour) {
    setStyleSheet("ReaderMainPagebar { background-color: " + ui::cssColor(colour) + "; }");
}

void ReaderMainPagebar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRow();
}

void ReaderMainPagebar::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A change of height alone moves the bar without resizing it.
    placeFloatingViews();
}

void ReaderMainPagebar::placeFloatingViews() {
    // The label box floats above the bar, centred (phone placement); the hairline lies just
    // above the top edge.
    const int shadow = PageNumberBox::kShadow;
    // The floating views take the bar's position when they live in the parent, and (0, 0) when
    // they are the bar's own children.
    const QPoint origin = pageNumberView_->parentWidget() != this ? pos() : QPoint(0, 0);
    // Centred over the bar, with the box's top 46 points above the bar's top. For a 320-wide bar
    // and a 96-wide box: x = 112 - 2 = 110, width 100, height 34.
    pageNumberView_->setGeometry(origin.x() + (width() - boxWidth_) / 2 - shadow,
                                 origin.y() - 46 - shadow, boxWidth_ + 2 * shadow, 30 + 2 * shadow);
    pageNumberLabel_->setGeometry(shadow + 4, shadow + 2, boxWidth_ - 8, 30 - 4);
    line_->setGeometry(origin.x(), origin.y() - 1, width(), 1);
    // Keeps the box above siblings added to the parent later.
    pageNumberView_->raise();
}

void ReaderMainPagebar::layoutRow() {
    placeFloatingViews();

    const QRect area = rect().adjusted(kRowInset, 0, -kRowInset, 0);
    const std::int64_t pages = pageCountOf(*document_);
    // As many 35-point slots as fit, but no more than there are pages. A 320-wide bar leaves 312,
    // or 8 slots; a 5-page document gets 5.
    const std::int64_t thumbs = std::min<std::int64_t>(area.width() / kThumbSlot, pages);
    // The last slot's 2-point gap is dropped: 8 thumbnails give 278. With none, the width -2 is
    // raised to 0.
    const int controlWidth = static_cast<int>(thumbs * kThumbSlot - 2);
    trackControl_->setGeometry(static_cast<int>((width() - controlWidth) * 0.5), area.y(),
                               std::max(controlWidth, 0), area.height());
    // The large thumbnail is made once, on the first layout, and is afterwards only moved and
    // refilled.
    if (!pageThumbView_) {
        pageThumbView_ = new ReaderPagebarThumb(
            QRect(0, static_cast<int>((area.height() - kLargeH) * 0.5), kLargeW, kLargeH), false,
            trackControl_);
        pageThumbView_->show();
        updatePageThumbView(document_->pageNumber());
    }
    // A copy: thumbnails this layout reaches are struck from it, and the rest are hidden but kept,
    // so that a wider layout can show them again.
    auto remaining = miniThumbViews_;
    // Spreads the first page to the last over the slots. For 100 pages and 8 thumbnails the step
    // is 100/7 ≈ 14.29, giving pages 1, 15, 29 … and 101, which is clamped to 100. Since the step
    // exceeds 1, each slot gets a different page.
    const double step = static_cast<double>(pages) / std::max<std::int64_t>(thumbs - 1, 1);
    const int y = static_cast<int>((area.height() - kSmallH) * 0.5);
    for (std::int64_t i = 0; i < thumbs; ++i) {
        const std::int64_t page =
            std::min<std::int64_t>(pages, static_cast<std::int64_t>(step * i + 1));
        const QRect frame(static_cast<int>(kThumbSlot * i), y, kSmallW, kSmallH);
        auto found = miniThumbViews_.find(page);
        if (found != miniThumbViews_.end()) {
            found->second->show();
            remaining.erase(page);
            if (found->second->geometry() != frame) found->second->setGeometry(frame);
        } else {
            auto* thumb = new ReaderPagebarThumb(frame, true, trackControl_);
            auto request = ReaderThumbRequest::newForView(
                thumb->target(), document_->fileURL(), document_->password(), document_->guid(),
                page, platform::pdf::Size{kSmallW, kSmallH});
            // An image the cache returns at once is shown now.
            if (auto image = ReaderThumbCache::sharedInstance()->thumbRequest(request, false))
                thumb->showImage(image);
            thumb->show();
            miniThumbViews_[page] = thumb;
        }
    }
    for (auto& [page, thumb] : remaining)
        thumb->hide();
    // The large thumbnail stays above the small ones it slides over.
    pageThumbView_->raise();
}

void ReaderMainPagebar::updatePageNumberText(std::int64_t page) {
    // labelTag_ holds the page the label last showed, so repeated calls for one page do nothing.
    if (page == labelTag_) return;
    const QString text = ui::locFormat(
        "%i of %i", {QString::number(page), QString::number(pageCountOf(*document_))});
    // The font shrinks to fit the label's width, down to three quarters of its size.
    QFont font = pageNumberLabel_->font();
    int size = kLabelFontSize;
    // Sizes 16 down to 13 are measured against 88 points, the default box less its insets. If none
    // fits, the loop ends at 12, three quarters of 16, without measuring it.
    for (; size > kLabelFontSize * 3 / 4; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= kBoxWidth - 8) break;
    }
    font.setPixelSize(size);
    // Through the style sheet: the application's sheet would override a plain font.
    pageNumberLabel_->setStyleSheet(
        QString("color: white; background: transparent; font-size: %1px;").arg(size));
    pageNumberLabel_->setText(text);
    labelTag_ = page;
    // A text still too wide at the smallest size (large page counts in a wide font) widens the
    // box rather than losing digits.
    const int needed = QFontMetrics(font).horizontalAdvance(text) + 2 * 4 + 2;
    // The text's width at the final size, plus 4 on each side and 2 spare. A text 100 points wide
    // gives a box of 110; the box never drops below 96.
    const int boxWidth = std::max(kBoxWidth, needed);
    if (boxWidth != boxWidth_) {
        boxWidth_ = boxWidth;
        placeFloatingViews();
    }
}

void ReaderMainPagebar::updatePageThumbView(std::int64_t page) {
    if (!pageThumbView_) return;
    const std::int64_t pages = pageCountOf(*document_);
    if (pages > 1) {
        // Maps page 1 to the left end and the last page to the right end of the track. For a track
        // of 278 and 100 pages, page 50 sits at 230/99·49 ≈ 113.8, so 113. With one page it does
        // not move.
        const int x =
            static_cast<int>(static_cast<double>(trackControl_->width() - kLargeW) /
                             static_cast<double>(pages - 1) * static_cast<double>(page - 1));
        if (pageThumbView_->x() != x) pageThumbView_->move(x, pageThumbView_->y());
    }
    // The tag holds the page the large thumbnail shows. Only a new page clears the view and
    // requests a new image.
    if (page != pageThumbView_->tag()) {
        pageThumbView_->setTag(page);
        pageThumbView_->reuse();
        auto request = ReaderThumbRequest::newForView(
            pageThumbView_->target(), document_->fileURL(), document_->password(),
            document_->guid(), page, platform::pdf::Size{kLargeW, kLargeH});
        pageThumbView_->showImage(ReaderThumbCache::sharedInstance()->thumbRequest(request, true));
    }
}

void ReaderMainPagebar::updatePagebarViews() {
    const std::int64_t page = document_->pageNumber();
    updatePageNumberText(page);
    updatePageThumbView(page);
}

void ReaderMainPagebar::updatePagebar() {
    // A hidden bar is not refreshed; showPagebar refreshes it as it appears.
    if (alpha_ > 0) updatePagebarViews();
}

void ReaderMainPagebar::hidePagebar() {
    // alpha_ holds the state last asked for, so a repeated hide or show starts no second fade. The
    // bar, box and hairline fade together.
    if (alpha_ <= 0) return;
    alpha_ = 0.0;
    ReaderFade::fadeOut(this);
    ReaderFade::fadeOut(pageNumberView_);
    ReaderFade::fadeOut(line_);
}

void ReaderMainPagebar::showPagebar() {
    if (alpha_ >= 1) return;
    alpha_ = 1.0;
    updatePagebarViews();
    ReaderFade::fadeIn(this);
    ReaderFade::fadeIn(pageNumberView_);
    ReaderFade::fadeIn(line_);
}

std::int64_t ReaderMainPagebar::trackViewPageNumber(ReaderTrackControl* control) const {
    const std::int64_t pages = pageCountOf(*document_);
    // With no pages, or a track of zero width, page 1 is returned.
    if (pages < 1 || control->width() <= 0) return 1;
    const double perPage = static_cast<double>(control->width()) / static_cast<double>(pages);
    // Each page owns an equal share of the width. With 278 points and 100 pages, a value of 139
    // gives 139/2.78 + 1 = 51, and the largest value, 277, gives 100.
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(control->value() / perPage) + 1, 1,
                                    pages);
}

void ReaderMainPagebar::trackViewTouchDown(ReaderTrackControl* control) {
    const std::int64_t page = trackViewPageNumber(control);
    // Touching at the page already in view starts no timer; the tag still records it.
    if (page != document_->pageNumber()) {
        updatePageNumberText(page);
        updatePageThumbView(page);
        restartTrackTimer();
    }
    control->tag = page;
}

void ReaderMainPagebar::trackViewValueChanged(ReaderTrackControl* control) {
    const std::int64_t page = trackViewPageNumber(control);
    // Only a change of page refreshes the views and restarts the timer, so the jump waits until
    // the pointer has stayed on one page for 250 ms.
    if (page != control->tag) {
        updatePageNumberText(page);
        updatePageThumbView(page);
        control->tag = page;
        restartTrackTimer();
    }
}

void ReaderMainPagebar::trackViewTouchUp(ReaderTrackControl* control) {
    // Release decides at once, so the pending jump from dragging is dropped.
    if (trackTimer_) trackTimer_->cancel();
    trackTimer_.reset();
    if (control->tag != document_->pageNumber()) {
        // For 250 ms the track lets pointer input through while the delegate moves to the page.
        control->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        if (delegate_) delegate_->pagebarGotoPage(this, control->tag);
        startEnableTimer();
    }
    // 0 marks that no touch is in progress.
    control->tag = 0;
}

void ReaderMainPagebar::restartTrackTimer() {
    if (trackTimer_) trackTimer_->cancel();
    // The callback captures this; stopTimers cancels it before the bar is destroyed.
    trackTimer_ = platform::current().mainLoop->after(std::chrono::milliseconds(250),
                                                      [this] { trackTimerFired(); });
}

void ReaderMainPagebar::startEnableTimer() {
    if (enableTimer_) enableTimer_->cancel();
    enableTimer_ = platform::current().mainLoop->after(std::chrono::milliseconds(250),
                                                       [this] { enableTimerFired(); });
}

void ReaderMainPagebar::trackTimerFired() {
    // Reset first, so a later restart does not cancel a handle that has already run.
    trackTimer_.reset();
    if (trackControl_->tag != document_->pageNumber() && delegate_)
        delegate_->pagebarGotoPage(this, trackControl_->tag);
}

void ReaderMainPagebar::enableTimerFired() {
    enableTimer_.reset();
    trackControl_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

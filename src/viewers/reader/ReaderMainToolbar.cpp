/*
 * Builds the reader's top bar. UIXToolbarView paints a styled background and keeps a 1-pixel
 * hairline just under its bottom edge, placing it again on every resize and move.
 * ReaderMainToolbar adds a close button, a thumbnails button and a middle-elided title, and passes
 * each button tap to its delegate when one is set. Hiding and showing fade the bar and its
 * hairline together, and alpha_ records the target state so a repeated call does nothing. The
 * bookmark icon follows markTag_, which starts at the int64 minimum to mean that no state has been
 * set yet.
 */
#include "viewers/reader/ReaderMainToolbar.h"

#include "ui/Strings.h"
#include "ui/Style.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderFade.h"
#include "viewers/reader/ReaderThumbView.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <algorithm>
#include <cassert>

namespace {

// A flat button whose icon fills the whole frame, so a 40 by 40 frame gives a 40 by 40 icon.
QPushButton* makeButton(QWidget* parent, const QRect& frame, const char* image) {
    auto* button = new QPushButton(parent);
    button->setGeometry(frame);
    button->setFlat(true);
    button->setIcon(QIcon(QPixmap::fromImage(readerImageNamed(image))));
    button->setIconSize(frame.size());
    // Tab reaches it (a click leaves no focus on it); the focused button shows a ring.
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet("QPushButton { border: none; background: transparent; } "
                          "QPushButton:focus { border: 2px solid white; border-radius: 6px; }");
    return button;
}

} // namespace

UIXToolbarView::UIXToolbarView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setAttribute(Qt::WA_StyledBackground);
    setBackgroundColour(QColor::fromRgbF(0.94f, 0.94f, 0.94f, 0.94f));
    // The line is parented to the bar's parent when one is given, so it can sit below the bar
    // instead of inside it. It ignores the mouse so clicks fall through to whatever lies under it.
    line_ = new QWidget(parent ? parent : this);
    line_->setObjectName("UIXToolbarLine");
    line_->setAttribute(Qt::WA_TransparentForMouseEvents);
    line_->setAttribute(Qt::WA_StyledBackground);
    line_->setStyleSheet(
        "background-color: " + ui::cssColor(QColor::fromRgbF(0.64f, 0.64f, 0.64f, 0.94f)) + ";");
    placeHairline();
}

// When the hairline lives in the parent, destroying the bar would not remove it, so it is deleted
// here. QPointer gives null if the line is already gone, and deleting null does nothing.
UIXToolbarView::~UIXToolbarView() {
    delete line_.data();
}

// The rule is limited to these toolbar types, so the buttons and the title label do not take the
// background colour.
void UIXToolbarView::setBackgroundColour(QColor colour) {
    setStyleSheet("UIXToolbarView, ReaderMainToolbar, ThumbsMainToolbar { background-color: " +
                  ui::cssColor(colour) + "; }");
}

// A line in the parent uses the parent's coordinates, so it starts at the bar's position. A bar at
// (0, 20) that is 68 high gets its line at y = 88, as wide as the bar.
void UIXToolbarView::placeHairline() {
    if (!line_) return;
    const QPoint origin = line_->parentWidget() != this ? pos() : QPoint(0, 0);
    line_->setGeometry(origin.x(), origin.y() + height(), width(), 1);
    line_->raise();
}

void UIXToolbarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHairline();
}

void UIXToolbarView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeHairline();
}

// It ignores the mouse and has no system background, so the gradient paints over whatever lies
// behind it.
UIXToolbarShadow::UIXToolbarShadow(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void UIXToolbarShadow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor::fromRgbF(0.24f, 0.24f, 0.24f, 1.0f));
    gradient.setColorAt(1, QColor::fromRgbF(0.24f, 0.24f, 0.24f, 0.0f));
    painter.fillRect(rect(), gradient);
}

// The buttons are placed from the width at construction, and resizeEvent moves the thumbs button
// later. A width of 768 puts it at x = 704. The lambdas use the toolbar as their connection
// context, so they are disconnected when it is destroyed.
ReaderMainToolbar::ReaderMainToolbar(const QRect& frame, std::shared_ptr<ReaderDocument> document,
                                     QWidget* parent)
    : UIXToolbarView(frame, parent), document_(std::move(document)) {
    assert(document_);
    const int w = width();
    doneButton_ = makeButton(this, QRect(14, 14, 40, 40), "Reader-Close");
    doneButton_->setAccessibleName(ui::loc("strlocAccess_ReaderClose"));
    QObject::connect(doneButton_, &QPushButton::clicked, this,
                     [this] { doneButtonTapped(doneButton_); });
    thumbsButton_ = makeButton(this, QRect(w - 64, 14, 40, 40), "Reader-Thumbs");
    thumbsButton_->setAccessibleName(ui::loc("strlocAccess_ReaderThumbs"));
    QObject::connect(thumbsButton_, &QPushButton::clicked, this,
                     [this] { thumbsButtonTapped(thumbsButton_); });
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName("titleLabel");
    // Plain text, so a title with markup in it is shown literally.
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setStyleSheet(
        "QLabel { color: white; font-weight: bold; background: transparent; }");
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The accessible name and the tooltip get the full title, while the label shows it shortened.
void ReaderMainToolbar::setTitle(const QString& title) {
    title_ = title;
    titleLabel_->setAccessibleName(title);
    titleLabel_->setToolTip(title);
    placeTitle();
}

// The left edge is 64. At width 768 the label spans 64 to 704 and ends where the thumbs button
// starts. Below width 128 the width is clamped to 0. Polishing first applies the bold font from
// the style sheet, so the elision is measured with the font that is actually drawn.
void ReaderMainToolbar::placeTitle() {
    // Between the buttons, with their margins.
    const int left = 14 + 40 + 10;
    const int w = std::max(0, width() - 2 * left);
    titleLabel_->ensurePolished();
    titleLabel_->setGeometry(left, 14, w, 40);
    titleLabel_->setText(titleLabel_->fontMetrics().elidedText(title_, Qt::ElideMiddle, w));
}

// The base class places the hairline first. The guards cover resize events that arrive before the
// members are built.
void ReaderMainToolbar::resizeEvent(QResizeEvent* event) {
    UIXToolbarView::resizeEvent(event);
    // The thumbs button keeps its distance from the right edge.
    if (thumbsButton_) thumbsButton_->move(event->size().width() - 64, thumbsButton_->y());
    if (titleLabel_) placeTitle();
}

// alpha_ changes at once, before the fade has finished, so a second call returns early.
void ReaderMainToolbar::hideToolbar() {
    if (alpha_ <= 0) return;
    alpha_ = 0.0;
    ReaderFade::fadeOut(this);
    ReaderFade::fadeOut(line_);
}

// The icon is refreshed before fading in because setBookmarkState skips the icon change while the
// bar is hidden.
void ReaderMainToolbar::showToolbar() {
    if (alpha_ >= 1) return;
    updateBookmarkImage();
    alpha_ = 1.0;
    ReaderFade::fadeIn(this);
    ReaderFade::fadeIn(line_);
}

void ReaderMainToolbar::setBookmarkState(bool state) {
    if (!markButton_) return;
    // markTag_ 1 means set. From the initial minimum, a call with false compares equal, so the tag
    // stays at the minimum and updateBookmarkImage still shows no icon.
    if (state != (markTag_ == 1)) {
        if (alpha_ > 0) markButton_->setIcon(state ? markImageY_ : markImageN_);
        markTag_ = state ? 1 : 0;
    }
    if (!markButton_->isEnabled()) markButton_->setEnabled(true);
}

void ReaderMainToolbar::updateBookmarkImage() {
    if (!markButton_) return;
    // The icon is left alone while no state has been set. Any other nonzero tag picks the set
    // image.
    if (markTag_ != std::numeric_limits<std::int64_t>::min())
        markButton_->setIcon(markTag_ ? markImageY_ : markImageN_);
    if (!markButton_->isEnabled()) markButton_->setEnabled(true);
}

// Each tap handler below only forwards to the delegate. With no delegate the tap is dropped.
void ReaderMainToolbar::doneButtonTapped(QPushButton* s) {
    if (delegate_) delegate_->tappedInToolbarDoneButton(this, s);
}
void ReaderMainToolbar::thumbsButtonTapped(QPushButton* s) {
    if (delegate_) delegate_->tappedInToolbarThumbsButton(this, s);
}
void ReaderMainToolbar::exportButtonTapped(QPushButton* s) {
    if (delegate_) delegate_->tappedInToolbarExportButton(this, s);
}
void ReaderMainToolbar::printButtonTapped(QPushButton* s) {
    if (delegate_) delegate_->tappedInToolbarPrintButton(this, s);
}
void ReaderMainToolbar::emailButtonTapped(QPushButton* s) {
    if (delegate_) delegate_->tappedInToolbarEmailButton(this, s);
}
void ReaderMainToolbar::markButtonTapped(QPushButton* s) {
    if (delegate_) delegate_->tappedInToolbarMarkButton(this, s);
}
void ReaderMainToolbar::openRelatedStudioTapped(QPushButton* s) {
    if (delegate_) delegate_->tappedInToolbarStudioButton(this, s);
}
void ReaderMainToolbar::openRelatedCommentoTapped(QPushButton* s) {
    if (delegate_) delegate_->tappedInToolbarCommentoButton(this, s);
}

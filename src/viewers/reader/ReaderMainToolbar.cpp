#include "viewers/reader/ReaderMainToolbar.h"

#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderThumbView.h"

#include <QIcon>
#include <QPixmap>
#include <QResizeEvent>
#include <cassert>

namespace {

QString rgba(QColor c) {
    return QString("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF());
}

QPushButton* makeButton(QWidget* parent, const QRect& frame, const char* image) {
    auto* button = new QPushButton(parent);
    button->setGeometry(frame);
    button->setFlat(true);
    button->setIcon(QIcon(QPixmap::fromImage(readerImageNamed(image))));
    button->setIconSize(frame.size());
    button->setStyleSheet("QPushButton { border: none; background: transparent; }");
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

UIXToolbarView::UIXToolbarView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setAttribute(Qt::WA_StyledBackground);
    setBackgroundColour(QColor::fromRgbF(0.94f, 0.94f, 0.94f, 0.94f));
    // The hairline lies just below the bar, in the parent, once there is one.
    line_ = new QWidget(this);
    line_->setAttribute(Qt::WA_TransparentForMouseEvents);
    line_->setStyleSheet("background-color: " + rgba(QColor::fromRgbF(0.64f, 0.64f, 0.64f, 0.94f)) +
                         ";");
    line_->setGeometry(0, height() - 1, width(), 1);
}

void UIXToolbarView::setBackgroundColour(QColor colour) {
    setStyleSheet("UIXToolbarView, ReaderMainToolbar { background-color: " + rgba(colour) + "; }");
}

void UIXToolbarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    line_->setGeometry(0, height() - 1, width(), 1);
}

ReaderMainToolbar::ReaderMainToolbar(const QRect& frame, std::shared_ptr<ReaderDocument> document,
                                     QWidget* parent)
    : UIXToolbarView(frame, parent), document_(std::move(document)) {
    assert(document_);
    const int w = width();
    doneButton_ = makeButton(this, QRect(14, 14, 40, 40), "Reader-Close");
    QObject::connect(doneButton_, &QPushButton::clicked, this,
                     [this] { doneButtonTapped(doneButton_); });
    thumbsButton_ = makeButton(this, QRect(w - 64, 14, 40, 40), "Reader-Thumbs");
    QObject::connect(thumbsButton_, &QPushButton::clicked, this,
                     [this] { thumbsButtonTapped(thumbsButton_); });
}

void ReaderMainToolbar::resizeEvent(QResizeEvent* event) {
    UIXToolbarView::resizeEvent(event);
    // The thumbs button keeps its distance from the right edge.
    if (thumbsButton_) thumbsButton_->move(event->size().width() - 64, thumbsButton_->y());
}

void ReaderMainToolbar::hideToolbar() {
    if (isHidden()) return;
    // The fade lasts a quarter second on screen; the end state is what matters here.
    alpha_ = 0.0;
    hide();
}

void ReaderMainToolbar::showToolbar() {
    if (!isHidden()) return;
    updateBookmarkImage();
    show();
    alpha_ = 1.0;
}

void ReaderMainToolbar::setBookmarkState(bool state) {
    if (!markButton_) return;
    if (state != (markTag_ == 1)) {
        if (!isHidden()) markButton_->setIcon(state ? markImageY_ : markImageN_);
        markTag_ = state ? 1 : 0;
    }
    if (!markButton_->isEnabled()) markButton_->setEnabled(true);
}

void ReaderMainToolbar::updateBookmarkImage() {
    if (!markButton_) return;
    if (markTag_ != std::numeric_limits<std::int64_t>::min())
        markButton_->setIcon(markTag_ ? markImageY_ : markImageN_);
    if (!markButton_->isEnabled()) markButton_->setEnabled(true);
}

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

/*
 * Builds the bar over the thumbnail grid with a single 40-by-40 back button at (14, 14) and
 * forwards taps to a delegate. The button's clicked signal calls doneButtonTapped, which, like
 * showControlTapped, hands the toolbar itself to the delegate and does nothing while no delegate
 * is set.
 */
#include "viewers/reader/ThumbsMainToolbar.h"

#include "ui/Strings.h"
#include "viewers/reader/ReaderThumbView.h"

#include <QIcon>
#include <QPixmap>

ThumbsMainToolbar::ThumbsMainToolbar(const QRect& frame, const QString& title, QWidget* parent)
    : UIXToolbarView(frame, parent) {
    (void)title; // the bar shows no title
    doneButton_ = new QPushButton(this);
    doneButton_->setObjectName("doneButton");
    doneButton_->setAccessibleName(ui::loc("strlocAccess_ReaderBack"));
    doneButton_->setGeometry(14, 14, 40, 40);
    doneButton_->setFlat(true);
    // Tab reaches it (a click leaves no focus on it); the focused button shows a ring.
    doneButton_->setFocusPolicy(Qt::TabFocus);
    doneButton_->setStyleSheet(
        "QPushButton { border: none; background: transparent; } "
        "QPushButton:focus { border: 2px solid white; border-radius: 6px; }");
    // Without the Reader-Back image the button shows a plain "<" so it stays visible and
    // clickable.
    const QImage back = readerImageNamed("Reader-Back");
    if (!back.isNull()) {
        doneButton_->setIcon(QIcon(QPixmap::fromImage(back)));
        doneButton_->setIconSize(QSize(40, 40));
    } else {
        doneButton_->setText("<");
    }
    connect(doneButton_, &QPushButton::clicked, this, [this] { doneButtonTapped(doneButton_); });
}

ThumbsMainToolbar::ThumbsMainToolbar(const QRect& frame, QWidget* parent)
    : ThumbsMainToolbar(frame, QString(), parent) {}

void ThumbsMainToolbar::doneButtonTapped(QWidget* sender) {
    if (delegate_) delegate_->tappedInToolbarDoneButton(*this, sender);
}

// The segment index is passed through unchanged; the receiver decides what each value means.
void ThumbsMainToolbar::showControlTapped(int selectedSegment) {
    if (delegate_) delegate_->tappedInToolbarShowControl(*this, selectedSegment);
}

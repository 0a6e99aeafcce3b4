#pragma once

#include "viewers/reader/ReaderMainToolbar.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

class ThumbsMainToolbar;

class ThumbsMainToolbarDelegate {
public:
    virtual ~ThumbsMainToolbarDelegate() = default;
    virtual void tappedInToolbarDoneButton(ThumbsMainToolbar& toolbar, QWidget* button) = 0;
    // `control` is the segment index chosen (0 all pages, 1 bookmarked pages).
    virtual void tappedInToolbarShowControl(ThumbsMainToolbar& toolbar, int selectedSegment) = 0;
};

// The bar over the thumbnail grid: only a back button; no title is shown.
class ThumbsMainToolbar : public UIXToolbarView {
    Q_OBJECT
public:
    ThumbsMainToolbar(const QRect& frame, const QString& title, QWidget* parent = nullptr);
    explicit ThumbsMainToolbar(const QRect& frame, QWidget* parent = nullptr);

    ThumbsMainToolbarDelegate* delegate() const { return delegate_; }
    void setDelegate(ThumbsMainToolbarDelegate* d) { delegate_ = d; }

    QPushButton* doneButton() const { return doneButton_; }
    void doneButtonTapped(QWidget* sender);
    void showControlTapped(int selectedSegment);

private:
    ThumbsMainToolbarDelegate* delegate_ = nullptr;
    QPushButton* doneButton_ = nullptr;
};

#pragma once

#include "viewers/reader/ReaderThumbView.h"

#include <QLabel>
#include <QRectF>
#include <QSizeF>

// A cell of the thumbnail grid: the page number on a white card until the page image comes,
// then the image at its own size centred on a shadowed card, a ribbon for a bookmarked page and
// a dark tint while touched.
class ThumbsPageThumb : public ReaderThumbView {
    Q_OBJECT
public:
    // The page-number font size (16 on a phone, 19 on a tablet).
    explicit ThumbsPageThumb(const QRect& frame, int fontSize = 16, QWidget* parent = nullptr);

    // The largest image the cell shows: its bounds inset 8 on every side.
    QSizeF maximumContentSize() const { return maximumSize_; }
    QRect defaultRect() const { return defaultRect_; }

    void showImage(const QImage& image) override;
    using ReaderThumbView::showImage;
    void reuse() override;
    void showText(const QString& text);
    void showBookmark(bool show);
    void showTouched(bool touched) override;
    // A ring in the application's colour around the page.
    void showFocused(bool focused) override;
    QWidget* focusRing() const { return focusRing_; }
    QRect markRectInImageView() const;
    // Places the ribbon at markRectInImageView(), in the cell's coordinates.
    void placeBookmark();
    void placeFocusRing();

    QLabel* textLabel() const { return textLabel_; }
    QWidget* backView() const { return backView_; }
    QWidget* tintView() const { return tintView_; }
    QLabel* bookMark() const { return bookMark_; }

private:
    QWidget* backView_ = nullptr;
    QWidget* tintView_ = nullptr;
    QWidget* focusRing_ = nullptr;
    QLabel* textLabel_ = nullptr;
    QLabel* bookMark_ = nullptr;
    QSizeF maximumSize_;
    QRect defaultRect_;
};

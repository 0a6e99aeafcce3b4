#pragma once

#include "viewers/reader/ReaderThumbView.h"

// The page's thumbnail under the page while the page's tiles are drawn. The thumbnail has the
// page's proportions, as has the view, so fitting it fills the view; what overflows is clipped.
class ReaderContentThumb : public ReaderThumbView {
    Q_OBJECT
public:
    explicit ReaderContentThumb(const QRect& frame, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

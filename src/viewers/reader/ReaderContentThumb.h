#pragma once

#include "viewers/reader/ReaderThumbView.h"

// The page's thumbnail under the page while the page's tiles are drawn. It fills the view with
// its aspect ratio kept; what overflows is clipped.
class ReaderContentThumb : public ReaderThumbView {
    Q_OBJECT
public:
    explicit ReaderContentThumb(const QRect& frame, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

#pragma once

#include "viewers/reader/ReaderThumbTarget.h"

#include <QImage>
#include <QWidget>
#include <memory>

// A widget that shows thumbnails delivered by the thumbnail pipeline. It keeps one pipeline
// target for its life and detaches it when it goes.
class ReaderThumbWidget : public QWidget, public ReaderThumbDisplay {
    Q_OBJECT
public:
    explicit ReaderThumbWidget(QWidget* parent = nullptr, bool aspectFill = false);
    ~ReaderThumbWidget() override;

    void showImage(const ReaderThumbImagePtr& image) override;
    // Empties the view before it waits for another thumbnail.
    void reuse();
    const std::shared_ptr<ReaderThumbTarget>& target() const { return target_; }
    const QImage& image() const { return image_; }
    void setImageBackground(QColor colour) { imageBackground_ = colour; }
    void setBorder(QColor colour) { border_ = colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<ReaderThumbTarget> target_;
    QImage image_;
    bool aspectFill_ = false;
    QColor imageBackground_ = Qt::transparent;
    QColor border_ = Qt::transparent;
};

// The page's thumbnail under the page while the page's tiles are drawn: fills the view with
// the aspect kept, cropping what overflows.
class ReaderContentThumb : public ReaderThumbWidget {
    Q_OBJECT
public:
    explicit ReaderContentThumb(const QRect& frame, QWidget* parent = nullptr);
};

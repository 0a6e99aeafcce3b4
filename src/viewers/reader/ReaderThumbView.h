#pragma once

#include "viewers/reader/ReaderThumbTarget.h"

#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <limits>
#include <memory>

class ReaderThumbOperation;

// A picture of the reader from resources/images/reader ("Reader-Back" → Reader-Back.png, drawn
// at twice its size in points); the null image when it is missing.
QImage readerImageNamed(const QString& name);

// The picture of a thumbnail view: fitted into its bounds with the aspect ratio kept, filling
// them (what overflows is clipped), or drawn at its own size in the middle. Shows nothing without
// an image; takes no touches.
class ReaderThumbImageView : public QWidget {
    Q_OBJECT
public:
    enum class ContentMode { AspectFit, AspectFill, Center };

    explicit ReaderThumbImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return mode_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    ContentMode mode_ = ContentMode::AspectFit;
};

// The base of every page-thumbnail view. A request for the view writes the tag of the thumbnail
// it waits for into target(); the pipeline then shows the image only while that tag still
// stands, so a view recycled for another page never shows a stale picture.
class ReaderThumbView : public QWidget, public ReaderThumbDisplay {
    Q_OBJECT
public:
    // Grid cells not in use carry this tag.
    static constexpr std::int64_t kNoTag = std::numeric_limits<std::int64_t>::min();

    explicit ReaderThumbView(const QRect& frame, QWidget* parent = nullptr);
    ~ReaderThumbView() override;

    // Converts the delivered thumbnail and shows it (main thread).
    void showImage(const ReaderThumbImagePtr& image) override;
    // The image's size in points is its size divided by its device pixel ratio.
    virtual void showImage(const QImage& image);
    // Nothing here; cells use it for their touch highlight.
    virtual void showTouched(bool touched);
    // Nothing here; cells use it to show that they hold the keyboard focus.
    virtual void showFocused(bool focused) { (void)focused; }
    // For a view recycled for another thumbnail: forgets the awaited one, cancels its work and
    // empties the picture.
    virtual void reuse();
    // Forgets the awaited thumbnail, cancels its work and leaves the parent.
    void removeFromSuperview();

    // What the pipeline holds of this view (requests are made for it).
    const std::shared_ptr<ReaderThumbTarget>& target() const { return target_; }
    std::uint64_t targetTag() const { return target_->targetTag(); }
    void setTargetTag(std::uint64_t tag) { target_->setTargetTag(tag); }
    std::shared_ptr<ReaderThumbOperation> operation() const;
    void setOperation(std::shared_ptr<ReaderThumbOperation> operation);

    // The index a grid shows the view at (kNoTag while spare).
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }

    ReaderThumbImageView* imageView() const { return imageView_; }

    // A thumbnail of the pipeline as a Qt image of the same size in points.
    static QImage toQImage(const ReaderThumbImage& image);

protected:
    // Subclasses restyle and move it.
    ReaderThumbImageView* imageView_ = nullptr;

private:
    std::shared_ptr<ReaderThumbTarget> target_;
    std::int64_t tag_ = 0;
};

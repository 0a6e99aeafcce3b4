#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

namespace ui {

// Shows a picture keeping its aspect ratio (fitted or filling), and a neutral placeholder until
// a picture is set. Bytes that do not decode leave the placeholder.
class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class ContentMode { AspectFit, AspectFill };

    explicit ImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    // False when the bytes are no picture.
    bool setImageData(const QByteArray& bytes);
    void clear();
    const QImage& image() const { return image_; }
    bool hasImage() const { return !image_.isNull(); }

    void setContentMode(ContentMode m);
    ContentMode contentMode() const { return mode_; }
    void setCornerRadius(qreal r);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage image_;
    ContentMode mode_ = ContentMode::AspectFit;
    qreal radius_ = 0;
};

} // namespace ui

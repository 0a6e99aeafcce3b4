#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <optional>

namespace ui {

// Shows a picture keeping its aspect ratio (fitted or filling), and a neutral placeholder until
// a picture is set. Bytes that do not decode leave the placeholder.
// loadImageData decodes and scales off the main thread, to the size the view is shown at; what
// was scaled before comes at once from a cache shared by every view.
class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class ContentMode { AspectFit, AspectFill };

    explicit ImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    // Decodes on the calling thread. False when the bytes are no picture.
    bool setImageData(const QByteArray& bytes);
    // Shows the placeholder until the bytes, decoded and scaled on a background thread, come back;
    // from the cache at once when they were scaled to this size before. A later set, load or
    // clear drops a picture still on its way.
    void loadImageData(const QByteArray& bytes);
    // Whether a picture given to loadImageData is still on its way.
    bool isLoading() const { return waiting_; }
    // Empties the cache of scaled pictures, for a measure of pictures shown for the first time.
    static void forgetScaledPictures();
    void clear();
    const QImage& image() const { return image_; }
    bool hasImage() const { return !image_.isNull(); }

    void setContentMode(ContentMode m);
    ContentMode contentMode() const { return mode_; }
    void setCornerRadius(qreal r);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Source {
        QByteArray bytes;
        QString key; // names the bytes in the cache
    };
    // Asks for the loaded picture at the size the view is shown at, unless asked for already.
    void requestScaled();
    QSize deviceSize() const;

    // The bytes given to loadImageData, kept while the view may need them at another size.
    std::optional<Source> source_;
    // The size in device pixels of the last request, and whether its picture is still awaited.
    QSize requested_;
    bool waiting_ = false;
    // Counts what was shown: a picture that comes back for an older count is dropped.
    quint64 generation_ = 0;
    QImage image_;
    ContentMode mode_ = ContentMode::AspectFit;
    qreal radius_ = 0;
};

} // namespace ui

/*
 * A table cell that shows a picture with a caption. setMedia or setImageFromData keeps the bytes
 * and the presenting screen, and a tap on the picture opens those kept bytes in the image viewer
 * from that screen.
 */
#include "screens/ImageCenteredTableViewCell.h"

#include "screens/TapRecognizer.h"
#include "viewers/MyImage.h"

ImageCenteredTableViewCell::ImageCenteredTableViewCell(QString reuseIdentifier)
    : UiTableViewCell(std::move(reuseIdentifier)) {
    // The tap reads whatever was kept last, so a reused cell opens its current picture.
    new TapRecognizer(ui.imageV, [this] { openImage(); });
}

void ImageCenteredTableViewCell::openImage() {
    MyImage image;
    // With no bytes kept, the viewer is still shown, with no image set.
    if (!data_.isEmpty())
        image.setFromData(std::make_shared<const MyMedia::Bytes>(data_.begin(), data_.end()));
    image.showImage(vc_.get());
}

void ImageCenteredTableViewCell::setImageFromData(const QByteArray& bytes,
                                                  std::shared_ptr<ui::ViewController> vc) {
    data_ = bytes;
    vc_ = std::move(vc);
    ui.imageV->setImageData(bytes);
}

void ImageCenteredTableViewCell::setLabel(const QString& text) {
    ui.label->setText(text);
}

void ImageCenteredTableViewCell::setMedia(const MyMedia& media,
                                          std::shared_ptr<ui::ViewController> vc) {
    // A media without a thumbnail leaves the cell untouched, so a reused cell keeps its earlier
    // picture and label.
    if (!media.thumbnail_data) return;
    const auto& bytes = *media.thumbnail_data;
    setImageFromData(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<qsizetype>(bytes.size())),
                     std::move(vc));
    // A missing caption clears the label.
    setLabel(QString::fromStdString(media.caption.value_or("")));
}

/*
 * Fills a generated-interface table cell with a media item's thumbnail and caption; the thumbnail
 * bytes are copied into a QByteArray for the image view, and a missing caption shows as empty.
 */
#include "viewers/ImageCenteredNoButtonTableViewCell.h"

void ImageCenteredNoButtonTableViewCell::setImageFromData(const QByteArray& bytes) {
    ui.imageV->setImageData(bytes);
}

void ImageCenteredNoButtonTableViewCell::setLabel(const QString& text) {
    ui.labelCaption->setText(text);
}

void ImageCenteredNoButtonTableViewCell::setMedia(const MyMedia& media) {
    // Without a thumbnail the cell keeps whatever it showed before.
    if (!media.thumbnail_data) return;
    const auto& bytes = *media.thumbnail_data;
    setImageFromData(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<qsizetype>(bytes.size())));
    setLabel(QString::fromStdString(media.caption.value_or("")));
}

/*
 * Builds two table cells in code. MediaLabelCell is a word-wrapped plain-text label inside an
 * inner container. MediaImageCell is an image view over a centred caption that shows a media
 * item's thumbnail bytes.
 */
#include "viewers/MediaPickerCells.h"

#include <QVBoxLayout>

namespace viewers {

MediaLabelCell::MediaLabelCell(QString reuseIdentifier) : ui::TableViewCell(reuseIdentifier) {
    auto* column = new QVBoxLayout(contentView());
    column->setContentsMargins(16, 12, 8, 12);
    cView_ = new QWidget(contentView());
    cView_->setObjectName("cView");
    auto* inner = new QVBoxLayout(cView_);
    inner->setContentsMargins(0, 0, 0, 0);
    myLabel_ = new QLabel(cView_);
    myLabel_->setObjectName("myLabel");
    myLabel_->setTextFormat(Qt::PlainText);
    myLabel_->setWordWrap(true);
    inner->addWidget(myLabel_);
    column->addWidget(cView_);
}

void MediaLabelCell::setMyLabelText(const QString& text) {
    myLabel_->setText(text);
}

MediaImageCell::MediaImageCell(QString reuseIdentifier) : ui::TableViewCell(reuseIdentifier) {
    auto* column = new QVBoxLayout(contentView());
    column->setContentsMargins(16, 8, 16, 8);
    imageV_ = new ui::ImageView(contentView());
    imageV_->setObjectName("imageV");
    // The image view takes the spare height of the column and keeps at least 140 pixels.
    imageV_->setMinimumHeight(140);
    labelCaption_ = new QLabel(contentView());
    labelCaption_->setObjectName("labelCaption");
    labelCaption_->setTextFormat(Qt::PlainText);
    labelCaption_->setAlignment(Qt::AlignCenter);
    column->addWidget(imageV_, 1);
    column->addWidget(labelCaption_);
}

void MediaImageCell::setImageFromData(const MyMedia::SharedBytes& bytes) {
    // Missing bytes and bytes the image view rejects both clear the image, so this call never
    // leaves an old picture showing.
    if (!bytes) {
        imageV_->clear();
        return;
    }
    if (!imageV_->setImageData(QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                          static_cast<qsizetype>(bytes->size()))))
        imageV_->clear();
}

void MediaImageCell::setLabel(const QString& text) {
    labelCaption_->setText(text);
}

void MediaImageCell::setMedia(const MyMedia& media) {
    // Without a thumbnail, setMedia changes nothing, unlike setImageFromData with null bytes,
    // which clears the image.
    if (!media.thumbnail_data) return;
    setImageFromData(media.thumbnail_data);
    setLabel(QString::fromStdString(media.caption.value_or("")));
}

} // namespace viewers

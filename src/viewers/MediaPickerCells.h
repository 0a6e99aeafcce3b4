#pragma once

#include "model/MyMedia.h"
#include "ui/ImageView.h"
#include "ui/TableViewCell.h"

#include <QLabel>

namespace viewers {

// The media picker's rows: a one-label row, and a row with a centred picture and a caption.
class MediaLabelCell : public ui::TableViewCell {
    Q_OBJECT
public:
    explicit MediaLabelCell(QString reuseIdentifier = {});
    void setMyLabelText(const QString& text);
    QLabel* myLabel() const { return myLabel_; }
    QWidget* cView() const { return cView_; }

private:
    QWidget* cView_;
    QLabel* myLabel_;
};

class MediaImageCell : public ui::TableViewCell {
    Q_OBJECT
public:
    explicit MediaImageCell(QString reuseIdentifier = {});
    void setImageFromData(const MyMedia::SharedBytes& bytes);
    void setLabel(const QString& text);
    // The media's thumbnail and caption, when it has a thumbnail.
    void setMedia(const MyMedia& media);
    ui::ImageView* imageV() const { return imageV_; }
    QLabel* labelCaption() const { return labelCaption_; }

private:
    ui::ImageView* imageV_;
    QLabel* labelCaption_;
};

} // namespace viewers

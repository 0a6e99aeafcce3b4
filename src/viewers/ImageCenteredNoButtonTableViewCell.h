#pragma once

#include "model/MyMedia.h"
#include "ui/TableView.h"
#include "ui_ImageCenteredNoButtonTableViewCell.h"

#include <QLabel>
#include <memory>

// A table cell from its interface file "ImageCenteredNoButtonTableViewCell".
class ImageCenteredNoButtonTableViewCell
    : public ui::UiTableViewCell<Ui::ImageCenteredNoButtonTableViewCell> {
    Q_OBJECT
public:
    explicit ImageCenteredNoButtonTableViewCell(QString reuseIdentifier = {})
        : UiTableViewCell(std::move(reuseIdentifier)) {}
    ui::ImageView* imageV() const { return ui.imageV; }
    QLabel* labelCaption() const { return ui.labelCaption; }
    void setImageFromData(const QByteArray& bytes);
    void setLabel(const QString& text);
    // Shows the media's thumbnail and caption, only when it has a thumbnail.
    void setMedia(const MyMedia& media);
};

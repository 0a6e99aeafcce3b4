#pragma once

#include "model/MyMedia.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "ui_ImageCenteredTableViewCell.h"

#include <QLabel>
#include <memory>

// A table cell from its interface file "ImageCenteredTableViewCell".
class ImageCenteredTableViewCell : public ui::UiTableViewCell<Ui::ImageCenteredTableViewCell> {
    Q_OBJECT
public:
    // A tap on the picture opens it (openImage).
    explicit ImageCenteredTableViewCell(QString reuseIdentifier = {});
    ui::ImageView* imageV() const { return ui.imageV; }
    QLabel* label() const { return ui.label; }
    // Keeps the bytes and the screen, and shows the picture.
    void setImageFromData(const QByteArray& bytes, std::shared_ptr<ui::ViewController> vc);
    void setLabel(const QString& text);
    void setMedia(const MyMedia& media, std::shared_ptr<ui::ViewController> vc);
    // Opens the kept bytes in the image viewer from the kept screen.
    void openImage();
    const QByteArray& data() const { return data_; }
    std::shared_ptr<ui::ViewController> viewController() const { return vc_; }

private:
    QByteArray data_;
    std::shared_ptr<ui::ViewController> vc_;
};

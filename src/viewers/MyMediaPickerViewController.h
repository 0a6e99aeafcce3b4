/*
 * Declares the media picker controller and the thumbnail sizing helper. The controller is the data
 * source and delegate of its table and the delegate of the image, document and crop pickers it
 * presents. Every result lands in the one shared mediaSelected_ item, and dataChanged_ and
 * captionChanged_ record what was edited. Callers create it through a factory, set savedPressed
 * and push it onto a navigation controller, since both leaving and confirming pop it.
 */
#pragma once

#include "model/MyMedia.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "ui_MyMediaPickerViewController.h"
#include "viewers/DocumentPickerViewController.h"
#include "viewers/ImageCropViewController.h"
#include "viewers/ImagePickerController.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Forward-declared; only saveVideo's reference parameter needs it here.
class MyVideo;

namespace viewers {
// The thumbnail size of a picture of the given size in points, in single precision: the longer
// side 400, the other in proportion (a square one 400 × 400).
QSizeF mediaThumbnailSize(QSizeF picture);
} // namespace viewers

// Edits one media item: the user picks a picture (library or camera, then cropped), a video
// (library or camera) or a document (PDF or picture file), sees its preview and size, writes a
// caption and confirms; the finished item goes to the savedPressed callback. The item is always
// a new one, never the caller's own.
class MyMediaPickerViewController : public ui::UiViewController<Ui::MyMediaPickerViewController>,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public viewers::ImagePickerControllerDelegate,
                                    public viewers::DocumentPickerDelegate,
                                    public viewers::ImageCropViewControllerDelegate {
    Q_OBJECT
public:
    using SavedPressed = std::function<void(std::shared_ptr<MyMedia>)>;

    // Message mode: the right button is shown and the given media type's chooser opens on the
    // first appearance; without withCamera it opens the library.
    static std::shared_ptr<MyMediaPickerViewController> initForMessage(const QString& mediaType);
    static std::shared_ptr<MyMediaPickerViewController> initForMessage(const QString& mediaType,
                                                                       bool withCamera);
    // Starts an empty item carrying only the id.
    static std::shared_ptr<MyMediaPickerViewController> initWithMediaId(const std::string& id);
    // Modify mode on a copy of media.
    static std::shared_ptr<MyMediaPickerViewController> initWithMedia(const MyMedia& media);

    // Public so the factories can use make_shared; a directly built picker is in create mode with
    // an empty item.
    MyMediaPickerViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Decides whether back asks for confirmation first.
    bool isSomethingToSave() const;
    // Asks before closing, and pops only on confirmation.
    void createConfirmClose();

    // Table
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    QString titleForHeaderInSection(ui::TableView& tableView, int section) override;
    QString titleForFooterInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

    // Choosers
    void openDataPickerOptions();
    // Each opener takes the animated flag, so member pointers of one signature serve both the
    // action sheet and the message preload.
    void openImagePicker(bool animated);
    void openImageShotPicker(bool animated);
    void openVideoPicker(bool animated);
    void openVideoShotPicker(bool animated);
    void openDocumentPicker(bool animated);
    void openMediaSelected();
    void openCaptionEditor();

    // Each fills mediaSelected_ from a pick, sets dataChanged_ and empties the item's URLs; the
    // caller reloads the table.
    void saveImage(const QImage& image);
    void saveVideo(const MyVideo& video);
    void saveDocument(const MyMedia::SharedBytes& bytes, const std::string& kind,
                      const std::string& fileName);

    // Platform callbacks
    void
    imagePickerControllerDidFinishPickingMediaWithInfo(viewers::ImagePickerController& picker,
                                                       const viewers::PickedMedia& info) override;
    void imagePickerControllerDidCancel(viewers::ImagePickerController& picker) override;
    void cropViewControllerDidCropToImage(viewers::ImageCropViewController& cropper,
                                          const QImage& image, QRect cropRect, int angle) override;
    void documentPickerDidPickDocumentsAtURLs(viewers::DocumentPickerViewController& picker,
                                              const std::vector<std::string>& paths) override;
    void documentPickerWasCancelled(viewers::DocumentPickerViewController& picker) override;

    // Called with mediaSelected_ on confirm; when it is empty, confirming only closes the screen.
    const SavedPressed& savedPressed() const { return savedPressed_; }
    void setSavedPressed(SavedPressed f) { savedPressed_ = std::move(f); }

    // State, for callers and tests.
    const std::shared_ptr<MyMedia>& mediaSelected() const { return mediaSelected_; }
    bool isToModify() const { return isToModify_; }
    bool dataChanged() const { return dataChanged_; }
    bool captionChanged() const { return captionChanged_; }
    bool isForMessage() const { return isForMessage_; }
    bool isForMessageWithCamera() const { return isForMessageWithCamera_; }
    const std::optional<QString>& mediaTypeToPreload() const { return mediaTypeToPreload_; }
    // Null until first opened, then kept and reused.
    const std::shared_ptr<viewers::ImagePickerController>& imagePicker() const {
        return imagePicker_;
    }
    const std::shared_ptr<viewers::ImagePickerController>& videoPicker() const {
        return videoPicker_;
    }

    ui::TableView* tableView() const { return ui.tableView; }
    QLabel* pageTitle() const { return ui.pageTitle; }
    QPushButton* confirmButton() const { return ui.confirmButton; }
    QPushButton* rightButton() const { return ui.rightButton; }

public slots:
    void onClick_Save();
    void onClick_Back();

private:
    void popPicker();
    void presentCropper(const QImage& image);

    // Never null; created by the constructor.
    std::shared_ptr<MyMedia> mediaSelected_;
    // Set only by initWithMedia; changes the title and what counts as unsaved.
    bool isToModify_ = false;
    // Only ever set to true, by the save methods.
    bool dataChanged_ = false;
    bool captionChanged_ = false;
    bool isForMessage_ = false;
    bool isForMessageWithCamera_ = false;
    // Consumed and cleared on the first viewDidAppear.
    std::optional<QString> mediaTypeToPreload_;
    // Separate controllers, so the finish callback tells pictures from videos by pointer identity.
    std::shared_ptr<viewers::ImagePickerController> imagePicker_;
    std::shared_ptr<viewers::ImagePickerController> videoPicker_;
    SavedPressed savedPressed_;
};

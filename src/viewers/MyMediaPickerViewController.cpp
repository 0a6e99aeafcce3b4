/*
 * Drives the media picker screen through a two-section table: a choose/modify row, a preview row
 * once bytes exist, and a caption row. Taps open library, camera or document choosers, and their
 * delegate callbacks turn each result into PNG or raw bytes plus a thumbnail in the shared
 * mediaSelected_ item, setting dataChanged_. Pictures from the image picker pass through the
 * cropper first. Confirming hands mediaSelected_ to savedPressed_ and pops the screen, and leaving
 * with unsaved changes asks first. Deferred actions hold only a weak reference to the controller.
 */
#include "viewers/MyMediaPickerViewController.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "util/MyUtils.h"
#include "viewers/AutoSingleLabelTableViewCell.h"
#include "viewers/ImageCenteredNoButtonTableViewCell.h"
#include "viewers/MyDocument.h"
#include "viewers/MyImage.h"
#include "viewers/MyModifierStringViewController.h"
#include "viewers/MyVideo.h"

#include <QBuffer>
#include <QFileInfo>
#include <cmath>

using viewers::ImagePickerController;
using viewers::PickedMedia;

namespace viewers {

// The ratio r = w / h scales the longer side to 400: 1600×900 gives r ≈ 1.78 and 400 × 225,
// 900×1600 gives r = 0.5625 and 225 × 400, and a square takes the second branch, giving 400 × 400.
QSizeF mediaThumbnailSize(QSizeF picture) {
    const float w = static_cast<float>(picture.width());
    const float h = static_cast<float>(picture.height());
    const float r = w / h;
    if (w > h) return QSizeF(400.0f, 400.0f / r);
    return QSizeF(r * 400.0f, 400.0f);
}

} // namespace viewers

namespace {

// Reuse identifiers, each registered in viewDidLoad with the factory for its cell class and used
// again in cellForRowAtIndexPath to dequeue.
const QString kCellAuto = QStringLiteral("bCellAutoIdentifier");
const QString kCellImage = QStringLiteral("bCellImageIdentifier");

// Encodes as PNG into a QByteArray through a write-only QBuffer, then copies it into a shared
// immutable byte vector; a null image or a failed encode gives nullptr, which the save methods
// pass on unchanged.
MyMedia::SharedBytes pngBytes(const QImage& image) {
    if (image.isNull()) return nullptr;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return nullptr;
    return std::make_shared<const MyMedia::Bytes>(png.begin(), png.end());
}

// The picture scaled to its thumbnail size at high quality.
QImage thumbnailOf(const QImage& image) {
    if (image.isNull()) return {};
    // Sizes from the device-independent size (pixels divided by the device pixel ratio), and the
    // result is used directly as pixel dimensions.
    QSizeF size = viewers::mediaThumbnailSize(image.deviceIndependentSize());
    // Each side is rounded and clamped to at least one pixel: a 1000×3 picture gives 400 × 1.2,
    // which becomes 400 × 1 rather than an empty size.
    QSize pixels(std::max(1, int(std::lround(size.width()))),
                 std::max(1, int(std::lround(size.height()))));
    return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// mediaSelected_ is created here and never replaced, so every method below dereferences it without
// a null check.
MyMediaPickerViewController::MyMediaPickerViewController()
    : mediaSelected_(std::make_shared<MyMedia>()) {}

std::shared_ptr<MyMediaPickerViewController>
MyMediaPickerViewController::initForMessage(const QString& mediaType) {
    // Library-only variant: viewDidAppear opens the photo or video library instead of the camera.
    return initForMessage(mediaType, false);
}

// Sets the flags that viewDidLoad and viewDidAppear read: the right button shows, and the given
// type ("IMAGE", "VIDEO" or "OTHER") opens its chooser on the first appearance.
std::shared_ptr<MyMediaPickerViewController>
MyMediaPickerViewController::initForMessage(const QString& mediaType, bool withCamera) {
    auto picker = std::make_shared<MyMediaPickerViewController>();
    picker->isForMessage_ = true;
    picker->isForMessageWithCamera_ = withCamera;
    picker->mediaTypeToPreload_ = mediaType;
    return picker;
}

// Only the id is set and there is no data, so the table starts with the choose row alone and
// confirming needs a pick first.
std::shared_ptr<MyMediaPickerViewController>
MyMediaPickerViewController::initWithMediaId(const std::string& id) {
    auto picker = std::make_shared<MyMediaPickerViewController>();
    picker->mediaSelected_->mediaId = id;
    return picker;
}

std::shared_ptr<MyMediaPickerViewController>
MyMediaPickerViewController::initWithMedia(const MyMedia& media) {
    // Copies media into the picker's own item, so edits reach the caller only through
    // savedPressed_; isToModify_ switches the title and the unsaved-changes rule.
    auto picker = std::make_shared<MyMediaPickerViewController>();
    picker->mediaSelected_->copy(media);
    picker->isToModify_ = true;
    return picker;
}

void MyMediaPickerViewController::viewDidLoad() {
    ui::UiViewController<Ui::MyMediaPickerViewController>::viewDidLoad();
    // The style sheet rounds buttons by 10 points.
    ui.confirmButton->setText(ui::loc("strlocConfirm"));
    ui.rightButton->setVisible(isForMessage_);
    // In message mode the create title is used; otherwise isToModify_ selects modify or create.
    const char* title = isForMessage_ ? "strlocMediaPicker_Title_Create"
                        : isToModify_ ? "strlocMediaPicker_Title_Modify"
                                      : "strlocMediaPicker_Title_Create";
    ui.pageTitle->setText(ui::loc(title));
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
    // Each identifier gets a factory here, and dequeueReusableCell builds cells of that class from
    // it.
    ui.tableView->registerCell(kCellAuto,
                               [] { return new AutoSingleLabelTableViewCell(kCellAuto); });
    ui.tableView->registerCell(kCellImage,
                               [] { return new ImageCenteredNoButtonTableViewCell(kCellImage); });
    // Automatic row height with a 50-point estimate; heightForRowAtIndexPath overrides only the
    // preview row.
    ui.tableView->setRowHeight(ui::TableView::AutomaticDimension);
    ui.tableView->setEstimatedRowHeight(50);
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
}

void MyMediaPickerViewController::viewWillAppear(bool animated) {
    ui::UiViewController<Ui::MyMediaPickerViewController>::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
    // Reloads on every appearance so edits made in pushed or presented screens, such as the
    // caption editor, show up.
    ui.tableView->reloadData();
}

void MyMediaPickerViewController::viewDidAppear(bool animated) {
    ui::UiViewController<Ui::MyMediaPickerViewController>::viewDidAppear(animated);
    // Runs once: the preload type is cleared before any chooser opens, so returning from that
    // chooser re-enters viewDidAppear with nothing to preload instead of reopening it.
    if (!isForMessage_ || !mediaTypeToPreload_) return;
    const QString type = *mediaTypeToPreload_;
    mediaTypeToPreload_.reset();
    if (type == "IMAGE") {
        if (isForMessageWithCamera_)
            openImageShotPicker(true);
        else
            openImagePicker(true);
    } else if (type == "VIDEO") {
        if (isForMessageWithCamera_)
            openVideoShotPicker(true);
        else
            openVideoPicker(true);
    } else if (type == "OTHER") {
        // Any other type string opens nothing.
        openDocumentPicker(true);
    }
}

// --- Saving and leaving ---

void MyMediaPickerViewController::onClick_Save() {
    // Without data there is nothing to hand over, so an error alert shows and the screen stays.
    if (!mediaSelected_->data) {
        ui::alertWithTitle(ui::loc("strlocAlertErrorTitle"),
                           ui::loc("strlocMediaPicker_Error_NoDocumentSelected"));
        return;
    }
    // With data but no change, as with an untouched item from initWithMedia, the tap does nothing
    // and the screen stays open.
    if (!dataChanged_ && !captionChanged_) return;
    // Hands over the picker's own shared item, not a copy; without a callback the screen still
    // pops.
    if (savedPressed_) savedPressed_(mediaSelected_);
    popPicker();
}

bool MyMediaPickerViewController::isSomethingToSave() const {
    // When modifying, only an actual change counts; when creating, any picked bytes count, and a
    // caption alone without data does not.
    if (isToModify_) return dataChanged_ || captionChanged_;
    return mediaSelected_->data != nullptr;
}

void MyMediaPickerViewController::onClick_Back() {
    if (isSomethingToSave())
        createConfirmClose();
    else
        popPicker();
}

void MyMediaPickerViewController::createConfirmClose() {
    auto alert = ui::AlertController::alertControllerWithTitle(ui::loc("strlocConfirmClose"),
                                                               ui::loc("strlocConfirmCloseMessage"),
                                                               ui::AlertController::Style::Alert);
    alert->addAction({ui::loc("strlocAlertButtonCancel"), ui::AlertAction::Style::Cancel, {}});
    // The close action holds a weak pointer, so a pending alert does not keep the picker alive and
    // does nothing once it is gone.
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    alert->addAction({ui::loc("strlocConfirmClose"), ui::AlertAction::Style::Default, [weak] {
                          if (auto self = weak.lock())
                              static_cast<MyMediaPickerViewController*>(self.get())->popPicker();
                      }});
    // Presents from the navigation controller when there is one, falling back to the picker
    // itself.
    ui::ViewController* presenter = navigationController();
    if (!presenter) presenter = this;
    presenter->presentViewController(alert, true);
    alert->setTintColor(QColor(Qt::blue));
}

void MyMediaPickerViewController::popPicker() {
    // Outside a navigation controller, back and confirm close nothing.
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// --- Table ---

int MyMediaPickerViewController::numberOfSectionsInTableView(ui::TableView& tableView) {
    (void)tableView;
    // Section 0 holds the media, section 1 the caption.
    return 2;
}

int MyMediaPickerViewController::numberOfRowsInSection(ui::TableView& tableView, int section) {
    (void)tableView;
    // The preview row exists only once bytes exist; after initWithMediaId, for example, section 0
    // holds just the choose row.
    if (section == 0) return mediaSelected_->data ? 2 : 1;
    return 1;
}

QString MyMediaPickerViewController::titleForHeaderInSection(ui::TableView& tableView,
                                                             int section) {
    (void)tableView;
    if (section == 0) return ui::loc("strlocMediaPicker_Media_Title");
    if (section == 1) return ui::loc("strlocMediaPicker_Caption_Title");
    return QString();
}

QString MyMediaPickerViewController::titleForFooterInSection(ui::TableView& tableView,
                                                             int section) {
    (void)tableView, (void)section;
    return QString();
}

std::optional<double>
MyMediaPickerViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                     const ui::IndexPath& ip) {
    (void)tableView;
    // The preview row has a fixed 200-point height; every other row sizes itself.
    if (ip.section == 0 && ip.row == 1) return 200.0;
    return ui::TableView::AutomaticDimension;
}

ui::TableViewCell* MyMediaPickerViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& ip) {
    // Preview row: the thumbnail comes through setMedia, and the caption is the data's byte count
    // as formatted by MyMedia::byteCountText (0 when there is no data).
    if (ip.section == 0 && ip.row == 1) {
        auto* cell = tableView.dequeueReusableCell(kCellImage, ip);
        if (auto* image = dynamic_cast<ImageCenteredNoButtonTableViewCell*>(cell)) {
            image->setMedia(*mediaSelected_);
            std::uint64_t size = mediaSelected_->data ? mediaSelected_->data->size() : 0;
            image->setLabel(QString::fromStdString(MyMedia::byteCountText(size)));
        }
        return cell;
    }
    auto* cell = tableView.dequeueReusableCell(kCellAuto, ip);
    auto* label = dynamic_cast<AutoSingleLabelTableViewCell*>(cell);
    // A cell of any other class is returned unconfigured.
    if (!label) return cell;
    QString text;
    // Row 0 of section 0 reads "modify" once data exists and "choose" before that; section 1 shows
    // the caption, or the placeholder when isStringEmptyOrNull holds for it.
    if (ip.section == 0) {
        text = ui::loc(mediaSelected_->data ? "strlocMediaPicker_Media_Modify"
                                            : "strlocMediaPicker_Media_Choose");
    } else if (MyUtils::isStringEmptyOrNull(mediaSelected_->caption)) {
        text = ui::loc("strlocMediaPicker_Caption_PlaceHolder");
    } else {
        text = QString::fromStdString(*mediaSelected_->caption);
    }
    label->setMyLabelText(text);
    // Set on every configuration, as a dequeued cell may come back from any earlier row.
    label->myLabel()->setStyleSheet("color: #000000;");
    label->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void MyMediaPickerViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                          const ui::IndexPath& ip) {
    // Deselects first, so the row does not stay highlighted while a chooser or editor is shown.
    tableView.deselectRowAtIndexPath(ip, true);
    // Row 0 opens the source sheet, the preview row opens the media in its viewer, and the caption
    // row opens the editor.
    if (ip.section == 0 && ip.row == 0)
        openDataPickerOptions();
    else if (ip.section == 0 && ip.row == 1)
        openMediaSelected();
    else if (ip.section == 1)
        openCaptionEditor();
}

// --- Choosers ---

void MyMediaPickerViewController::openDataPickerOptions() {
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertController::Style::ActionSheet);
    sheet->addAction({ui::loc("strlocAlertButtonCancel"), ui::AlertAction::Style::Cancel, {}});
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    // The helper captures sheet and weak by reference and runs only below, while both live; each
    // action copies weak and the member pointer and opens its chooser, animated, only if the
    // picker still exists.
    auto add = [&](const char* key, void (MyMediaPickerViewController::*open)(bool)) {
        sheet->addAction({ui::loc(key), ui::AlertAction::Style::Default, [weak, open] {
                              if (auto self = weak.lock())
                                  (static_cast<MyMediaPickerViewController*>(self.get())->*open)(
                                      true);
                          }});
    };
    // A source the device lacks is not offered.
    const bool camera =
        ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera);
    add("strlocMediaPicker_PickerMedia_Image", &MyMediaPickerViewController::openImagePicker);
    // Camera entries are added only when the camera source is available, so the sheet offers three
    // or five choices besides Cancel.
    if (camera)
        add("strlocMediaPicker_PickerMedia_Image_Shot",
            &MyMediaPickerViewController::openImageShotPicker);
    add("strlocMediaPicker_PickerMedia_Video", &MyMediaPickerViewController::openVideoPicker);
    if (camera)
        add("strlocMediaPicker_PickerMedia_Video_Shot",
            &MyMediaPickerViewController::openVideoShotPicker);
    add("strlocMediaPicker_PickerMedia_Document", &MyMediaPickerViewController::openDocumentPicker);
    ui::ViewController* presenter = navigationController();
    if (!presenter) presenter = this;
    presenter->presentViewController(sheet, true);
}

void MyMediaPickerViewController::openImagePicker(bool animated) {
    // One image picker is created lazily and reused for library and camera; its source is set
    // again on each opening, and its identity tells the finish callback to crop.
    if (!imagePicker_) {
        imagePicker_ = std::make_shared<ImagePickerController>();
        imagePicker_->setDelegate(this);
    }
    imagePicker_->setSourceType(ImagePickerController::SourceType::PhotoLibrary);
    presentViewController(imagePicker_, animated);
}

void MyMediaPickerViewController::openImageShotPicker(bool animated) {
    // Checked here as well because viewDidAppear calls this directly for a message preload,
    // without going through the sheet.
    if (!ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera)) {
        platform::log("MyMediaPickerViewController: no camera to shoot a picture with");
        return;
    }
    if (!imagePicker_) {
        imagePicker_ = std::make_shared<ImagePickerController>();
        imagePicker_->setDelegate(this);
    }
    imagePicker_->setSourceType(ImagePickerController::SourceType::Camera);
    presentViewController(imagePicker_, animated);
}

void MyMediaPickerViewController::openVideoPicker(bool animated) {
    // A separate video picker lets the finish callback tell movies from pictures by which
    // controller reports; it is limited to movies.
    if (!videoPicker_) {
        videoPicker_ = std::make_shared<ImagePickerController>();
        videoPicker_->setDelegate(this);
    }
    // Library videos use low quality; camera recordings (below) use medium.
    videoPicker_->setVideoQuality(ImagePickerController::QualityType::Low);
    videoPicker_->setSourceType(ImagePickerController::SourceType::PhotoLibrary);
    videoPicker_->setMediaTypes({PickedMedia::kMovie});
    presentViewController(videoPicker_, animated);
}

void MyMediaPickerViewController::openVideoShotPicker(bool animated) {
    if (!ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera)) {
        platform::log("MyMediaPickerViewController: no camera to record a video with");
        return;
    }
    if (!videoPicker_) {
        videoPicker_ = std::make_shared<ImagePickerController>();
        videoPicker_->setDelegate(this);
    }
    videoPicker_->setVideoQuality(ImagePickerController::QualityType::Medium);
    videoPicker_->setSourceType(ImagePickerController::SourceType::Camera);
    videoPicker_->setMediaTypes({PickedMedia::kMovie});
    presentViewController(videoPicker_, animated);
}

void MyMediaPickerViewController::openDocumentPicker(bool animated) {
    // Offers only PDF and four picture extensions; documentPickerDidPickDocumentsAtURLs maps the
    // chosen file's extension back to a kind.
    auto picker = std::make_shared<viewers::DocumentPickerViewController>(
        QStringList{"pdf", "jpeg", "jpg", "png", "bmp"});
    picker->setAllowsMultipleSelection(false);
    picker->setDelegate(this);
    presentViewController(picker, animated);
}

void MyMediaPickerViewController::openMediaSelected() {
    // A missing type reads as "", so an untyped item opens nothing, as does any type not listed
    // here.
    const std::string type = mediaSelected_->media_type.value_or("");
    if (type == "IMAGE") {
        MyImage image;
        image.setFromData(mediaSelected_->data);
        image.showImage(this);
    } else if (type == "VIDEO") {
        MyVideo video;
        video.setFromData(mediaSelected_->data);
        video.showVideo(this);
    } else if (type == "PDF" || type == "PPT" || type == "XLS" || type == "OTHER") {
        // showDocument acts only on "PDF", even though all four document kinds are passed to it.
        MyDocument document(type);
        document.setFromData(mediaSelected_->data);
        document.showDocument(this);
    }
}

void MyMediaPickerViewController::openCaptionEditor() {
    std::optional<QString> caption;
    // An absent caption stays absent instead of becoming an empty string.
    if (mediaSelected_->caption) caption = QString::fromStdString(*mediaSelected_->caption);
    auto editor = std::make_shared<MyModifierStringViewController>(
        caption, ui::loc("strlocMediaPicker_Caption_PlaceHolder"),
        ui::loc("strlocMediaPicker_Caption_Title"));
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    // Weak capture: if the picker is gone when the editor saves, the text is dropped.
    editor->setSavedPressed([weak](const QString& text) {
        auto self = std::static_pointer_cast<MyMediaPickerViewController>(weak.lock());
        if (!self) return;
        const std::string value = text.toStdString();
        // An absent caption compares as "", so saving empty text over no caption changes nothing;
        // any real difference stores the text and sets captionChanged_.
        if (value != self->mediaSelected_->caption.value_or("")) {
            self->mediaSelected_->caption = value;
            self->captionChanged_ = true;
        }
        // Reloads even when nothing changed, so the caption row always shows the stored value.
        self->ui.tableView->reloadData();
    });
    // Pushed onto the navigation stack; outside one, no editor opens.
    if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

// --- Saving picks into the item ---

void MyMediaPickerViewController::saveImage(const QImage& image) {
    // A null image is ignored, leaving the previous pick and the flags as they were.
    if (image.isNull()) return;
    mediaSelected_->media_type = "IMAGE";
    // Data and thumbnail are both PNG re-encodings, whatever format the picture came in; the
    // thumbnail is the picture scaled by mediaThumbnailSize.
    mediaSelected_->setNewData(pngBytes(image));
    mediaSelected_->setNewThumbnail(pngBytes(thumbnailOf(image)));
    // Both URLs are set empty, so the new bytes are not paired with the addresses of the previous
    // media.
    mediaSelected_->data_url = "";
    mediaSelected_->thumbnail_url = "";
    dataChanged_ = true;
}

void MyMediaPickerViewController::saveVideo(const MyVideo& video) {
    // Passing no time leaves the frame choice to MyVideo; a null still makes thumbnailOf and
    // pngBytes give a null thumbnail.
    QImage still = video.getVideoThumbnail(std::nullopt);
    mediaSelected_->media_type = "VIDEO";
    // The video's bytes are stored as MyVideo returns them, without re-encoding.
    mediaSelected_->setNewData(video.getData());
    mediaSelected_->setNewThumbnail(pngBytes(thumbnailOf(still)));
    mediaSelected_->data_url = "";
    mediaSelected_->thumbnail_url = "";
    dataChanged_ = true;
}

void MyMediaPickerViewController::saveDocument(const MyMedia::SharedBytes& bytes,
                                               const std::string& kind,
                                               const std::string& fileName) {
    MyDocument document(kind);
    document.setFromData(bytes);
    // The thumbnail is the first page; bytes that render to nothing give a null thumbnail.
    QImage thumbnail = document.getThumbnail();
    mediaSelected_->media_type = kind;
    mediaSelected_->setNewData(document.getData());
    mediaSelected_->setNewThumbnail(pngBytes(thumbnail));
    mediaSelected_->data_url = "";
    mediaSelected_->thumbnail_url = "";
    // The caption becomes the file name, replacing any caption written earlier, while
    // captionChanged_ keeps its value.
    mediaSelected_->caption = fileName;
    dataChanged_ = true;
}

// --- Platform callbacks ---

void MyMediaPickerViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    ImagePickerController& picker, const PickedMedia& info) {
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    // Pictures come from imagePicker_: it is dismissed first, and the cropper is presented from
    // the dismissal's completion, once the picker has left the screen.
    if (&picker == imagePicker_.get()) {
        QImage image = info.originalImage;
        picker.dismissViewControllerAnimated(true, [weak, image] {
            if (auto self = weak.lock())
                static_cast<MyMediaPickerViewController*>(self.get())->presentCropper(image);
        });
        return;
    }
    // Anything else came from videoPicker_; only a movie with a media URL is saved, and other
    // results are just dismissed.
    if (info.mediaType == PickedMedia::kMovie && info.mediaUrl) {
        MyVideo video;
        video.setFromMediaLibrary(*info.mediaUrl);
        saveVideo(video);
    }
    picker.dismissViewControllerAnimated(true);
    // Reloads so the preview row and the modify text appear.
    ui.tableView->reloadData();
}

void MyMediaPickerViewController::presentCropper(const QImage& image) {
    if (image.isNull()) return; // a file that is no picture: nothing to crop
    auto cropper = std::make_shared<viewers::ImageCropViewController>(
        viewers::ImageCropViewController::CroppingStyle::Default, image);
    // The crop frame's aspect ratio cannot be reset, and the ratio picker button stays visible.
    cropper->setResetAspectRatioEnabled(false);
    cropper->setAspectRatioPickerButtonHidden(false);
    cropper->setDelegate(this);
    presentViewController(cropper, true);
}

void MyMediaPickerViewController::imagePickerControllerDidCancel(ImagePickerController& picker) {
    // Cancelling leaves the item untouched and closes the picker without animation.
    picker.dismissViewControllerAnimated(false);
}

void MyMediaPickerViewController::cropViewControllerDidCropToImage(
    viewers::ImageCropViewController& cropper, const QImage& image, QRect cropRect, int angle) {
    (void)cropRect, (void)angle;
    // Only the returned image is used, not the rectangle or angle; it is saved before the cropper
    // is dismissed.
    saveImage(image);
    cropper.dismissViewControllerAnimated(true);
    ui.tableView->reloadData();
}

void MyMediaPickerViewController::documentPickerDidPickDocumentsAtURLs(
    viewers::DocumentPickerViewController& picker, const std::vector<std::string>& paths) {
    (void)picker;
    if (!paths.empty()) {
        // Only the first path is used; the picker was opened with single selection.
        const QFileInfo file(QString::fromStdString(paths.front()));
        const QString extension = file.suffix().toLower();
        // For example, "Report.PDF" lowers to "pdf" and becomes "PDF", "photo.JPG" becomes
        // "IMAGE", and any other extension stays "OTHER".
        std::string kind = "OTHER";
        if (extension == "pdf")
            kind = "PDF";
        else if (extension == "jpeg" || extension == "jpg" || extension == "png" ||
                 extension == "bmp")
            kind = "IMAGE";
        MyMedia::SharedBytes bytes;
        // A read failure or an empty file leaves bytes null.
        if (auto text = platform::readFile(paths.front()); text && !text->empty())
            bytes = std::make_shared<const MyMedia::Bytes>(text->begin(), text->end());
        // Unreadable or empty files and unlisted extensions raise the error alert and return
        // before the reload.
        if (!bytes || kind == "OTHER") {
            ui::alertWithTitle(ui::loc("strlocAlertErrorTitle"),
                               ui::loc("strlocMediaPicker_Document_Error"));
            return;
        }
        // Picture files are decoded and saved as PNG like library picks but skip the cropper;
        // bytes that don't decode save nothing.
        if (kind == "IMAGE") {
            QImage image = QImage::fromData(
                QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())));
            if (!image.isNull()) saveImage(image);
        } else {
            // Only "PDF" reaches this branch, so the kind is fixed, and the caption becomes the
            // file name with its extension.
            saveDocument(bytes, "PDF", file.fileName().toStdString());
        }
    }
    // Runs for an empty path list too.
    ui.tableView->reloadData();
}

// Cancelling the document picker changes nothing.
void MyMediaPickerViewController::documentPickerWasCancelled(
    viewers::DocumentPickerViewController& picker) {
    (void)picker;
}

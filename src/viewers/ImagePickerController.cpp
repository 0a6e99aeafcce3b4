/*
 * Shows a picture or movie picker inside its own view and reports each pick or cancel to a
 * delegate. Each time it appears, it empties its host widget and fills it with an embedded file
 * dialog for the library or a camera from the media module. Both paths end in pickImage or
 * pickMovie, which wrap the result in PickedMedia. The camera is released when the view disappears
 * or is rebuilt.
 */
#include "viewers/ImagePickerController.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "ui/Strings.h"
#include "util/MyUtils.h"
#include "viewers/MediaModule.h"

#include <QImageReader>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace viewers {

namespace {
// Shared by every picker in the process; when set, it replaces the module's camera check.
std::optional<bool> cameraOverride;

const char* kImageFilter = "*.png *.jpg *.jpeg *.bmp *.gif *.webp *.PNG *.JPG *.JPEG *.BMP *.GIF "
                           "*.WEBP";
const char* kMovieFilter = "*.mov *.mp4 *.m4v *.avi *.mkv *.webm *.MOV *.MP4 *.M4V *.AVI *.MKV "
                           "*.WEBM";
} // namespace

ImagePickerController::ImagePickerController() = default;
ImagePickerController::~ImagePickerController() = default;

// The library is always available. Otherwise an override wins, and only without one is the media
// module asked, which loads it on first use.
bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
    if (type == SourceType::PhotoLibrary) return true;
    if (cameraOverride) return *cameraOverride;
    const media::Module* module = media::module();
    return module && module->hasCamera();
}

void ImagePickerController::setCameraAvailabilityOverride(std::optional<bool> available) {
    cameraOverride = available;
}

// Movies are picked only when kMovie is listed without kImage; listing both picks pictures.
bool ImagePickerController::picksMovies() const {
    return mediaTypes_.contains(PickedMedia::kMovie) && !mediaTypes_.contains(PickedMedia::kImage);
}

void ImagePickerController::loadView() {
    auto* v = new QWidget;
    v->setObjectName("imagePicker");
    auto* column = new QVBoxLayout(v);
    column->setContentsMargins(0, 0, 0, 0);
    host_ = new QWidget(v);
    column->addWidget(host_, 1);
    setView(v);
}

void ImagePickerController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Rebuilding on each appearance lets a re-presented picker follow a changed source type.
    clearContent();
    if (sourceType_ == SourceType::Camera)
        showCamera();
    else
        showLibrary();
}

void ImagePickerController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    releaseCamera();
}

// The camera goes once the event that closed the picker (maybe its own signal) is over.
void ImagePickerController::releaseCamera() {
    if (!camera_) return;
    // camera_ is empty at once, but the camera lives on in a queued no-op call and is destroyed
    // only after that call has run in the event loop.
    std::shared_ptr<media::Camera> camera(std::move(camera_));
    QMetaObject::invokeMethod(
        this, [camera] {}, Qt::QueuedConnection);
}

void ImagePickerController::clearContent() {
    releaseCamera();
    if (!host_) return;
    // Deletes the layout and the direct child widgets so the next show starts from an empty host.
    delete host_->layout();
    for (auto* child : host_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    dialog_ = nullptr;
}

void ImagePickerController::showLibrary() {
    auto* column = new QVBoxLayout(host_);
    column->setContentsMargins(0, 0, 0, 0);
    dialog_ = new QFileDialog(host_);
    dialog_->setObjectName("libraryDialog");
    // Widget flags and the non-native dialog let the dialog sit inside the host instead of opening
    // its own window.
    dialog_->setWindowFlags(Qt::Widget);
    dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    const bool movies = picksMovies();
    dialog_->setNameFilter(QString::fromUtf8(movies ? kMovieFilter : kImageFilter));
    auto place = movies ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation;
    dialog_->setDirectory(QStandardPaths::writableLocation(place));
    // Open goes to pickFile, and Cancel goes to the delegate's cancel.
    connect(dialog_, &QFileDialog::fileSelected, this, [this](const QString& f) { pickFile(f); });
    connect(dialog_, &QFileDialog::rejected, this, [this] { cancel(); });
    column->addWidget(dialog_);
    dialog_->show();
}

void ImagePickerController::showCamera() {
    if (!isSourceTypeAvailable(SourceType::Camera)) {
        platform::log("ImagePickerController: no camera");
        return;
    }
    // A forced camera gets an empty placeholder viewfinder and never touches the devices or the
    // module.
    if (cameraOverride) {
        auto* column = new QVBoxLayout(host_);
        auto* viewfinder = new QWidget(host_);
        viewfinder->setObjectName("cameraViewfinder");
        column->addWidget(viewfinder);
        return;
    }
    const media::Module* module = media::module();
    if (!module) return;
    const auto quality = videoQuality_ == QualityType::Low      ? media::Quality::Low
                         : videoQuality_ == QualityType::Medium ? media::Quality::Normal
                                                                : media::Quality::High;
    media::CameraHooks hooks;
    hooks.cancelText = ui::loc("strlocAlertButtonCancel");
    // Each recording gets a new timestamped .mov in the platform's caches folder.
    hooks.movieFile = [] {
        auto file = platform::current().paths->caches() /
                    ("capture_" + MyUtils::getCurrentTimestampString() + ".mov");
        return QString::fromStdString(file.string());
    };
    hooks.picked = [this](const QImage& image) { pickImage(image); };
    hooks.recorded = [this](const QString& file) { pickMovie(file); };
    hooks.cancelled = [this] { cancel(); };
    hooks.failed = [](const QString& text) { platform::log("Camera: " + text.toStdString()); };
    camera_ = module->makeCamera(host_, picksMovies(), quality, std::move(hooks));
}

void ImagePickerController::pickFile(const QString& path) {
    if (picksMovies()) {
        pickMovie(path);
        return;
    }
    QImageReader reader(path);
    // Auto-transform applies the file's stored orientation. A file that cannot be read still
    // reaches the delegate, as a null image.
    reader.setAutoTransform(true);
    pickImage(reader.read());
}

void ImagePickerController::pickImage(const QImage& image) {
    PickedMedia info;
    info.mediaType = PickedMedia::kImage;
    info.originalImage = image;
    if (delegate_) delegate_->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::pickMovie(const QString& path) {
    PickedMedia info;
    info.mediaType = PickedMedia::kMovie;
    // An empty path leaves mediaUrl unset.
    if (!path.isEmpty()) info.mediaUrl = path.toStdString();
    if (delegate_) delegate_->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::cancel() {
    if (delegate_) delegate_->imagePickerControllerDidCancel(*this);
}

} // namespace viewers

#include "viewers/ImagePickerController.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "ui/Strings.h"
#include "util/MyUtils.h"

#include <QCamera>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QImageReader>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaRecorder>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace viewers {

namespace {
std::optional<bool> cameraOverride;

const char* kImageFilter = "*.png *.jpg *.jpeg *.bmp *.gif *.webp *.PNG *.JPG *.JPEG *.BMP *.GIF "
                           "*.WEBP";
const char* kMovieFilter = "*.mov *.mp4 *.m4v *.avi *.mkv *.webm *.MOV *.MP4 *.M4V *.AVI *.MKV "
                           "*.WEBM";
} // namespace

// The camera's viewfinder and its shutter: a picture, or a movie recorded while the shutter is
// on, written into the caches folder.
class CameraCapture {
public:
    CameraCapture(QWidget* host, ImagePickerController* picker, bool movie,
                  QMediaRecorder::Quality quality)
        : picker_(picker), movie_(movie) {
        auto* column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        video_ = new QVideoWidget(host);
        video_->setObjectName("cameraViewfinder");
        column->addWidget(video_, 1);
        auto* row = new QHBoxLayout;
        auto* cancel = new QPushButton(ui::loc("strlocAlertButtonCancel"), host);
        cancel->setObjectName("cameraCancelButton");
        cancel->setFlat(true);
        shutter_ = new QPushButton(QStringLiteral("●"), host);
        shutter_->setObjectName("cameraShutterButton");
        row->addWidget(cancel);
        row->addStretch(1);
        row->addWidget(shutter_);
        row->addStretch(1);
        column->addLayout(row);

        camera_ = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
        session_.setCamera(camera_.get());
        session_.setVideoOutput(video_);
        if (movie_) {
            recorder_ = std::make_unique<QMediaRecorder>();
            recorder_->setQuality(quality);
            session_.setRecorder(recorder_.get());
            QObject::connect(recorder_.get(), &QMediaRecorder::recorderStateChanged, host,
                             [this](QMediaRecorder::RecorderState s) {
                                 if (s == QMediaRecorder::StoppedState && recording_) {
                                     recording_ = false;
                                     picker_->pickMovie(recorder_->actualLocation().toLocalFile());
                                 }
                             });
        } else {
            capture_ = std::make_unique<QImageCapture>();
            session_.setImageCapture(capture_.get());
            QObject::connect(capture_.get(), &QImageCapture::imageCaptured, host,
                             [this](int, const QImage& image) { picker_->pickImage(image); });
        }
        QObject::connect(shutter_, &QPushButton::clicked, host, [this] { shoot(); });
        QObject::connect(cancel, &QPushButton::clicked, host, [this] { picker_->cancel(); });
        QObject::connect(camera_.get(), &QCamera::errorOccurred, host,
                         [](QCamera::Error, const QString& text) {
                             platform::log("Camera: " + text.toStdString());
                         });
        camera_->start();
    }

    ~CameraCapture() {
        if (recorder_ && recording_) recorder_->stop();
        if (camera_) camera_->stop();
    }

private:
    void shoot() {
        if (!movie_) {
            if (capture_->isReadyForCapture()) capture_->capture();
            return;
        }
        if (!recording_) {
            auto file = platform::current().paths->caches() /
                        ("capture_" + MyUtils::getCurrentTimestampString() + ".mov");
            recorder_->setOutputLocation(QUrl::fromLocalFile(QString::fromStdString(file)));
            recording_ = true;
            shutter_->setText(QStringLiteral("■"));
            recorder_->record();
        } else {
            recorder_->stop();
        }
    }

    ImagePickerController* picker_;
    bool movie_;
    bool recording_ = false;
    QVideoWidget* video_;
    QPushButton* shutter_;
    QMediaCaptureSession session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QImageCapture> capture_;
    std::unique_ptr<QMediaRecorder> recorder_;
};

ImagePickerController::ImagePickerController() = default;
ImagePickerController::~ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
    if (type == SourceType::PhotoLibrary) return true;
    if (cameraOverride) return *cameraOverride;
    return !QMediaDevices::videoInputs().isEmpty();
}

void ImagePickerController::setCameraAvailabilityOverride(std::optional<bool> available) {
    cameraOverride = available;
}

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
    std::shared_ptr<CameraCapture> camera(std::move(camera_));
    QMetaObject::invokeMethod(
        this, [camera] {}, Qt::QueuedConnection);
}

void ImagePickerController::clearContent() {
    releaseCamera();
    if (!host_) return;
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
    dialog_->setWindowFlags(Qt::Widget);
    dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    const bool movies = picksMovies();
    dialog_->setNameFilter(QString::fromUtf8(movies ? kMovieFilter : kImageFilter));
    auto place = movies ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation;
    dialog_->setDirectory(QStandardPaths::writableLocation(place));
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
    if (cameraOverride) {
        auto* column = new QVBoxLayout(host_);
        auto* viewfinder = new QWidget(host_);
        viewfinder->setObjectName("cameraViewfinder");
        column->addWidget(viewfinder);
        return;
    }
    auto quality = videoQuality_ == QualityType::Low      ? QMediaRecorder::LowQuality
                   : videoQuality_ == QualityType::Medium ? QMediaRecorder::NormalQuality
                                                          : QMediaRecorder::HighQuality;
    camera_ = std::make_unique<CameraCapture>(host_, this, picksMovies(), quality);
}

void ImagePickerController::pickFile(const QString& path) {
    if (picksMovies()) {
        pickMovie(path);
        return;
    }
    QImageReader reader(path);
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
    if (!path.isEmpty()) info.mediaUrl = path.toStdString();
    if (delegate_) delegate_->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::cancel() {
    if (delegate_) delegate_->imagePickerControllerDidCancel(*this);
}

} // namespace viewers

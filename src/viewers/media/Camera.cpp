/*
 * Builds a camera screen inside a host widget: a viewfinder, a cancel button and a shutter, wired
 * to a Qt Multimedia capture session. The session gets a media recorder when the movie flag is
 * set, otherwise an image capture. Pictures, finished recordings, cancellation and camera errors
 * reach the app only through the hooks. makeCamera builds one, and hasCamera reports whether any
 * video input exists.
 */
#include "viewers/media/ModuleParts.h"

#include <QCamera>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaRecorder>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace viewers::media {

namespace {

// The camera's viewfinder and its shutter: a picture, or a movie recorded while the shutter is
// on, written where the app says.
class CameraCapture final : public Camera {
public:
    // The widgets and layouts are created as the host's children. Every connection uses the host
    // as its context object, so Qt drops the connection when the host is destroyed.
    CameraCapture(QWidget* host, bool movie, Quality quality, CameraHooks hooks)
        : hooks_(std::move(hooks)), movie_(movie) {
        auto* column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        video_ = new QVideoWidget(host);
        video_->setObjectName("cameraViewfinder");
        column->addWidget(video_, 1);
        auto* row = new QHBoxLayout;
        auto* cancel = new QPushButton(hooks_.cancelText, host);
        cancel->setObjectName("cameraCancelButton");
        cancel->setFlat(true);
        shutter_ = new QPushButton(QStringLiteral("●"), host);
        shutter_->setObjectName("cameraShutterButton");
        row->addWidget(cancel);
        row->addStretch(1);
        row->addWidget(shutter_);
        row->addStretch(1);
        column->addLayout(row);

        // Uses the system's default video input; the session routes its frames to the viewfinder.
        camera_ = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
        session_.setCamera(camera_.get());
        session_.setVideoOutput(video_);
        if (movie_) {
            recorder_ = std::make_unique<QMediaRecorder>();
            // Low and Normal map to the matching recorder qualities; any other value gives high
            // quality.
            recorder_->setQuality(quality == Quality::Low      ? QMediaRecorder::LowQuality
                                  : quality == Quality::Normal ? QMediaRecorder::NormalQuality
                                                               : QMediaRecorder::HighQuality);
            session_.setRecorder(recorder_.get());
            // The recorded hook fires only on a stop that follows a recording this object started.
            // It gets the recorder's actual location, which may differ from the requested file.
            QObject::connect(recorder_.get(), &QMediaRecorder::recorderStateChanged, host,
                             [this](QMediaRecorder::RecorderState s) {
                                 if (s == QMediaRecorder::StoppedState && recording_) {
                                     recording_ = false;
                                     if (hooks_.recorded)
                                         hooks_.recorded(recorder_->actualLocation().toLocalFile());
                                 }
                             });
        } else {
            capture_ = std::make_unique<QImageCapture>();
            session_.setImageCapture(capture_.get());
            // Every captured image goes to the picked hook; the request id is ignored.
            QObject::connect(capture_.get(), &QImageCapture::imageCaptured, host,
                             [this](int, const QImage& image) {
                                 if (hooks_.picked) hooks_.picked(image);
                             });
        }
        QObject::connect(shutter_, &QPushButton::clicked, host, [this] { shoot(); });
        QObject::connect(cancel, &QPushButton::clicked, host, [this] {
            if (hooks_.cancelled) hooks_.cancelled();
        });
        QObject::connect(camera_.get(), &QCamera::errorOccurred, host,
                         [this](QCamera::Error, const QString& text) {
                             if (hooks_.failed) hooks_.failed(text);
                         });
        // Started only after all the handlers are connected, so start-up errors reach the failed
        // hook.
        camera_->start();
    }

    // Stops an unfinished recording and the camera before the session and devices are destroyed.
    ~CameraCapture() override {
        if (recorder_ && recording_) recorder_->stop();
        if (camera_) camera_->stop();
    }

private:
    // In picture mode a press while the capture is not ready is ignored. In movie mode the first
    // press asks the hooks for a file (empty when there is no hook) and starts recording. The
    // second press only stops, and the state handler clears recording_ and reports the file.
    void shoot() {
        if (!movie_) {
            if (capture_->isReadyForCapture()) capture_->capture();
            return;
        }
        if (!recording_) {
            const QString file = hooks_.movieFile ? hooks_.movieFile() : QString();
            recorder_->setOutputLocation(QUrl::fromLocalFile(file));
            recording_ = true;
            shutter_->setText(QStringLiteral("■"));
            recorder_->record();
        } else {
            recorder_->stop();
        }
    }

    CameraHooks hooks_;
    bool movie_;
    bool recording_ = false;
    QVideoWidget* video_;
    QPushButton* shutter_;
    QMediaCaptureSession session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QImageCapture> capture_;
    std::unique_ptr<QMediaRecorder> recorder_;
};

} // namespace

// True when at least one video input device is listed.
bool hasCamera() {
    return !QMediaDevices::videoInputs().isEmpty();
}

std::unique_ptr<Camera> makeCamera(QWidget* host, bool movie, Quality quality, CameraHooks hooks) {
    return std::make_unique<CameraCapture>(host, movie, quality, std::move(hooks));
}

} // namespace viewers::media

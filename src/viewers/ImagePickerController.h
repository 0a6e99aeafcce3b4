#pragma once

#include "ui/ViewController.h"

#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

namespace viewers {

namespace media {
class Camera;
}

class ImagePickerController;

// What the user picked: a picture, or the file of a movie.
struct PickedMedia {
    static constexpr const char* kImage = "public.image";
    static constexpr const char* kMovie = "public.movie";
    QString mediaType;
    QImage originalImage;
    std::optional<std::string> mediaUrl;
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                    const PickedMedia& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

// Picks a picture or a movie, from the user's files (the photo library) or shot with the camera.
// It is presented by its delegate, which dismisses it when it reports. It can be presented again
// for another pick, with another source.
class ImagePickerController : public ui::ViewController {
    Q_OBJECT
public:
    enum class SourceType { PhotoLibrary, Camera };
    enum class QualityType { High, Medium, Low };

    ImagePickerController();
    ~ImagePickerController() override;

    static bool isSourceTypeAvailable(SourceType type);
    // Pretends a camera is there (true) or not (false) without touching the devices; a pretended
    // camera shows an empty viewfinder. nullopt asks the devices again. For tests.
    static void setCameraAvailabilityOverride(std::optional<bool> available);

    void setDelegate(ImagePickerControllerDelegate* d) { delegate_ = d; }
    void setSourceType(SourceType t) { sourceType_ = t; }
    SourceType sourceType() const { return sourceType_; }
    // PickedMedia::kImage and / or kMovie; pictures only by default.
    void setMediaTypes(QStringList types) { mediaTypes_ = std::move(types); }
    const QStringList& mediaTypes() const { return mediaTypes_; }
    bool picksMovies() const;
    void setVideoQuality(QualityType q) { videoQuality_ = q; }
    QualityType videoQuality() const { return videoQuality_; }

    // The user's choice of a file in the library (what the file dialog's Open does).
    void pickFile(const QString& path);
    // What the camera hands over.
    void pickImage(const QImage& image);
    void pickMovie(const QString& path);
    void cancel();

    // The library's file dialog while the library is shown.
    QFileDialog* fileDialog() const { return dialog_; }

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void showLibrary();
    void showCamera();
    void clearContent();
    void releaseCamera();

    ImagePickerControllerDelegate* delegate_ = nullptr;
    SourceType sourceType_ = SourceType::PhotoLibrary;
    QStringList mediaTypes_{PickedMedia::kImage};
    QualityType videoQuality_ = QualityType::Medium;
    QPointer<QWidget> host_;
    QPointer<QFileDialog> dialog_;
    std::unique_ptr<media::Camera> camera_;
};

} // namespace viewers

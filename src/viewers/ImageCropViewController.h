#pragma once

#include "ui/ViewController.h"

#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <optional>

namespace viewers {

class ImageCropViewController;
class CropAreaView;

class ImageCropViewControllerDelegate {
public:
    virtual ~ImageCropViewControllerDelegate() = default;
    // The cropped picture, the crop rectangle in the picture's pixels, the turn in degrees.
    virtual void cropViewControllerDidCropToImage(ImageCropViewController& cropper,
                                                  const QImage& image, QRect cropRect,
                                                  int angle) = 0;
    // The cropper has closed itself without a result.
    virtual void cropViewControllerDidFinishCancelled(ImageCropViewController& cropper) {
        (void)cropper;
    }
};

// Crops a picture to a rectangle the user drags and resizes (its corners), optionally locked to
// an aspect ratio chosen in the ratio chooser. Done reports the cropped picture to the delegate,
// which dismisses the cropper; Cancel closes the cropper and changes nothing.
class ImageCropViewController : public ui::ViewController {
    Q_OBJECT
public:
    enum class CroppingStyle { Default, Circular };

    ImageCropViewController(CroppingStyle style, QImage image);

    void setDelegate(ImageCropViewControllerDelegate* d) { delegate_ = d; }
    // When off, Reset puts the crop back over the whole picture but keeps the chosen ratio.
    void setResetAspectRatioEnabled(bool on) { resetAspectRatio_ = on; }
    bool resetAspectRatioEnabled() const { return resetAspectRatio_; }
    void setAspectRatioPickerButtonHidden(bool hidden);
    bool aspectRatioPickerButtonHidden() const { return ratioHidden_; }

    const QImage& image() const { return image_; }
    // The crop in the picture's pixels.
    QRect cropRect() const { return crop_; }
    void setCropRect(const QRect& r);
    // Locks the crop to width:height (and fits the crop to it); nullopt frees it.
    void setAspectRatio(std::optional<QSize> ratio);
    std::optional<QSize> aspectRatio() const { return ratio_; }

    QPushButton* doneButton() const { return done_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* resetButton() const { return reset_; }
    QComboBox* aspectRatioChooser() const { return chooser_; }

public slots:
    void done();
    void cancel();
    void resetCrop();

protected:
    void loadView() override;

private:
    friend class CropAreaView;
    QRect fitted(QRect r) const;

    CroppingStyle style_;
    QImage image_;
    QRect crop_;
    std::optional<QSize> ratio_;
    ImageCropViewControllerDelegate* delegate_ = nullptr;
    bool resetAspectRatio_ = true;
    bool ratioHidden_ = false;
    QPointer<CropAreaView> area_;
    QPointer<QPushButton> done_;
    QPointer<QPushButton> cancel_;
    QPointer<QPushButton> reset_;
    QPointer<QComboBox> chooser_;
};

} // namespace viewers

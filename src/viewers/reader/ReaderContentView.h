#pragma once

#include "viewers/ZoomingScrollView.h"
#include "viewers/reader/ReaderContentPage.h"
#include "viewers/reader/ReaderContentThumb.h"

#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ReaderContentView;

class ReaderContentViewDelegate {
public:
    // Touches as points in the content view.
    virtual void contentViewTouchesBegan(ReaderContentView* contentView,
                                         const std::vector<QPointF>& touches) = 0;

protected:
    ~ReaderContentViewDelegate() = default;
};

// One page in a zooming scroll view: a white container with a shadow holding the page's
// thumbnail and, over it, the page itself. It zooms by double taps (through the reader screen),
// Ctrl+wheel, a pinch or a touchpad gesture around the pointer, and pans by dragging when the page
// is larger than the view.
class ReaderContentView : public viewers::ZoomingScrollView {
    Q_OBJECT
public:
    ReaderContentView(const QRect& frame, const std::filesystem::path& fileURL, std::int64_t page,
                      const std::string& password, QWidget* parent = nullptr);
    ~ReaderContentView() override;

    // The width added to the page when fitting by width (2 × screen scale on phones).
    static double widthInset();

    void showPageThumb(const std::filesystem::path& fileURL, std::int64_t page,
                       const std::string& password, const std::string& guid);
    // `location` is in the page view's coordinates.
    ReaderContentPage::Target processSingleTap(QPointF location, bool ended = true);
    // `location` is in the page view's coordinates (the zoom centre).
    void zoomIncrement(QPointF location);
    void zoomDecrement(QPointF location);
    void zoomResetAnimated(bool animated);
    QRectF zoomRectForScale(double scale, QPointF center) const;
    void updateMinimumMaximumZoom();
    void centerScrollViewContent();

    double realMaximumZoom() const { return realMaximumZoom_; }
    bool zoomBounced() const { return zoomBounced_; }
    void zoomToRect(const QRectF& rect);
    // Whether the page is shown larger than its fitted size.
    bool isZoomed() const { return zoomScale() > minimumZoomScale() * 1.0001; }

    ReaderContentViewDelegate* message() const { return message_; }
    void setMessage(ReaderContentViewDelegate* m) { message_ = m; }
    std::int64_t tag() const { return tag_; }
    ReaderContentPage* contentPage() const { return theContentPage_; }
    ReaderContentThumb* thumbView() const { return theThumbView_; }
    QWidget* containerView() const { return theContainerView_; }
    std::int64_t userInterfaceIdiom() const { return userInterfaceIdiom_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollViewDidEndZooming();
    void frameChanged();
    QSizeF pageSize() const;

    QSizeF baseSize_;
    QWidget* shadow_ = nullptr;
    QWidget* theContainerView_ = nullptr;
    std::int64_t userInterfaceIdiom_ = 0;
    ReaderContentPage* theContentPage_ = nullptr;
    ReaderContentThumb* theThumbView_ = nullptr;
    double realMaximumZoom_ = 1.0;
    double tempMaximumZoom_ = 2.0;
    bool zoomBounced_ = false;
    std::int64_t tag_ = 0;
    ReaderContentViewDelegate* message_ = nullptr;
};

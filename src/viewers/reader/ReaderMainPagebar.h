#pragma once

#include "platform/Dispatch.h"
#include "viewers/reader/ReaderContentThumb.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>

class ReaderDocument;
class ReaderMainPagebar;

class ReaderMainPagebarDelegate {
public:
    virtual void pagebarGotoPage(ReaderMainPagebar* pagebar, std::int64_t page) = 0;

protected:
    ~ReaderMainPagebarDelegate() = default;
};

// The touch area of the page bar: follows one finger (mouse) along the row.
class ReaderTrackControl : public QWidget {
    Q_OBJECT
public:
    explicit ReaderTrackControl(const QRect& frame, QWidget* parent = nullptr);
    double value() const { return value_; }
    double limitValue(double x) const;
    std::int64_t tag = 0;

    // Tracking steps (x in the control).
    void beginTracking(double x);
    void continueTracking(double x);
    void endTracking(double x, bool inside);

signals:
    void touchDown();
    void valueChanged();
    void touchUp();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double value_ = 0;
};

// A page thumbnail of the bar: small (row) or large (current page).
class ReaderPagebarThumb : public ReaderThumbView {
    Q_OBJECT
public:
    ReaderPagebarThumb(const QRect& frame, bool small, QWidget* parent = nullptr);
};

// A shadow strip: a vertical gradient from white 0.42 at alpha 0 to alpha 1. No reader view
// creates one.
class ReaderPagebarShadow : public QWidget {
    Q_OBJECT
public:
    explicit ReaderPagebarShadow(const QRect& frame, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The bar along the bottom of the reader: a row of thumbnails over the whole document, a large
// thumbnail at the current page's place and a label "page of count" above the bar.
class ReaderMainPagebar : public QWidget {
    Q_OBJECT
public:
    // The document must not be null.
    ReaderMainPagebar(const QRect& frame, std::shared_ptr<ReaderDocument> document,
                      QWidget* parent = nullptr);
    ~ReaderMainPagebar() override;

    void updatePagebar();
    void updatePagebarViews();
    void updatePageNumberText(std::int64_t page);
    void updatePageThumbView(std::int64_t page);
    void hidePagebar();
    void showPagebar();
    void setBackgroundColour(QColor colour);

    ReaderMainPagebarDelegate* delegate() const { return delegate_; }
    void setDelegate(ReaderMainPagebarDelegate* d) { delegate_ = d; }
    double alpha() const { return alpha_; }

    ReaderTrackControl* trackControl() const { return trackControl_; }
    const std::map<std::int64_t, ReaderPagebarThumb*>& miniThumbViews() const {
        return miniThumbViews_;
    }
    ReaderPagebarThumb* pageThumbView() const { return pageThumbView_; }
    QLabel* pageNumberLabel() const { return pageNumberLabel_; }
    QWidget* pageNumberView() const { return pageNumberView_; }
    QWidget* hairline() const { return line_; }
    std::int64_t pageNumberTag() const { return labelTag_; }

    void trackViewTouchDown(ReaderTrackControl* control);
    void trackViewValueChanged(ReaderTrackControl* control);
    void trackViewTouchUp(ReaderTrackControl* control);
    std::int64_t trackViewPageNumber(ReaderTrackControl* control) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void layoutRow();
    void placeFloatingViews();

private:
    void restartTrackTimer();
    void startEnableTimer();
    void trackTimerFired();
    void enableTimerFired();
    void stopTimers();

    std::shared_ptr<ReaderDocument> document_;
    ReaderTrackControl* trackControl_ = nullptr;
    std::map<std::int64_t, ReaderPagebarThumb*> miniThumbViews_;
    ReaderPagebarThumb* pageThumbView_ = nullptr;
    QLabel* pageNumberLabel_ = nullptr;
    QPointer<QWidget> pageNumberView_;
    QPointer<QWidget> line_; // the hairline above the bar
    std::int64_t labelTag_ = 0;
    int boxWidth_ = 96; // the page number box; wider only for a text that cannot shrink enough
    platform::TimerHandle enableTimer_;
    platform::TimerHandle trackTimer_;
    double alpha_ = 1.0;
    ReaderMainPagebarDelegate* delegate_ = nullptr;
};

#pragma once

#include "platform/Dispatch.h"
#include "ui/ModalKeyGuard.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QPushButton;

namespace ui {

// A progress overlay over a view: a spinner and a text label on an opaque dark rounded panel, over
// a light dimming of the whole view. show() and hide() take effect at once for isShown(); an
// animated hide fades the overlay out.
// While shown it keeps the mouse from what it covers, and its ModalKeyGuard the keys: it takes
// the keyboard focus (a screen reader is then in it and hears its text). Some widgets stay in
// reach under it, for the mouse and the keys: those given to leaveReachable() and every search
// bar. When it goes, the focus returns to where it was.
class ProgressOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    explicit ProgressOverlay(QWidget* parent);

    void setLabelText(const QString& text);
    QString labelText() const { return text_; }
    void showAnimated(bool animated);
    void hideAnimated(bool animated);
    // Whether the overlay is (or is becoming) visible.
    bool isShown() const { return shown_; }

    // Where the panel is drawn, in the overlay's coordinates.
    QRect panelRect() const;

    // Ends a running fade at its end value (snapshots).
    void finishFade();

    // A button on the panel, below the text, that ends the wait: Tab reaches it, and Escape
    // presses it as a click does (Return on it too, as on any button).
    QPushButton* setCancelButton(const QString& title, std::function<void()> onCancel);
    QPushButton* cancelButton() const { return cancel_; }

    // Leaves `w` (and what is in it) in reach of the mouse and the keys while the overlay is up;
    // the overlay is not drawn over it.
    void leaveReachable(QWidget* w);
    // The overlay now shown that keeps `w` out of reach, if any.
    static ProgressOverlay* covering(const QWidget* w);

    qreal opacity() const { return opacity_; }
    void setOpacity(qreal o);

    ModalKeyGuard* keyGuard() const { return guard_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Lets the mouse through to the widgets left in reach.
    void updateMask();
    void placeCancelButton();

    QString text_;
    QTimer spin_;
    QPointer<QPropertyAnimation> fade_;
    ModalKeyGuard* guard_ = nullptr;
    QPushButton* cancel_ = nullptr;
    qreal opacity_ = 1.0;
    int angle_ = 0;
    bool shown_ = false;
};

// The progress-overlay habit of the screens: the overlay is asked for with a text and becomes
// visible 0.3 s later, so short waits show nothing; hiding cancels a pending show. Timers run on
// the core's main loop.
class HudController {
public:
    // `view` is the screen's view; `defaultText` is shown by showHUD() without a text.
    HudController(QWidget* view, QString defaultText);
    ~HudController();
    HudController(const HudController&) = delete;
    HudController& operator=(const HudController&) = delete;

    void showHUD();
    void showHUD(const QString& text);
    void showHudNow();
    // Shows the overlay with that text at once, without the delay or a fade: for a wait known
    // to be long.
    void showHudNow(const QString& text);
    void hideHUD();
    // The value only says whether the hide is animated (non-zero) or immediate.
    void hideHUDWithDuration(double seconds);
    // See ProgressOverlay::leaveReachable.
    void leaveReachable(QWidget* w);

    ProgressOverlay* hud() const { return hud_; }
    bool isShowPending() const { return timer_ && timer_->isActive(); }

    static constexpr platform::Milliseconds kShowDelay{300};

private:
    QPointer<QWidget> view_;
    QString defaultText_;
    QPointer<ProgressOverlay> hud_;
    std::vector<QPointer<QWidget>> reachable_;
    platform::TimerHandle timer_;
};

} // namespace ui

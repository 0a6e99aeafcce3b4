#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace ui {

// Screen transitions as the phone toolkit plays them when a change is animated: a push slides
// the new screen in from the right over the old one, a pop slides it back out, a presentation
// slides up from the bottom and a dismissal slides down. The screens are already in their final
// state when a transition starts, so the appearance callbacks and their order do not depend on it.
// A push or pop moves the live screens themselves (what arrives in the new screen during the
// slide is seen at once, and its first frame needs no picture): the screen left behind takes no
// click and no Tab while it goes, and the transition is the shade drawn between the two. A
// presentation moves the live screen up over the one below in the same way (no shade); a
// dismissal draws the picture of the screen that goes over the area for its time.
class Transition : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Push, Pop, PresentUp, DismissDown };
    static constexpr int kDurationMs = 300;
    // The setting that turns transitions off ("DISABLED"); on when unset.
    static constexpr const char* kAnimationsKey = "KEY_UI_ANIMATIONS";

    static bool enabled();

    // Plays a transition over `host` from the picture `from` to the picture `to` (either may be
    // null: a dismissal shows the real screen below, a presentation the real screen above).
    // Returns the transition, or null when transitions are off or the host is not on screen.
    static Transition* play(QWidget* host, QPixmap from, QPixmap to, Kind kind);

    // Slides the live screen `to` in over `from` (Push, PresentUp) or `from` out over `to` (Pop,
    // DismissDown), both children of `host`; `done` runs when the slide ends or is cut short (the
    // screen that went can then be hidden or let go). Null, with `done` run at once, when
    // transitions are off or the host is not on screen.
    static Transition* slide(QWidget* host, QWidget* from, QWidget* to, Kind kind,
                             std::function<void()> done);

    Kind kind() const { return kind_; }
    // Whether it moves the live screens (a push or pop) rather than pictures drawn over them.
    bool isLive() const { return live_; }
    // 0 at the start, 1 at the end.
    double progress() const { return progress_; }
    // Jumps to the end and removes the transition.
    void finish();

    // Ends the transitions running over the host (a change made without animation).
    static void finishAll(QWidget* host);

    // A picture of the widget as it is now, its pending layouts done first.
    static QPixmap picture(QWidget* w);

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Transition(QWidget* host, QPixmap from, QPixmap to, Kind kind);
    // Puts the live screens where the progress has them.
    void place();
    void start();

    QPixmap from_, to_;
    // A live slide: the screen underneath and the one moving over it.
    QPointer<QWidget> under_, over_;
    std::function<void()> done_;
    bool live_ = false;
    // The host's layout, kept from moving the live screens while they slide.
    bool layoutHeld_ = false;
    bool ended_ = false;
    Kind kind_;
    double progress_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace ui

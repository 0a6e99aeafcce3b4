#pragma once

#include <QFocusFrame>
#include <QRegion>

namespace ui {

// The ring around the control that holds the keyboard focus, whatever its kind: a dark outer
// line and a light inner one, so that one of the two stands out at least 3:1 against white
// screens, the red of the buttons and bars, and the dark reader alike. As browsers do for
// :focus-visible, it shows only while the keyboard leads: a click, and any focus given or given
// back after a pointer action, shows none until a key is used, which brings it at once. A scroll
// area's ring leaves its scroll bars uncovered. As a focus frame it is no part of what a screen
// reader reads.
class FocusRing : public QFocusFrame {
    Q_OBJECT
public:
    // Width of each of the two lines, in pixels.
    static constexpr int kLine = 2;

    // Starts following the application's focus; later calls do nothing.
    static void install();
    // Whether the keyboard leads: no pointer press came since the last key (true at the start).
    static bool keyboardLeads();

    using QFocusFrame::QFocusFrame;

    // The part of the frame's rectangle the ring covers: a band round the control, less its
    // scroll bars. For the style's focus-frame mask.
    QRegion ringArea(const QRect& frameRect) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The control's box in this frame's coordinates, less its scroll bars.
    QRectF ringBox() const;
};

} // namespace ui

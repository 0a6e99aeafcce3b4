#pragma once

#include <QFocusFrame>

namespace ui {

// The ring around the control that holds the keyboard focus, whatever its kind: a dark outer
// line and a light inner one, so that one of the two stands out at least 3:1 against white
// screens, the red of the buttons and bars, and the dark reader alike. It is left out when a
// mouse click gave the focus (the user sees where they clicked). As a focus frame it is no part
// of what a screen reader reads.
class FocusRing : public QFocusFrame {
    Q_OBJECT
public:
    // Width of each of the two lines, in pixels.
    static constexpr int kLine = 2;

    // Starts following the application's focus; later calls do nothing.
    static void install();

    using QFocusFrame::QFocusFrame;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace ui

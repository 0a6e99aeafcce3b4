#pragma once

#include <QWidget>

namespace ui {

// The widest an alert or a sheet is drawn, whatever the window: a phone's width.
constexpr int kPhoneWidth = 390;
// The widest a screen's content is laid out (lists, cards, details, pages, forms), centred in a
// wider window as a tablet lays it out; top and bottom bars still span the window.
constexpr int kReadableWidth = 640;

// How far content of at most `readable` pixels is kept in from each side of `width`.
constexpr int sideInset(int width, int readable) {
    return width > readable ? (width - readable) / 2 : 0;
}

// Keeps the content of a screen's view (the widgets of its top-level layout, except those named
// "topBar" and "screenBar" or marked "ecmSpans") within the readable width, centred, as the view
// is resized; the top bar spans the view with its own content lined up with that width.
void keepReadableWidth(QWidget* screenView);

// Adds the inset to both sides of the margins the widget's layout was given.
void insetLayout(QWidget* w, int inset);

} // namespace ui

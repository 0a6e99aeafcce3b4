#pragma once
// What a keyboard user sees of the focus: walked by Tab once round the window, every control the
// focus reaches has a name, can be seen, and looks different while it holds the focus, by a
// change of at least 3:1 (WCAG contrast) against what it looked like before; a list marks the row
// Return opens by as much.
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace ui_test {

// WCAG contrast ratio of two colours, from 1 (the same) to 21 (black and white).
double contrastRatio(QRgb a, QRgb b);

// The faults found along one round of Tab on the window, one line each. The focus and the scroll
// positions are given back afterwards.
QStringList focusFaults(QWidget* window);

// Whether the widget, which holds the focus, shows it as the walk above requires; its faults.
QStringList ringFaults(QWidget* focused);

// Whether the focused widget shows its focus as the walk above requires, as it is now: the focus
// is given back as a screen gives it back, so that no ring comes that was not there.
bool showsRing(QWidget* focused);

// Checks the window as it is and at the small phone size (320 × 568), then gives it back its
// size; every fault is a test failure naming the snapshot point.
void checkFocus(QWidget* window, const QString& point);

} // namespace ui_test

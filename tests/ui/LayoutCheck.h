#pragma once
// A look at a laid-out window as a user would take it: texts that do not fit, fields that cut
// their text, siblings drawn on top of each other, views wider than the window, presented
// screens the screen below shows through, a busy overlay's button off its panel; in a maximised
// window, alerts and sheets wider than a phone and content wider than the readable width; a
// scrolling reading area squeezed to a slot.
#include <QString>
#include <QStringList>
#include <QWidget>

namespace ui_test {

// The faults found in the visible widgets under `root`, one line each.
QStringList layoutFaults(QWidget* root);

// Checks the window as it is, at the phone size (390 × 844), at the small phone size (320 × 568)
// and maximised on a desktop screen (1280 × 1024), then gives it back its size; every fault is a
// test failure naming the snapshot point.
void checkLayout(QWidget* window, const QString& point);

} // namespace ui_test

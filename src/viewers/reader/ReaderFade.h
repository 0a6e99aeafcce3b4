#pragma once

#include <QWidget>

// The bars' fades: 0.25 s, linear, no delay, touches allowed while they run. A fade out ends
// with the widget hidden; a fade in shows it at once and brings it to full opacity. A new fade
// takes over from one still running, from the opacity reached.
namespace ReaderFade {

constexpr int kDurationMs = 250;

void fadeOut(QWidget* widget);
void fadeIn(QWidget* widget);
// Ends a running fade at its end value.
void finish(QWidget* widget);

} // namespace ReaderFade

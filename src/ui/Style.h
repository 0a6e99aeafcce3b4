#pragma once

#include <QColor>
#include <QString>

class QApplication;

namespace ui {

// Loads the application's style sheet from resources/style/app.qss over Fusion and puts the
// focus ring (FocusRing) round whatever holds the keyboard focus, and lets Return press the focused
// button (ButtonKeys); false when the sheet is missing.
bool applyStyle(QApplication& app);
QString styleSheetText();
// The one colour of what can be acted on: buttons, the actions of alerts and sheets, links.
QColor actionColor();
// A colour as a style sheet writes it, alpha included: "rgba(r, g, b, a)".
QString cssColor(QColor color);

} // namespace ui

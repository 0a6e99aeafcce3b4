#pragma once

#include <QString>

class QApplication;

namespace ui {

// Loads the application's style sheet from resources/style/app.qss; false when it is missing.
bool applyStyle(QApplication& app);
QString styleSheetText();

} // namespace ui

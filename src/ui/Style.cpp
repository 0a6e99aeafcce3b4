#include "ui/Style.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QApplication>

namespace ui {

QString styleSheetText() {
    auto text = platform::readFile(platform::Paths::resources() / "style" / "app.qss");
    if (!text) return {};
    return QString::fromStdString(*text);
}

bool applyStyle(QApplication& app) {
    QString qss = styleSheetText();
    if (qss.isEmpty()) {
        platform::log("Style: no style sheet in the resources");
        return false;
    }
    app.setStyle("Fusion");
    app.setStyleSheet(qss);
    return true;
}

} // namespace ui

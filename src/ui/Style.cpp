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

QString cssColor(QColor color) {
    return QString("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

} // namespace ui

#include "ui/Style.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "ui/ButtonKeys.h"
#include "ui/FocusRing.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace ui {

namespace {

// Fusion, with the application's focus ring (FocusRing) in place of Fusion's own focus frames,
// which are drawn in a shade of the tint and vanish on the red controls.
class AppStyle : public QProxyStyle {
public:
    AppStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        switch (hint) {
        case SH_FocusFrame_AboveWidget:
            // Above the control and its neighbours, so nothing beside it paints over the ring.
            return 1;
        case SH_FocusFrame_Mask:
            if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returned); mask && option) {
                const int w = 2 * FocusRing::kLine;
                if (auto* ring = qobject_cast<const FocusRing*>(widget))
                    mask->region = ring->ringArea(option->rect);
                else
                    mask->region = QRegion(option->rect) - option->rect.adjusted(w, w, -w, -w);
            }
            return 1;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returned);
        }
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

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
    app.setStyle(new AppStyle);
    // A styled widget takes the application's palette, not its window's: links are drawn in
    // the action colour everywhere, not in Fusion's blue.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Link, actionColor());
    palette.setColor(QPalette::LinkVisited, actionColor());
    QApplication::setPalette(palette);
    app.setStyleSheet(qss);
    FocusRing::install();
    ButtonKeys::install();
    return true;
}

QColor actionColor() {
    return QColor(0xe3, 0x0a, 0x0a);
}

QString cssColor(QColor color) {
    return QString("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

} // namespace ui

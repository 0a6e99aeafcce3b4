#include "screens/LaunchScreen.h"

#include "ui/Strings.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kMarkSide = 96;

// The application's mark as its desktop icon draws it, a sheet with lines over a cross, without
// the icon's red tile: the screen is that red. Drawn for the screen's pixel density.
QPixmap appMark(qreal ratio) {
    QPixmap pixmap(QSize(kMarkSide, kMarkSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon's 128-unit grid, its drawing centred.
    p.scale(kMarkSide / 128.0, kMarkSide / 128.0);
    p.translate(0, -10);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(34, 30, 60, 72), 6, 6);
    p.drawRect(QRectF(56, 84, 16, 34));
    p.drawRect(QRectF(47, 93, 34, 16));
    p.setBrush(QColor("#e30a0a"));
    p.drawRoundedRect(QRectF(44, 44, 40, 6), 3, 3);
    p.drawRoundedRect(QRectF(44, 58, 40, 6), 3, 3);
    p.drawRoundedRect(QRectF(44, 72, 26, 6), 3, 3);
    return pixmap;
}

} // namespace

LaunchScreen::LaunchScreen() {
    // What a screen reader says while the window shows it.
    setTitle(ui::loc("strlocAppName"));
}

void LaunchScreen::viewDidLoad() {
    ViewController::viewDidLoad();
    ui.markLabel->setPixmap(appMark(view()->devicePixelRatioF()));
}

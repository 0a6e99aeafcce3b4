#include "screens/LaunchScreen.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "ui/Strings.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

constexpr int kMarkSide = 96;

// The application's desktop icon, drawn from its file for the screen's pixel density; its red
// tile melts into the screen's red, which leaves the mark. Null when the file cannot be read.
QPixmap appMark(qreal ratio) {
    const auto file = platform::Paths::resources() / "images" / "it.ecmcatalogue.Catalogue.svg";
    QSvgRenderer icon(QString::fromStdString(file.string()));
    if (!icon.isValid()) {
        platform::log("LaunchScreen: cannot draw the icon " + file.string());
        return {};
    }
    QPixmap pixmap(QSize(kMarkSide, kMarkSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    icon.render(&p, QRectF(0, 0, kMarkSide, kMarkSide));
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

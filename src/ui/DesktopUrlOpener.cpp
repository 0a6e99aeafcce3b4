#include "ui/DesktopUrlOpener.h"

#include "platform/Log.h"

#include <QDesktopServices>
#include <QUrl>

namespace ui {

bool DesktopUrlOpener::open(const std::string& url) {
    QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty()) {
        platform::log("DesktopUrlOpener: not an address: " + url);
        return false;
    }
    return QDesktopServices::openUrl(u);
}

} // namespace ui

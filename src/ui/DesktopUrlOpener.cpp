#include "ui/DesktopUrlOpener.h"

#include "platform/Log.h"
#include "ui/PhoneLink.h"

#include <QDesktopServices>
#include <QUrl>

namespace ui {

bool DesktopUrlOpener::open(const std::string& url) {
    std::string address = url;
    // Phone links come as people write numbers ("tel://+39 02 …"), which no URL parser takes:
    // the desktop gets the number's RFC 3966 form, and only a number.
    if (isPhoneLink(url)) {
        auto uri = phoneCallUri(url);
        if (!uri) {
            platform::log("DesktopUrlOpener: not a phone number: " + url);
            return false;
        }
        address = *uri;
    }
    QUrl u(QString::fromStdString(address), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty()) {
        platform::log("DesktopUrlOpener: not an address: " + url);
        return false;
    }
    return QDesktopServices::openUrl(u);
}

} // namespace ui

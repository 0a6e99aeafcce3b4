/*
 * Accepts web addresses with a host, mailto links with an address part, and phone links; anything
 * else yields nullopt.
 */
#include "ui/CheckedLink.h"

#include "ui/MailLink.h"
#include "ui/PhoneLink.h"

#include <QString>
#include <QUrl>

namespace ui {

std::optional<std::string> checkedLinkAddress(const std::string& text) {
    const QString written = QString::fromStdString(text);
    QUrl url(written, QUrl::StrictMode);
    if (url.scheme().isEmpty() && written.startsWith("www"))
        url = QUrl(QString("http://%1").arg(written), QUrl::StrictMode);
    const QString scheme = url.isValid() ? url.scheme().toLower() : QString();
    if ((scheme == "http" || scheme == "https") && !url.host().isEmpty())
        return url.toString(QUrl::FullyEncoded).toStdString();
    if (scheme == "mailto" && !url.path().isEmpty())
        return mailtoWithMailFieldsOnly(url.toString(QUrl::FullyEncoded).toStdString());
    // Phone links are checked on the text as written.
    if (isPhoneLink(text)) return phoneCallUri(text);
    return std::nullopt;
}

} // namespace ui

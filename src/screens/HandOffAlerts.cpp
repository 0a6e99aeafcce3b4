/*
 * Builds the text of the alert shown when the desktop cannot open an address, and picks its
 * wording by scheme: a call, a mail, a maps search, a web page, a local file, or any other
 * address. Every shown part is percent-decoded and cut to 200 characters. install hands title to
 * the URL opener's failure reporter, so every failed open ends in that alert.
 */
#include "screens/HandOffAlerts.h"

#include "platform/Platform.h"
#include "platform/UrlOpener.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "util/MyUtils.h"

#include <QFileInfo>
#include <QUrl>
#include <optional>

namespace hand_off_alerts {

namespace {

constexpr qsizetype kShownLength = 200;

// Trims first, then keeps the first 199 characters plus an ellipsis, so the result is at most 200:
// a 250-character name becomes 199 characters and "…".
QString shortened(QString text) {
    text = text.trimmed();
    if (text.size() > kShownLength) text = text.left(kShownLength - 1) + QChar(0x2026);
    return text;
}

QString decoded(const std::string& text) {
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(text));
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    return QString::fromStdString(text).startsWith(QString::fromStdString(prefix),
                                                   Qt::CaseInsensitive);
}

std::string afterScheme(const std::string& url) {
    std::string rest = url.substr(url.find(':') + 1);
    if (rest.rfind("//", 0) == 0) rest.erase(0, 2);
    return rest;
}

// The searched place when the address is the maps page's search.
std::optional<QString> mapPlace(const std::string& url) {
    // The search page comes from the settings, or from the default when it is unset or empty. The
    // address must be strictly longer than that page and start with it. The rest, up to any "#",
    // is the decoded place.
    std::string page =
        platform::current().settings->string(MyUtils::kMapsSearchUrlKey).value_or("");
    if (page.empty()) page = MyUtils::kMapsSearchUrlDefault;
    if (url.size() <= page.size() || url.compare(0, page.size(), page) != 0) return std::nullopt;
    const std::string query = url.substr(page.size());
    return decoded(query.substr(0, query.find('#')));
}

} // namespace

QString title(const std::string& url, const std::string& named) {
    // The user's own name for the address is used only when it is given and differs from the URL;
    // otherwise the decoded URL is shown.
    const QString shown =
        shortened(named.empty() || named == url ? decoded(url) : QString::fromStdString(named));
    if (startsWithNoCase(url, "tel:")) {
        const std::string number = afterScheme(url);
        // The number stops at the first ";", so any parameters after it are not shown.
        return ui::locFormat("strlocCall_NotAvailable",
                             {shortened(decoded(number.substr(0, number.find(';'))))});
    }
    if (startsWithNoCase(url, "mailto:")) {
        const std::string to = afterScheme(url);
        const QString recipients = shortened(decoded(to.substr(0, to.find('?'))));
        // A mail address with no recipients before its "?" gets a message of its own, without a
        // name.
        if (recipients.isEmpty()) return ui::loc("strlocMail_NotAvailable");
        return ui::locFormat("strlocHandOff_Mail", {recipients});
    }
    if (startsWithNoCase(url, "http:") || startsWithNoCase(url, "https:")) {
        // The maps search is tested before the generic page, so a search address names the place
        // instead of the page.
        if (auto place = mapPlace(url))
            return ui::locFormat("strlocHandOff_Map", {shortened(*place)});
        return ui::locFormat("strlocHandOff_Page", {shown});
    }
    if (startsWithNoCase(url, "file:")) {
        // Only the file's name is shown, not its folder.
        const QString path = QUrl(QString::fromStdString(url)).toLocalFile();
        return ui::locFormat("strlocHandOff_File", {shortened(QFileInfo(path).fileName())});
    }
    return ui::locFormat("strlocHandOff_Address", {shown});
}

void install() {
    platform::UrlOpener::setFailureReporter([](const std::string& url, const std::string& named) {
        ui::alertWithTitle(title(url, named), std::nullopt);
    });
}

} // namespace hand_off_alerts

/*
 * The office contacts page, built from constants: the introduction on load, the office region and
 * pin each time the page appears, a confirmation before the address goes to the maps, and a sheet
 * of call, e-mail and web-site actions. Actions that call back into the screen hold only a weak
 * pointer, so a tap that comes after the screen is gone does nothing.
 */
#include "screens/MyContattiViewController.h"

#include "screens/ScreenConstants.h"
#include "ui/Strings.h"
#include "util/MyUtils.h"

namespace {

struct Office {
    double latitude;
    double longitude;
    std::string address;
};

// Read afresh at every call, so a changed constant shows on the next appearance or the next map
// open.
Office office() {
    using screen_constants::decimalValue;
    using screen_constants::valueOrDefault;
    return {decimalValue(valueOrDefault("INFO_CONTATTI_LAT")),
            decimalValue(valueOrDefault("INFO_CONTATTI_LONG")),
            valueOrDefault("INFO_CONTATTI_INDIRIZZO")};
}

} // namespace

MyContattiViewController::MyContattiViewController() = default;

void MyContattiViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    ui.contacts->setText(ui::qstr(screen_constants::valueOrDefault("INFO_CONTATTI_INTRO")));
}

void MyContattiViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
    const Office o = office();
    // The region is centred on the office, with kSpan degrees in both latitude and longitude.
    zoomToLocation(o.latitude, o.longitude);
    ui.mapView->addAnnotation({{o.latitude, o.longitude}, ui::qstr(o.address)});
}

void MyContattiViewController::zoomToLocation(double latitude, double longitude) {
    ui.mapView->setRegion({latitude, longitude}, kSpan, kSpan);
}

void MyContattiViewController::onClick_Map(QObject*) {
    openMapOptions();
}

void MyContattiViewController::openMapOptions() {
    // A weak pointer, so the open dialog does not keep the screen alive.
    auto weak = std::weak_ptr<MyContattiViewController>(self<MyContattiViewController>());
    presentDialog(ui::loc("strlocInfo_Contatti_OpenMap_AlertTitle"),
                  {{ui::loc("strlocConfirm"), ui::AlertAction::Style::Default, [weak] {
                        if (auto s = weak.lock()) s->openMap();
                    }}});
}

void MyContattiViewController::openMap() {
    const Office o = office();
    openAddressName(ui::qstr(o.address), o.latitude, o.longitude);
}

void MyContattiViewController::openAddressName(const QString& name, double latitude,
                                               double longitude) {
    MyUtils::openMapAddressName(name.toStdString(), latitude, longitude);
}

void MyContattiViewController::onClick_Contacts(QObject*) {
    openContactsOptions();
}

void MyContattiViewController::openContactsOptions() {
    const QString phone = ui::qstr(screen_constants::valueOrDefault("INFO_CONTATTI_PHONE"));
    const QString email = ui::qstr(screen_constants::valueOrDefault("INFO_CONTATTI_EMAIL"));
    const std::string site = screen_constants::valueOrDefault("INFO_CONTATTI_WEBSITE");
    auto weak = std::weak_ptr<MyContattiViewController>(self<MyContattiViewController>());
    // A label key and its value are joined by one space: "Call" and "06 123" give "Call 06 123".
    auto titled = [](const char* key, const QString& value) {
        return ui::Strings::fill(QStringLiteral("%@ %@"), {ui::loc(key), value});
    };
    presentSheet({
        {titled("strlocInfo_Contatti_Call", phone), ui::AlertAction::Style::Default,
         [phone] { callPhoneNumber(phone); }},
        {titled("strlocInfo_Contatti_Email", email), ui::AlertAction::Style::Default,
         [weak, email] {
             if (auto s = weak.lock()) s->sendEmail(email);
         }},
        {titled("strlocInfo_Contatti_Open", ui::qstr(site)), ui::AlertAction::Style::Default,
         [site] { MyUtils::openUrlOnBrowser(site); }},
    });
}

void MyContattiViewController::sendEmail(const QString& address) {
    // The composer opens addressed to the one address, with an empty subject and body.
    presentMailComposer(address, QString(), QString());
}

void MyContattiViewController::onClick_Info(QObject*) {
    popAnimated();
}

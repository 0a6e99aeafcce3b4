#pragma once

#include "screens/CatalogueScreen.h"
#include "ui/MapView.h"
#include "ui_MyContattiViewController.h"

// The contacts page: the introduction, a map of the office with its pin, a prompt that opens the
// office in the maps, and the contact actions (call, e-mail, web site).
class MyContattiViewController : public UiCatalogueScreen<Ui::MyContattiViewController> {
    Q_OBJECT
public:
    // The span of the region shown around the office, in degrees (a single-precision value).
    static constexpr double kSpan = static_cast<double>(0.00725f);

    MyContattiViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void zoomToLocation(double latitude, double longitude);
    void openMapOptions();
    void openMap();
    void openAddressName(const QString& name, double latitude, double longitude);
    void openContactsOptions();
    void sendEmail(const QString& address);

    QLabel* contacts() const { return ui.contacts; }
    ui::MapView* mapView() const { return ui.mapView; }

public slots:
    void onClick_Map(QObject* sender);
    void onClick_Contacts(QObject* sender);
    // Back to the information menu.
    void onClick_Info(QObject* sender) override;
};

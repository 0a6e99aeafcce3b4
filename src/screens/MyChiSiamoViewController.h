#pragma once

#include "screens/CatalogueScreen.h"
#include "ui_MyChiSiamoViewController.h"

// The about page, with the provider's certificate as a PDF document.
class MyChiSiamoViewController : public UiCatalogueScreen<Ui::MyChiSiamoViewController> {
    Q_OBJECT
public:
    MyChiSiamoViewController();

public slots:
    void onClick_Rozi_Show(QObject* sender);
    // Back to the information menu.
    void onClick_Info(QObject* sender) override;
};

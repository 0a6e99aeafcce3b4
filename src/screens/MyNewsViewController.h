#pragma once

#include "screens/CatalogueScreen.h"
#include "ui_MyNewsViewController.h"

// The news screen: what it shows comes from its interface file.
class MyNewsViewController : public UiCatalogueScreen<Ui::MyNewsViewController> {
    Q_OBJECT
public:
    MyNewsViewController();
};

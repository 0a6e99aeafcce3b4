#pragma once

#include "screens/CatalogueScreen.h"
#include "ui_MyPrivacyPolicyViewController.h"

// The privacy policy text.
class MyPrivacyPolicyViewController : public UiCatalogueScreen<Ui::MyPrivacyPolicyViewController> {
    Q_OBJECT
public:
    MyPrivacyPolicyViewController();
    void viewDidLoad() override;
    QPlainTextEdit* message() const { return ui.message; }

public slots:
    // Back to the information menu.
    void onClick_Info(QObject* sender) override;
};

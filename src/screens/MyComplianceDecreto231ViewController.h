#pragma once

#include "screens/CatalogueScreen.h"
#include "ui_MyComplianceDecreto231ViewController.h"

// The compliance text with its two PDF documents.
class MyComplianceDecreto231ViewController
    : public UiCatalogueScreen<Ui::MyComplianceDecreto231ViewController> {
    Q_OBJECT
public:
    MyComplianceDecreto231ViewController();
    void viewDidLoad() override;
    QPlainTextEdit* message() const { return ui.message; }

public slots:
    void onClick_Compliance_Show(QObject* sender);
    void onClick_Decreto_Show(QObject* sender);
    // Back to the information menu.
    void onClick_Info(QObject* sender) override;
};

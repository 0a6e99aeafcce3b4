/*
 * The compliance page. On load it shows the compliance text read from its constant. Two buttons
 * open the documents whose addresses sit in their constants, and the info button returns to the
 * previous screen.
 */
#include "screens/MyComplianceDecreto231ViewController.h"

#include "screens/ScreenConstants.h"

MyComplianceDecreto231ViewController::MyComplianceDecreto231ViewController() = default;

void MyComplianceDecreto231ViewController::viewDidLoad() {
    // The base screen loads first, so the interface's widgets exist before the text is set.
    CatalogueScreen::viewDidLoad();
    ui.message->setPlainText(
        QString::fromStdString(screen_constants::valueOrDefault("INFO_COMPLIANCE")));
}

void MyComplianceDecreto231ViewController::onClick_Compliance_Show(QObject*) {
    openDocument("INFO_COMPLIANCE_TESTO_LINKPDF");
}

void MyComplianceDecreto231ViewController::onClick_Decreto_Show(QObject*) {
    openDocument("INFO_COMPLIANCE_DECRETO_231_LINKPDF");
}

void MyComplianceDecreto231ViewController::onClick_Info(QObject*) {
    popAnimated();
}

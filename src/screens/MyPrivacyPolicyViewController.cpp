/*
 * Shows the privacy policy constant, or its built-in default, as plain text, and pops itself,
 * animated, when the info action fires.
 */
#include "screens/MyPrivacyPolicyViewController.h"

#include "screens/ScreenConstants.h"

MyPrivacyPolicyViewController::MyPrivacyPolicyViewController() = default;

void MyPrivacyPolicyViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    ui.message->setPlainText(
        QString::fromStdString(screen_constants::valueOrDefault("INFO_PRIVACY_POLICY")));
}

void MyPrivacyPolicyViewController::onClick_Info(QObject*) {
    popAnimated();
}

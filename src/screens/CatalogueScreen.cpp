/*
 * Implements what the catalogue screens share: the bar's click slots forward to the social links,
 * the favourites guard and the info push, and the helpers build mail composers and alert
 * controllers. Sheets and dialogs both go through presentAlertController, which adds the cancel
 * action ahead of the caller's actions, presents from the navigation controller when there is one
 * (else from the screen itself), then tints. The mail composer and its finish hook form a pair
 * around the delegate's window colour. The navigation helpers do nothing when the screen sits in
 * no navigation controller.
 */
#include "screens/CatalogueScreen.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "screens/MyEventsFavoritesViewController.h"
#include "screens/MyInfoViewController.h"
#include "screens/ScreenBar.h"
#include "screens/ScreenConstants.h"
#include "services/MyApp.h"
#include "services/MyAppDelegate.h"
#include "ui/NavigationController.h"
#include "ui/PhoneLink.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "viewers/MyPdf.h"

#include <QCoreApplication>
#include <QMetaObject>

std::shared_ptr<ui::MailComposer> CatalogueScreen::presentMailComposer(const QString& recipient,
                                                                       const QString& subject,
                                                                       const QString& body) {
    if (!ui::MailComposer::canSendMail()) {
        // Never present a composer that could not hand the mail over.
        ui::alertWithTitle(ui::loc("strlocMail_NotAvailable"), std::nullopt);
        return nullptr;
    }
    auto composer = std::make_shared<ui::MailComposer>();
    // The screen passes itself as a shared pointer, so it must already be owned by a shared_ptr
    // when this runs, or shared_from_this fails.
    composer->setMailComposeDelegate(self<CatalogueScreen>());
    composer->setToRecipients({recipient});
    if (!subject.isEmpty()) composer->setSubject(subject);
    if (!body.isEmpty()) composer->setMessageBody(body, false);
    // The window colour is reset while the composer is on screen, and
    // mailComposeControllerDidFinish sets it again, so these two calls must stay paired.
    MyAppDelegate::instance()->resetWindowColor();
    presentViewController(composer, true);
    return composer;
}

void CatalogueScreen::mailComposeControllerDidFinish(ui::MailComposer& composer,
                                                     ui::MailComposeResult result) {
    (void)result;
    // Restores the colour reset before presenting; the result is ignored, so a sent, saved or
    // cancelled mail closes the same way.
    MyAppDelegate::instance()->setWindowColor();
    composer.dismissViewControllerAnimated(true);
}

bool CatalogueScreen::callPhoneNumber(const QString& number) {
    const std::string link = "tel://" + number.toStdString();
    // Only a phone number reaches the desktop; the desktop adapter turns the link into the
    // number's standard form.
    if (!ui::phoneCallUri(link)) {
        platform::log("callPhoneNumber: not a phone number: " + link);
        ui::alertWithTitle(ui::locFormat("strlocCall_NotANumber", {number}), std::nullopt);
        return false;
    }
    // A desktop that takes no phone links is told to the user by the hand-off alert.
    return platform::current().urlOpener->open(link);
}

void CatalogueScreen::onClick_Back(QObject*) {
    popAnimated();
}

void CatalogueScreen::onClick_Facebook(QObject*) {
    screen_bar::openSocial(screen_bar::Social::Facebook);
}

void CatalogueScreen::onClick_Linkedin(QObject*) {
    screen_bar::openSocial(screen_bar::Social::Linkedin);
}

void CatalogueScreen::onClick_Instagram(QObject*) {
    screen_bar::openSocial(screen_bar::Social::Instagram);
}

void CatalogueScreen::onClick_Settings(QObject*) {
    // The push runs only if MyApp calls the callback back; the check for an open list is MyApp's.
    MyApp::openIfPossibleFavorite([this] { pushFavoritesDirectly(); });
}

void CatalogueScreen::onClick_Info(QObject*) {
    pushInfo();
}

std::shared_ptr<ui::AlertController>
CatalogueScreen::presentSheet(std::vector<ui::AlertAction> actions) {
    return presentAlertController(
        ui::AlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                      ui::AlertController::Style::ActionSheet),
        std::move(actions));
}

std::shared_ptr<ui::AlertController>
CatalogueScreen::presentDialog(const QString& title, std::vector<ui::AlertAction> actions) {
    return presentAlertController(ui::AlertController::alertControllerWithTitle(
                                      title, std::nullopt, ui::AlertController::Style::Alert),
                                  std::move(actions));
}

std::shared_ptr<ui::AlertController>
CatalogueScreen::presentAlertController(std::shared_ptr<ui::AlertController> alert,
                                        std::vector<ui::AlertAction> actions) {
    // The cancel action always comes first and has no handler, so it only closes the alert; the
    // caller's actions follow in their given order.
    alert->addAction({ui::loc("strlocAlertButtonCancel"), ui::AlertAction::Style::Cancel, {}});
    for (auto& a : actions)
        alert->addAction(std::move(a));
    // Presenting from the navigation controller puts the alert above the whole stack; a screen
    // outside one presents it itself.
    ui::ViewController* host = navigationController();
    if (!host) host = this;
    host->presentViewController(alert, true);
    // The tint is applied after presentation, as sheetTint() promises for sheets and dialogs.
    alert->setTintColor(sheetTint());
    return alert;
}

void CatalogueScreen::openDocument(const std::string& constantId) {
    MyPdf pdf;
    pdf.setFromUrl(screen_constants::valueOrDefault(constantId));
    pdf.showPdf(this, constantId, nullptr);
}

void CatalogueScreen::popAnimated() {
    auto* nav = navigationController();
    if (!nav) return;
    // The pop usually comes from a button of this screen: the screen and its view outlive the
    // button's signal and go once the event loop is idle again.
    auto popped = nav->popViewControllerAnimated(true);
    // The queued empty lambda holds a copy of the popped controller, so its last reference is
    // dropped only when the event loop runs that call, after the button's signal has returned;
    // without it the screen could be destroyed inside its own button's handler.
    if (popped && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [popped] {}, Qt::QueuedConnection);
}

void CatalogueScreen::pushFavoritesDirectly() {
    // Each call pushes a new favourites controller; the check against opening a second one lives
    // in onClick_Settings, not here.
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MyEventsFavoritesViewController>(), true);
}

void CatalogueScreen::pushInfo() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MyInfoViewController>(), true);
}

/*
 * Fills a three-field form from the saved user data and, on Confirm, checks that no field is
 * empty, saves the values and hands a prefilled mail to the composer. The return key and Tab move
 * focus through the fields in reading order, and a tap on the background takes focus from all
 * three. The recipient comes from the stored constants, with a built-in fallback.
 */
#include "screens/MyInfoCreditsEcmRequestViewController.h"

#include "screens/ScreenConstants.h"
#include "services/MyApp.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "util/MyUserData.h"
#include "util/MyUtils.h"

#include <iterator>

MyInfoCreditsEcmRequestViewController::MyInfoCreditsEcmRequestViewController() = default;

void MyInfoCreditsEcmRequestViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    // A tap anywhere on the view drops the focus from the fields through viewTapped.
    tapRecognizer_ = new TapRecognizer(view(), [this] { viewTapped(); });
    ui.introText->setPlainText(ui::locFormat("strlocInfo_CreditsECMRequest_Intro",
                                             {QString::fromStdString(MyApp::getFADWebSite())}));
    // The fields start with what the last accepted request saved.
    ui.inputName->setText(ui::qstr(MyUserData::getUserName()));
    ui.inputSurname->setText(ui::qstr(MyUserData::getUserSurName()));
    ui.inputCF->setText(ui::qstr(MyUserData::getUserCF()));
    for (QLineEdit* field : {ui.inputName, ui.inputSurname, ui.inputCF})
        connect(field, &QLineEdit::returnPressed, this,
                [this, field] { textFieldShouldReturn(field); });
    // Tab walks the form as it reads, whatever order the interface file made the widgets in.
    QWidget* chain[] = {ui.backButton,   ui.introText, ui.inputName,
                        ui.inputSurname, ui.inputCF,   ui.confirmButton};
    // Links each widget to the next: six widgets give five pairs, from the back button to the
    // confirm button.
    for (std::size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void MyInfoCreditsEcmRequestViewController::viewTapped() {
    ui.inputName->clearFocus();
    ui.inputSurname->clearFocus();
    ui.inputCF->clearFocus();
}

bool MyInfoCreditsEcmRequestViewController::textFieldShouldReturn(QLineEdit* field) {
    if (field == ui.inputName) ui.inputSurname->setFocus();
    if (field == ui.inputSurname) ui.inputCF->setFocus();
    if (field == ui.inputCF) ui.inputCF->clearFocus();
    return false;
}

std::string MyInfoCreditsEcmRequestViewController::recipient() {
    auto stored = screen_constants::value("ECM_CREDITS_EMAIL");
    // A stored value that is absent or rejected by isStringEmptyOrNull falls back to the built-in
    // default for the same key.
    if (!stored || MyUtils::isStringEmptyOrNull(*stored))
        return screen_constants::builtInDefault("ECM_CREDITS_EMAIL");
    return *stored;
}

void MyInfoCreditsEcmRequestViewController::onClick_Confirm(QObject*) {
    const std::string name = ui.inputName->text().toStdString();
    const std::string surname = ui.inputSurname->text().toStdString();
    const std::string cf = ui.inputCF->text().toStdString();
    // All three fields must pass. One blank field stops the request with an alert, and nothing is
    // saved.
    if (MyUtils::isStringEmptyOrNull(name) || MyUtils::isStringEmptyOrNull(surname) ||
        MyUtils::isStringEmptyOrNull(cf)) {
        ui::alertWithTitle(QString(), ui::loc("strlocInfo_CreditsECMRequest_Error"));
        return;
    }
    const QString to = QString::fromStdString(recipient());
    const QString subject = ui::loc("strlocInfo_CreditsECMRequest_Mail_Subject");
    const QString body =
        ui::locFormat("strlocInfo_CreditsECMRequest_Mail_Text",
                      {QString::fromStdString(name), QString::fromStdString(surname),
                       QString::fromStdString(cf)});
    // Saved only after the check passes and before the composer opens, so the next form starts
    // from these values whether or not the mail is sent.
    MyUserData::saveUserName(name);
    MyUserData::saveUserSurName(surname);
    MyUserData::saveUserCF(cf);
    sendEmail(to, subject, body);
}

void MyInfoCreditsEcmRequestViewController::sendEmail(const QString& recipient,
                                                      const QString& subject, const QString& body) {
    presentMailComposer(recipient, subject, body);
}

void MyInfoCreditsEcmRequestViewController::onClick_Info(QObject*) {
    popAnimated();
}

/*
 * Builds the subscription form for one event. On load it fills in the course title and the user's
 * saved name, surname and e-mail, makes the return key move focus from field to field, and makes a
 * tap on the view drop focus. On confirm it checks that all three fields are filled and looks up
 * the event leader's e-mail as the recipient. It then formats a localized subject and body, saves
 * what the user typed, and hands the mail to the composer.
 */
#include "screens/MyEventSubscriptionViewController.h"

#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventLeadersManager.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "util/MyUserData.h"
#include "util/MyUtils.h"

#include <iterator>

MyEventSubscriptionViewController::MyEventSubscriptionViewController(MyEvent event)
    : event_(std::move(event)) {}

void MyEventSubscriptionViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    // A tap anywhere in the view calls viewTapped, which takes focus off every field and so closes
    // the keyboard.
    tapRecognizer_ = new TapRecognizer(view(), [this] { viewTapped(); });
    ui.courseTitle->setText(QString::fromStdString(event_.details.title));
    ui.inputName->setText(ui::qstr(MyUserData::getUserName()));
    ui.inputSurname->setText(ui::qstr(MyUserData::getUserSurName()));
    ui.inputEmail->setText(ui::qstr(MyUserData::getUserEmail()));
    ui.inputEmail->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Each field's return key goes through textFieldShouldReturn; the lambda captures the field so
    // it can tell which one fired.
    for (QLineEdit* field : {ui.inputName, ui.inputSurname, ui.inputEmail})
        connect(field, &QLineEdit::returnPressed, this,
                [this, field] { textFieldShouldReturn(field); });
    // Tab walks the form as it reads, whatever order the interface file made the widgets in.
    QWidget* chain[] = {ui.backButton, ui.inputName, ui.inputSurname, ui.inputEmail,
                        ui.confirmButton};
    // Links each widget to the next: five widgets give four calls, in the order back, name,
    // surname, e-mail, confirm.
    for (std::size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void MyEventSubscriptionViewController::viewTapped() {
    ui.inputName->clearFocus();
    ui.inputSurname->clearFocus();
    ui.inputEmail->clearFocus();
}

bool MyEventSubscriptionViewController::textFieldShouldReturn(QLineEdit* field) {
    if (field == ui.inputName) ui.inputSurname->setFocus();
    if (field == ui.inputSurname) ui.inputEmail->setFocus();
    if (field == ui.inputEmail) ui.inputEmail->clearFocus();
    return false;
}

void MyEventSubscriptionViewController::onClick_Confirm(QObject*) {
    const std::string name = ui.inputName->text().toStdString();
    const std::string surname = ui.inputSurname->text().toStdString();
    const std::string email = ui.inputEmail->text().toStdString();
    // An empty field stops here with an alert, and nothing is saved or sent.
    if (MyUtils::isStringEmptyOrNull(name) || MyUtils::isStringEmptyOrNull(surname) ||
        MyUtils::isStringEmptyOrNull(email)) {
        ui::alertWithTitle(QString(), ui::loc("strlocEvent_Subscription_Error"));
        return;
    }

    // A leader that is not stored leaves the recipient empty: the user can still write it.
    std::string recipient;
    auto data = MyApp::dataManager();
    // Any step can come up empty (no data manager, no leaders manager, or no leader with this id),
    // and each of these leaves the recipient empty.
    if (auto leaders = data ? data->eventLeadersManager() : nullptr)
        if (auto leader = leaders->getEventLeader(event_.customFields.event_leader_id))
            recipient = leader->details.email;

    const QString title = QString::fromStdString(event_.details.title);
    const QString subject = ui::locFormat("strlocEvent_Subscription_Mail_Subject", {title});
    const QString body =
        ui::locFormat("strlocEvent_Subscription_Mail_Text",
                      {title, QString::fromStdString(name), QString::fromStdString(surname),
                       QString::fromStdString(email)});
    // The values are saved only after they pass the check, so the next form starts with them.
    MyUserData::saveUserName(name);
    MyUserData::saveUserSurName(surname);
    MyUserData::saveUserEmail(email);
    sendEmail(QString::fromStdString(recipient), subject, body);
}

void MyEventSubscriptionViewController::sendEmail(const QString& recipient, const QString& subject,
                                                  const QString& body) {
    presentMailComposer(recipient, subject, body);
}

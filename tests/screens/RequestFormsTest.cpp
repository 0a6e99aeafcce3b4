/*
 * Drives the event subscription form and the ECM credits request form through the shared screens
 * fixture. The fields are filled in code, with the mouse and with the keyboard, then confirmed,
 * and each test checks the alert or mail composer that appears, the user data that is saved and
 * the mailto URL handed over on Send. SetUp stores event kinds, two leaders and three events: one
 * whose mail goes to a leader with an address, one naming a stored leader without an address, and
 * one naming a leader that is not stored. openForm pushes a subscription form for a stored event.
 * composer and closeAlert read or close what the navigation controller presents after a confirm.
 */
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyEventSubscriptionViewController.h"
#include "screens/MyInfoCreditsEcmRequestViewController.h"
#include "screens/MyInfoViewController.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "ui/MailComposer.h"
#include "ui/Strings.h"
#include "util/MyUserData.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <array>
#include <functional>
#include <gtest/gtest.h>

namespace screens_test {
namespace {

class RequestFormsTest : public ScreensTest {
protected:
    void SetUp() override {
        storeKinds();
        storeLeader(
            "37", {{"name", "Chiara"}, {"surname", "Bellini"}, {"email", "c.bellini@example.org"}});
        // Leader 52 has an empty address. Event 602 names it, while 603 names leader 99, which is
        // never stored.
        storeLeader("52", {{"name", "Marco"}, {"surname", "Ferraris"}, {"email", ""}});
        storeEvent(601, kRES, "20240801", "20240801", {{"post_title", "x"}});
        storeEvent(602, kRES, "20240801", "20240801", {{"utente", "52"}});
        storeEvent(603, kRES, "20240801", "20240801", {{"utente", "99"}});
    }
    std::shared_ptr<MyEventSubscriptionViewController> openForm(int id) {
        // The id must be one stored in SetUp, because the lookup's result is dereferenced without
        // a check.
        auto event = MyApp::dataManager()->eventsManager()->getEvent(std::to_string(id));
        return push(std::make_shared<MyEventSubscriptionViewController>(*event));
    }
    std::shared_ptr<ui::MailComposer> composer() {
        // Null when nothing is presented or when the presented screen is not a mail composer, for
        // example while an alert is up.
        return std::dynamic_pointer_cast<ui::MailComposer>(nav->presentedViewController());
    }
    void closeAlert() {
        // Taps the first action only if an alert is up, and pumps either way so any dismissal
        // finishes.
        if (auto alert = presentedAlert()) alert->tapActionAtIndex(0);
        pump();
    }
};

TEST_F(RequestFormsTest, SubscriptionSavesTheUserDataAndAddressesTheLeader) {
    auto form = openForm(601);
    // No user data is stored yet, so the form starts empty.
    EXPECT_TRUE(form->inputName()->text().isEmpty()) << "nothing stored yet";
    form->inputName()->setText("Anna");
    form->inputSurname()->setText("Verdi");
    form->inputEmail()->setText("anna.verdi@example.org");
    snapshot("subscription-form");
    form->view()->findChild<QPushButton*>("confirmButton")->click();
    pump();
    // Confirming saves all three values to user data before the mail is shown.
    EXPECT_EQ(MyUserData::getUserName(), "Anna");
    EXPECT_EQ(MyUserData::getUserSurName(), "Verdi");
    EXPECT_EQ(MyUserData::getUserEmail(), "anna.verdi@example.org");
    auto mail = composer();
    ASSERT_NE(mail, nullptr);
    // The recipient is the address of the leader stored for event 601.
    EXPECT_EQ(mail->recipient(), "c.bellini@example.org");
    EXPECT_EQ(mail->subject(),
              ui::locFormat("strlocEvent_Subscription_Mail_Subject", {"Corso 601"}));
    const QString body = ui::locFormat("strlocEvent_Subscription_Mail_Text",
                                       {"Corso 601", "Anna", "Verdi", "anna.verdi@example.org"});
    EXPECT_EQ(mail->body(), body);
    snapshot("subscription-mail");
    // The values stay saved when the user cancels the mail; the form stays as it was.
    mail->cancel();
    pump();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(form->inputEmail()->text(), "anna.verdi@example.org");
    EXPECT_TRUE(opened().empty());

    // The next form opens with them; Send hands over the mailto address.
    auto again = openForm(601);
    // A second form for the same event starts filled from the saved user data.
    EXPECT_EQ(again->inputName()->text(), "Anna");
    EXPECT_EQ(again->inputSurname()->text(), "Verdi");
    EXPECT_EQ(again->inputEmail()->text(), "anna.verdi@example.org");
    // Calls the confirm handler directly with a null sender instead of clicking the button.
    again->onClick_Confirm(nullptr);
    pump();
    // Send hands over exactly one URL, equal to the mailto URL built from the same recipient,
    // subject and body.
    composer()->send();
    pump();
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(
        opened()[0],
        ui::MailComposer::mailtoUrl(
            "c.bellini@example.org",
            ui::locFormat("strlocEvent_Subscription_Mail_Subject", {"Corso 601"}).toStdString(),
            body.toStdString()));
}

TEST_F(RequestFormsTest, AnEmptyFieldRaisesTheAlertAndSavesNothing) {
    // An address saved beforehand shows whether a rejected confirm left the stored data untouched.
    MyUserData::saveUserEmail("old@example.org");
    auto form = openForm(601);
    // The test expects an empty field, "NuLL" and "null" all to be rejected, while fields holding
    // only spaces are accepted. The accepted case comes last.
    struct Case {
        const char *name, *surname, *email;
        bool accepted;
    } cases[] = {
        {"", "Verdi", "a@b.it", false},
        {"Anna", "NuLL", "a@b.it", false},
        {"Anna", "Verdi", "null", false},
        {"  ", " ", " ", true}, // blanks are text
    };
    for (const auto& c : cases) {
        // One form serves every case, and each case overwrites all three fields before confirming.
        form->inputName()->setText(c.name);
        form->inputSurname()->setText(c.surname);
        form->inputEmail()->setText(c.email);
        form->onClick_Confirm(nullptr);
        pump();
        if (c.accepted) {
            ASSERT_NE(composer(), nullptr) << c.name;
            composer()->cancel();
            pump();
            // The accepted case saves its single-space address.
            EXPECT_EQ(MyUserData::getUserEmail(), " ");
        } else {
            auto alert = presentedAlert();
            ASSERT_NE(alert, nullptr) << c.surname;
            EXPECT_EQ(alert->message(), ui::loc("strlocEvent_Subscription_Error"));
            EXPECT_EQ(MyUserData::getUserEmail(), "old@example.org") << "nothing saved";
            // No name has been saved in this test. Since the accepted case is last, every rejected
            // case must find the name still unset.
            EXPECT_FALSE(MyUserData::getUserName().has_value());
            closeAlert();
        }
    }
}

TEST_F(RequestFormsTest, RecipientsOfLeadersWithoutAnAddress) {
    // A stored leader with an empty address: the composer opens with that empty address; a
    // leader that is not stored leaves the recipient empty as well.
    for (int id : {602, 603}) {
        // The same steps run for the stored leader without an address and for the leader that was
        // never stored.
        auto form = openForm(id);
        form->inputName()->setText("Anna");
        form->inputSurname()->setText("Verdi");
        form->inputEmail()->setText("a@b.it");
        form->onClick_Confirm(nullptr);
        pump();
        auto mail = composer();
        ASSERT_NE(mail, nullptr) << id;
        // In both cases the composer still opens, with an empty recipient.
        EXPECT_TRUE(mail->recipient().isEmpty());
        mail->cancel();
        pump();
    }
}

TEST_F(RequestFormsTest, ReturnKeyWalksTheFieldsAndNeverConfirms) {
    auto form = openForm(601);
    window.activateWindow();
    form->inputName()->setFocus();
    // Return on each field returns false and moves the focus to the next field. On the last field
    // it only drops the focus, and nothing is presented.
    EXPECT_FALSE(form->textFieldShouldReturn(form->inputName()));
    EXPECT_EQ(QApplication::focusWidget(), form->inputSurname());
    EXPECT_FALSE(form->textFieldShouldReturn(form->inputSurname()));
    EXPECT_EQ(QApplication::focusWidget(), form->inputEmail());
    EXPECT_FALSE(form->textFieldShouldReturn(form->inputEmail()));
    EXPECT_FALSE(form->inputEmail()->hasFocus());
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "no alert, no mail";
    // The information button pushes a new menu.
    form->view()->findChild<QToolButton*>("btnInfo")->click();
    pump();
    EXPECT_NE(top<MyInfoViewController>(), nullptr);
}

TEST_F(RequestFormsTest, FormsAreFilledWithTheMouseAndTheKeyboard) {
    // What an earlier form kept is typed over.
    MyUserData::saveUserName("Vecchio");
    struct Case {
        const char* form;
        std::function<std::shared_ptr<ui::ViewController>()> open;
        // Object names of the three fields in reading order, matched by index to the typed texts.
        std::array<const char*, 3> fields; // in reading order
        std::array<QString, 3> typed;
        QString body;
    } cases[] = {
        {"subscription",
         [&] { return openForm(601); },
         {"inputName", "inputSurname", "inputEmail"},
         {"Anna", "Verdi", "anna.verdi@example.org"},
         ui::locFormat("strlocEvent_Subscription_Mail_Text",
                       {"Corso 601", "Anna", "Verdi", "anna.verdi@example.org"})},
        {"ECM credits",
         [&] { return push(std::make_shared<MyInfoCreditsEcmRequestViewController>()); },
         {"inputName", "inputSurname", "inputCF"},
         {"Luca", "Neri", "NRELCU80A01F205X"},
         ui::locFormat("strlocInfo_CreditsECMRequest_Mail_Text",
                       {"Luca", "Neri", "NRELCU80A01F205X"})},
    };
    ASSERT_TRUE(real_input::activate(&window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        auto screen = c.open();
        // Each call finds the field again by its object name in the screen's view.
        auto field = [&](int i) { return screen->view()->findChild<QLineEdit*>(c.fields[i]); };

        // A click into the first field lets the user type there; Tab walks on in reading order.
        real_input::click(field(0));
        ASSERT_EQ(real_input::focused(), field(0));
        for (int i = 0; i < 3; ++i) {
            if (i > 0) real_input::press(Qt::Key_Tab);
            ASSERT_EQ(real_input::focused(), field(i)) << i;
            // Ctrl+A selects any kept text, so typing replaces it: the saved name in the
            // subscription form's first field.
            real_input::press(Qt::Key_A, Qt::ControlModifier);
            real_input::type(c.typed[i]);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(field(i)->text(), c.typed[i]);
        // Backtab from the last field moves the focus back to the middle one.
        real_input::press(Qt::Key_Backtab);
        EXPECT_EQ(real_input::focused(), field(1));

        // A tap on the form outside the fields ends editing and keeps the texts.
        real_input::click(screen->view()->findChild<QLabel*>("nameLabel"));
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(field(i)->hasFocus()) << i;
        EXPECT_EQ(field(1)->text(), c.typed[1]);

        // Return walks on as well, and after the last field closes the keyboard without sending.
        real_input::click(field(1));
        // Return on the middle field moves to the last, and Return there drops the focus without
        // confirming.
        real_input::press(Qt::Key_Return);
        EXPECT_EQ(real_input::focused(), field(2));
        real_input::press(Qt::Key_Return);
        EXPECT_FALSE(field(2)->hasFocus());
        EXPECT_EQ(nav->presentedViewController(), nullptr);

        // After the last field, Tab reaches the confirm button; the space bar presses it.
        real_input::click(field(2));
        // Tab from the last field reaches the confirm button, and Space presses it, opening the
        // composer with the typed values.
        real_input::press(Qt::Key_Tab);
        EXPECT_EQ(real_input::focused(), screen->view()->findChild<QPushButton*>("confirmButton"));
        real_input::press(Qt::Key_Space);
        pump();
        auto mail = composer();
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->body(), c.body);
        mail->cancel();
        pump();
    }
}

TEST_F(RequestFormsTest, EcmRequestGoesToTheCreditsAddress) {
    MyUserData::saveUserCF("VRDNNA80A41F205X");
    auto menu = push(std::make_shared<MyInfoViewController>());
    // The menu row at index path {1, 0} opens the ECM request form.
    menu->tableView()->tapRowAtIndexPath({1, 0});
    pump();
    auto form = top<MyInfoCreditsEcmRequestViewController>();
    ASSERT_NE(form, nullptr);
    // The introduction is the localized template filled with the app's default distance-learning
    // site.
    EXPECT_EQ(form->introText()->toPlainText(),
              ui::locFormat("strlocInfo_CreditsECMRequest_Intro",
                            {QString::fromStdString(MyApp::kDefaultFADWebSite)}));
    // The fiscal code saved beforehand fills its field.
    EXPECT_EQ(form->inputCF()->text(), "VRDNNA80A41F205X");
    form->inputName()->setText("Anna");
    form->inputSurname()->setText("Verdi");
    snapshot("ecm-request-form");

    // The first case stores no constant, and each later case stores its value before confirming.
    // The test expects no value, "null" or an empty value to fall back to the default credits
    // address, and a real address to be used as given.
    struct Case {
        std::optional<std::string> constant;
        std::string recipient;
    } cases[] = {
        {std::nullopt, "crediti.ecm@quorvel-education.example"},
        {"null", "crediti.ecm@quorvel-education.example"},
        {"", "crediti.ecm@quorvel-education.example"},
        {"ecm@provider.example", "ecm@provider.example"},
    };
    for (const auto& c : cases) {
        if (c.constant) storeConstant("ECM_CREDITS_EMAIL", *c.constant);
        form->onClick_Confirm(nullptr);
        pump();
        auto mail = composer();
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->recipient().toStdString(), c.recipient);
        EXPECT_EQ(mail->subject(), ui::loc("strlocInfo_CreditsECMRequest_Mail_Subject"));
        EXPECT_EQ(mail->body(), ui::locFormat("strlocInfo_CreditsECMRequest_Mail_Text",
                                              {"Anna", "Verdi", "VRDNNA80A41F205X"}));
        mail->cancel();
        pump();
    }
    // Confirming also saved the typed name.
    EXPECT_EQ(MyUserData::getUserName(), "Anna");

    // An empty fiscal code: the form's own error.
    form->inputCF()->setText("");
    // With the fiscal code emptied, confirm shows the form's own error alert instead of a mail.
    form->onClick_Confirm(nullptr);
    pump();
    ASSERT_NE(presentedAlert(), nullptr);
    EXPECT_EQ(presentedAlert()->message(), ui::loc("strlocInfo_CreditsECMRequest_Error"));
    closeAlert();

    // A stored distance-learning site reaches the introduction; the information button returns
    // to the menu.
    storeConstant("FAD_WEBSITE", "https://fad.example.org");
    auto second = push(std::make_shared<MyInfoCreditsEcmRequestViewController>());
    EXPECT_TRUE(second->introText()->toPlainText().contains("https://fad.example.org"));
    // Popping the second form makes the first form the top screen again before its information
    // button is clicked.
    nav->popViewControllerAnimated(false);
    pump();
    form->view()->findChild<QToolButton*>("btnInfo")->click();
    pump();
    // The button goes back to the same menu instance that opened the form, not to a new one.
    EXPECT_EQ(top<MyInfoViewController>(), menu);
}

} // namespace
} // namespace screens_test

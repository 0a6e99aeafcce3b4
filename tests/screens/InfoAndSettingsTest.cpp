/*
 * Tests for the information menu and its pages, the contacts screen, the reading of decimal
 * constants, and the notification settings. Each test pushes screens onto the fixture's navigation
 * controller, taps rows or clicks buttons, lets events run with pump or settle, and then checks
 * what was pushed, presented or handed to the URL opener. storeConstant changes the stored
 * constants, and the screens read them when they are built or shown again. InfoTest adds helpers
 * for the presented PDF host and the first bytes of a file. NoCallProgram takes the place of the
 * platform URL opener to act as a desktop that refuses phone links.
 */
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyChiSiamoViewController.h"
#include "screens/MyComplianceDecreto231ViewController.h"
#include "screens/MyContattiViewController.h"
#include "screens/MyEventsFavoritesViewController.h"
#include "screens/MyInfoViewController.h"
#include "screens/MyNewsViewController.h"
#include "screens/MyPrivacyPolicyViewController.h"
#include "screens/MySettingsNotificationViewController.h"
#include "screens/MySettingsViewController.h"
#include "screens/ScreenConstants.h"
#include "services/MyApp.h"
#include "services/MyNotificationManager.h"
#include "ui/MailComposer.h"
#include "ui/Strings.h"
#include "util/MyUtils.h"
#include "viewers/AutoSingleLabelTableViewCell.h"
#include "viewers/MyPdfReaderViewController.h"

#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace screens_test {
namespace {

class InfoTest : public ScreensTest {
protected:
    // The PDF host presented over the navigation controller, with the file it was given.
    std::shared_ptr<MyPdfReaderViewController> presentedPdf() {
        // Tests compare the result with nullptr to mean that no PDF host is presented.
        return MyPdfReaderViewController::hostOf(nav->presentedViewController());
    }
    // Reads the first five bytes in binary mode. If the file is missing or shorter than five
    // bytes, the unread bytes stay '\0', so a comparison with "%PDF-" fails instead of reading
    // past the end.
    static std::string head(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(5, '\0');
        in.read(bytes.data(), 5);
        return bytes;
    }
};

// The menu has five info rows in section 0 and one row in section 1. The quality row (0, 4)
// presents a PDF over the menu, and the other four rows push their own pages.
TEST_F(InfoTest, MenuRowsOpenThePagesAndTheQualityDocument) {
    auto menu = push(std::make_shared<MyInfoViewController>());
    auto* table = menu->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);
    EXPECT_EQ(table->headerViewForSection(0)->text(), ui::loc("strlocInfo_Section_Info"));
    EXPECT_EQ(table->headerViewForSection(1)->text(), ui::loc("strlocInfo_Section_Services"));
    const char* keys[] = {"strlocInfo_ChiSiamo", "strlocInfo_Contatti", "strlocInfo_PrivacyPolicy",
                          "strlocInfo_Compliance_Decreto", "strlocInfo_Quality"};
    // Row order follows the keys array, so row 4 is the quality row that is tapped below.
    for (int row = 0; row < 5; ++row) {
        auto* cell = qobject_cast<AutoSingleLabelTableViewCell*>(cellAt(table, 0, row));
        EXPECT_EQ(cell->myLabel()->text(), ui::loc(keys[row]));
        EXPECT_EQ(cell->accessoryType(), ui::TableViewCell::AccessoryType::DisclosureIndicator);
    }
    snapshot("info-menu");

    // Its own information button does nothing.
    menu->view()->findChild<QToolButton*>("btnInfo")->click();
    pump();
    // After the click and a pump, the menu itself must still be on top, which means nothing was
    // pushed.
    EXPECT_EQ(top<MyInfoViewController>(), menu);

    // Quality: the built-in document is presented from the menu; nothing is pushed.
    table->tapRowAtIndexPath({0, 4});
    // Every PDF presentation in this file is followed by settle rather than pump before the host
    // is read.
    settle();
    auto pdf = presentedPdf();
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(top<MyInfoViewController>(), menu);
    // The file given to the reader must start with the PDF signature, so the check goes beyond the
    // path existing.
    EXPECT_EQ(head(pdf->targetPath()), "%PDF-");
    // Dismissing without animation leaves nothing presented, so the row taps below act on the bare
    // menu.
    nav->dismissViewControllerAnimated(false);
    pump();

    // The four pages: each one's information button returns to the menu.
    struct Page {
        int row;
        const char* name;
    } pages[] = {{0, "MyChiSiamoViewController"},
                 {1, "MyContattiViewController"},
                 {2, "MyPrivacyPolicyViewController"},
                 {3, "MyComplianceDecreto231ViewController"}};
    for (const auto& p : pages) {
        table->tapRowAtIndexPath({0, p.row});
        pump();
        auto page = nav->topViewController();
        // inherits matches the Qt class name string, so each name must spell its class exactly.
        // ASSERT stops the loop because clicking btnInfo on the wrong page would prove nothing.
        ASSERT_TRUE(page->inherits(p.name)) << p.name;
        page->view()->findChild<QToolButton*>("btnInfo")->click();
        pump();
        EXPECT_EQ(top<MyInfoViewController>(), menu) << p.name;
    }
}

// With no stored constant a page shows the built-in default. A stored value, even an empty one,
// replaces the default for pages built afterwards.
TEST_F(InfoTest, PagesShowTheirConstantsElseTheBuiltInTexts) {
    auto privacy = push(std::make_shared<MyPrivacyPolicyViewController>());
    EXPECT_EQ(privacy->message()->toPlainText().toStdString(),
              screen_constants::builtInDefault("INFO_PRIVACY_POLICY"));
    EXPECT_FALSE(privacy->message()->toPlainText().isEmpty());
    snapshot("info-privacy");
    storeConstant("INFO_PRIVACY_POLICY", "Informativa <b>breve</b>");
    storeConstant("INFO_COMPLIANCE", ""); // present and empty: used as it is
    auto privacy2 = push(std::make_shared<MyPrivacyPolicyViewController>());
    // The plain text still holds the tags, so the stored value is shown literally and is not
    // rendered as rich text.
    EXPECT_EQ(privacy2->message()->toPlainText(), "Informativa <b>breve</b>");
    auto compliance = push(std::make_shared<MyComplianceDecreto231ViewController>());
    EXPECT_TRUE(compliance->message()->toPlainText().isEmpty());

    // Storing the built-in text again gives the snapshot the usual page, not an empty one.
    storeConstant("INFO_COMPLIANCE", screen_constants::builtInDefault("INFO_COMPLIANCE"));
    compliance = push(std::make_shared<MyComplianceDecreto231ViewController>());
    snapshot("info-compliance");

    // The compliance documents: the stored address, else the built-in one.
    storeConstant("INFO_COMPLIANCE_TESTO_LINKPDF", "bundle:catalogue/documents/modello-231.pdf");
    // The stored address uses the bundle: form, and the presented file must still begin with the
    // PDF signature.
    compliance->view()->findChild<QPushButton*>("complianceButton")->click();
    settle();
    auto pdf = presentedPdf();
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(head(pdf->targetPath()), "%PDF-");
    nav->dismissViewControllerAnimated(false);
    // The decreto button has no constant stored in this test, yet a PDF host is still presented.
    compliance->view()->findChild<QPushButton*>("decretoButton")->click();
    settle();
    ASSERT_NE(presentedPdf(), nullptr);
    nav->dismissViewControllerAnimated(false);

    // An empty address opens nothing.
    storeConstant("INFO_CHISIAMO_ROZI_LINKPDF", "");
    auto about = push(std::make_shared<MyChiSiamoViewController>());
    snapshot("info-about");
    about->view()->findChild<QPushButton*>("roziButton")->click();
    pump();
    // An empty stored address leaves nothing presented after the click.
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // The news screen shows its interface and has no bar.
    auto news = push(std::make_shared<MyNewsViewController>());
    snapshot("news");
    // The news screen is checked only for the absence of a child named "screenBar".
    EXPECT_EQ(news->view()->findChild<QWidget*>("screenBar"), nullptr);
}

// The contacts screen first reads the built-in text and coordinates. It reads the constants again
// when it is shown again. The map prompt, the contact sheet and the mail composer each end in a
// URL that the recording opener keeps.
TEST_F(InfoTest, ContactsMapSheetAndMaps) {
    auto contacts = push(std::make_shared<MyContattiViewController>());
    EXPECT_EQ(contacts->contacts()->text().toStdString(),
              screen_constants::builtInDefault("INFO_CONTATTI_INTRO"));
    auto center = contacts->mapView()->center();
    EXPECT_DOUBLE_EQ(center.latitude, 45.4669);
    EXPECT_DOUBLE_EQ(center.longitude, 9.1894);
    ASSERT_EQ(contacts->mapView()->annotations().size(), 1u);
    EXPECT_EQ(contacts->mapView()->annotations()[0].title, "Via Giuseppe Verdi 14, 20121 Milano");
    // Exact equality is used because kSpan is a class constant, not something computed at run
    // time.
    EXPECT_EQ(MyContattiViewController::kSpan, 0.007249999791383743);
    snapshot("info-contacts");

    // Coming back re-reads the constants, re-centres and adds one more pin at the same place.
    storeConstant("INFO_CONTATTI_LAT", "abc");
    // "abc" has no leading number, so the latitude reads as 0. " 12.4964xyz" has its leading blank
    // skipped and its trailing letters dropped, which gives 12.4964.
    storeConstant("INFO_CONTATTI_LONG", " 12.4964xyz");
    storeConstant("INFO_CONTATTI_INDIRIZZO", "Piazza Venezia, Roma");
    // coverAndReturn makes the screen disappear and reappear, which triggers the re-read.
    coverAndReturn();
    center = contacts->mapView()->center();
    EXPECT_EQ(center.latitude, 0.0) << "a text without a leading number reads as 0";
    EXPECT_DOUBLE_EQ(center.longitude, 12.4964);
    // The first pin stays at index 0, and the new address is added as a second pin.
    ASSERT_EQ(contacts->mapView()->annotations().size(), 2u);
    EXPECT_EQ(contacts->mapView()->annotations()[1].title, "Piazza Venezia, Roma");

    // The maps prompt names the place with the address.
    contacts->view()->findChild<QPushButton*>("mapButton")->click();
    pump();
    auto prompt = presentedAlert();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->preferredStyle(), ui::AlertController::Style::Alert);
    EXPECT_EQ(prompt->alertTitle(), ui::loc("strlocInfo_Contatti_OpenMap_AlertTitle"));
    EXPECT_EQ(actionTitles(*prompt),
              (std::vector<QString>{ui::loc("strlocAlertButtonCancel"), ui::loc("strlocConfirm")}));
    ASSERT_TRUE(tapAction(ui::loc("strlocConfirm")));
    ASSERT_EQ(opened().size(), 1u);
    // The URL is built from the re-read address and the coordinates 0.0 and 12.4964.
    EXPECT_EQ(opened()[0], MyUtils::mapsSearchUrlFor("Piazza Venezia, Roma", 0.0, 12.4964));

    // The contact sheet: call, e-mail, web site, each with its value.
    storeConstant("INFO_CONTATTI_WEBSITE", "www.provider.example");
    // The sheet lists Cancel first, then call, e-mail and site. Each title is the localized label,
    // one space, and the value.
    contacts->view()->findChild<QPushButton*>("contactsButton")->click();
    pump();
    const QString call = ui::loc("strlocInfo_Contatti_Call") + " +390287364400";
    const QString mail =
        ui::loc("strlocInfo_Contatti_Email") + " segreteria@quorvel-education.example";
    const QString site = ui::loc("strlocInfo_Contatti_Open") + " www.provider.example";
    EXPECT_EQ(actionTitles(*presentedAlert()),
              (std::vector<QString>{ui::loc("strlocAlertButtonCancel"), call, mail, site}));
    snapshot("info-contacts-sheet");
    ASSERT_TRUE(tapAction(call));
    EXPECT_EQ(opened().back(), "tel://+390287364400");
    // The sheet is opened again before each action is tapped.
    contacts->view()->findChild<QPushButton*>("contactsButton")->click();
    pump();
    ASSERT_TRUE(tapAction(site));
    EXPECT_EQ(opened().back(), "http://www.provider.example");
    contacts->view()->findChild<QPushButton*>("contactsButton")->click();
    pump();
    ASSERT_TRUE(tapAction(mail));
    // The e-mail action presents a composer with only the recipient filled in. Sending it makes
    // the recording opener receive a mailto link to that recipient.
    auto composer = std::dynamic_pointer_cast<ui::MailComposer>(nav->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->recipient(), "segreteria@quorvel-education.example");
    EXPECT_TRUE(composer->subject().isEmpty());
    EXPECT_TRUE(composer->body().isEmpty());
    composer->send();
    pump();
    EXPECT_EQ(opened().back(), "mailto:segreteria@quorvel-education.example");

    // A number keeps its blanks in the link; a text without a number opens nothing.
    EXPECT_TRUE(MyContattiViewController::callPhoneNumber("02 1234 5678"));
    EXPECT_EQ(opened().back(), "tel://02 1234 5678");
    const auto count = opened().size();
    EXPECT_FALSE(MyContattiViewController::callPhoneNumber(""));
    EXPECT_EQ(opened().size(), count);
}

// A desktop with no program for phone links.
class NoCallProgram final : public platform::UrlOpener {
public:
    // The URLs handed to this opener, in the order they came.
    std::vector<std::string> asked;

protected:
    // Records the URL and then reports through done(false) that no program took it.
    void handOver(const std::string& url, Completion done) override {
        asked.push_back(url);
        done(false);
    }
};

// For each stored phone text the call action is driven by real clicks. The test checks which URLs
// reached the desktop and which alert, if any, follows. A text with a query part or with no digits
// gets the not-a-number alert and nothing is handed over. A refusing desktop still receives the
// tel link, and the user is then told the call is not available.
TEST_F(InfoTest, TheCallActionHandsTheNumberOverOrTellsWhyItCannot) {
    struct Case {
        const char* phone;       // the office number as stored
        bool desktopCalls;       // a program takes phone links
        const char* handed;      // what reaches the desktop; nullptr: nothing
        const char* alertFormat; // the alert the user gets; nullptr: none
    } cases[] = {
        {"+39 02 8736 4400", true, "tel://+39 02 8736 4400", nullptr},
        {"(02) 8736-4400", true, "tel://(02) 8736-4400", nullptr},
        {"+390287364400", false, "tel://+390287364400", "strlocCall_NotAvailable"},
        {"+39 02 8736 4400?body=x", true, nullptr, "strlocCall_NotANumber"},
        {"centralino", true, nullptr, "strlocCall_NotANumber"},
    };
    auto contacts = push(std::make_shared<MyContattiViewController>());
    // Real clicks need an active window, so the test stops here if activation fails.
    ASSERT_TRUE(real_input::activate(&window));
    // Keeps the recording opener so it can be restored after each case, before the checks read
    // opened().
    const auto recording = platform::current().urlOpener;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        storeConstant("INFO_CONTATTI_PHONE", c.phone);
        const auto before = opened().size();
        auto noCall = std::make_shared<NoCallProgram>();
        // The refusing opener is swapped in only for cases where the desktop cannot call.
        if (!c.desktopCalls) platform::current().urlOpener = noCall;

        real_input::click(contacts->view()->findChild<QPushButton*>("contactsButton"));
        pump();
        auto sheet = presentedAlert();
        ASSERT_NE(sheet, nullptr);
        // The call row is found by its title rather than by position, and its index in the title
        // list is used to pick the matching button.
        const QString call = ui::loc("strlocInfo_Contatti_Call") + " " + c.phone;
        const auto titles = actionTitles(*sheet);
        const auto found = std::find(titles.begin(), titles.end(), call);
        ASSERT_NE(found, titles.end());
        real_input::click(sheet->buttonForAction(static_cast<std::size_t>(found - titles.begin())));
        pump();
        // Restoring the opener here keeps a failed assertion below from leaving the refusing
        // opener in place for later cases.
        platform::current().urlOpener = recording;

        const auto all = opened();
        // Only the URLs opened during this case count. When the refusing opener was in place, the
        // recording one saw nothing, so its own list is used instead.
        std::vector<std::string> handed(all.begin() + static_cast<long>(before), all.end());
        if (!c.desktopCalls) handed = noCall->asked;
        EXPECT_EQ(handed,
                  c.handed ? std::vector<std::string>{c.handed} : std::vector<std::string>{});
        auto alert = presentedAlert();
        if (!c.alertFormat) {
            EXPECT_EQ(alert, nullptr);
            continue;
        }
        ASSERT_NE(alert, nullptr);
        // The alert title is the localized format filled with the phone text as stored. Clicking
        // button 0 must close the alert.
        EXPECT_EQ(alert->alertTitle(), ui::locFormat(c.alertFormat, {c.phone}));
        real_input::click(alert->buttonForAction(0));
        pump();
        EXPECT_EQ(presentedAlert(), nullptr);
    }
}

// decimalValue skips leading blanks, accepts a sign and a leading dot, and stops at the first
// character that is not part of a number. So "12,5" gives 12 and "  -9.5abc" gives -9.5. Text with
// no number gives 0, and so do nan, inf, an overflowing 1e999 and hexadecimal text.
TEST(ScreenConstants, DecimalReading) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"45.4669", 45.4669}, {"  -9.5abc", -9.5}, {"+3", 3},    {".5", 0.5},  {"abc", 0}, {"", 0},
        {"nan", 0},           {"inf", 0},          {"1e999", 0}, {"12,5", 12}, {"0x1A", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(screen_constants::decimalValue(c.text), c.value) << c.text;
}

class SettingsTest : public ScreensTest {};

// The settings screen has one section whose single row pushes the topics screen. With no
// specialization constant stored, the topics screen has only the all-notifications row in section
// 0 and an empty section 1.
TEST_F(SettingsTest, SettingsRowOpensTheNotificationTopics) {
    auto settings = push(std::make_shared<MySettingsViewController>());
    ASSERT_EQ(settings->tableView()->numberOfSections(), 1);
    EXPECT_EQ(settings->tableView()->headerViewForSection(0)->text(),
              ui::loc("strlocSettings_Notification_Header"));
    auto* row = qobject_cast<AutoSingleLabelTableViewCell*>(cellAt(settings->tableView(), 0, 0));
    EXPECT_EQ(row->myLabel()->text(), ui::loc("strlocSettings_Notification_Row"));
    snapshot("settings");
    settings->tableView()->tapRowAtIndexPath({0, 0});
    pump();
    auto topics = top<MySettingsNotificationViewController>();
    ASSERT_NE(topics, nullptr);
    // No constant: the all-notifications row alone.
    EXPECT_EQ(topics->tableView()->numberOfSections(), 2);
    EXPECT_EQ(topics->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(topics->tableView()->numberOfRowsInSection(1), 0);
    EXPECT_EQ(topics->introMessage()->text(), ui::loc("strlocSettings_Notification_IntroMessage"));

    // Both favourites buttons push a new favourites list, even while one is open.
    MyApp::openIfPossibleFavorite([] {});
    topics->view()->findChild<QToolButton*>("btnSettings")->click();
    pump();
    EXPECT_NE(top<MyEventsFavoritesViewController>(), nullptr);
    nav->popViewControllerAnimated(false);
    nav->popViewControllerAnimated(false);
    pump();
    // The settings screen's own btnSettings must also leave a favourites list on top.
    settings->view()->findChild<QToolButton*>("btnSettings")->click();
    pump();
    EXPECT_NE(top<MyEventsFavoritesViewController>(), nullptr);
}

// The constant is split at commas with no trimming, so " Geriatria" keeps its leading blank both
// in the ids and in the label.
TEST_F(SettingsTest, TopicRowsToggleTheirPreferences) {
    storeConstant("ALL_SPECIALIZATIONS", "Cardiologia,Pediatria, Geriatria");
    auto topics = push(std::make_shared<MySettingsNotificationViewController>());
    EXPECT_EQ(topics->ids(), (std::vector<std::string>{"Cardiologia", "Pediatria", " Geriatria"}));
    auto* table = topics->tableView();
    auto label = [&](int section, int row) {
        return qobject_cast<AutoSingleLabelTableViewCell*>(cellAt(table, section, row))->myLabel();
    };
    auto checked = [&](int section, int row) {
        return cellAt(table, section, row)->accessoryType() ==
               ui::TableViewCell::AccessoryType::Checkmark;
    };
    EXPECT_EQ(label(1, 2)->text(), " Geriatria");
    // The stored starting value is not fixed by this test, so it is read first and each tap is
    // checked as a flip of it.
    const bool allBefore = MyNotificationManager::isTopicALLEnabled();
    EXPECT_EQ(checked(0, 0), allBefore);

    table->tapRowAtIndexPath({0, 0});
    EXPECT_NE(MyNotificationManager::isTopicALLEnabled(), allBefore);
    EXPECT_EQ(checked(0, 0), !allBefore);
    const bool allOn = MyNotificationManager::isTopicALLEnabled();
    // Topic labels are grey (#aaaaaa) while all notifications are on, so the colour must follow
    // the flag.
    EXPECT_EQ(label(1, 0)->styleSheet().contains("#aaaaaa"), allOn);
    // If the first tap turned the flag off, a second tap turns it on, so the lines below always
    // start with all notifications on.
    if (!allOn) {
        table->tapRowAtIndexPath({0, 0});
        ASSERT_TRUE(MyNotificationManager::isTopicALLEnabled());
    }
    EXPECT_TRUE(label(1, 0)->styleSheet().contains("#aaaaaa"))
        << "grey while all notifications are on";
    // A topic still toggles while all notifications are on.
    table->tapRowAtIndexPath({0, 1});
    // Row (1, 1) is Pediatria. Tapping it enables that topic and puts a checkmark on that row
    // only, even while all notifications are on.
    table->tapRowAtIndexPath({1, 1});
    EXPECT_TRUE(MyNotificationManager::isTopicEnabled("Pediatria"));
    EXPECT_TRUE(checked(1, 1));
    EXPECT_FALSE(checked(1, 0));
    snapshot("notification-settings");
    // A second tap on the same row disables the topic again.
    table->tapRowAtIndexPath({1, 1});
    EXPECT_FALSE(MyNotificationManager::isTopicEnabled("Pediatria"));
    table->tapRowAtIndexPath({0, 0});
    EXPECT_FALSE(MyNotificationManager::isTopicALLEnabled());
    // With all notifications off, the topic labels turn black.
    EXPECT_TRUE(label(1, 0)->styleSheet().contains("#000000"));

    // An empty constant gives one row with an empty label.
    storeConstant("ALL_SPECIALIZATIONS", "");
    // Splitting an empty constant yields one empty id, so section 1 has a single row with an empty
    // label.
    auto empty = push(std::make_shared<MySettingsNotificationViewController>());
    ASSERT_EQ(empty->tableView()->numberOfRowsInSection(1), 1);
    EXPECT_TRUE(qobject_cast<AutoSingleLabelTableViewCell*>(cellAt(empty->tableView(), 1, 0))
                    ->myLabel()
                    ->text()
                    .isEmpty());
}

} // namespace
} // namespace screens_test

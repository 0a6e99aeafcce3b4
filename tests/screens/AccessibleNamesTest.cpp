/*
 * Checks that screen controls carry names a screen reader can speak. The first test builds each
 * listed screen and pushes it. It then requires every visible button to have a name with at least
 * two letters in a row, and compares chosen glyph buttons with their localized strings. It pops
 * back to the root between screens. The second test opens a document in the reader with real
 * clicks and checks the names of the close, thumbs and back buttons. Both tests use the leader and
 * event 701 stored in SetUp.
 */
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyChiSiamoViewController.h"
#include "screens/MyComplianceDecreto231ViewController.h"
#include "screens/MyContattiViewController.h"
#include "screens/MyEventDetailsViewController.h"
#include "screens/MyEventSubscriptionViewController.h"
#include "screens/MyEventsListFilterViewController.h"
#include "screens/MyInfoCreditsEcmRequestViewController.h"
#include "screens/MyInfoViewController.h"
#include "screens/MyPrivacyPolicyViewController.h"
#include "screens/ScreenDirectory.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "ui/Strings.h"
#include "viewers/MyPdfReaderViewController.h"
#include "viewers/reader/ReaderMainToolbar.h"
#include "viewers/reader/ReaderOpener.h"
#include "viewers/reader/ThumbsMainToolbar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace screens_test {
namespace {

using screen_directory::Screen;

// What a screen reader says for a control.
QString spokenName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    // With no accessible interface the name is empty, which then fails the letter check.
    return a ? a->text(QAccessible::Name) : QString();
}

class AccessibleNamesTest : public ScreensTest {
protected:
    void SetUp() override {
        storeKinds();
        storeLeader("37", {{"name", "Chiara"}, {"surname", "Bellini"}, {"phone", "+390211223344"}});
        storeEvent(701, kRES, "20240620", "20240621");
    }
    // Reads event 701 back each time a case builds its screen.
    MyEvent event() { return *MyApp::dataManager()->eventsManager()->getEvent("701"); }
};

TEST_F(AccessibleNamesTest, EveryControlOnEveryScreenHasASpokenName) {
    using Make = std::function<std::shared_ptr<ui::ViewController>()>;
    // Defers building a directory screen until its case runs.
    auto fromDirectory = [](Screen s) -> Make { return [s] { return screen_directory::make(s); }; };
    const struct {
        const char* screen;
        Make make;
        // Controls showing a glyph, and what they must say.
        std::map<QString, const char*> glyphs;
    } cases[] = {
        {"event list",
         fromDirectory(Screen::EventsRES),
         {{"backButton", "strlocBack"},
          {"buttonFavoriteOff", "strlocAccess_ListFavoriteOff"},
          {"filterButton", "strlocEvent_List_Filter"}}},
        {"event details",
         [&] { return std::make_shared<MyEventDetailsViewController>(event()); },
         {{"backButton", "strlocBack"}, {"favoriteOFF", "strlocAccess_AddFavorite"}}},
        {"subscription",
         [&] { return std::make_shared<MyEventSubscriptionViewController>(event()); },
         {{"backButton", "strlocBack"}}},
        {"filter",
         [&] {
             return std::make_shared<MyEventsListFilterViewController>(
                 std::vector<MyEvent>{event()});
         },
         {{"backButton", "strlocBack"}}},
        {"favourites", fromDirectory(Screen::Favorites), {{"backButton", "strlocBack"}}},
        {"last minute", fromDirectory(Screen::LastMinute), {{"backButton", "strlocBack"}}},
        {"archive", fromDirectory(Screen::Archive), {{"backButton", "strlocBack"}}},
        {"information",
         fromDirectory(Screen::Info),
         {{"backButton", "strlocBack"},
          {"btnSettings", "strlocBar_Favorites"},
          {"btnInfo", "strlocBar_Info"}}},
        {"news", fromDirectory(Screen::News), {{"backButton", "strlocBack"}}},
        {"ECM credits",
         [] { return std::make_shared<MyInfoCreditsEcmRequestViewController>(); },
         {{"backButton", "strlocBack"}}},
        {"about", [] { return std::make_shared<MyChiSiamoViewController>(); }, {}},
        {"contacts", [] { return std::make_shared<MyContattiViewController>(); }, {}},
        {"privacy", [] { return std::make_shared<MyPrivacyPolicyViewController>(); }, {}},
        {"compliance", [] { return std::make_shared<MyComplianceDecreto231ViewController>(); }, {}},
    };
    // At least two letters: a glyph such as "‹" or "☆" is no name.
    const QRegularExpression words(QStringLiteral("\\p{L}{2}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        auto screen = c.make();
        ASSERT_NE(screen, nullptr);
        push(screen);
        int seen = 0;
        for (auto* button : screen->view()->findChildren<QAbstractButton*>()) {
            // Hidden buttons are neither checked nor counted.
            if (!button->isVisible()) continue;
            ++seen;
            const QString name = spokenName(button);
            EXPECT_TRUE(name.contains(words))
                << button->objectName().toStdString() << " says \"" << name.toStdString() << "\"";
        }
        // A screen with no visible button fails, so the loop cannot pass by finding nothing.
        EXPECT_GT(seen, 0);
        for (const auto& [object, key] : c.glyphs) {
            auto* button = screen->view()->findChild<QAbstractButton*>(object);
            ASSERT_NE(button, nullptr) << object.toStdString();
            // Here the spoken name must equal the localized text exactly, not just contain
            // letters.
            EXPECT_EQ(spokenName(button), ui::loc(key)) << object.toStdString();
        }
        // Returns to the root so each case starts from the same stack.
        nav->popToRootViewControllerAnimated(false);
        pump();
    }
}

TEST_F(AccessibleNamesTest, TheReaderButtonsSayWhatTheyDo) {
    installReaderOpener();
    struct Uninstall {
        // Clears the shared opener when the test ends, even after an ASSERT returns early.
        ~Uninstall() { PdfReaderOpener::setShared(nullptr); }
    } uninstall;
    auto menu = push(std::make_shared<MyInfoViewController>());
    // Clicks through real_input need an active window, so the test stops if it cannot get one.
    ASSERT_TRUE(real_input::activate(&window));
    // The quality document opens in the reader.
    real_input::click(cellAt(menu->tableView(), 0, 4));
    // Both waits come before findChild, since the toolbar can only appear after the click has been
    // handled.
    settle();
    pump();
    auto* toolbar = window.findChild<ReaderMainToolbar*>();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(spokenName(toolbar->doneButton()), ui::loc("strlocAccess_ReaderClose"));
    EXPECT_EQ(spokenName(toolbar->thumbsButton()), ui::loc("strlocAccess_ReaderThumbs"));
    // The thumbs button opens a view with its own bar, whose done button must say back.
    real_input::click(toolbar->thumbsButton());
    settle();
    pump();
    auto* thumbsBar = window.findChild<ThumbsMainToolbar*>();
    ASSERT_NE(thumbsBar, nullptr);
    EXPECT_EQ(spokenName(thumbsBar->doneButton()), ui::loc("strlocAccess_ReaderBack"));
}

} // namespace
} // namespace screens_test

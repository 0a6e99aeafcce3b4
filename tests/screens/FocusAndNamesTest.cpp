// What keyboard and screen-reader users meet on a course's screen: the star keeps the focus as it
// turns, a sheet is a dialog named by what opened it, and an alert's actions are read in the order
// they are shown.
#include "../ui/FocusCheck.h"
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyEventDetailsViewController.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "services/MyFavoriteManager.h"
#include "ui/Strings.h"
#include "ui/TableViewCell.h"
#include "ui/ViewAdditions.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace screens_test {
namespace {

using real_input::focused;

QString heardName(QObject* o) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(QAccessible::Name) : QString("<no interface>");
}

// The buttons under a node in the order a screen reader reads them.
void buttonsHeard(QAccessibleInterface* node, QStringList& out) {
    if (!node || node->state().invisible) return;
    if (node->role() == QAccessible::Button) out << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        buttonsHeard(node->child(i), out);
}

class FocusAndNamesTest : public ScreensTest {
protected:
    void SetUp() override {
        storeKinds();
        storeLeader("37", {{"name", "Chiara"},
                           {"surname", "Bellini"},
                           {"email", "c.bellini@example.org"},
                           {"phone", "+390211223344"}});
        storeEvent(501, kRES, "20240620", "20240621",
                   {{"url-esterno", "https://www.example.org/corso-501"}});
        auto event = MyApp::dataManager()->eventsManager()->getEvent("501");
        ASSERT_TRUE(event.has_value());
        details = push(std::make_shared<MyEventDetailsViewController>(*event));
        ASSERT_TRUE(real_input::activate(&window));
    }
    // A key as the keyboard sends it: to whatever holds the focus, else to the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window.windowHandle(), key, modifiers);
        pump();
    }
    // Tab until the widget holds the focus; false when Tab never reaches it.
    bool tabTo(QWidget* w) {
        for (int i = 0; i < 40 && focused() != w; ++i)
            press(Qt::Key_Tab);
        pump();
        return focused() == w;
    }
    // The list's marked row moved by Down to the row, from the list's first row.
    bool markRow(int row) {
        auto* table = details->tableView();
        if (!tabTo(table)) return false;
        press(Qt::Key_Home);
        for (int i = 0; i < 20 && table->currentIndexPath() != ui::IndexPath{0, row}; ++i)
            press(Qt::Key_Down);
        pump();
        return table->currentIndexPath() == ui::IndexPath{0, row};
    }

    std::shared_ptr<MyEventDetailsViewController> details;
};

TEST_F(FocusAndNamesTest, TheStarKeepsTheFocusAsSpaceAddsAndRemovesTheFavourite) {
    ASSERT_TRUE(tabTo(details->favoriteOFF()));
    press(Qt::Key_Space);
    pump();
    EXPECT_TRUE(MyFavoriteManager::isFavoriteEvent("501"));
    EXPECT_EQ(focused(), details->favoriteON());
    press(Qt::Key_Space);
    pump();
    EXPECT_FALSE(MyFavoriteManager::isFavoriteEvent("501"));
    EXPECT_EQ(focused(), details->favoriteOFF())
        << "the focus went to " << (focused() ? heardName(focused()).toStdString() : "nothing");
    // And round once more: the star is still where Space works.
    press(Qt::Key_Space);
    pump();
    EXPECT_TRUE(MyFavoriteManager::isFavoriteEvent("501"));
    EXPECT_EQ(focused(), details->favoriteON());
}

TEST_F(FocusAndNamesTest, AnAlertsActionShowsTheFocusItIsGivenBeforeAnyKey) {
    ui::alertWithTitle(QStringLiteral("Errore di connessione"), std::nullopt);
    pump();
    auto alert = presentedAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(focused(), alert->buttonForAction(0));
    const QStringList faults = ui_test::ringFaults(focused());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

TEST_F(FocusAndNamesTest, ASheetIsADialogNamedByTheRowOrTabThatOpenedIt) {
    // Rows with a sheet: the place (1), the web page (2) and the leader (3).
    for (int row : {1, 2, 3}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(markRow(row));
        ui::TableViewCell* cell = details->tableView()->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        const QString rowName = heardName(cell);
        ASSERT_FALSE(rowName.isEmpty());
        press(Qt::Key_Return);
        pump();
        auto sheet = presentedAlert();
        ASSERT_TRUE(sheet);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(sheet->view());
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Dialog);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), rowName.toStdString());
        press(Qt::Key_Escape);
        pump();
        ASSERT_FALSE(presentedAlert());
    }
    auto* menu = details->view()->findChild<QPushButton*>("tabMenuButton");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(tabTo(menu));
    press(Qt::Key_Space);
    pump();
    auto sheet = presentedAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(heardName(sheet->view()).toStdString(), heardName(menu).toStdString());
    EXPECT_FALSE(heardName(menu).isEmpty());
}

TEST_F(FocusAndNamesTest, TheCalendarAlertIsReadAndWalkedInTheOrderItShows) {
    for (const QSize size : {QSize(390, 844), QSize(320, 568)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        pump();
        auto* menu = details->view()->findChild<QPushButton*>("tabMenuButton");
        ASSERT_TRUE(tabTo(menu));
        press(Qt::Key_Space);
        pump();
        ASSERT_TRUE(tapAction(ui::loc("strlocEvent_Details_Options_Agenda")));
        pump();
        auto alert = presentedAlert();
        ASSERT_TRUE(alert);
        ASSERT_EQ(alert->alertTitle(), ui::loc("strlocEvent_Details_Calendar_Saved"));

        // On screen: top to bottom, then left to right.
        std::vector<QPushButton*> shown;
        for (std::size_t i = 0; i < alert->actions().size(); ++i)
            shown.push_back(alert->buttonForAction(i));
        std::sort(shown.begin(), shown.end(), [this](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(&window, QPoint());
            const QPoint pb = b->mapTo(&window, QPoint());
            return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
        });
        QStringList onScreen;
        for (auto* b : shown)
            onScreen << heardName(b);
        QStringList read;
        buttonsHeard(QAccessible::queryAccessibleInterface(alert->view()), read);
        EXPECT_EQ(read.join(" | ").toStdString(), onScreen.join(" | ").toStdString());

        // Tab goes from each to the next one shown, and round.
        shown.front()->setFocus(Qt::TabFocusReason);
        for (std::size_t i = 1; i <= shown.size(); ++i) {
            press(Qt::Key_Tab);
            EXPECT_EQ(focused(), shown[i % shown.size()]) << i;
        }
        press(Qt::Key_Escape);
        pump();
        ASSERT_FALSE(presentedAlert());
    }
}

} // namespace
} // namespace screens_test

// The catalogue's lists as a screen reader meets them: a list named by its screen, whose rows
// that read alike say their section; and a picker ticked from the keyboard.
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyEventTableViewCell.h"
#include "screens/MyEventsListFilterViewController.h"
#include "screens/MyPickerStringMultiValueKeyViewController.h"
#include "screens/ScreenDirectory.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "store/MyDBManager.h"
#include "store/MyMediaDBManager.h"
#include "support/FakeHttpClient.h"
#include "sync/MyMediaManager.h"
#include "ui/Strings.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace screens_test {
namespace {

using screen_directory::Screen;

class ListAccessibilityTest : public ScreensTest {
protected:
    static QAccessibleInterface* accessible(QObject* o) {
        return QAccessible::queryAccessibleInterface(o);
    }
    // Stores one RES and one FAD event, 701 and 702, which the filter case builds its list from.
    void SetUp() override {
        storeKinds();
        storeEvent(701, kRES, "20240620", "20240621");
        storeEvent(702, kFAD, "20240701", "20240701");
    }
    // Every row of the list as read by a screen reader while the list is scrolled through it:
    // its name and its description, by its place in the list.
    std::map<int, std::pair<QString, QString>> readAllRows(ui::TableView* table) {
        std::map<int, std::pair<QString, QString>> rows;
        QScrollBar* bar = table->verticalScrollBar();
        // Steps by half a viewport height, and by at least one pixel if the viewport has no
        // height, so every row is in view at least once. Keying by row index keeps a single
        // reading per row when a row is seen twice.
        for (int y = 0;; y += std::max(1, table->viewport()->height() / 2)) {
            bar->setValue(y);
            pump();
            for (ui::TableViewCell* cell : table->visibleCells()) {
                QAccessibleInterface* row = accessible(cell);
                // Cells with no table cell interface have no row index and are skipped.
                if (!row->tableCellInterface()) continue;
                rows[row->tableCellInterface()->rowIndex()] = {row->text(QAccessible::Name),
                                                               row->text(QAccessible::Description)};
            }
            // Stops once the bar has reached its maximum, then scrolls back to the top so the
            // caller starts from the first row.
            if (bar->value() >= bar->maximum()) break;
        }
        bar->setValue(0);
        pump();
        return rows;
    }
};

// For each screen the list's role must be List, and its accessible name must be the given name or,
// if none is given, the shown page title. Where a row name occurs in several sections, every row
// is read and rows sharing a name must each have a distinct, non-empty description.
TEST_F(ListAccessibilityTest, ListsAreNamedByTheirScreenAndRowsThatReadAlikeSayTheirSection) {
    using Make = std::function<std::shared_ptr<ui::ViewController>()>;
    auto fromDirectory = [](Screen s) -> Make { return [s] { return screen_directory::make(s); }; };
    const struct {
        const char* screen;
        Make make;
        QString name;  // empty: the title the screen shows
        QString alike; // a row name that more than one section has
    } cases[] = {
        {"archive", fromDirectory(Screen::Archive), {}, "Anno 2019"},
        {"filter",
         [] {
             auto events = MyApp::dataManager()->eventsManager();
             return std::make_shared<MyEventsListFilterViewController>(
                 std::vector<MyEvent>{*events->getEvent("701"), *events->getEvent("702")});
         },
         {},
         ui::loc("strlocEvent_Filter_NoFilter")},
        {"FAD list", fromDirectory(Screen::EventsFAD), ui::loc("strlocHome_EventsFAD"), {}},
        {"RES list", fromDirectory(Screen::EventsRES), ui::loc("strlocHome_EventsRES"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        auto screen = push(c.make());
        ASSERT_TRUE(real_input::activate(&window));
        auto* table = screen->view()->findChild<ui::TableView*>();
        ASSERT_NE(table, nullptr);
        QAccessibleInterface* list = accessible(table);
        EXPECT_EQ(list->role(), QAccessible::List);
        QString name = c.name;
        // If several labels are named pageTitle, the last one found gives the name.
        if (name.isEmpty())
            for (auto* title : screen->view()->findChildren<QLabel*>("pageTitle"))
                name = title->text();
        ASSERT_FALSE(name.isEmpty());
        EXPECT_EQ(list->text(QAccessible::Name), name);

        if (!c.alike.isEmpty()) {
            const auto rows = readAllRows(table);
            ASSERT_NE(list->tableInterface(), nullptr);
            // Each row index appears once in the map, so its size must equal the row count the
            // accessible table reports.
            EXPECT_EQ(int(rows.size()), list->tableInterface()->rowCount());
            // Rows of the same name tell their sections apart.
            std::map<QString, std::multiset<QString>> sectionsByName;
            for (const auto& [place, said] : rows)
                sectionsByName[said.first].insert(said.second);
            // The chosen name must occur at least twice; otherwise the loop below would check
            // nothing.
            ASSERT_GE(sectionsByName[c.alike].size(), 2u) << c.alike.toStdString();
            for (const auto& [rowName, sections] : sectionsByName) {
                if (sections.size() < 2) continue;
                // A set smaller than the multiset means two rows with the same name also share a
                // description.
                EXPECT_EQ(std::set<QString>(sections.begin(), sections.end()).size(),
                          sections.size())
                    << rowName.toStdString() << " rows read alike in the same section";
                EXPECT_EQ(sections.count(QString()), 0u) << rowName.toStdString();
            }
        }
        // Going back to the root lets the next case start from the same stack.
        nav->popToRootViewControllerAnimated(false);
        pump();
    }
}

// A screen reader reads the rows out of view by their names; a row's picture is asked for only
// when the row is shown.
TEST_F(ListAccessibilityTest, ReadingRowsOutOfViewAsksForNoPicture) {
    // The fake client holds its responses, so no picture arrives, while every request is still
    // recorded.
    auto http = std::make_shared<platform::http::FakeHttpClient>();
    platform::http::ScopedHttpClient scoped(http);
    http->hold(true);
    // Thirty RES courses, each with a media record that has an address but no data, so a shown row
    // must ask for its picture.
    for (int id = 800; id < 830; ++id) {
        storeEvent(id, kRES, "20240620", "20240621");
        MyMedia picture;
        picture.mediaId = MyMediaManager::getMediaIdEventImageMediumLarge(std::to_string(id));
        picture.data_url = "http://pictures.invalid/" + std::to_string(id) + "-ml.jpg";
        MyApp::dbManager()->mediaDBManager()->insertUpdateMedia(picture);
    }
    auto list = push(screen_directory::make(Screen::EventsRES));
    ASSERT_TRUE(real_input::activate(&window));
    settle();
    auto* table = list->view()->findChild<ui::TableView*>();
    ASSERT_NE(table, nullptr);
    const std::size_t shownRows = table->visibleCells().size();
    const std::vector<std::string> asked = http->requests();
    ASSERT_FALSE(asked.empty()) << "the rows in view ask for their pictures";
    // At most one picture is asked for per row in view.
    ASSERT_LE(asked.size(), shownRows);

    QAccessibleInterface* rows = accessible(table);
    ASSERT_NE(rows->tableInterface(), nullptr);
    const int count = rows->tableInterface()->rowCount();
    ASSERT_GE(count, 30);
    int outOfView = 0;
    // Every row is reached through the accessible table, and those marked offscreen are counted.
    for (int r = 0; r < count; ++r) {
        QAccessibleInterface* row = rows->tableInterface()->cellAt(r, 0);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->text(QAccessible::Name).contains("Corso")) << r;
        outOfView += row->state().offscreen;
    }
    // More than twenty rows must be out of view, so that reading them means something.
    ASSERT_GT(outOfView, 20);
    settle();
    // After reading all rows, the request list must still be exactly what the rows in view asked
    // for.
    EXPECT_EQ(http->requests(), asked) << "reading rows out of view asked for their pictures";

    // Scrolled into view, the rows ask for theirs.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    settle();
    EXPECT_GT(http->requests().size(), asked.size());
    // The held responses are released and let run before the test ends.
    http->release();
    settle();
}

// Cards scrolled through faster than their pictures come: once the pictures are in, each card
// shows its own course's picture, never one asked for by the row it showed before.
TEST_F(ListAccessibilityTest, RecycledCardsShowOnlyTheirOwnCoursesPictures) {
    // Each course gets a hue of (id * 47) mod 360, so the middle pixel of a picture tells which
    // course it is. For example, 800 gives 37600 mod 360 = 160.
    auto colourOf = [](int id) { return QColor::fromHsv((id * 47) % 360, 255, 220); };
    for (int id = 800; id < 830; ++id) {
        storeEvent(id, kRES, "20240620", "20240621");
        QImage image(768, 432, QImage::Format_RGB32);
        image.fill(colourOf(id));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        MyMedia picture;
        picture.mediaId = MyMediaManager::getMediaIdEventImageMediumLarge(std::to_string(id));
        picture.data_url = "http://pictures.invalid/" + std::to_string(id) + "-ml.jpg";
        // The JPEG bytes are stored and marked valid, so no picture has to be fetched.
        picture.setNewData(std::make_shared<const MyMedia::Bytes>(jpeg.begin(), jpeg.end()));
        picture.setDataValid();
        MyApp::dbManager()->mediaDBManager()->insertUpdateMedia(picture);
    }
    auto list = push(screen_directory::make(Screen::EventsRES));
    ASSERT_TRUE(real_input::activate(&window));
    auto* table = list->view()->findChild<ui::TableView*>();
    ASSERT_NE(table, nullptr);
    QScrollBar* bar = table->verticalScrollBar();
    // Twelve jumps between the top and the bottom, offset by 0, 37 or 74 pixels, with only a pump
    // between them, so cards are reused before their pictures are set.
    for (int step = 0; step < 12; ++step) {
        bar->setValue((step % 2 ? bar->maximum() : 0) + (step % 3) * 37);
        pump();
    }
    bar->setValue(bar->maximum() / 2);
    settle();
    int checked = 0;
    for (ui::TableViewCell* cell : table->visibleCells()) {
        auto* card = qobject_cast<MyEventTableViewCell*>(cell);
        if (!card || !card->isVisible()) continue;
        // The course id is read as the second blank-separated word of the card's title.
        const int id = card->titleLabel()->text().section(' ', 1).toInt();
        ASSERT_TRUE(card->eventImage()->hasImage()) << id;
        const QImage& shown = card->eventImage()->image();
        const QColor c = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        // The hue distance is taken around the circle. For example, hues 358 and 2 give 356 and
        // 360 - 356 = 4, which is within the tolerance of under 8 that leaves room for JPEG
        // shifts.
        const int apart = std::abs(c.hue() - colourOf(id).hue());
        EXPECT_LT(std::min(apart, 360 - apart), 8) << "course " << id;
        ++checked;
    }
    // At least two cards must have been checked, or the loop above proves little.
    EXPECT_GE(checked, 2);
}

// A picker's rows out of view are said checked or not checked as the ones in view are.
TEST_F(ListAccessibilityTest, APickersRowsOutOfViewAreCheckableToo) {
    std::vector<std::string> ids, values;
    for (int i = 0; i < 40; ++i) {
        ids.push_back("p" + std::to_string(i));
        values.push_back("Professione " + std::to_string(i));
    }
    // Forty rows with only p35 selected, so row 35 starts out of view and checked.
    auto picker = push(std::make_shared<MyPickerStringMultiValueKeyViewController>(
        std::vector<std::string>{"p35"}, ids, std::nullopt, values, "Titolo"));
    ASSERT_TRUE(real_input::activate(&window));
    pump();
    QAccessibleInterface* rows = accessible(picker->tableView());
    ASSERT_NE(rows->tableInterface(), nullptr);
    // Only row 0 is in view. Every row must be checkable, and only row 35 is checked.
    for (int r : {0, 34, 35, 39}) {
        SCOPED_TRACE("row " + std::to_string(r));
        QAccessibleInterface* row = rows->tableInterface()->cellAt(r, 0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(bool(row->state().offscreen), r != 0);
        EXPECT_TRUE(row->state().checkable);
        EXPECT_EQ(bool(row->state().checked), r == 35);
    }
}

// Return and Space act alike on the marked row of a picker: each ticks or unticks it.
TEST_F(ListAccessibilityTest, SpaceTicksAPickerRowAsReturnDoes) {
    auto picker = push(std::make_shared<MyPickerStringMultiValueKeyViewController>(
        std::vector<std::string>{}, std::vector<std::string>{"a", "b", "c"}, std::nullopt,
        std::vector<std::string>{"Medico", "Infermiere", "Farmacista"}, "Titolo"));
    ASSERT_TRUE(real_input::activate(&window));
    ui::TableView* table = picker->tableView();
    // A click in the list's empty space below its rows gives it the keyboard.
    real_input::click(table->viewport(), QPoint(100, table->viewport()->height() - 4));
    ASSERT_EQ(real_input::focused(), table);
    auto checked = [&](int row) { return accessible(cellAt(table, 0, row))->state().checked; };
    // Home then Down marks row 1 without ticking it.
    real_input::press(Qt::Key_Home);
    real_input::press(Qt::Key_Down);
    pump();
    ASSERT_EQ(table->currentIndexPath(), (ui::IndexPath{0, 1}));
    ASSERT_FALSE(checked(1));
    // Each press must flip row 1 and leave rows 0 and 2 unticked. After these four presses row 1
    // is unticked again.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Return, Qt::Key_Space}) {
        const bool before = checked(1);
        real_input::press(key);
        pump();
        EXPECT_NE(checked(1), before) << (key == Qt::Key_Space ? "Space" : "Return");
        EXPECT_FALSE(checked(0));
        EXPECT_FALSE(checked(2));
    }
}

} // namespace
} // namespace screens_test

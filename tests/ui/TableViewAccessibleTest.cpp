// What a screen reader meets in a list: a list named by its screen, rows that are list items
// with their place and section, and a name that follows the row a recycled cell shows.
#include "CachingScreenReader.h"
#include "RealInput.h"
#include "UiTestSupport.h"
#include "ui/TableView.h"
#include "ui/ViewAdditions.h"
#include "ui/ViewController.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using ui::IndexPath;
using ui::TableView;
using ui::TableViewCell;

namespace {

// Sections of rows; the rows of every section read alike ("Anno 2019", ...).
class Years : public ui::TableViewDataSource {
public:
    std::vector<QString> sections{"RES", "FAD", "FSC"};
    int perSection = 6;
    QString prefix = QStringLiteral("Anno ");
    // Each row named by its place instead ("Corso 7"), so that no two rows read alike.
    bool byPlace = false;

    QString text(const IndexPath& ip) const {
        if (byPlace) return prefix + QString::number(ip.section * perSection + ip.row + 1);
        return prefix + QString::number(2019 + ip.row);
    }

    int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
    int numberOfRowsInSection(TableView&, int) override { return perSection; }
    QString titleForHeaderInSection(TableView&, int s) override { return sections[s]; }
    TableViewCell* cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        TableViewCell* cell = t.dequeueReusableCell("year", ip);
        ui::resetCell(cell);
        cell->textLabel()->setText(text(ip));
        return cell;
    }
};

class TableViewAccessibleTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        // A screen as the toolkit makes it: its view, a title in its top area, then the list.
        screen.setProperty("ecmScreenView", true);
        auto* column = new QVBoxLayout(&screen);
        auto* title = new QLabel(QStringLiteral("Archivio"), &screen);
        title->setObjectName("pageTitle");
        column->addWidget(title);
        table = new TableView(&screen);
        column->addWidget(table);
        table->registerClass<TableViewCell>("year");
        table->setDataSource(&years);
        table->setEstimatedRowHeight(44);
        screen.resize(390, 500);
        table->reloadData();
        ASSERT_TRUE(real_input::activate(&screen));
        table->setFocus();
        pump();
    }
    static QAccessibleInterface* accessible(QObject* o) {
        return QAccessible::queryAccessibleInterface(o);
    }
    // The section headers shown, top to bottom.
    QStringList visibleHeaders() const {
        std::vector<std::pair<int, QString>> shown;
        for (int s = 0; s < table->numberOfSections(); ++s)
            if (QLabel* h = table->headerViewForSection(s); h && h->isVisible())
                shown.emplace_back(h->y(), h->text());
        std::sort(shown.begin(), shown.end());
        QStringList out;
        for (const auto& [y, text] : shown)
            out << text;
        return out;
    }

    Years years;
    QWidget screen;
    TableView* table = nullptr;
};

TEST_F(TableViewAccessibleTest, AListNamedByItsScreenHoldsItsRowsWithTheirPlaceAndSection) {
    QAccessibleInterface* list = accessible(table);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "Archivio");
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_EQ(list->tableInterface()->rowCount(), 18);
    EXPECT_EQ(list->tableInterface()->columnCount(), 1);

    for (int scroll : {0, 250, 100000}) {
        SCOPED_TRACE("scrolled to " + std::to_string(scroll));
        table->verticalScrollBar()->setValue(scroll);
        pump();
        // Every row a child at its place among all 18, then the headers in view, top to bottom.
        ASSERT_EQ(list->childCount(), 18 + int(visibleHeaders().size()));
        QStringList read;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* child = list->child(i);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(list->indexOfChild(child), i);
            ASSERT_EQ(child->parent(), list);
            if (i < 18) {
                EXPECT_EQ(child->role(), QAccessible::ListItem);
                EXPECT_EQ(child->text(QAccessible::Name), years.text({i / 6, i % 6}));
            } else {
                EXPECT_EQ(child->role(), QAccessible::StaticText);
                read << child->text(QAccessible::Name);
            }
        }
        EXPECT_EQ(read, visibleHeaders());

        // Each row: a list item that knows its place among all 18 and its section.
        for (TableViewCell* cell : table->visibleCells()) {
            const IndexPath ip = *table->indexPathForCell(cell);
            QAccessibleInterface* row = accessible(cell);
            EXPECT_EQ(row->role(), QAccessible::ListItem);
            ASSERT_NE(row->tableCellInterface(), nullptr);
            EXPECT_EQ(row->tableCellInterface()->rowIndex(), ip.section * 6 + ip.row);
            EXPECT_EQ(row->tableCellInterface()->table(), list);
            EXPECT_EQ(row->text(QAccessible::Description), years.sections[ip.section]);
            EXPECT_EQ(list->tableInterface()->cellAt(ip.section * 6 + ip.row, 0), row);
        }
    }

    // A name given to the list wins over the screen's title.
    table->setAccessibleName(QStringLiteral("Corsi FAD"));
    EXPECT_EQ(list->text(QAccessible::Name), "Corsi FAD");
}

// Down through the whole list: each row the keys reach is heard by its own name, though its cell
// showed another row before; so is a row whose cell the list fills with other texts in place.
TEST_F(TableViewAccessibleTest, TheMarkedRowIsHeardByItsOwnNameAfterCellsAreRecycled) {
    years.byPlace = true;
    years.prefix = QStringLiteral("Corso ");
    table->reloadData();
    pump();
    CachingScreenReader reader;
    real_input::press(Qt::Key_Home);
    std::vector<QString> expected{"Corso 1"};
    for (int i = 1; i < 18; ++i) {
        real_input::press(Qt::Key_Down);
        expected.push_back("Corso " + QString::number(i + 1));
    }
    pump();
    ASSERT_GT(table->cellWidgetCount(), 0);
    ASSERT_LT(table->cellWidgetCount(), 18) << "the cells were recycled";
    EXPECT_EQ(QStringList(reader.heard.begin(), reader.heard.end()).join(" / ").toStdString(),
              QStringList(expected.begin(), expected.end()).join(" / ").toStdString());
    const IndexPath last = *table->currentIndexPath();
    EXPECT_EQ(accessible(table->cellForRowAtIndexPath(last))->state().focused, true);
    EXPECT_EQ(accessible(table)->focusChild(), accessible(table->cellForRowAtIndexPath(last)));

    // The same rows with other texts, in the same cells: the focus heard next says the new text.
    years.prefix = QStringLiteral("Course ");
    table->reloadData();
    pump();
    real_input::press(Qt::Key_Up);
    ASSERT_FALSE(reader.heard.empty());
    EXPECT_EQ(reader.heard.back(), "Course 17");
}

// A long list, laid out as the kind lists (a section of one row per course) and as one section:
// the row the keys reach is heard at its place among all the rows, and a row out of view is a
// child at its place too, made when asked for and gone when the rows are read again.
TEST_F(TableViewAccessibleTest, EveryRowIsAChildAtItsPlaceAmongAllTheRows) {
    struct Case {
        int sections;
        int perSection;
    };
    for (const Case& c : {Case{9048, 1}, Case{1, 9048}}) {
        SCOPED_TRACE(std::to_string(c.sections) + " sections of " + std::to_string(c.perSection));
        years.sections.assign(c.sections, QString());
        years.perSection = c.perSection;
        years.byPlace = true;
        years.prefix = QStringLiteral("Corso ");
        table->reloadData();
        pump();
        QAccessibleInterface* list = accessible(table);
        ASSERT_EQ(list->tableInterface()->rowCount(), 9048);
        ASSERT_EQ(list->childCount(), 9048);

        real_input::press(Qt::Key_Home);
        for (int i = 0; i < 30; ++i)
            real_input::press(Qt::Key_Down);
        pump();
        const IndexPath marked = *table->currentIndexPath();
        QAccessibleInterface* row = accessible(table->cellForRowAtIndexPath(marked));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(QAccessible::Name), "Corso 31");
        EXPECT_EQ(list->indexOfChild(row), 30) << "row 31 of 9,048";
        EXPECT_EQ(list->child(30), row);
        EXPECT_EQ(row->tableCellInterface()->rowIndex(), 30);
        EXPECT_EQ(row->tableCellInterface()->table()->tableInterface()->rowCount(), 9048);

        const int cells = table->cellWidgetCount();
        QAccessibleInterface* far = list->child(9000);
        ASSERT_NE(far, nullptr);
        EXPECT_EQ(far->object(), nullptr) << "a row out of view has no cell";
        EXPECT_EQ(far->role(), QAccessible::ListItem);
        EXPECT_EQ(far->text(QAccessible::Name), "Corso 9001");
        EXPECT_EQ(far->parent(), list);
        EXPECT_EQ(list->indexOfChild(far), 9000);
        ASSERT_NE(far->tableCellInterface(), nullptr);
        EXPECT_EQ(far->tableCellInterface()->rowIndex(), 9000);
        EXPECT_EQ(far->tableCellInterface()->table(), list);
        EXPECT_TRUE(far->state().offscreen);
        EXPECT_FALSE(far->tableCellInterface()->isSelected());
        EXPECT_EQ(list->child(9000), far) << "made once";
        EXPECT_EQ(list->tableInterface()->cellAt(9000, 0), far);
        EXPECT_EQ(list->child(9047)->text(QAccessible::Name), "Corso 9048");
        EXPECT_EQ(list->child(9048), nullptr);
        EXPECT_LE(table->cellWidgetCount(), cells + 1)
            << "rows out of view are read through one spare cell at most";
        // The rows in view still show their own rows.
        EXPECT_EQ(accessible(table->cellForRowAtIndexPath(marked))->text(QAccessible::Name),
                  "Corso 31");

        // Read again with fewer rows: what was made for the old rows is gone.
        const QAccessible::Id farId = QAccessible::uniqueId(far);
        years.sections.assign(1, QString());
        years.perSection = 40;
        table->reloadData();
        pump();
        if (QAccessibleInterface* old = QAccessible::accessibleInterface(farId)) {
            EXPECT_FALSE(old->isValid());
        }
        EXPECT_EQ(list->childCount(), 40);
        EXPECT_EQ(QAccessible::accessibleInterface(farId), nullptr);
        EXPECT_EQ(list->child(9000), nullptr);
        EXPECT_EQ(list->child(39)->text(QAccessible::Name), "Corso 40");
        EXPECT_EQ(list->child(39)->tableCellInterface()->rowIndex(), 39);
    }
}

// A screen named otherwise than its title label (a kind's list titled "EVENTI" named "Corsi FAD"):
// its list is heard by the name the window says.
class TableViewScreenName : public ui_test::UiTest {};

TEST_F(TableViewScreenName, AListIsNamedAsItsScreenIs) {
    class Screen : public ui::ViewController {
    public:
        TableView* table = nullptr;

    protected:
        void loadView() override {
            auto* view = new QWidget;
            setView(view);
            auto* column = new QVBoxLayout(view);
            auto* title = new QLabel(QStringLiteral("EVENTI"), view);
            title->setObjectName("pageTitle");
            column->addWidget(title);
            table = new TableView(view);
            column->addWidget(table);
        }
    };
    auto screen = std::make_shared<Screen>();
    screen->setTitle(QStringLiteral("Corsi FAD"));
    QWidget* view = screen->view();
    ASSERT_NE(screen->table, nullptr);
    EXPECT_EQ(screen->screenName(), "Corsi FAD");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(screen->table)->text(QAccessible::Name),
              screen->screenName());
    (void)view;
}

} // namespace

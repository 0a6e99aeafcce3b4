// What a screen reader meets in a list: a list named by its screen, rows that are list items
// with their place and section, and a name that follows the row a recycled cell shows.
#include "CachingScreenReader.h"
#include "RealInput.h"
#include "UiTestSupport.h"
#include "ui/TableView.h"
#include "ui/ViewAdditions.h"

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
        // Headers and rows in view, top to bottom, each a child of the list.
        QStringList read, shown;
        int lastY = -1 << 20;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* child = list->child(i);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(list->indexOfChild(child), i);
            ASSERT_EQ(child->parent(), list);
            auto* w = qobject_cast<QWidget*>(child->object());
            EXPECT_GT(w->y(), lastY);
            lastY = w->y();
            read << child->text(QAccessible::Name);
        }
        std::vector<std::pair<int, QString>> visible;
        for (auto* w : table->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                visible.emplace_back(w->y(), accessible(w)->text(QAccessible::Name));
        std::sort(visible.begin(), visible.end());
        for (const auto& [y, name] : visible)
            shown << name;
        EXPECT_EQ(read.join(" / ").toStdString(), shown.join(" / ").toStdString());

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

} // namespace

// A reload leaves what the user sees where it was: the first row in view keeps its place, rows
// keep their measured heights, and the cells and headers stay in reading order.
#include "UiTestSupport.h"
#include "ui/TableView.h"
#include "ui/ViewAdditions.h"

#include <QAccessible>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <map>
#include <string>

using ui::IndexPath;
using ui::TableView;
using ui::TableViewCell;

namespace {

// Rows of one to five lines, so that the estimate is wrong for most of them.
QString wordsFor(IndexPath ip, int extra = 0) {
    QString text = QStringLiteral("Riga %1.%2").arg(ip.section).arg(ip.row);
    const int words = ((ip.row * 7 + ip.section * 3) % 5) * 12 + extra;
    for (int i = 0; i < words; ++i)
        text += QStringLiteral(" parola");
    return text;
}

class VaryingRows : public ui::TableViewDataSource {
public:
    std::vector<int> counts{3, 12, 12};
    std::vector<QString> titles{"RES", "FAD", "FSC"};
    std::function<QString(IndexPath)> text = [](IndexPath ip) { return wordsFor(ip); };

    int numberOfSectionsInTableView(TableView&) override { return int(counts.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return counts[s]; }
    QString titleForHeaderInSection(TableView&, int s) override {
        return s < int(titles.size()) ? titles[s] : QString();
    }
    TableViewCell* cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        TableViewCell* cell = t.dequeueReusableCell("cellIdentifier", ip);
        ui::resetCell(cell);
        cell->textLabel()->setText(text(ip));
        return cell;
    }
};

class TableViewReloadTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        table.show();
        table.resize(390, 600);
        table.registerClass<TableViewCell>("cellIdentifier");
        table.setDataSource(&rows);
        table.setEstimatedRowHeight(44);
        table.reloadData();
        pump();
    }
    // Where each row in view sits in the viewport: "section.row@y", top to bottom.
    std::string rowTops() const {
        std::map<IndexPath, int> tops;
        for (auto* cell : table.visibleCells())
            if (cell->isVisible()) tops[*table.indexPathForCell(cell)] = cell->y();
        std::string out;
        for (const auto& [ip, y] : tops)
            out += std::to_string(ip.section) + "." + std::to_string(ip.row) + "@" +
                   std::to_string(y) + " ";
        return out;
    }
    // The texts of the viewport's shown children as a screen reader meets them.
    QStringList readingOrder() const {
        QStringList out;
        QAccessibleInterface* port = QAccessible::queryAccessibleInterface(table.viewport());
        for (int i = 0; i < port->childCount(); ++i) {
            QAccessibleInterface* child = port->child(i);
            if (child->state().invisible) continue;
            out << child->text(QAccessible::Name).section(' ', 0, 1);
        }
        return out;
    }
    // Scrolls as the wheel does, a notch at a time, so rows are measured as they come in.
    void scrollTo(int value) {
        QScrollBar* bar = table.verticalScrollBar();
        for (int guard = 0; guard < 500 && bar->value() != value; ++guard) {
            const int before = bar->value();
            bar->setValue(value > before ? std::min(value, before + 120)
                                         : std::max(value, before - 120));
            pump();
            if (bar->value() == before) break;
        }
    }

    VaryingRows rows;
    TableView table;
};

TEST_F(TableViewReloadTest, TheRowsInViewStayWhereTheyWere) {
    QScrollBar* bar = table.verticalScrollBar();
    const struct {
        const char* where;
        std::function<int()> value;
    } places[] = {
        {"top", [] { return 0; }},
        {"a row cut by the top edge",
         [&] {
             return table.rectForRow({1, 4})->first + 17;
         }},
        {"a header at the top",
         [&] {
             return table.rectForRow({2, 0})->first - 34;
         }},
        {"the end", [&] { return bar->maximum(); }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        table.reloadData();
        scrollTo(0);
        // Down to the end first, so every row on the way has been measured.
        scrollTo(100000);
        scrollTo(place.value());
        const int value = bar->value();
        const auto before = rowTops();
        ASSERT_FALSE(before.empty());
        for (int reload = 0; reload < 2; ++reload) {
            table.reloadData();
            pump();
            EXPECT_EQ(bar->value(), value);
            EXPECT_EQ(rowTops(), before);
        }
    }
}

TEST_F(TableViewReloadTest, ARowInViewThatGrowsKeepsTheFirstRowInPlace) {
    scrollTo(100000);
    scrollTo(table.rectForRow({1, 6})->first + 9);
    const IndexPath first{1, 6};
    const int firstTop = table.cellForRowAtIndexPath(first)->y();
    const int height = table.rectForRow({1, 7})->second;
    // The next row gets much longer, and a row far above the view changes too.
    rows.text = [](IndexPath ip) {
        return ip == IndexPath{1, 7}   ? wordsFor(ip, 60)
               : ip == IndexPath{0, 1} ? QString("x")
                                       : wordsFor(ip);
    };
    table.reloadData();
    pump();
    ASSERT_NE(table.cellForRowAtIndexPath(first), nullptr);
    EXPECT_EQ(table.cellForRowAtIndexPath(first)->y(), firstTop);
    EXPECT_GT(table.rectForRow({1, 7})->second, height);
    EXPECT_EQ(table.cellForRowAtIndexPath({1, 8})->y(),
              table.cellForRowAtIndexPath({1, 7})->geometry().bottom() + 1);
}

TEST_F(TableViewReloadTest, AListThatShrinksUnderTheViewEndsAtItsLastRow) {
    QScrollBar* bar = table.verticalScrollBar();
    scrollTo(100000);
    rows.counts = {3, 2};
    rows.titles = {"RES", "FAD"};
    table.reloadData();
    pump();
    EXPECT_EQ(bar->value(), bar->maximum());
    rows.counts = {};
    table.reloadData();
    pump();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(table.visibleCells().empty());
}

TEST_F(TableViewReloadTest, CellsAndHeadersAreReadTopToBottomAfterAReload) {
    scrollTo(table.rectForRow({0, 1})->first);
    for (int reload = 0; reload < 3; ++reload) {
        SCOPED_TRACE(reload);
        table.reloadData();
        pump();
        // What is on screen, top to bottom.
        std::vector<std::pair<int, QString>> shown;
        for (auto* cell : table.visibleCells())
            shown.emplace_back(cell->y(), cell->textLabel()->text().section(' ', 0, 1));
        for (int s = 0; s < table.numberOfSections(); ++s)
            if (QLabel* h = table.headerViewForSection(s)) shown.emplace_back(h->y(), h->text());
        std::sort(shown.begin(), shown.end());
        QStringList expected;
        for (const auto& [y, text] : shown)
            expected << text;
        ASSERT_GE(expected.size(), 4);
        EXPECT_EQ(readingOrder().join(" / ").toStdString(), expected.join(" / ").toStdString());
    }
}

} // namespace

// A user scrolls the archive to its end, opens a year and comes back: the rows are where they
// were, so a click at the same place opens the same year again.
#include "JourneySupport.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <QLabel>
#include <QScrollBar>
#include <optional>
#include <string>

namespace journey {
namespace {

class ArchiveJourney : public JourneyTest {
protected:
    // The row of the archive under a window position, and where its cell sits in the window.
    struct RowAt {
        ui::IndexPath ip;
        QRect inWindow;
    };
    std::optional<RowAt> rowAt(QPoint windowPos) const {
        ui::TableView* t = table();
        if (!t) return std::nullopt;
        for (auto* cell : t->visibleCells()) {
            const QRect r(cell->mapTo(window(), QPoint(0, 0)), cell->size());
            if (!cell->isVisible() || !r.contains(windowPos)) continue;
            if (auto ip = t->indexPathForCell(cell)) return RowAt{*ip, r};
        }
        return std::nullopt;
    }
    QString yearTitle(QPoint windowPos) const {
        ui::TableView* t = table();
        if (!t) return {};
        for (auto* cell : t->visibleCells()) {
            const QRect r(cell->mapTo(window(), QPoint(0, 0)), cell->size());
            if (cell->isVisible() && r.contains(windowPos))
                for (auto* label : cell->findChildren<QLabel*>())
                    if (label->isVisible() && label->text().startsWith("Anno "))
                        return label->text();
        }
        return {};
    }
};

TEST_F(ArchiveJourney, ComingBackFromAYearLeavesTheRowsWhereTheyWere) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Archivio"));
    ASSERT_TRUE(waitForTitle("Archivio"));
    ASSERT_TRUE(eventually([&] { return table() && !visibleRows().isEmpty(); }));
    ui::TableView* t = table();
    const QPoint over = centreOf(t->viewport());
    // To the end, with the wheel.
    for (int i = 0; i < 300; ++i) {
        const int before = t->verticalScrollBar()->value();
        wheel(over, -1);
        if (t->verticalScrollBar()->value() == before) break;
    }
    ASSERT_GT(t->verticalScrollBar()->value(), 0) << "the archive does not scroll";

    // A row in the FAD section, with a row of the same section above it (the one a drift of
    // a row would open instead).
    std::optional<QPoint> target;
    for (auto* cell : t->visibleCells()) {
        auto ip = t->indexPathForCell(cell);
        if (!ip || ip->section != 1 || ip->row == 0) continue;
        const QRect r(cell->mapTo(window(), QPoint(0, 0)), cell->size());
        if (!t->viewport()->rect().contains(t->viewport()->mapFrom(window(), r.center()))) continue;
        // Off the middle line of the row, where a drift of part of a row shows too.
        target = QPoint(r.left() + r.width() / 4, r.top() + r.height() / 4);
        if (ip->row == t->numberOfRowsInSection(1) - 1) break;
    }
    ASSERT_TRUE(target) << "no FAD row in view at the archive's end: "
                        << visibleRows().join(" // ").toStdString();
    const auto first = rowAt(*target);
    ASSERT_TRUE(first);
    const QString year = yearTitle(*target);
    ASSERT_FALSE(year.isEmpty());
    const std::string rowsBefore = visibleRows().join(" // ").toStdString();

    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE("visit " + std::to_string(visit + 1));
        ASSERT_TRUE(clickAt(*target));
        ASSERT_TRUE(waitForTitle(year));
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("Archivio"));
        ASSERT_TRUE(eventually([&] { return table() != nullptr; }));
        EXPECT_EQ(visibleRows().join(" // ").toStdString(), rowsBefore);
        const auto now = rowAt(*target);
        ASSERT_TRUE(now) << "no row under the pointer";
        auto where = [](const ui::IndexPath& ip) {
            return "row " + std::to_string(ip.row) + " of section " + std::to_string(ip.section);
        };
        EXPECT_EQ(where(now->ip), where(first->ip)) << "under the pointer";
        EXPECT_EQ(now->inWindow.top(), first->inWindow.top()) << "the row under the pointer moved";
        EXPECT_EQ(now->inWindow.height(), first->inWindow.height());
    }
    // The same place opens the same year of the same kind.
    ASSERT_TRUE(clickAt(*target));
    EXPECT_TRUE(waitForTitle(year));
}

TEST_F(ArchiveJourney, ACourseListKeepsItsPlaceAcrossAVisitToACourse) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi RES"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(eventually([&] { return table() && visibleRows().size() > 1; }));
    ui::TableView* t = table();
    const QPoint over = centreOf(t->viewport());
    for (int i = 0; i < 7; ++i)
        wheel(over, -1);
    ASSERT_GT(t->verticalScrollBar()->value(), 0) << "the list does not scroll";
    const int value = t->verticalScrollBar()->value();
    const std::string rowsBefore = visibleRows().join(" // ").toStdString();
    const auto before = rowAt(over);
    ASSERT_TRUE(before);

    ASSERT_TRUE(clickAt(over));
    ASSERT_TRUE(eventually([&] { return findNamed("tabDetailsButton") != nullptr; }));
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(eventually([&] { return table() != nullptr; }));
    EXPECT_EQ(t->verticalScrollBar()->value(), value);
    EXPECT_EQ(visibleRows().join(" // ").toStdString(), rowsBefore);
    const auto after = rowAt(over);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->ip.section, before->ip.section);
    EXPECT_EQ(after->inWindow.top(), before->inWindow.top());
}

} // namespace
} // namespace journey

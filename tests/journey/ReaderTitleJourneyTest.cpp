// A keyboard and screen-reader user opens a document of the information pages: the reader is
// named by the document's own title, seen in its bar and heard as the window's name, and the
// platform's Back key closes it as Escape does (from the thumbnail grid, it goes back to the
// reader first).
#include "../ui/AccessibilityEvents.h"
#include "JourneySupport.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"
#include "viewers/reader/ReaderMainToolbar.h"
#include "viewers/reader/ReaderViewController.h"
#include "viewers/reader/ThumbsViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace journey {
namespace {

const QString kQualityTitle = QString::fromUtf8("Politica per la qualità");

std::vector<QString>* gNames = nullptr;

void recordNames(QAccessibleEvent* e) {
    if (!gNames || e->type() != QAccessible::NameChanged) return;
    if (QAccessibleInterface* a = e->accessibleInterface())
        gNames->push_back(a->text(QAccessible::Name));
}

class ReaderTitleJourney : public JourneyTest {
protected:
    ~ReaderTitleJourney() override {
        if (gNames != &names) return;
        ui_test::setAccessibilityEventsOn(false);
        QAccessible::installUpdateHandler(nullptr);
        gNames = nullptr;
    }
    void listen() {
        gNames = &names;
        QAccessible::installUpdateHandler(recordNames);
        ui_test::setAccessibilityEventsOn(true);
    }
    QString windowName() const {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(window());
        return a ? a->text(QAccessible::Name) : QString();
    }
    ReaderViewController* reader() const {
        return qobject_cast<ReaderViewController*>(window()->topmostViewController());
    }
    QString markedName() const {
        ui::TableView* list = table();
        auto ip = list ? list->currentIndexPath() : std::nullopt;
        ui::TableViewCell* cell = ip ? list->cellForRowAtIndexPath(*ip) : nullptr;
        QAccessibleInterface* a = cell ? QAccessible::queryAccessibleInterface(cell) : nullptr;
        return a ? a->text(QAccessible::Name) : QString();
    }
    // From the information menu, by keys: "Qualità" marked, then Return.
    [[nodiscard]] bool openQualityByKeys() {
        if (!markedName().contains("Qualità")) key(Qt::Key_Home);
        for (int i = 0; i < 10 && !markedName().contains("Qualità"); ++i)
            key(Qt::Key_Down);
        key(Qt::Key_Return);
        if (eventually([&] { return reader() && readerPageInSight() == 1; }) && waitUntilIdle())
            return true;
        ADD_FAILURE() << "the reader did not open; the screen is \"" << screenTitle().toStdString()
                      << "\"";
        return false;
    }

    std::vector<QString> names;
};

TEST_F(ReaderTitleJourney, TheReaderIsNamedByItsDocumentAndTheBackKeyClosesIt) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(waitUntilIdle());
    listen();
    ASSERT_TRUE(openQualityByKeys());

    // Seen in the reader's bar, and heard as the window's name when it comes.
    QLabel* title = reader()->mainToolbar()->titleLabel();
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), kQualityTitle);
    EXPECT_EQ(windowName(), kQualityTitle);
    EXPECT_NE(std::find(names.begin(), names.end(), kQualityTitle), names.end());

    // The platform's Back key closes the reader, as Escape does.
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(reader());
    EXPECT_EQ(windowName(), "Informazioni");

    // From the thumbnail grid, it goes back to the reader, then closes it; the grid carries the
    // document's name too.
    ASSERT_TRUE(openQualityByKeys());
    QWidget* thumbs = reader()->mainToolbar()->thumbsButton();
    for (int i = 0; i < 6 && QApplication::focusWidget() != thumbs; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), thumbs);
    key(Qt::Key_Space);
    ASSERT_TRUE(eventually([&] {
        return qobject_cast<ThumbsViewController*>(window()->topmostViewController()) != nullptr;
    }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(windowName(), kQualityTitle);
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(eventually([&] { return reader() != nullptr; }));
    ASSERT_TRUE(waitUntilIdle());
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(reader());

    // The mouse's back button does the same.
    ASSERT_TRUE(openQualityByKeys());
    QTest::mouseClick(handle(), Qt::BackButton, {}, window()->rect().center());
    ASSERT_TRUE(waitForTitle("Informazioni"));
    EXPECT_FALSE(reader());
}

} // namespace
} // namespace journey

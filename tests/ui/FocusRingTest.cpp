// The focus ring as a keyboard user sees it: on white, on the red of the buttons and bars and on
// the reader's dark grey, a ring of at least 3:1; none after a mouse click, nor on a focus given
// after one, until a key is used; it follows the focus when the control it was round goes, stays
// when its control is restyled, and leaves a list's scroll handle uncovered; a list marks the row
// Return opens by as much.
#include "FocusCheck.h"
#include "RealInput.h"
#include "UiTestSupport.h"
#include "ui/TableView.h"
#include "ui/ViewAdditions.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ui_test::focusFaults;

// The kinds of control the screens have, on the backgrounds they stand on.
struct RingFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* field = nullptr;
    QPushButton* redButton = nullptr;
    QWidget* bottomBar = nullptr;

    RingFixture() {
        window->setObjectName("window");
        window->resize(390, 500);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);

        auto* topBar = new QWidget;
        topBar->setObjectName("topBar");
        topBar->setAttribute(Qt::WA_StyledBackground, true);
        auto* top = new QHBoxLayout(topBar);
        top->addWidget(new QPushButton("Indietro"));
        auto* star = new QPushButton(QString::fromUtf8("☆"));
        star->setFlat(true);
        star->setAccessibleName("Aggiungi ai preferiti");
        top->addWidget(star);
        column->addWidget(topBar);

        auto* page = new QWidget;
        auto* body = new QVBoxLayout(page);
        field = new QLineEdit;
        field->setAccessibleName("Nome");
        body->addWidget(field);
        redButton = new QPushButton("Iscrizioni last minute");
        body->addWidget(redButton);
        auto* dark = new QWidget;
        dark->setStyleSheet("background: #333333;");
        auto* darkRow = new QHBoxLayout(dark);
        auto* grey = new QPushButton("Fine");
        grey->setStyleSheet("background: rgba(163, 163, 163, 240); color: #1c1c1e;");
        darkRow->addWidget(grey);
        body->addWidget(dark);
        column->addWidget(page, 1);

        bottomBar = new QWidget;
        bottomBar->setObjectName("screenBar");
        bottomBar->setAttribute(Qt::WA_StyledBackground, true);
        auto* bar = new QHBoxLayout(bottomBar);
        for (const char* name : {"Facebook", "Preferiti", "Info"}) {
            auto* b = new QToolButton;
            b->setText(name);
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::TabFocus);
            bar->addWidget(b);
        }
        column->addWidget(bottomBar);
        for (auto* b : window->findChildren<QPushButton*>())
            b->setFocusPolicy(Qt::TabFocus);
    }
};

// The colour drawn one pixel inside the control's left edge, half-way down.
QRgb ringEdgeOf(QWidget* w) {
    QWidget* window = w->window();
    const QPoint at = w->mapTo(window, QPoint(1, w->height() / 2));
    return window->grab(QRect(at, QSize(1, 1))).toImage().pixel(0, 0);
}

TEST(FocusRingTest, EveryControlTabReachesShowsARingOfAtLeast3To1OnItsBackground) {
    RingFixture f;
    ASSERT_TRUE(real_input::activate(f.window.get()));
    const QStringList faults = focusFaults(f.window.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    f.window->resize(320, 400);
    const QStringList small = focusFaults(f.window.get());
    EXPECT_TRUE(small.isEmpty()) << small.join("\n").toStdString();
}

TEST(FocusRingTest, AClickGivesTheFocusWithoutARingAndTheKeyboardBringsItBack) {
    RingFixture f;
    ASSERT_TRUE(real_input::activate(f.window.get()));
    const QRgb plain = ringEdgeOf(f.field);
    real_input::click(f.field);
    ASSERT_EQ(real_input::focused(), f.field);
    EXPECT_EQ(ringEdgeOf(f.field), plain) << "a ring after a click";
    real_input::press(Qt::Key_Tab);
    real_input::press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(real_input::focused(), f.field);
    EXPECT_GE(ui_test::contrastRatio(ringEdgeOf(f.field), plain), 3.0) << "no ring after Shift+Tab";
}

TEST(FocusRingTest, WhenTheFocusedControlGoesTheRingFollowsTheNextOne) {
    RingFixture f;
    ASSERT_TRUE(real_input::activate(f.window.get()));
    auto* first = f.bottomBar->findChildren<QToolButton*>().front();
    first->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // The bar goes with the ring's control in it.
    delete f.bottomBar;
    QCoreApplication::processEvents();
    f.redButton->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_GE(ui_test::contrastRatio(ringEdgeOf(f.redButton), QColor("#e30a0a").rgb()), 3.0);
    const QStringList faults = focusFaults(f.window.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// After a pointer action the focus shows no ring, wherever it goes, until a key other than a
// modifier or the letters written into a field is used; that key shows it at once.
TEST(FocusRingTest, AfterAPointerActionNoRingShowsUntilAKeyIsUsed) {
    RingFixture f;
    ASSERT_TRUE(real_input::activate(f.window.get()));
    const QRgb plainField = ringEdgeOf(f.field);
    const QRgb plainButton = ringEdgeOf(f.redButton);
    auto ringOn = [](QWidget* w, QRgb plain) {
        return ui_test::contrastRatio(ringEdgeOf(w), plain) >= 3.0;
    };
    real_input::click(f.field);
    real_input::type("Luca");
    real_input::press(Qt::Key_Backspace);
    EXPECT_FALSE(ringOn(f.field, plainField)) << "a ring while writing in a clicked field";
    // As a screen gives the focus back when an alert closed by a click goes.
    f.redButton->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ringOn(f.redButton, plainButton)) << "a ring on a focus given after a click";
    EXPECT_FALSE(ui_test::showsRing(f.redButton));
    real_input::press(Qt::Key_Shift);
    EXPECT_FALSE(ringOn(f.redButton, plainButton)) << "a ring after a modifier alone";
    real_input::press(Qt::Key_Escape);
    EXPECT_TRUE(ringOn(f.redButton, plainButton)) << "no ring after a key";
    EXPECT_TRUE(ui_test::showsRing(f.redButton));
    // The keyboard leads now: a focus given shows the ring, until the next click.
    f.field->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ringOn(f.field, plainField));
    real_input::click(f.field);
    EXPECT_FALSE(ringOn(f.field, plainField)) << "the ring stays after a click";
}

// Writing in a field the user clicked into brings no ring; a key that leaves the text does.
TEST(FocusRingTest, WritingInAClickedFieldBringsNoRingButKeysThatLeaveItDo) {
    RingFixture f;
    ASSERT_TRUE(real_input::activate(f.window.get()));
    const QRgb plain = ringEdgeOf(f.field);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool ring;
    } cases[] = {
        {Qt::Key_A, {}, false},
        {Qt::Key_Backspace, {}, false},
        {Qt::Key_End, {}, false},
        {Qt::Key_Left, Qt::ControlModifier, false},
        {Qt::Key_Left, Qt::AltModifier, true},
        {Qt::Key_Escape, {}, true},
        {Qt::Key_Up, {}, true},
        {Qt::Key_Return, {}, true},
    };
    for (const auto& c : cases) {
        real_input::click(f.field);
        real_input::press(c.key, c.modifiers);
        EXPECT_EQ(ui_test::contrastRatio(ringEdgeOf(f.field), plain) >= 3.0, c.ring)
            << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
}

// An alert's actions are tinted once it shows: the focused one keeps its ring.
TEST(FocusRingTest, AControlRestyledWhileFocusedKeepsItsRing) {
    RingFixture f;
    ASSERT_TRUE(real_input::activate(f.window.get()));
    f.redButton->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    f.redButton->setStyleSheet("QPushButton { color: #ffeeee; }");
    QCoreApplication::processEvents();
    EXPECT_GE(ui_test::contrastRatio(ringEdgeOf(f.redButton), QColor("#e30a0a").rgb()), 3.0);
    const QStringList faults = ui_test::ringFaults(f.redButton);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int numberOfRowsInSection(ui::TableView&, int) override { return 40; }
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
        ui::TableViewCell* cell = t.dequeueReusableCell("row", ip);
        ui::resetCell(cell);
        cell->textLabel()->setText(QStringLiteral("Corso %1").arg(ip.row));
        cell->detailTextLabel()->setText(QStringLiteral("Milano"));
        return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {}
};

class FocusedListTest : public ui_test::UiTest {
protected:
    FocusedListTest() {
        window->resize(390, 500);
        auto* column = new QVBoxLayout(window.get());
        column->addWidget(new QPushButton("Cerca"));
        list = new ui::TableView;
        list->registerClass<ui::TableViewCell>("row");
        list->setDataSource(&rows);
        list->setDelegate(&rows);
        list->setFocusPolicy(Qt::StrongFocus);
        list->setAccessibleName("Corsi");
        column->addWidget(list, 1);
        list->reloadData();
    }
    // The list's scroll handle as drawn in the window.
    QImage handle() const {
        QScrollBar* bar = list->verticalScrollBar();
        return window->grab(QRect(bar->mapTo(window.get(), QPoint()), bar->size())).toImage();
    }

    Rows rows;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ui::TableView* list = nullptr;
};

TEST_F(FocusedListTest, TheRingLeavesTheScrollHandleAndTheMarkedRowStandsOut) {
    ASSERT_TRUE(real_input::activate(window.get()));
    pump();
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    const QImage unfocused = handle();
    real_input::press(Qt::Key_Tab);
    ASSERT_EQ(real_input::focused(), list);
    real_input::press(Qt::Key_Down);
    pump();
    EXPECT_EQ(handle(), unfocused) << "the ring covers the scroll handle";
    QStringList faults = ui_test::ringFaults(list);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();

    // A row made current by a click is the one Return opens: marked once the keys come back.
    real_input::click(list->cellForRowAtIndexPath({0, 3}));
    pump();
    real_input::press(Qt::Key_Backtab, Qt::ShiftModifier);
    real_input::press(Qt::Key_Tab);
    ASSERT_EQ(real_input::focused(), list);
    ASSERT_EQ(list->currentIndexPath(), (ui::IndexPath{0, 3}));
    EXPECT_TRUE(list->cellForRowAtIndexPath({0, 3})->isMarked());
    faults = ui_test::focusFaults(window.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// A window made wider while the list holds the focus: the ring goes round the list's new size,
// not only over the part beyond its old width.
TEST_F(FocusedListTest, TheRingFollowsTheListWhenTheWindowGrows) {
    ASSERT_TRUE(real_input::activate(window.get()));
    pump();
    real_input::press(Qt::Key_Tab);
    ASSERT_EQ(real_input::focused(), list);
    real_input::press(Qt::Key_Down);
    pump();
    window->resize(1280, 500);
    pump();
    ASSERT_GT(list->width(), 1000);
    const QRgb white = qRgb(255, 255, 255);
    const QImage shot = window->grab().toImage();
    const QPoint at = list->mapTo(window.get(), QPoint());
    const struct {
        const char* edge;
        QPoint inside;
    } edges[] = {
        {"left", at + QPoint(1, list->height() / 2)},
        {"top, where the narrow list was", at + QPoint(200, 1)},
        {"top, beyond the narrow list", at + QPoint(900, 1)},
        {"bottom", at + QPoint(200, list->height() - 2)},
    };
    for (const auto& e : edges)
        EXPECT_GE(ui_test::contrastRatio(shot.pixel(e.inside), white), 3.0) << e.edge;
}

TEST(FocusRingTest, ContrastIsTheWcagRatio) {
    const struct {
        QRgb a, b;
        double ratio;
    } cases[] = {
        {qRgb(0, 0, 0), qRgb(255, 255, 255), 21.0},
        {qRgb(255, 255, 255), qRgb(0, 0, 0), 21.0},
        {qRgb(0xe3, 0x0a, 0x0a), qRgb(0xe3, 0x0a, 0x0a), 1.0},
        // The old ring on the red buttons, and white on them.
        {qRgb(0xa0, 0x2b, 0x39), qRgb(0xe3, 0x0a, 0x0a), 1.49},
        {qRgb(255, 255, 255), qRgb(0xe3, 0x0a, 0x0a), 4.87},
        {qRgb(0x76, 0x76, 0x76), qRgb(255, 255, 255), 4.54},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ui_test::contrastRatio(c.a, c.b), c.ratio, 0.01)
            << std::hex << c.a << " on " << c.b;
}

} // namespace

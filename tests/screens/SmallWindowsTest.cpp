// Every window from the smallest phone size up shows each text whole and nothing wider than the
// window: the screens where a small window cut a text, driven at 390 × 844 and 320 × 568.
#include "../ui/LayoutCheck.h"
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/AppLaunch.h"
#include "screens/MyContattiViewController.h"
#include "screens/MyHomeViewController.h"
#include "screens/ScreenDirectory.h"
#include "support/FakeHttpClient.h"
#include "ui/MailComposer.h"
#include "ui/ProgressOverlay.h"
#include "ui/WrappingLineEdit.h"
#include "viewers/MyPdf.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace screens_test {
namespace {

const QSize kSizes[] = {QSize(390, 844), QSize(320, 568)};

std::string sizeName(QSize s) {
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

// A wheel turn over a window position, as the platform sends it: to the widget under the pointer,
// then up to its parents until one takes it. `angle` in eighths of a degree, x sideways.
void wheelAt(QWidget* window, QPoint windowPos, QPoint angle) {
    QWidget* under = window->childAt(windowPos);
    for (QWidget* target = under ? under : window; target; target = target->parentWidget()) {
        const QPointF local = target->mapFrom(window, QPointF(windowPos));
        QWheelEvent event(local, target->mapToGlobal(local), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setAccepted(false);
        QApplication::sendEvent(target, &event);
        if (event.isAccepted() || target == window) break;
    }
    QCoreApplication::processEvents();
}

// A constant of the sample catalogue the app ships, as users first see it.
std::string sampleConstant(const std::string& id) {
    std::ifstream in(std::string(ECM_TEST_SOURCE_DIR) +
                     "/resources/catalogue/catalogue.template.json");
    const Json tree = Json::parse(in, nullptr, false);
    std::string found;
    std::function<void(const Json&)> look = [&](const Json& node) {
        if (!found.empty() || !node.is_object()) return;
        for (const auto& [key, value] : node.items()) {
            if (key == id && value.is_object() && value.contains("details")) {
                found = value["details"].value("value", "");
                return;
            }
            look(value);
        }
    };
    look(tree);
    return found;
}

class SmallWindowsTest : public ScreensTest {};

TEST_F(SmallWindowsTest, TheContactsIntroductionIsWholeAndItsLastLineCanBeScrolledTo) {
    const std::string intro = sampleConstant("INFO_CONTATTI_INTRO");
    ASSERT_GT(intro.size(), 250u) << "the sample introduction was not found";
    storeConstant("INFO_CONTATTI_INTRO", intro);
    auto contacts = push(std::make_shared<MyContattiViewController>());
    snapshot("info-contacts-sample");
    QLabel* label = contacts->contacts();
    auto* scroll = contacts->view()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll) << "the page does not scroll";
    for (const QSize size : kSizes) {
        window.resize(size);
        pump();
        // The label is given the height its whole text needs at its width.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << sizeName(size);
        // Turning the wheel down over the text brings its last line into the page's view.
        scroll->verticalScrollBar()->setValue(0);
        bool lastLineSeen = false;
        // Over the page's top margin, clear of the map, which takes the wheel for itself.
        const QPoint over = scroll->viewport()->mapTo(&window, QPoint(scroll->width() / 2, 4));
        for (int turn = 0; turn < 20 && !lastLineSeen; ++turn) {
            const QRect inView(label->mapTo(scroll->viewport(), QPoint(0, 0)), label->size());
            lastLineSeen = inView.bottom() <= scroll->viewport()->height();
            wheelAt(&window, over, QPoint(0, -120));
        }
        EXPECT_TRUE(lastLineSeen) << sizeName(size);
        // Sideways, nothing moves.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << sizeName(size);
    }
}

TEST_F(SmallWindowsTest, TheComposerShowsTheWholeAddressAndSubjectAndStillEditsThem) {
    const QString address = "segreteria.corsi-ecm@quorvel-education.example";
    const QString subject = "Richiesta di iscrizione: Gestione del rischio clinico e sicurezza "
                            "del paziente in reparto";
    auto composer = std::make_shared<ui::MailComposer>();
    composer->setToRecipients({address});
    composer->setSubject(subject);
    nav->presentViewController(composer, false);
    pump();
    snapshot("mail-composer-long-address");
    auto* to = composer->view()->findChild<ui::WrappingLineEdit*>("toField");
    ASSERT_TRUE(to);
    for (const QSize size : kSizes) {
        window.resize(size);
        pump();
        // Nothing of the address is left out of what the field shows.
        EXPECT_EQ(to->linesAt(to->width()).join(""), address) << sizeName(size);
        EXPECT_LE(to->mapTo(&window, QPoint(to->width(), 0)).x(), window.width()) << sizeName(size);
    }
    // A click and keys edit it as any field.
    real_input::click(to);
    ASSERT_EQ(real_input::focused(), to);
    real_input::press(Qt::Key_End);
    real_input::type("m");
    EXPECT_EQ(composer->recipient(), address + "m");
    EXPECT_EQ(composer->subject(), subject);
}

TEST_F(SmallWindowsTest, TheDownloadCancelLiesOnTheOverlayPanelAndEndsTheDownload) {
    auto http = std::make_shared<platform::http::FakeHttpClient>();
    platform::http::ScopedHttpClient scoped(http);
    http->respond("https://docs.example.org/slow.pdf", platform::http::toBytes("%PDF-1.4"));
    http->hold(true);
    auto screen = top<ui::ViewController>();
    ASSERT_TRUE(screen);
    int completions = 0;
    MyPdf item;
    item.setFromUrl("https://docs.example.org/slow.pdf");
    item.showPdf(screen.get(), "id", [&](auto error) {
        EXPECT_TRUE(error);
        ++completions;
    });
    pump();
    loop().advance(400ms);
    pump();
    auto* overlay = screen->view()->findChild<ui::ProgressOverlay*>();
    ASSERT_TRUE(overlay && overlay->isShown());
    overlay->finishFade();
    snapshot("pdf-download");
    auto* cancel = screen->view()->findChild<QPushButton*>("pdfDownloadCancel");
    ASSERT_TRUE(cancel && cancel->isVisible());
    for (const QSize size : kSizes) {
        window.resize(size);
        pump();
        const QRect panel = overlay->panelRect().translated(overlay->mapTo(&window, QPoint()));
        const QRect button(cancel->mapTo(&window, QPoint()), cancel->size());
        EXPECT_TRUE(panel.contains(button))
            << sizeName(size) << ": the button at " << button.y() << ".." << button.bottom()
            << ", the panel at " << panel.y() << ".." << panel.bottom();
    }
    real_input::click(cancel);
    http->release();
    pump();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

class SmallHomeTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        platform::current().settings->setValue("KEY_LAUNCH_DELAY_MS", 0);
        platform::current().settings->setString("MY_LC_FIRST_OPENING_DONE", "YES");
        screen_directory::registerMaker(screen_directory::Screen::EventsFAD, [this] {
            ++fadOpened;
            return std::make_shared<ui::ViewController>();
        });
        app.start();
        loop().runPending();
        ASSERT_TRUE(app.isLaunched());
        settle();
    }
    void TearDown() override {
        screen_directory::registerMaker(screen_directory::Screen::EventsFAD, {});
    }
    AppLaunch app;
    int fadOpened = 0;
};

TEST_F(SmallHomeTest, TheTilesFitTheWindowShowTheirWholeTextsAndDoNotSlideSideways) {
    QWidget* window = app.window();
    ui_test::snapshot(window, "home-tiles");
    auto home = app.homeViewController();
    auto* tiles = home->view()->findChild<QWidget*>("homeTiles");
    auto* fad = home->view()->findChild<QPushButton*>("btnEventiFAD");
    ASSERT_TRUE(tiles && fad);
    for (const QSize size : kSizes) {
        window->resize(size);
        pump();
        for (auto* tile : tiles->findChildren<QPushButton*>()) {
            if (!tile->isVisible()) continue;
            EXPECT_LE(tile->mapTo(window, QPoint(tile->width(), 0)).x(), window->width())
                << tile->objectName().toStdString() << " at " << sizeName(size);
        }
        // A sideways wheel over a tile leaves the tiles where they are.
        const QPoint before = fad->mapTo(window, QPoint());
        wheelAt(window, before + QPoint(20, 20), QPoint(-360, 0));
        EXPECT_EQ(fad->mapTo(window, QPoint()), before) << sizeName(size);
        EXPECT_EQ(tiles->x(), 0) << sizeName(size);
    }
    // The tile, its text on more lines, still opens its list.
    real_input::click(fad);
    pump();
    EXPECT_EQ(fadOpened, 1);
}

} // namespace
} // namespace screens_test

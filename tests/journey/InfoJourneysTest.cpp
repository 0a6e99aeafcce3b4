// A user walks through the information pages: the contacts with their call, message and map,
// the ECM credit request form, and a document of an information page read in the PDF reader.
#include "JourneySupport.h"
#include "ui/Window.h"
#include "viewers/reader/ReaderViewController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <algorithm>

namespace journey {
namespace {

class InfoJourney : public JourneyTest {
protected:
    void openInfo() {
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_TRUE(tap("Info"));
        ASSERT_TRUE(waitForTitle("Informazioni"));
    }
    // The page bar's "N di M" while it shows.
    QString pagebarText() const {
        QWidget* screen = topScreen();
        auto* label = screen ? screen->findChild<QLabel*>("ReaderPageNumberLabel") : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    }
    [[nodiscard]] bool waitForPage(std::int64_t page) {
        if (eventually([&] { return readerPageInSight() == page; })) return true;
        QWidget* focus = QApplication::focusWidget();
        snapshotOnFailure(window());
        ADD_FAILURE() << "the reader shows page " << readerPageInSight() << ", not " << page
                      << "; the keyboard is with "
                      << (focus ? focus->metaObject()->className() : "nothing") << " "
                      << (focus ? focus->objectName().toStdString() : "");
        return false;
    }
    // From the information menu to the reader showing the compliance model's first page.
    void openComplianceModel() {
        ASSERT_TRUE(tapRow("Compliance D.Lgs. 231/2001"));
        ASSERT_TRUE(waitForTitle("Compliance D.Lgs. 231/2001"));
        ASSERT_TRUE(tap("Modello D.Lgs. 231/2001"));
        ASSERT_TRUE(waitForPage(1));
    }
    // The reader's bars are up: its thumbs button is what the top right corner holds.
    bool barsShown() const {
        const QPoint thumbs(window()->width() - 44, 34);
        return qobject_cast<QPushButton*>(window()->childAt(thumbs)) != nullptr;
    }
    // The grid's thumbnails on screen, in reading order.
    std::vector<QWidget*> thumbs() const {
        std::vector<QWidget*> out;
        QWidget* screen = topScreen();
        if (!screen) return out;
        for (auto* w : screen->findChildren<QWidget*>())
            if (w->inherits("ThumbsPageThumb") && w->isVisible()) out.push_back(w);
        std::sort(out.begin(), out.end(), [this](QWidget* a, QWidget* b) {
            const QPoint pa = centreOf(a), pb = centreOf(b);
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return out;
    }
};

TEST_F(InfoJourney, ContactsCallWriteAndOpenTheSiteAndTheMap) {
    openInfo();
    ASSERT_TRUE(tapRow("Contatti"));
    ASSERT_TRUE(waitForTitle("Contatti"));

    const struct {
        const char* action;
        std::string handed; // empty: a number to dial
    } actions[] = {
        {"Chiama +390287364400", ""},
        {"Apri https://www.quorvel-education.example", "https://www.quorvel-education.example"},
    };
    for (const auto& a : actions) {
        SCOPED_TRACE(a.action);
        ASSERT_TRUE(tap("Contattaci"));
        const std::size_t before = opened().size();
        ASSERT_TRUE(tapAction(a.action));
        const std::string got = nextOpened(before).value_or("");
        if (a.handed.empty()) {
            EXPECT_EQ(got.rfind("tel:+", 0), 0u) << got;
            EXPECT_EQ(dialledNumber(got), "+390287364400") << got;
        } else {
            EXPECT_EQ(got, a.handed);
        }
        ASSERT_TRUE(waitForTitle("Contatti"));
    }

    ASSERT_TRUE(tap("Contattaci"));
    ASSERT_TRUE(tapAction("Scrivi a segreteria@quorvel-education.example"));
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    EXPECT_EQ(fieldText("toField"), "segreteria@quorvel-education.example");
    EXPECT_EQ(fieldText("subjectField"), "");
    std::size_t before = opened().size();
    ASSERT_TRUE(tap("Invia"));
    EXPECT_EQ(
        nextOpened(before).value_or("").rfind("mailto:segreteria@quorvel-education.example", 0),
        0u);
    ASSERT_TRUE(waitForTitle("Contatti"));

    // The map asks first; cancelling opens nothing, confirming opens the address.
    ASSERT_TRUE(tap("Apri la sede nelle mappe"));
    ASSERT_TRUE(waitForText("Vuoi aprire la sede nelle mappe?"));
    before = opened().size();
    ASSERT_TRUE(tapAction("Annulla"));
    ASSERT_TRUE(waitForTitle("Contatti"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(opened().size(), before);
    ASSERT_TRUE(tap("Apri la sede nelle mappe"));
    ASSERT_TRUE(tapAction("Conferma"));
    const QString map =
        QUrl::fromPercentEncoding(QByteArray::fromStdString(nextOpened(before).value_or("")));
    EXPECT_TRUE(map.startsWith("https://")) << map.toStdString();
    EXPECT_TRUE(map.contains("Via Giuseppe Verdi 14") || map.contains("Via+Giuseppe+Verdi+14"))
        << map.toStdString();

    // The information control of an information page goes back to the menu.
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
}

TEST_F(InfoJourney, TheEcmCreditRequestIsTypedIntoItsFieldsAndMailed) {
    openInfo();
    ASSERT_TRUE(tapRow("Richiesta crediti ECM"));
    ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));

    // Nothing typed: told what is missing, nothing handed over.
    std::size_t before = opened().size();
    ASSERT_TRUE(tap("Prepara la richiesta"));
    ASSERT_TRUE(waitForText("Compila nome, cognome e codice fiscale."));
    ASSERT_EQ(actionTitles().size(), 1);
    ASSERT_TRUE(tapAction(actionTitles().front()));
    ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(opened().size(), before);

    const struct {
        const char* field;
        const char* text;
    } fields[] = {
        {"inputName", "Luca"},
        {"inputSurname", "D'Amico"},
        {"inputCF", "DMCLCU80A01F205X"},
    };
    // A click into the first field, then Tab from field to field in reading order.
    ASSERT_TRUE(tapNamed(fields[0].field));
    for (const auto& f : fields) {
        EXPECT_EQ(QApplication::focusWidget(), findNamed(f.field)) << f.field;
        type(f.text);
        key(Qt::Key_Tab);
    }
    for (const auto& f : fields)
        EXPECT_EQ(fieldText(f.field), f.text) << f.field;

    ASSERT_TRUE(tap("Prepara la richiesta"));
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    EXPECT_EQ(fieldText("toField"), "crediti.ecm@quorvel-education.example");
    EXPECT_EQ(fieldText("subjectField"), "Richiesta crediti ECM");
    auto* body = qobject_cast<QPlainTextEdit*>(findNamed("bodyField"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->toPlainText().contains(
        "Nome: Luca\nCognome: D'Amico\nCodice fiscale: DMCLCU80A01F205X"))
        << body->toPlainText().toStdString();
    before = opened().size();
    ASSERT_TRUE(tap("Invia"));
    const std::string mail = nextOpened(before).value_or("");
    EXPECT_EQ(mail.rfind("mailto:crediti.ecm@quorvel-education.example?", 0), 0u) << mail;
    ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));

    // The form opened again starts from what was sent.
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(tapRow("Richiesta crediti ECM"));
    ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));
    EXPECT_EQ(fieldText("inputSurname"), "D'Amico");
}

TEST_F(InfoJourney, TheInformationMenuIsWalkedByKeysAndItsPagesShowTheirTexts) {
    openInfo();
    // Tab brings the keyboard to the menu; arrows choose a row and Enter opens it.
    for (int i = 0; i < 20 && QApplication::focusWidget() != table(); ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table()) << "Tab never reached the menu";
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Down);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle("Contatti"));
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("Informazioni"));

    const struct {
        const char* row;
        const char* title;
        const char* text;
    } pages[] = {
        {"Chi siamo", "Chi siamo", "Quorvel Education"},
        {"Privacy policy", "Privacy policy", nullptr},
        {"Compliance D.Lgs. 231/2001", "Compliance D.Lgs. 231/2001", "Codice etico"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.row);
        ASSERT_TRUE(tapRow(p.row));
        ASSERT_TRUE(waitForTitle(p.title));
        if (p.text) {
            EXPECT_TRUE(waitForText(p.text));
        }
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("Informazioni"));
    }
}

TEST_F(InfoJourney, ADocumentOfAnInformationPageIsReadPageByPage) {
    openInfo();
    ASSERT_NO_FATAL_FAILURE(openComplianceModel());
    EXPECT_TRUE(eventually([&] { return pagebarText() == "1 di 4"; }))
        << pagebarText().toStdString();
    const int w = window()->width();
    const int h = window()->height();

    // Keys turn the pages.
    const struct {
        int key;
        std::int64_t page;
    } keys[] = {
        {Qt::Key_Right, 2},  {Qt::Key_End, 4},  {Qt::Key_Left, 3},
        {Qt::Key_PageUp, 2}, {Qt::Key_Home, 1},
    };
    for (const auto& k : keys) {
        key(k.key);
        ASSERT_TRUE(waitForPage(k.page)) << k.key;
    }

    // The thumbs button of the toolbar opens the grid; on a short window the grid scrolls
    // when dragged; a thumbnail brings its page.
    QWidget* thumbsButton = window()->childAt(QPoint(w - 44, 34));
    ASSERT_TRUE(qobject_cast<QPushButton*>(thumbsButton));
    ASSERT_TRUE(click(thumbsButton));
    ASSERT_TRUE(eventually([&] { return thumbs().size() == 4; })) << thumbs().size();
    window()->resize(w, 320);
    ASSERT_TRUE(eventually([&] { return window()->height() == 320; }));
    ASSERT_TRUE(eventually([&] { return !thumbs().empty(); }));
    QWidget* first = thumbs().front();
    const int top = centreOf(first).y();
    drag(QPoint(w / 2, 280), QPoint(w / 2, 100));
    EXPECT_TRUE(eventually([&] { return centreOf(first).y() < top; }))
        << "the grid did not move under the drag";
    window()->resize(w, h);
    ASSERT_TRUE(eventually([&] { return window()->height() == h && thumbs().size() == 4; }));
    ASSERT_TRUE(click(thumbs()[2]));
    ASSERT_TRUE(waitForPage(3));
    EXPECT_TRUE(eventually([&] { return findNamed("theThumbsView") == nullptr; }));

    // A drag to the left shows the next page; taps in the side bands turn pages.
    drag(QPoint(w - 80, h / 2), QPoint(60, h / 2));
    ASSERT_TRUE(waitForPage(4));
    ASSERT_TRUE(clickAt(QPoint(20, h / 2)));
    ASSERT_TRUE(waitForPage(3));
    ASSERT_TRUE(clickAt(QPoint(20, h / 2 + 40)));
    ASSERT_TRUE(waitForPage(2));
    ASSERT_TRUE(clickAt(QPoint(w - 20, h / 2)));
    ASSERT_TRUE(waitForPage(3));
    // A drag to the right goes back a page.
    drag(QPoint(80, h / 2), QPoint(w - 60, h / 2));
    ASSERT_TRUE(waitForPage(2));

    // A double click in the middle zooms the page in: it grows past the window, and a drag
    // then moves the page under the pointer instead of turning it.
    auto pageWidth = [&] {
        QWidget* page = window()->childAt(QPoint(w / 2, h / 2));
        while (page && page->objectName() != "zoomingContent")
            page = page->parentWidget();
        return page ? page->width() : 0;
    };
    const int fitted = pageWidth();
    ASSERT_GT(fitted, 0);
    QTest::mouseDClick(handle(), Qt::LeftButton, Qt::NoModifier, QPoint(w / 2, h / 2));
    ASSERT_TRUE(eventually([&] { return pageWidth() > w; })) << pageWidth();
    drag(QPoint(w / 2 + 60, h / 2), QPoint(w / 2 - 60, h / 2));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(pageWidth() > w);
    EXPECT_EQ(readerPageInSight(), 2);
}

TEST_F(InfoJourney, TheReaderClosesBackToItsPageAndReopensAtTheFirstPage) {
    openInfo();
    ASSERT_NO_FATAL_FAILURE(openComplianceModel());
    key(Qt::Key_End);
    ASSERT_TRUE(waitForPage(4));
    // A document opened from an information page is read in portrait: the turn shortcut
    // leaves the window as it is.
    const QSize portrait = window()->size();
    key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(window()->size(), portrait);
    EXPECT_EQ(readerPageInSight(), 4);
    // The close button in the toolbar's top left corner.
    ASSERT_TRUE(barsShown());
    QWidget* close = window()->childAt(QPoint(34, 34));
    ASSERT_TRUE(qobject_cast<QPushButton*>(close));
    ASSERT_TRUE(click(close));
    ASSERT_TRUE(waitForTitle("Compliance D.Lgs. 231/2001"));
    ASSERT_TRUE(tap("Modello D.Lgs. 231/2001"));
    ASSERT_TRUE(waitForPage(1));
    EXPECT_TRUE(eventually([&] { return pagebarText() == "1 di 4"; }));
    ASSERT_TRUE(click(window()->childAt(QPoint(34, 34))));
    ASSERT_TRUE(waitForTitle("Compliance D.Lgs. 231/2001"));

    // Every other document of the information pages, each closing back where it was opened.
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    const struct {
        const char* row;
        const char* button; // null: the row opens the document itself
        const char* pages;
        const char* back;
    } documents[] = {
        {"Chi siamo", "Certificato di provider ECM", "1 di 2", "Chi siamo"},
        {"Compliance D.Lgs. 231/2001", "Codice etico", "1 di 3", "Compliance D.Lgs. 231/2001"},
        {"Qualità", nullptr, "1 di 3", "Informazioni"},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.row);
        ASSERT_TRUE(tapRow(d.row));
        if (d.button) {
            ASSERT_TRUE(tap(d.button));
        }
        ASSERT_TRUE(waitForPage(1));
        EXPECT_TRUE(eventually([&] { return pagebarText() == d.pages; }))
            << pagebarText().toStdString();
        ASSERT_TRUE(click(window()->childAt(QPoint(34, 34))));
        ASSERT_TRUE(waitForTitle(d.back));
        if (!d.button) continue;
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("Informazioni"));
    }
}

TEST_F(InfoJourney, OneFingerInABandTurnsThePageAndTwoFingersOnlyHideTheBars) {
    openInfo();
    ASSERT_NO_FATAL_FAILURE(openComplianceModel());
    static QPointingDevice* const touchScreen =
        QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    const int h = window()->height();
    key(Qt::Key_Right);
    ASSERT_TRUE(waitForPage(2));
    ASSERT_TRUE(barsShown());

    // In the left band, between the bars.
    const QPoint edge(20, h / 2), beside(80, h / 2 + 40);
    QTest::touchEvent(handle(), touchScreen).press(0, edge, handle());
    QTest::touchEvent(handle(), touchScreen).release(0, edge, handle());
    ASSERT_TRUE(waitForPage(1));
    EXPECT_TRUE(barsShown());

    key(Qt::Key_Right);
    ASSERT_TRUE(waitForPage(2));
    QTest::touchEvent(handle(), touchScreen).press(0, edge, handle()).press(1, beside, handle());
    QTest::touchEvent(handle(), touchScreen)
        .release(0, edge, handle())
        .release(1, beside, handle());
    EXPECT_TRUE(eventually([&] { return !barsShown(); })) << "two fingers left the bars";
    EXPECT_EQ(readerPageInSight(), 2) << "two fingers turned the page";
    key(Qt::Key_Right);
    EXPECT_TRUE(waitForPage(3));
}

} // namespace
} // namespace journey

// A keyboard and screen-reader user opens a document whose address never answers: the download's
// overlay holds the keys as the other busy overlays do (a screen reader is in it, its "Annulla"
// takes Tab, Escape cancels), and a download given up ends in silence, on any screen.
#include "../ui/AccessibilityEvents.h"
#include "JourneySupport.h"
#include "support/SilentServer.h"
#include "sync/SampleCatalogue.h"
#include "ui/AlertController.h"
#include "ui/ProgressOverlay.h"
#include "ui/Strings.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <fstream>

namespace journey {
namespace {

struct Heard {
    QAccessible::Event type;
    QObject* object;
    QString name;
    QAccessible::Role role;
};
std::vector<Heard>* gHeard = nullptr;

void recordEvent(QAccessibleEvent* e) {
    if (!gHeard) return;
    QAccessibleInterface* a = e->accessibleInterface();
    if (!a) return;
    gHeard->push_back({e->type(), e->object(), a->text(QAccessible::Name), a->role()});
}

class DocumentDownloadJourney : public JourneyTest {
protected:
    ~DocumentDownloadJourney() override { stopListening(); }

    // The sample catalogue with the quality document at the silent server's address.
    void startWithSilentQualityDocument() {
        const auto file = SampleCatalogue::installedFile();
        ASSERT_FALSE(SampleCatalogue::install(file).has_value());
        platform::Json tree = catalogueTree();
        auto& value = tree["prod"]["Constants"]["INFO_QUALITY_LINKPDF"]["details"]["value"];
        ASSERT_TRUE(value.is_string());
        value = server.url("/qualita.pdf");
        std::ofstream(file) << platform::json::dump(tree);
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_TRUE(tap("Info"));
        ASSERT_TRUE(waitForTitle("Informazioni"));
        ASSERT_TRUE(waitUntilIdle());
    }
    // Listens as a screen reader does, from now on.
    void listen() {
        gHeard = &heard;
        QAccessible::installUpdateHandler(recordEvent);
        ui_test::setAccessibilityEventsOn(true);
    }
    void stopListening() {
        if (gHeard != &heard) return;
        ui_test::setAccessibilityEventsOn(false);
        QAccessible::installUpdateHandler(nullptr);
        gHeard = nullptr;
    }

    QString nameOf(QObject* o) const {
        QAccessibleInterface* a = o ? QAccessible::queryAccessibleInterface(o) : nullptr;
        return a ? a->text(QAccessible::Name) : QString();
    }
    QString focusName() const {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) return "nothing";
        return QString::fromLatin1(focus->metaObject()->className()) + " \"" + focus->objectName() +
               "\" " + nameOf(focus);
    }
    ui::TableViewCell* markedCell() const {
        ui::TableView* list = table();
        auto ip = list ? list->currentIndexPath() : std::nullopt;
        return ip ? list->cellForRowAtIndexPath(*ip) : nullptr;
    }
    // Home, then Down until the row named `name` is marked.
    [[nodiscard]] bool markRow(const QString& name) {
        if (!nameOf(markedCell()).contains(name)) key(Qt::Key_Home);
        for (int i = 0; i < 10; ++i) {
            if (nameOf(markedCell()).contains(name)) return true;
            key(Qt::Key_Down);
        }
        ADD_FAILURE() << "Down did not reach \"" << name.toStdString()
                      << "\"; the keyboard is with " << focusName().toStdString();
        return false;
    }
    ui::ProgressOverlay* downloadOverlay() const {
        const QString downloading = ui::loc("strlocPdf_Downloading");
        for (auto* o : window()->findChildren<ui::ProgressOverlay*>())
            if (o->isVisible() && o->isShown() && o->labelText().startsWith(downloading)) return o;
        return nullptr;
    }
    // Return on the marked "Qualità": the overlay comes after its delay, a connection is open.
    [[nodiscard]] bool openQualityByKeys(int connection) {
        if (!markRow("Qualità")) return false;
        key(Qt::Key_Return);
        if (eventually([&] { return downloadOverlay() && server.connections() >= connection; }))
            return true;
        snapshotOnFailure(window());
        ADD_FAILURE() << "no download overlay; the screen is \"" << screenTitle().toStdString()
                      << "\"";
        return false;
    }
    // Alerts presented now, one over the other.
    int alertsShown() const {
        int alerts = 0;
        for (ui::ViewController* vc = window()->topmostViewController(); vc;
             vc = vc->presentingViewController())
            if (qobject_cast<ui::AlertController*>(vc)) ++alerts;
        return alerts;
    }
    bool heardFocusOn(QObject* o) const {
        for (const auto& h : heard)
            if (h.type == QAccessible::Focus && h.object == o) return true;
        return false;
    }

    testing_support::SilentServer server;
    std::vector<Heard> heard;
};

TEST_F(DocumentDownloadJourney, TheOverlayHoldsTheKeysItsAnnullaTakesTabAndEscapeCancels) {
    ASSERT_NO_FATAL_FAILURE(startWithSilentQualityDocument());
    listen();
    ASSERT_TRUE(openQualityByKeys(1));
    ui::ProgressOverlay* overlay = downloadOverlay();
    auto* cancel = window()->findChild<QPushButton*>("pdfDownloadCancel");
    ASSERT_TRUE(cancel);

    // The overlay has the keyboard, and a screen reader is in it and hears what it waits for.
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == overlay; }))
        << focusName().toStdString();
    QAccessibleInterface* busy = QAccessible::queryAccessibleInterface(overlay);
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->text(QAccessible::Name).startsWith(ui::loc("strlocPdf_Downloading")));
    EXPECT_TRUE(busy->state().busy);
    EXPECT_TRUE(heardFocusOn(overlay));

    // The keys open nothing under it, and do not go back (Return presses its one action).
    for (auto [k, modifiers] : {std::pair{Qt::Key_Down, Qt::NoModifier},
                                {Qt::Key_Down, Qt::NoModifier},
                                {Qt::Key_Space, Qt::NoModifier},
                                {Qt::Key_Left, Qt::AltModifier}}) {
        key(k, modifiers);
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(screenTitle(), "Informazioni") << "after key " << k;
        EXPECT_TRUE(downloadOverlay()) << "after key " << k;
    }

    // Tab goes round the overlay and its Annulla only.
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Tab);
        QWidget* expected = i % 2 == 0 ? static_cast<QWidget*>(cancel) : overlay;
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << "after Tab " << i + 1 << ": " << focusName().toStdString();
    }
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), cancel) << focusName().toStdString();
    EXPECT_EQ(nameOf(cancel), ui::loc("strlocAlertButtonCancel"));
    EXPECT_TRUE(heardFocusOn(cancel));

    // Escape cancels: the download ends, nothing is told, the keys are back on the row.
    key(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return server.hungUp() == 1; }))
        << "the download goes on after Escape";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(downloadOverlay());
    EXPECT_EQ(alertsShown(), 0);
    EXPECT_EQ(screenTitle(), "Informazioni");
    EXPECT_EQ(QApplication::focusWidget(), table()) << focusName().toStdString();
    EXPECT_TRUE(nameOf(markedCell()).contains("Qualità"));

    // Annulla pressed from the keyboard cancels too.
    ASSERT_TRUE(openQualityByKeys(2));
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == downloadOverlay(); }));
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(),
              cancel = window()->findChild<QPushButton*>("pdfDownloadCancel"))
        << focusName().toStdString();
    key(Qt::Key_Space);
    ASSERT_TRUE(eventually([&] { return server.hungUp() == 2; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(downloadOverlay());
    EXPECT_EQ(alertsShown(), 0);
}

TEST_F(DocumentDownloadJourney, ADownloadGivenUpEndsInSilenceAndOnlyTheOneWaitedForIsTold) {
    ASSERT_NO_FATAL_FAILURE(startWithSilentQualityDocument());

    // Two downloads given up, one by Escape and one by a click on Annulla.
    ASSERT_TRUE(openQualityByKeys(1));
    key(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return server.hungUp() == 1; }));
    ASSERT_TRUE(openQualityByKeys(2));
    ASSERT_TRUE(tapNamed("pdfDownloadCancel"));
    ASSERT_TRUE(eventually([&] { return server.hungUp() == 2; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(alertsShown(), 0);

    // The user goes on to another screen and comes back.
    ASSERT_TRUE(markRow("Richiesta crediti ECM"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(alertsShown(), 0);

    // A third one fails while the user waits for it: that one alone is told.
    ASSERT_TRUE(openQualityByKeys(3));
    server.closeAll();
    ASSERT_TRUE(eventually([&] { return alertsShown() > 0; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(alertsShown(), 1);
    EXPECT_TRUE(waitForText(ui::loc("strlocPdf_ErrorDownload")));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(alertsShown(), 0);
    EXPECT_FALSE(downloadOverlay());
}

TEST_F(DocumentDownloadJourney, EscapeFromTheTapAndReturnOnTheOverlayCancel) {
    ASSERT_NO_FATAL_FAILURE(startWithSilentQualityDocument());

    // Escape at once after the tap, before the overlay has come: the download ends, and the
    // keys are the list's again.
    ASSERT_TRUE(markRow("Qualità"));
    key(Qt::Key_Return);
    QPointer<QWidget> shield = window()->findChild<QWidget*>("pdfDownloadShield");
    ASSERT_TRUE(shield && shield->isVisible()) << "the download did not start";
    key(Qt::Key_Escape);
    EXPECT_TRUE(!shield || !shield->isVisible()) << "Escape was lost before the overlay came";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(downloadOverlay());
    EXPECT_EQ(alertsShown(), 0);
    EXPECT_EQ(QApplication::focusWidget(), table()) << focusName().toStdString();
    key(Qt::Key_Up);
    EXPECT_FALSE(nameOf(markedCell()).contains("Qualità")) << "the list takes no key";

    // Return on the overlay when it has just taken the focus presses its Annulla.
    ASSERT_TRUE(openQualityByKeys(server.connections() + 1));
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == downloadOverlay(); }))
        << focusName().toStdString();
    const int hungUp = server.hungUp();
    key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return server.hungUp() > hungUp; }))
        << "the download goes on after Return";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(downloadOverlay());
    EXPECT_EQ(alertsShown(), 0);
    EXPECT_EQ(QApplication::focusWidget(), table()) << focusName().toStdString();
}

TEST_F(DocumentDownloadJourney, AFailedDownloadsAlertIsTheFirstThingFocused) {
    ASSERT_NO_FATAL_FAILURE(startWithSilentQualityDocument());
    listen();
    ASSERT_TRUE(openQualityByKeys(1));
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == downloadOverlay(); }));
    ASSERT_TRUE(waitUntilIdle());
    heard.clear();
    server.closeAll();
    ASSERT_TRUE(eventually([&] { return alertsShown() > 0; }));
    ASSERT_TRUE(waitUntilIdle());

    // Nothing else is heard focused before the alert's action.
    auto* alert = qobject_cast<ui::AlertController*>(window()->topmostViewController());
    ASSERT_TRUE(alert);
    const Heard* firstFocus = nullptr;
    for (const auto& h : heard)
        if (h.type == QAccessible::Focus) {
            firstFocus = &h;
            break;
        }
    ASSERT_TRUE(firstFocus) << "nothing was focused";
    // Compared, not followed: what was focused first may be gone.
    bool inAlert = false;
    for (QWidget* w : alert->view()->findChildren<QWidget*>())
        inAlert = inAlert || static_cast<QObject*>(w) == firstFocus->object;
    EXPECT_TRUE(inAlert) << "first focused: \"" << firstFocus->name.toStdString() << "\", role "
                         << firstFocus->role;

    // The alert gives the keys back to the list, on the row that asked.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(alertsShown(), 0);
    EXPECT_EQ(QApplication::focusWidget(), table()) << focusName().toStdString();
    EXPECT_TRUE(nameOf(markedCell()).contains("Qualità"));
}

} // namespace
} // namespace journey

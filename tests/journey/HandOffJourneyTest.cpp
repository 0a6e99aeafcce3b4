// A user whose desktop has no program for mail or calls: each attempt is told, what was written
// in the composer stays until a mail program takes it, and the contacts map says it has no tiles.
#include "JourneySupport.h"
#include "ui/Strings.h"
#include "ui/Window.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace journey {
namespace {

class HandOffJourney : public JourneyTest {
protected:
    // Waits until a label of the window shows `wanted`, however an alert wrapped it (an address
    // breaks after its hyphen).
    [[nodiscard]] bool waitForWrapped(const QString& wanted) {
        auto squeezed = [](const QString& text) {
            QString out;
            for (QChar c : text)
                if (!c.isSpace() && c != QChar(0x200B) && c != QChar(0x00AD)) out += c;
            return out;
        };
        const bool shown = eventually([&] {
            for (auto* label : window()->findChildren<QLabel*>())
                if (label->isVisible() && squeezed(label->text()) == squeezed(wanted)) return true;
            return false;
        });
        EXPECT_TRUE(shown) << "no alert saying \"" << wanted.toStdString() << "\"";
        return shown;
    }
};

TEST_F(HandOffJourney, RefusedHandOffsAreToldAndTheMailWaitsInTheComposer) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(tapRow("Contatti"));
    ASSERT_TRUE(waitForTitle("Contatti"));
    // No tile reaches this map: it says so, over the map.
    ASSERT_TRUE(eventually([&] { return findNamed("mapNoTilesNotice") != nullptr; }));
    EXPECT_TRUE(findText(ui::loc("strlocMap_NoTiles")));

    ASSERT_TRUE(tap("Contattaci"));
    ASSERT_TRUE(tapAction("Scrivi a segreteria@quorvel-education.example"));
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    ASSERT_TRUE(click(findNamed("bodyField")));
    type("Vorrei sapere le date del corso BLS.");

    // xdg-open's answer when no program takes the address.
    desktop_->setExitStatus(3);
    std::size_t before = opened().size();
    ASSERT_TRUE(tap("Invia"));
    ASSERT_TRUE(nextOpened(before));
    ASSERT_TRUE(waitForWrapped(
        ui::locFormat("strlocHandOff_Mail", {"segreteria@quorvel-education.example"})));
    ASSERT_TRUE(tapAction("Ok"));
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    auto* body = qobject_cast<QPlainTextEdit*>(findNamed("bodyField"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->toPlainText(), "Vorrei sapere le date del corso BLS.");

    desktop_->setExitStatus(0);
    before = opened().size();
    ASSERT_TRUE(tap("Invia"));
    const std::string mail = nextOpened(before).value_or("");
    EXPECT_EQ(mail,
              "mailto:segreteria@quorvel-education.example?body=Vorrei%20sapere%20le%20date%20"
              "del%20corso%20BLS.");
    ASSERT_TRUE(waitForTitle("Contatti"));

    // A call no program takes is told as well.
    desktop_->setExitStatus(3);
    ASSERT_TRUE(tap("Contattaci"));
    before = opened().size();
    ASSERT_TRUE(tapAction("Chiama +390287364400"));
    ASSERT_TRUE(nextOpened(before));
    ASSERT_TRUE(waitForWrapped(ui::locFormat("strlocCall_NotAvailable", {"+390287364400"})));
    ASSERT_TRUE(tapAction("Ok"));
    ASSERT_TRUE(waitForTitle("Contatti"));
}

} // namespace
} // namespace journey

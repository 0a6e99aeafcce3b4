// Lines of alerts and sheets break where a reader expects: between words, and inside a path or
// an address only when it cannot fit whole, after its separators.
#include "UiTestSupport.h"
#include "ui/PlainText.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

class TextWrapTest : public ui_test::UiTest {
protected:
    QFontMetrics metrics{QApplication::font()};
    int widthOf(const QString& s) const { return metrics.horizontalAdvance(s); }
};

TEST_F(TextWrapTest, WordsAndAddressesBreakOnlyWhereAReaderExpects) {
    const QString address = "segreteria@quorvel-education.example";
    const QString calendar = "Corso aggiunto al calendario «QuorvelEducation».";
    const QString path = "/home/utente/.local/share/ecm-catalogue/support/calendars/x.ics";
    struct Case {
        const char* name;
        QString text;
        int width;
        QStringList lines;
    } cases[] = {
        // The address fits whole on a line of its own: it goes there unbroken.
        {"address on its own line",
         "Scrivi a " + address,
         widthOf(address) + 2,
         {"Scrivi a", address}},
        // A name is never cut in its middle.
        {"calendar name",
         calendar,
         widthOf("Corso aggiunto al calendario") + 2,
         {"Corso aggiunto al calendario", "«QuorvelEducation»."}},
        // Too long for any line: broken after its separators only.
        {"long address",
         address,
         widthOf("segreteria@quorvel-") + 2,
         {"segreteria@quorvel-", "education.example"}},
        {"long path",
         path,
         widthOf("/home/utente/.local/share/") + 2,
         {"/home/utente/.local/share/", "ecm-catalogue/support/", "calendars/x.ics"}},
        {"line breaks kept", "Uno\nDue tre", 1000, {"Uno", "Due tre"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = ui::wrappedLines(c.text, metrics, c.width);
        EXPECT_EQ(lines, c.lines) << lines.join(" | ").toStdString();
        for (const auto& line : lines)
            EXPECT_LE(widthOf(line), c.width) << line.toStdString();
    }
}

TEST_F(TextWrapTest, AWordWithNoSeparatorIsCutOnlyWhereItMust) {
    const QString word = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const int width = widthOf("ABCDEFGHIJ") + 1;
    const QStringList lines = ui::wrappedLines(word, metrics, width);
    EXPECT_EQ(lines.join(""), word);
    for (const auto& line : lines)
        EXPECT_LE(widthOf(line), width);
    EXPECT_EQ(lines.size(), 3);
}

} // namespace

// A course description as a web publishing system stores it: written in HTML it reads formatted
// and its links go to the desktop through the same check as a document's; ten megabytes of it
// open, show their beginning and let the user go back.
#include "JourneySupport.h"
#include "sync/SampleCatalogue.h"
#include "ui/DescriptionView.h"
#include "ui/Window.h"

#include <QTextCursor>
#include <fstream>

namespace journey {
namespace {

const QString kCourse = QStringLiteral("Gestione del paziente con scompenso cardiaco cronico");

class DescriptionJourney : public JourneyTest {
protected:
    // The sample catalogue, the FAD course running now described by `content`.
    void describeCourse(const std::string& content) {
        const auto file = SampleCatalogue::installedFile();
        ASSERT_FALSE(SampleCatalogue::install(file).has_value());
        platform::Json tree = catalogueTree();
        auto& post = tree["prod"]["wp"]["posts"]["post"]["1401"];
        ASSERT_TRUE(post.is_object());
        post["post_content"] = content;
        std::ofstream(file) << platform::json::dump(tree);
    }
    void openRationale() {
        ASSERT_TRUE(tap("Corsi FAD"));
        ASSERT_TRUE(waitForTitle("EVENTI"));
        ASSERT_TRUE(tapRow(kCourse));
        ASSERT_TRUE(waitForTitle("Dettaglio corso"));
        ASSERT_TRUE(tap("Razionale"));
        ASSERT_TRUE(eventually([&] { return description() != nullptr; }));
    }
    ui::DescriptionView* description() const {
        return qobject_cast<ui::DescriptionView*>(findNamed("rational"));
    }
    // A click on the words of the description, where they are drawn.
    bool clickWords(const QString& words) {
        auto* view = description();
        if (!view) return false;
        const QTextCursor found = view->document()->find(words);
        if (found.isNull()) return false;
        const QPoint at = view->viewport()->mapTo(window(), view->cursorRect(found).center());
        return clickAt(at);
    }
};

TEST_F(DescriptionJourney, AnHtmlDescriptionReadsFormattedAndItsLinksAreChecked) {
    ASSERT_NO_FATAL_FAILURE(describeCourse(
        "<p>Formazione a distanza <strong>in corso</strong></p>\n<ul><li>Primo modulo</li>"
        "<li>Secondo modulo</li></ul>\n<p>Iscrizioni sulla <a "
        "href=\"https://example.org/iscrizione?corso=1401\">pagina del corso</a>, programma nel "
        "<a href=\"file:///etc/passwd\">file allegato</a>.</p><img "
        "src=\"https://tracker.example/pixel.gif\">"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openRationale());
    const QString shown = description()->toPlainText();
    EXPECT_TRUE(shown.startsWith("Formazione a distanza in corso")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Secondo modulo"));
    EXPECT_FALSE(shown.contains('<')) << shown.toStdString();

    std::size_t before = opened().size();
    ASSERT_TRUE(clickWords("pagina del corso"));
    EXPECT_EQ(nextOpened(before), "https://example.org/iscrizione?corso=1401");

    // A file is not a page: nothing reaches the desktop, an alert names the address.
    before = opened().size();
    ASSERT_TRUE(clickWords("file allegato"));
    ASSERT_TRUE(waitForText(
        "La descrizione rimanda a un indirizzo che qui non si apre: file:///etc/passwd"));
    ASSERT_TRUE(tapAction("Ok"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(opened().size(), before);
}

TEST_F(DescriptionJourney, TenMegabytesOfDescriptionOpenAndGoBack) {
    std::string content;
    const std::size_t tenMegabytes = 10u << 20;
    content.reserve(tenMegabytes + 64);
    for (int line = 0; content.size() < tenMegabytes; ++line)
        content +=
            "Riga " + std::to_string(line) + " del razionale del corso, scritta per intero.\n";
    ASSERT_NO_FATAL_FAILURE(describeCourse(content));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openRationale());
    const QString shown = description()->toPlainText();
    EXPECT_TRUE(shown.startsWith("Riga 0 del razionale"));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LE(shown.size(), ui::DescriptionView::kShownLength + 1);
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(waitUntilIdle());
    // The list is back in its place, nothing of the course left half slid over it.
    EXPECT_FALSE(findNamed("rational"));
    EXPECT_TRUE(findText(kCourse));
}

} // namespace
} // namespace journey

/*
 * Checks that ui::DescriptionView tells HTML descriptions from plain ones, shows markup formatted
 * with its tags gone and keeps plain text exactly as written. Neither kind may load any picture,
 * style sheet or file it names. Long input is cut to a bounded beginning ending in an ellipsis,
 * and the static shownPart never splits a tag or an entity. A link click goes out through the
 * linkClicked signal instead of being followed, and a read-only view still gives keyboard users a
 * caret. The last two tests drive real input through real_input, so they need a shown, active
 * window.
 */
#include "ui/DescriptionView.h"

#include "RealInput.h"
#include "ui/PlainText.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui::DescriptionView;

// The false cases hold lone angle brackets, a tag named inside prose, and the empty string. By
// these expectations, a bare "<p>" amid words counts as plain, while "<br>" between words counts
// as markup.
TEST(DescriptionView, TellsHtmlFromPlainText) {
    const struct {
        const char* text;
        bool html;
    } cases[] = {
        {"<p>Formazione a distanza in corso</p>", true},
        {"Primo modulo<br>Secondo modulo", true},
        {"Un corso <strong>intensivo</strong> di due giorni", true},
        {"<UL><LI>uno</LI></UL>", true},
        {"<a href=\"https://example.org\">pagina</a>", true},
        {"Formazione a distanza in corso", false},
        {"Pazienti con PA < 90 e FC > 120: cosa fare", false},
        {"Scrivere <p> apre un paragrafo", false},
        {"<<>> e </> non sono marcatori", false},
        {"", false},
    };
    // The case's text follows a mismatch, so the report names the failing input.
    for (const auto& c : cases)
        EXPECT_EQ(DescriptionView::looksLikeHtml(QString::fromUtf8(c.text)), c.html) << c.text;
}

TEST(DescriptionView, HtmlShowsFormattedWithoutItsTags) {
    DescriptionView view;
    // This goes through the std::string_view overload of setDescription; the plain-text test below
    // passes a QString.
    view.setDescription(std::string_view(
        "<p>Formazione a distanza <em>in corso</em></p><ul><li>Primo modulo</li><li>Secondo "
        "modulo</li></ul><p>Vedi <a href=\"https://example.org/corso\">la pagina</a>.</p>"));
    const QString shown = view.toPlainText();
    EXPECT_FALSE(shown.contains('<')) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Formazione a distanza in corso")) << shown.toStdString();
    int listItems = 0;
    bool italic = false;
    bool link = false;
    // Each block inside a QTextList counts as one list item, so the two <li> must give 2. Any
    // italic fragment, or any fragment whose anchor is the link's address, shows that <em> and <a>
    // became formats rather than being dropped.
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
        if (b.textList()) ++listItems;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            italic = italic || it.fragment().charFormat().fontItalic();
            link = link || it.fragment().charFormat().anchorHref() == "https://example.org/corso";
        }
    }
    EXPECT_EQ(listItems, 2);
    EXPECT_TRUE(italic);
    EXPECT_TRUE(link);
}

TEST(DescriptionView, PlainTextStaysAsWritten) {
    DescriptionView view;
    const QString text =
        QStringLiteral("Pazienti con PA < 90 e FC > 120.\n\nSecondo paragrafo & <b");
    // Angle brackets, an ampersand and a blank line are all things an HTML parse would eat or
    // merge. Getting back the identical string shows the view took the text as plain.
    view.setDescription(text);
    EXPECT_EQ(view.toPlainText(), text);
}

// A description names pictures, style sheets and files; none is read, from the network or from
// the disk.
TEST(DescriptionView, LoadsNothingNamedByTheDescription) {
    // A real picture is saved on disk, so a view that did read local files would find one and make
    // an image fragment from it.
    QTemporaryDir dir;
    const QString picture = dir.filePath("p.png");
    QImage(4, 4, QImage::Format_RGB32).save(picture);
    DescriptionView view;
    // The local file is named twice, as an <img> and as a CSS background, next to a remote image
    // and a remote style sheet.
    view.setDescription(
        QStringLiteral("<p>Testo</p><img src=\"%1\"><img src=\"https://tracker.example/p.gif\">"
                       "<link rel=\"stylesheet\" href=\"https://example.org/s.css\">"
                       "<p style=\"background-image: url(%1)\">Sfondo</p>")
            .arg(QUrl::fromLocalFile(picture).toString()));
    // No fragment may carry an image format at all, not even one for a picture that failed to
    // load.
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
    // Asked for directly, the document still reads nothing.
    EXPECT_FALSE(view.document()
                     ->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture))
                     .isValid());
    // Only the loading is suppressed; the styled paragraph's text still shows.
    EXPECT_TRUE(view.toPlainText().contains("Sfondo"));
}

// However long the stored text, only a bounded beginning is converted and laid out.
TEST(DescriptionView, ALongDescriptionIsCutWithAnEllipsis) {
    // 10u << 20 is 10 × 1,048,576 = 10,485,760 bytes, far more than kShownLength, in both texts.
    const std::size_t tenMegabytes = 10u << 20;
    std::string plain;
    plain.reserve(tenMegabytes);
    while (plain.size() < tenMegabytes)
        plain += "Riga di descrizione lunga, è così. ";
    std::string html;
    html.reserve(tenMegabytes);
    // The paragraph holds an entity and accented letters. A cut in the middle of a multi-byte
    // UTF-8 letter would show U+FFFD, which the check below rejects.
    while (html.size() < tenMegabytes)
        html += "<p>Paragrafo <strong>numerato</strong> con &amp; e più</p>\n";
    for (const std::string* text : {&plain, &html}) {
        DescriptionView view;
        // A real width means layout actually runs on whatever text the view keeps.
        view.resize(320, 400);
        view.setDescription(std::string_view(*text));
        const QString shown = view.toPlainText();
        // The shown text must lie between half of kShownLength and kShownLength + 1, the extra
        // character being the U+2026 ellipsis it must end with.
        EXPECT_LE(shown.size(), DescriptionView::kShownLength + 1);
        EXPECT_GT(shown.size(), DescriptionView::kShownLength / 2);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        EXPECT_FALSE(shown.contains('<'));
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
        // characterCount also counts the document's closing paragraph separator, hence + 2. The
        // document itself holds only the cut text, not the whole input.
        EXPECT_LE(view.document()->characterCount(), DescriptionView::kShownLength + 2);
    }
    // Cut from a QString too, never inside a tag or an entity.
    const QString cut = DescriptionView::shownPart(
        QString(DescriptionView::kShownLength - 3, 'a') + "<strong>b</strong>", true);
    // Here kShownLength would fall three characters into "<strong>". The expected result stops
    // just before the tag, keeping none of it, and adds only the ellipsis.
    EXPECT_EQ(cut, QString(DescriptionView::kShownLength - 3, 'a') + QChar(0x2026));
    const QString entity = DescriptionView::shownPart(
        QString(DescriptionView::kShownLength - 3, 'a') + "&amp;b", true);
    // Likewise the cut backs off to before "&", never leaving a partial "&amp;".
    EXPECT_EQ(entity, QString(DescriptionView::kShownLength - 3, 'a') + QChar(0x2026));
    // A text under the limit comes back whole, with no ellipsis.
    EXPECT_EQ(DescriptionView::shownPart("breve", false), "breve");
}

TEST(DescriptionView, AClickOnALinkIsHandedOnNotFollowed) {
    DescriptionView view;
    // As its screen's form makes it.
    view.setReadOnly(true);
    view.resize(320, 200);
    view.setDescription(QStringLiteral(
        "<p>Vedi <a href=\"https://example.org/corso\">la pagina del corso</a></p>"));
    view.show();
    // cursorRect and grabs only give screen-true positions once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicked(&view, &DescriptionView::linkClicked);
    // The click point is the centre of "pagina", a word inside the link.
    QTextCursor found = view.document()->find("pagina");
    ASSERT_FALSE(found.isNull());
    const QPoint at = view.cursorRect(found).center();
    const QTextCursor link = view.document()->find("la pagina del corso");
    ASSERT_FALSE(link.isNull());
    // The line round the link's words, one pixel outside them.
    QTextCursor start(link), end(link);
    start.setPosition(link.selectionStart());
    end.setPosition(link.selectionEnd());
    // The caret rectangles at the link's first and last character are joined and widened by one
    // pixel on each side. This gives the ring just outside the words where a focus box would be
    // drawn.
    const QRect words = view.cursorRect(start).united(view.cursorRect(end)).adjusted(-1, -1, 1, 1);
    // The lambda samples that ring from a fresh grab. Columns within two pixels of skipX are left
    // out of the top and bottom edges, so anything drawn at the click point itself is ignored.
    auto edge = [&](int skipX) {
        const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<QRgb> out;
        for (int x = words.left(); x <= words.right(); ++x)
            for (int y : {words.top(), words.bottom()})
                if (std::abs(x - skipX) > 2) out.push_back(shot.pixel(x, y));
        for (int y = words.top(); y <= words.bottom(); ++y)
            for (int x : {words.left(), words.right()})
                out.push_back(shot.pixel(x, y));
        return out;
    };
    // The window is activated before the first grab, so both shots show it with its active look.
    ASSERT_TRUE(real_input::activate(&view));
    const auto before = edge(at.x());
    real_input::click(view.viewport(), at);
    ASSERT_TRUE(view.hasFocus());
    // The click must send exactly one linkClicked signal, carrying the link's address.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), "https://example.org/corso");
    // An empty source() shows the view did not navigate; the link's words are still on screen.
    EXPECT_TRUE(view.source().isEmpty());
    EXPECT_TRUE(view.toPlainText().contains("la pagina del corso"));
    // A link clicked with the mouse keeps no mark: not selected, no box drawn round it.
    EXPECT_FALSE(view.textCursor().hasSelection())
        << view.textCursor().selectedText().toStdString();
    // focusedLink must be false: the click leaves no link focused.
    EXPECT_FALSE(view.focusedLink());
    // Comparing with the ring grabbed before the click means any changed pixel there is a drawn
    // box.
    EXPECT_TRUE(edge(at.x()) == before) << "a box is drawn round the clicked link";
}

// Both long texts as their screens' forms make them (read-only): the keys move a caret through
// the text, by line, by word and to its end.
TEST(DescriptionView, LongTextsAreReadByACaretFromTheKeys) {
    // The 40 lines are more than a 200-pixel-high view shows.
    QString lines;
    for (int i = 1; i <= 40; ++i)
        lines += QStringLiteral("Riga %1 del testo.\n").arg(i);
    DescriptionView description;
    description.setDescription(lines);
    // The plain ui::TextView is held to the same caret rules as DescriptionView.
    ui::TextView plain;
    plain.setText(lines);
    // The two classes share no textCursor through QAbstractScrollArea, so each case reads its
    // caret through its own lambda.
    const struct {
        QAbstractScrollArea* view;
        QTextDocument* document;
        std::function<int()> caret;
    } cases[] = {
        {&description, description.document(), [&] { return description.textCursor().position(); }},
        {&plain, plain.document(), [&] { return plain.textCursor().position(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view->metaObject()->className());
        // The Qt property system sets readOnly on both classes without knowing their types.
        c.view->setProperty("readOnly", true);
        c.view->resize(320, 200);
        c.view->show();
        ASSERT_TRUE(real_input::activate(c.view));
        // A tab-focused view must start with its caret at position 0.
        c.view->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(c.caret(), 0);
        real_input::press(Qt::Key_Down);
        // Key Down must land on the start of line two, found by searching for "Riga 2 ".
        const int second = c.document->find(QStringLiteral("Riga 2 ")).selectionStart();
        EXPECT_EQ(c.caret(), second);
        real_input::press(Qt::Key_Right, Qt::ControlModifier);
        // "Riga " is 5 characters, so Ctrl+Right from line two's start must stop at the "2".
        EXPECT_EQ(c.caret(), second + 5);
        real_input::press(Qt::Key_End, Qt::ControlModifier);
        // characterCount includes the final paragraph separator, so the last caret position is
        // count − 1.
        EXPECT_EQ(c.caret(), c.document->characterCount() - 1);
        // The view is hidden so the next case's window is activated on its own.
        c.view->hide();
    }
}

} // namespace

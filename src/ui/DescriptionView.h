#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace ui {

// A read-only, scrollable course description. A description written in HTML (as web publishing
// systems store a post's content) is shown formatted: paragraphs, emphasis, lists, headings and
// links; anything else is shown as the plain text it is. Nothing is ever loaded for it (no
// picture, style sheet or other resource, from the network or from files), and a link is not
// followed but handed to linkClicked. A description longer than kShownLength characters is cut
// there, with "…", so that laying it out never holds up the window.
//
// It reads as a document does: the arrows, Home/End and PageUp/PageDown move a caret through the
// text (by character, word with Ctrl, and line), which screen readers follow. Tab and Shift+Tab
// go from link to link inside it before leaving it; the link Tab reaches is selected, heard by
// its text and address and ringed like any focused control while the keyboard leads; Return or
// Enter hands it to linkClicked. A link clicked with the mouse keeps no mark.
class DescriptionView : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr qsizetype kShownLength = 20000;
    // The bytes of a stored description that readablePart reads: a character takes at most four,
    // the characters shown and one more to tell that the text goes on lie in them, and one byte
    // beyond tells that the text goes on beyond what is read.
    static constexpr std::size_t kReadBytes = static_cast<std::size_t>(kShownLength + 2) * 4 + 1;

    explicit DescriptionView(QWidget* parent = nullptr);

    // The description as stored (UTF-8); only its first kShownLength characters are read.
    void setDescription(std::string_view utf8);
    void setDescription(const QString& text);
    // What setDescription reads of a stored description: its beginning, with "…" when it goes
    // on. On any thread; its first kReadBytes bytes give the same.
    static QString readablePart(std::string_view utf8);

    // Whether the text really is HTML: it holds an element of running text (a paragraph, a line
    // break, emphasis, a list, a heading, a link) opened and closed, not only a "<" or ">".
    static bool looksLikeHtml(const QString& text);
    // The part of the text that is shown: the whole text up to kShownLength characters, else its
    // beginning (never cut inside an HTML tag) followed by "…".
    static QString shownPart(const QString& text, bool html);
    // The HTML as it is given to the view: without pictures, embedded objects, scripts, styles
    // and links to other resources; line breaks kept when the text has no paragraphs of its own.
    static QString safeHtml(const QString& html);

    struct Link {
        int start = 0; // in the document's characters
        int end = 0;
        QString address;
    };
    // The links of the text shown, in reading order.
    const std::vector<Link>& links() const { return links_; }
    // The link Tab reached, while the caret still selects it.
    std::optional<Link> focusedLink() const;
    // Where a link is drawn, in the viewport's coordinates: one rectangle a line.
    std::vector<QRect> linkRects(const Link& link) const;

signals:
    // A link in the description was clicked: the address as written.
    void linkClicked(const QString& address);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void applyInteraction();
    void findLinks();
    void focusLink(int index);
    void dropLinkFocus();
    void caretMoved();

    std::vector<Link> links_;
    int focusedLink_ = -1;
    // Stands for the focused link to screen readers.
    QPointer<QObject> linkHeard_;
};

} // namespace ui

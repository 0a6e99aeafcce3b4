#pragma once

#include <QTextBrowser>
#include <string_view>

namespace ui {

// A read-only, scrollable course description. A description written in HTML (as web publishing
// systems store a post's content) is shown formatted: paragraphs, emphasis, lists, headings and
// links; anything else is shown as the plain text it is. Nothing is ever loaded for it (no
// picture, style sheet or other resource, from the network or from files), and a link is not
// followed but handed to linkClicked. A description longer than kShownLength characters is cut
// there, with "…", so that laying it out never holds up the window.
class DescriptionView : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr qsizetype kShownLength = 20000;

    explicit DescriptionView(QWidget* parent = nullptr);

    // The description as stored (UTF-8); only its first kShownLength characters are read.
    void setDescription(std::string_view utf8);
    void setDescription(const QString& text);

    // Whether the text really is HTML: it holds an element of running text (a paragraph, a line
    // break, emphasis, a list, a heading, a link) opened and closed, not only a "<" or ">".
    static bool looksLikeHtml(const QString& text);
    // The part of the text that is shown: the whole text up to kShownLength characters, else its
    // beginning (never cut inside an HTML tag) followed by "…".
    static QString shownPart(const QString& text, bool html);
    // The HTML as it is given to the view: without pictures, embedded objects, scripts, styles
    // and links to other resources; line breaks kept when the text has no paragraphs of its own.
    static QString safeHtml(const QString& html);

signals:
    // A link in the description was clicked: the address as written.
    void linkClicked(const QString& address);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

} // namespace ui

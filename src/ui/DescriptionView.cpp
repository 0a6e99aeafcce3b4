#include "ui/DescriptionView.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <algorithm>

namespace ui {

namespace {

// A document that loads nothing: by default a document reads local files and the resources of
// the application named by an <img>, a <link> or a CSS url().
class ClosedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

const QChar kEllipsis(0x2026);

} // namespace

DescriptionView::DescriptionView(QWidget* parent) : QTextBrowser(parent) {
    setDocument(new ClosedDocument(this));
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                            Qt::LinksAccessibleByKeyboard);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { emit linkClicked(url.toString()); });
}

void DescriptionView::setDescription(std::string_view utf8) {
    // A character takes at most four bytes: the characters shown, and one more to tell that the
    // text goes on, lie in the first bytes; the rest is never converted.
    const std::size_t enough = static_cast<std::size_t>(kShownLength + 2) * 4;
    const std::string_view head = utf8.substr(0, std::min(utf8.size(), enough));
    QString text = QString::fromUtf8(head.data(), static_cast<qsizetype>(head.size()));
    if (head.size() < utf8.size() && text.size() <= kShownLength)
        text.truncate(std::max<qsizetype>(text.size() - 1, 0)); // a character cut in two
    if (head.size() < utf8.size()) text += kEllipsis;           // it goes on beyond what was read
    setDescription(text);
}

void DescriptionView::setDescription(const QString& text) {
    const bool html = looksLikeHtml(text);
    const QString shown = shownPart(text, html);
    if (html)
        setHtml(safeHtml(shown));
    else
        setPlainText(shown);
}

bool DescriptionView::looksLikeHtml(const QString& text) {
    static const QRegularExpression element(
        QStringLiteral("<(p|div|span|br|b|strong|i|em|u|ul|ol|li|a|h[1-6]|blockquote|table|"
                       "tr|td|th|sup|sub|small|pre|code|hr)(\\s[^<>]*)?/?>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closing(
        QStringLiteral("</(p|div|span|b|strong|i|em|u|ul|ol|li|a|h[1-6]|blockquote|table|tr|td|"
                       "th|sup|sub|small|pre|code)\\s*>|<br\\s*/?>|<hr\\s*/?>"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the beginning is read: that is where an HTML text shows what it is.
    const QString head = text.left(kShownLength);
    return head.contains(element) && head.contains(closing);
}

QString DescriptionView::shownPart(const QString& text, bool html) {
    if (text.size() <= kShownLength) return text;
    QString part = text.left(kShownLength);
    if (html) {
        // A tag cut in two would show its beginning as text.
        const qsizetype open = part.lastIndexOf('<');
        if (open >= 0 && part.indexOf('>', open) < 0) part.truncate(open);
        const qsizetype amp = part.lastIndexOf('&');
        if (amp >= 0 && part.indexOf(';', amp) < 0 && part.size() - amp < 12) part.truncate(amp);
    }
    if (part.endsWith(kEllipsis)) return part;
    return part + kEllipsis;
}

QString DescriptionView::safeHtml(const QString& html) {
    static const QRegularExpression withContent(
        QStringLiteral(
            "<(script|style|object|embed|iframe|video|audio|svg|head|title)\\b.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression single(
        QStringLiteral("</?(img|link|meta|base|script|style|object|embed|iframe|video|audio|"
                       "source|svg|input|form|button|picture)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blocks(
        QStringLiteral("<(p|div|br|ul|ol|h[1-6]|blockquote|table|pre)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    out.remove(withContent);
    out.remove(single);
    // Publishing systems store paragraphs as blank lines when only inline tags are written.
    if (!out.contains(blocks)) {
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        out.replace(QStringLiteral("\n\n"), QStringLiteral("<p>"));
        out.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
    }
    return out;
}

QVariant DescriptionView::loadResource(int, const QUrl&) {
    return {};
}

} // namespace ui

/*
 * A read-only text view that shows a description given as plain text or HTML, cut to a shown
 * length and ended with an ellipsis. HTML loses the elements that load or run content, and neither
 * the document nor the view loads any resource. After each content change findLinks rebuilds
 * links_, the anchor ranges in document order, and drops link focus; Tab and Shift+Tab then walk
 * those links by selecting them, with focusedLink_ indexing links_. Each focused link gets a fresh
 * named QObject that the installed factory answers with a LinkAccessible, so screen readers hear a
 * new focus. A click or Return on a link emits linkClicked; nothing is opened here.
 */
#include "ui/DescriptionView.h"

#include "ui/FocusRing.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleObject>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// A document that loads nothing: by default a document reads local files and the resources of
// the application named by an <img>, a <link> or a CSS url().
class ClosedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // Every resource request gets an empty value, so images, stylesheets and files named in the
    // text stay unloaded.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

const QChar kEllipsis(0x2026);

// Object name that marks the announcing QObject, so linkFactory can tell it from any other
// QObject.
const char* const kLinkHeardName = "descriptionLink";

// The link Tab reached, as a screen reader meets it: a link named by its text, its address as
// its description, focused.
class LinkAccessible : public QAccessibleObject {
public:
    explicit LinkAccessible(QObject* link) : QAccessibleObject(link) {}
    DescriptionView* view() const { return qobject_cast<DescriptionView*>(object()->parent()); }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return object()->property("linkText").toString();
        case QAccessible::Description:
        case QAccessible::Value:
            return object()->property("address").toString();
        default:
            return {};
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        s.linked = true;
        s.readOnly = true;
        DescriptionView* v = view();
        // Focused only while the view itself has focus and a link is selected by Tab.
        s.focused = v && v->hasFocus() && v->focusedLink().has_value();
        s.invisible = !v || !v->isVisible();
        return s;
    }
    // The smallest box round all the link's line rectangles, moved from viewport to screen
    // coordinates; a link wrapped over two lines gets one box spanning both.
    QRect rect() const override {
        DescriptionView* v = view();
        if (!v) return {};
        const auto link = v->focusedLink();
        if (!link) return {};
        QRect box;
        for (const QRect& r : v->linkRects(*link))
            box |= r;
        return QRect(v->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
};

// Answers only for a plain QObject with the link name whose parent is a DescriptionView; returning
// nullptr leaves every other object to other factories.
QAccessibleInterface* linkFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QObject") && object &&
        object->objectName() == QLatin1String(kLinkHeardName) &&
        qobject_cast<DescriptionView*>(object->parent()))
        return new LinkAccessible(object);
    return nullptr;
}

} // namespace

// Links are never followed by the browser itself: anchorClicked becomes linkClicked. The factory
// is installed once per process by a static initialiser, and contentsChanged keeps links_ in step
// with each setHtml or setPlainText.
DescriptionView::DescriptionView(QWidget* parent) : QTextBrowser(parent) {
    setDocument(new ClosedDocument(this));
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    static const bool installed = (QAccessible::installFactory(linkFactory), true);
    (void)installed;
    applyInteraction();
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // A click leaves the link as it was drawn, with the caret where it was clicked.
        QTextCursor c = textCursor();
        c.clearSelection();
        setTextCursor(c);
        emit linkClicked(url.toString());
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { caretMoved(); });
    connect(document(), &QTextDocument::contentsChanged, this, [this] { findLinks(); });
}

void DescriptionView::applyInteraction() {
    // Read by a caret like a document. Links are reached by Tab here, not by Qt's own anchor
    // focus, which sends nothing to screen readers and marks a link with a dotted box.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
}

void DescriptionView::changeEvent(QEvent* e) {
    QTextBrowser::changeEvent(e);
    // setReadOnly (a form's "readOnly" property) puts back Qt's own link focus.
    if (e->type() == QEvent::ReadOnlyChange && isReadOnly()) applyInteraction();
}

void DescriptionView::setDescription(std::string_view utf8) {
    setDescription(readablePart(utf8));
}

// Only the first kReadBytes - 1 bytes are decoded. A cut inside a multi-byte UTF-8 sequence may
// leave a broken last character, so one character is dropped; only for texts no longer than
// kShownLength, since shownPart cuts longer ones anyway. The ellipsis marks bytes left unread.
QString DescriptionView::readablePart(std::string_view utf8) {
    // The rest is never converted.
    const std::size_t enough = kReadBytes - 1;
    const std::string_view head = utf8.substr(0, std::min(utf8.size(), enough));
    QString text = QString::fromUtf8(head.data(), static_cast<qsizetype>(head.size()));
    if (head.size() < utf8.size() && text.size() <= kShownLength)
        text.truncate(std::max<qsizetype>(text.size() - 1, 0)); // a character cut in two
    if (head.size() < utf8.size()) text += kEllipsis;           // it goes on beyond what was read
    return text;
}

void DescriptionView::setDescription(const QString& text) {
    // The HTML test chooses both the cutting rules and whether the text passes through safeHtml.
    const bool html = looksLikeHtml(text);
    const QString shown = shownPart(text, html);
    if (html)
        setHtml(safeHtml(shown));
    else
        setPlainText(shown);
}

// Needs both an opening tag of a listed element and a closing, <br> or <hr> tag: "a <b> c" stays
// plain, "<p>Hi</p>" counts.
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

// Texts up to kShownLength are returned whole; longer ones are cut there and get one ellipsis, not
// a second one if the cut already ends in one.
QString DescriptionView::shownPart(const QString& text, bool html) {
    if (text.size() <= kShownLength) return text;
    QString part = text.left(kShownLength);
    if (html) {
        // A tag cut in two would show its beginning as text.
        const qsizetype open = part.lastIndexOf('<');
        // Example: a cut ending in "<a hre" has a '<' with no '>' after it, so the part is cut
        // back to just before the '<'.
        if (open >= 0 && part.indexOf('>', open) < 0) part.truncate(open);
        const qsizetype amp = part.lastIndexOf('&');
        // An '&' with no ';' among the last 11 characters is a cut entity such as "&amp" and is
        // dropped with what follows it; farther back it counts as a literal ampersand.
        if (amp >= 0 && part.indexOf(';', amp) < 0 && part.size() - amp < 12) part.truncate(amp);
    }
    if (part.endsWith(kEllipsis)) return part;
    return part + kEllipsis;
}

// Elements of the first list go with their whole content; then lone opening or closing tags of the
// second list are removed.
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

// Indexes change with new content, so link focus is dropped before links_ is rebuilt from
// fragments whose format is an anchor with a non-empty address.
void DescriptionView::findLinks() {
    dropLinkFocus();
    links_.clear();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString address = format.isAnchor() ? format.anchorHref() : QString();
            if (address.isEmpty()) continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A link drawn in several formats (part of it emphasised) is one link.
            if (!links_.empty() && links_.back().end == start && links_.back().address == address)
                links_.back().end = end;
            else
                links_.push_back({start, end, address});
        }
    }
}

// Any index outside links_, -1 included, means no focused link.
std::optional<DescriptionView::Link> DescriptionView::focusedLink() const {
    if (focusedLink_ < 0 || focusedLink_ >= static_cast<int>(links_.size())) return std::nullopt;
    return links_[static_cast<std::size_t>(focusedLink_)];
}

// One rectangle per laid-out line the link covers, in viewport coordinates: block origins come
// from the document layout, then the scroll offsets are subtracted.
std::vector<QRect> DescriptionView::linkRects(const Link& link) const {
    std::vector<QRect> out;
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->findBlock(link.start);
         block.isValid() && block.position() < link.end; block = block.next()) {
        const QTextLayout* lines = block.layout();
        if (!lines) continue;
        const QPointF at = layout->blockBoundingRect(block).topLeft();
        const int from = std::max(link.start - block.position(), 0);
        // Capped before the block's separator, so a link reaching the end of a paragraph does not
        // stretch over the break.
        const int to = std::min(link.end - block.position(), block.length() - 1);
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int lineStart = line.textStart();
            const int lineEnd = lineStart + line.textLength();
            if (lineEnd <= from || lineStart >= to) continue;
            const qreal left = line.cursorToX(std::max(from, lineStart));
            const qreal right = line.cursorToX(std::min(to, lineEnd));
            // min and abs keep the width positive on right-to-left lines, where the end lies left
            // of the start.
            const QRectF r(std::min(left, right), line.y(), std::abs(right - left), line.height());
            out.push_back(r.translated(at).toAlignedRect().translated(-scrolled));
        }
    }
    return out;
}

// Tab takes the first link starting at or after the focused link's end (else the selection end),
// Shift+Tab the last link ending at or before its start. Example: links [5,9) and [20,25), caret
// at 12: Tab focuses the second, Shift+Tab the first. With no such link, or without focus, link
// focus is dropped and Qt moves on to another widget.
bool DescriptionView::focusNextPrevChild(bool next) {
    const QTextCursor c = textCursor();
    const auto current = focusedLink();
    int found = -1;
    if (next) {
        const int after = current ? current->end : c.selectionEnd();
        for (std::size_t i = 0; i < links_.size() && found < 0; ++i)
            if (links_[i].start >= after) found = static_cast<int>(i);
    } else {
        const int before = current ? current->start : c.selectionStart();
        for (std::size_t i = links_.size(); i > 0 && found < 0; --i)
            if (links_[i - 1].end <= before) found = static_cast<int>(i - 1);
    }
    if (found >= 0 && hasFocus()) {
        focusLink(found);
        return true;
    }
    dropLinkFocus();
    return QTextBrowser::focusNextPrevChild(next);
}

// The index must lie within links_. Selecting the link makes the caret, scrolling and
// accessibility follow it; the repaint draws its ring.
void DescriptionView::focusLink(int index) {
    const Link link = links_[static_cast<std::size_t>(index)];
    focusedLink_ = index;
    QTextCursor c(document());
    c.setPosition(link.start);
    c.setPosition(link.end, QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
    viewport()->update();

    // A new object for each link, so a screen reader hears each one as a new focus.
    delete linkHeard_.data();
    auto* heard = new QObject(this);
    heard->setObjectName(QLatin1String(kLinkHeardName));
    // selectedText separates paragraphs with U+2029; spaces read better in a spoken name.
    heard->setProperty("linkText", c.selectedText().replace(QChar::ParagraphSeparator, ' '));
    heard->setProperty("address", link.address);
    linkHeard_ = heard;
    if (QAccessible::isActive()) {
        QAccessibleEvent focus(heard, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

// Nothing happens when no link is focused; otherwise the index is cleared, the announcing object
// deleted and the ring painted away. The selection stays.
void DescriptionView::dropLinkFocus() {
    if (focusedLink_ < 0) return;
    focusedLink_ = -1;
    delete linkHeard_.data();
    viewport()->update();
}

// Also runs for the move focusLink makes itself; that leaves the selection equal to the link, so
// focus stays.
void DescriptionView::caretMoved() {
    // A caret that leaves the link Tab selected leaves the link.
    if (const auto link = focusedLink()) {
        const QTextCursor c = textCursor();
        if (c.selectionStart() != link->start || c.selectionEnd() != link->end) dropLinkFocus();
    }
}

// Return or keypad Enter with no modifier but the keypad flag emits the focused link's address;
// any other key, or no focused link, goes to the browser.
void DescriptionView::keyPressEvent(QKeyEvent* e) {
    const bool activates = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (const auto link = focusedLink();
        link && activates && !(e->modifiers() & ~Qt::KeypadModifier)) {
        e->accept();
        emit linkClicked(link->address);
        return;
    }
    QTextBrowser::keyPressEvent(e);
}

// Focus leaving the view clears link focus, so a later Tab starts again from the caret.
void DescriptionView::focusOutEvent(QFocusEvent* e) {
    dropLinkFocus();
    QTextBrowser::focusOutEvent(e);
}

// The ring is drawn over the text only while a link has Tab focus, the view has focus and
// FocusRing::keyboardLeads() holds.
void DescriptionView::paintEvent(QPaintEvent* e) {
    QTextBrowser::paintEvent(e);
    const auto link = focusedLink();
    if (!link || !hasFocus() || !FocusRing::keyboardLeads()) return;
    // The app's focus ring, round each line of the link.
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    constexpr int kLine = FocusRing::kLine;
    constexpr qreal kRadius = 5;
    for (const QRect& r : linkRects(*link)) {
        // A w×h line box becomes a (w + 4·kLine)×(h + 2·kLine) ring: a black band kLine wide, then
        // a white band of the same width inside it, each radius smaller by kLine and never below
        // zero.
        const QRectF outer = QRectF(r).adjusted(-2 * kLine, -kLine, 2 * kLine, kLine);
        QPainterPath ring;
        ring.addRoundedRect(outer, kRadius, kRadius);
        QPainterPath inside;
        inside.addRoundedRect(outer.adjusted(kLine, kLine, -kLine, -kLine), kRadius - kLine,
                              kRadius - kLine);
        p.fillPath(ring.subtracted(inside), QColor(0, 0, 0));
        QPainterPath white;
        white.addRoundedRect(outer.adjusted(kLine, kLine, -kLine, -kLine), kRadius - kLine,
                             kRadius - kLine);
        QPainterPath whiteInside;
        whiteInside.addRoundedRect(outer.adjusted(2 * kLine, 2 * kLine, -2 * kLine, -2 * kLine),
                                   std::max<qreal>(kRadius - 2 * kLine, 0),
                                   std::max<qreal>(kRadius - 2 * kLine, 0));
        p.fillPath(white.subtracted(whiteInside), QColor(255, 255, 255));
    }
}

} // namespace ui

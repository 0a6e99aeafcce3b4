/*
 * Keeps label and editor text from being read as rich text, and lays plain text out in lines. It
 * does so in two ways: by inserting zero-width spaces where a line may break, or by computing the
 * lines itself from font metrics. wrappedLines breaks between words first, then a too-wide word at
 * the parts wordParts finds, and last a part character by character, with LineFiller holding the
 * line being built. WrappedLabel keeps the unbroken text in full_ and shows wrappedLines' result,
 * recomputed on each resize, font or style change. TextView is a read-only plain-text editor that,
 * with fitsText, fixes its height to its laid-out text.
 */
#include "ui/PlainText.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <cmath>

namespace ui {

void enforcePlainText(QWidget* root) {
    if (!root) return;
    auto apply = [](QWidget* w) {
        if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setTextFormat(Qt::PlainText);
            l->setOpenExternalLinks(false);
        } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
            t->setAcceptRichText(false);
        }
    };
    apply(root);
    // The root itself is handled by the call above, since findChildren returns only descendants.
    for (auto* w : root->findChildren<QWidget*>())
        apply(w);
}

void setPlainText(QLabel* label, const QString& text) {
    if (!label) return;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QString withBreakOpportunities(const QString& text) {
    static const QChar zwsp(0x200B);
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        out += c;
        const bool nextIsWord =
            i + 1 < text.size() && !text[i + 1].isSpace() && text[i + 1] != zwsp;
        if (!nextIsWord) continue;
        // A leading '.', '-' or '_' (".hidden") gets no break; "x.y" becomes "x.", a zero-width
        // space, then "y".
        const bool prevIsWord = i > 0 && !text[i - 1].isSpace();
        // Nothing is added after the last character, because nextIsWord is then false.
        if (c == ',' || c == '@' || c == '/' || ((c == '.' || c == '-' || c == '_') && prevIsWord))
            out += zwsp;
    }
    return out;
}

namespace {

// The parts of a word after which it may break: "/", "@", and "." or "-" inside a name.
QStringList wordParts(const QString& word) {
    QStringList parts;
    qsizetype start = 0;
    // The last character is never a separator here, so a trailing '/' does not leave an empty
    // part. "a/b.c" gives "a/", "b.", "c".
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        const QChar c = word[i];
        const bool inside = i > start;
        if (c == '/' || c == '@' || ((c == '.' || c == '-') && inside)) {
            parts << word.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    parts << word.mid(start);
    return parts;
}

struct LineFiller {
    const QFontMetrics& metrics;
    int width;
    QStringList lines;
    QString line;

    bool fits(const QString& s) const { return metrics.horizontalAdvance(s) <= width; }
    void endLine() {
        if (!line.isEmpty()) lines << line;
        line.clear();
    }
    // Adds a part after `glue` (a blank, or nothing inside a word), on a new line when it does
    // not fit after what the line holds.
    void add(const QString& part, const QString& glue) {
        // An empty line takes the part without glue, so no line starts with a blank.
        if (line.isEmpty() ? fits(part) : fits(line + glue + part)) {
            line += (line.isEmpty() ? QString() : glue) + part;
            return;
        }
        endLine();
        if (fits(part)) {
            line = part;
            return;
        }
        // A part with no place to break: as much as fits on each line, whole characters only.
        for (qsizetype i = 0; i < part.size(); ++i) {
            qsizetype n = part[i].isHighSurrogate() && i + 1 < part.size() ? 2 : 1;
            const QString ch = part.mid(i, n);
            // The first character always goes onto an empty line, even if it alone is wider than
            // the width. Each line thus holds at least one character, and a width of 1 still ends
            // the loop.
            if (!line.isEmpty() && !fits(line + ch)) endLine();
            line += ch;
            i += n - 1;
        }
    }
};

} // namespace

QStringList wrappedLines(const QString& text, const QFontMetrics& metrics, int width) {
    // A zero or negative width is treated as 1, so every word and character still gets a line.
    LineFiller filler{metrics, std::max(width, 1), {}, {}};
    // Empty paragraphs are kept, so "a\n\nb" gives "a", "", "b". An empty text gives a single
    // empty line.
    const QStringList paragraphs = text.split('\n');
    for (const QString& paragraph : paragraphs) {
        // Runs of blanks collapse, so "a   b" is laid out as "a b".
        const QStringList words = paragraph.split(' ', Qt::SkipEmptyParts);
        for (const QString& word : words) {
            const QString glue = QStringLiteral(" ");
            if (filler.line.isEmpty() ? filler.fits(word)
                                      : filler.fits(filler.line + glue + word)) {
                filler.add(word, glue);
                continue;
            }
            if (filler.fits(word)) {
                // Whole on a line of its own.
                filler.endLine();
                filler.add(word, glue);
                continue;
            }
            // The first part is glued with a blank and may still end the current line; the other
            // parts join with no glue.
            bool first = true;
            for (const QString& part : wordParts(word)) {
                filler.add(part, first ? glue : QString());
                first = false;
            }
        }
        filler.endLine();
        // A blank or space-only paragraph has no words, so this empty line is the only trace of
        // it.
        if (paragraph.trimmed().isEmpty()) filler.lines << QString();
    }
    return filler.lines;
}

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
    setTextFormat(Qt::PlainText);
    // Breaks come from rewrap's lines, so QLabel's own wrapping would break them a second time.
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
    rewrap();
}

void WrappedLabel::setFullText(const QString& text) {
    full_ = text;
    setAccessibleName(text);
    rewrap();
    updateGeometry();
}

int WrappedLabel::textWidth(int width) const {
    const QMargins m = contentsMargins();
    // A negative indent is counted as none.
    return width - m.left() - m.right() - 2 * margin() - std::max(indent(), 0);
}

int WrappedLabel::heightForWidth(int width) const {
    const int room = textWidth(width);
    const QString lines = wrappedLines(full_, fontMetrics(), room).join('\n');
    // Measured as the label draws its text.
    const int height = fontMetrics()
                           .boundingRect(QRect(0, 0, std::max(room, 1), 100000), alignment(), lines)
                           .height();
    const QMargins m = contentsMargins();
    // An empty text still takes one line's height.
    return std::max(height, fontMetrics().height()) + m.top() + m.bottom() + 2 * margin();
}

QSize WrappedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const int whole = fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 2 * margin();
    // The single-line width, capped at 240, is the width the preferred height is computed for.
    const int width = std::min(whole, 240);
    return {width, heightForWidth(width)};
}

QSize WrappedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    // A width of 1 lets layouts narrow the label as far as they need, since rewrap can break down
    // to one character per line.
    return {1, fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin()};
}

void WrappedLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    rewrap();
}

void WrappedLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    // Font and style changes alter the metrics the lines were measured with.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) rewrap();
}

void WrappedLabel::rewrap() {
    const QString shown = wrappedLines(full_, fontMetrics(), textWidth(width())).join('\n');
    // Setting equal text is skipped, which spares a relayout on every resize that leaves the lines
    // unchanged.
    if (shown != text()) setText(shown);
}

QString withBreaksAfterCommas(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        // "a,b" gets a zero-width space after the comma, and "a, b" does not, since a blank
        // already breaks there.
        if (text[i] == ',' && i + 1 < text.size() && !text[i + 1].isSpace()) out += QChar(0x200B);
    }
    return out;
}

TextView::TextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    applyInteraction();
    // Each text change resizes a fitsText view to its new content.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
}

void TextView::setFitsText(bool fits) {
    fitsText_ = fits;
    if (fits) {
        // Shown whole, it has nothing to scroll: Tab passes it by, as it does a label.
        setFocusPolicy(Qt::NoFocus);
        // Lined up with the labels around it.
        document()->setDocumentMargin(0);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The height is then set only by fitHeight.
        setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }
    applyInteraction();
    fitHeight();
}

void TextView::applyInteraction() {
    // Read by a caret, as a document is: the keys move it by line and word, and screen readers
    // follow it. Shown whole, it is a label's text, read by the mouse only.
    setTextInteractionFlags(fitsText_ ? Qt::TextSelectableByMouse
                                      : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TextView::changeEvent(QEvent* e) {
    QPlainTextEdit::changeEvent(e);
    // setReadOnly (a form's "readOnly" property) puts back Qt's mouse-only reading.
    if (e->type() == QEvent::ReadOnlyChange && isReadOnly()) applyInteraction();
}

void TextView::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    fitHeight();
}

void TextView::fitHeight() {
    if (!fitsText_) return;
    const qreal margin = document()->documentMargin();
    // Text is laid out at the viewport's width less the document margin on both sides, as the
    // editor lays it out; the floor of 1 keeps the width positive.
    const qreal width = std::max<qreal>(viewport()->width() - 2 * margin, 1);
    QTextOption option = document()->defaultTextOption();
    // The editor's wrap mode replaces the document's, so the lines counted are the ones shown.
    option.setWrapMode(wordWrapMode());
    qreal height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
    }
    const QMargins m = contentsMargins();
    // The editor counts a line in sight only with one pixel to spare below it.
    const int wanted = static_cast<int>(std::ceil(height + 2 * margin)) + 2 + m.top() + m.bottom() +
                       viewportMargins().top() + viewportMargins().bottom();
    // setFixedHeight resizes the view, and the resize calls this again. Leaving the height alone
    // once it matches ends that loop.
    if (wanted != this->height()) setFixedHeight(wanted);
}

} // namespace ui

/*
 * Exposes the page shown by a ReaderPagingView to screen readers through Qt Accessibility. The
 * view's constructor installs a factory once per process. The factory wraps each ReaderPagingView
 * in a PageAccessible, a read-only document whose text, character rectangles and link attributes
 * come from the shown page's ReaderPageText. The view remembers the text it last announced and a
 * caret. showPage, the page's textRead signal and caret moves send text and cursor events so that
 * a screen reader stays current.
 */
#include "viewers/reader/ReaderPagingView.h"

#include "viewers/reader/ReaderContentPage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>

namespace {

// The page for a screen reader: a read-only document with the page's text, its characters'
// places on the screen, and its links as a "link" attribute over their text.
class PageAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PageAccessible(ReaderPagingView* view)
        : QAccessibleWidget(view, QAccessible::Document) {}

    // Requests for the text interface get this object seen as a QAccessibleTextInterface; every
    // other interface type is left to the widget's own handling.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }

    // Nothing is selected or selectable.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}

    int cursorPosition() const override { return view()->caret(); }
    void setCursorPosition(int position) override { view()->setCaret(position); }

    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
    // Clamping turns a range that is out of bounds or reversed into a shorter or empty one; (3, 1)
    // on "abcd" becomes (3, 3) and gives "".
    QString text(int startOffset, int endOffset) const override {
        const QString all = view()->text();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        endOffset = std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(view()->text().size()); }

    // The box goes from page view units to the page widget's coordinates, then to global screen
    // coordinates. Breaks, and offsets that are out of range, give an empty rect.
    QRect characterRect(int offset) const override {
        const ReaderContentPage* page = view()->page();
        if (!page || !page->pageText()) return {};
        const QRectF box = page->pageText()->box(offset);
        if (box.isEmpty()) return {};
        const QRectF inPage = page->toWidget(box);
        return QRect(page->mapToGlobal(inPage.topLeft().toPoint()), inPage.size().toSize());
    }
    // This is the reverse of characterRect: global coordinates to page widget, then to page view
    // units, then ReaderPageText::offsetAt.
    int offsetAtPoint(const QPoint& point) const override {
        const ReaderContentPage* page = view()->page();
        if (!page || !page->pageText()) return -1;
        return page->pageText()->offsetAt(page->fromWidget(page->mapFromGlobal(point)));
    }
    void scrollToSubstring(int, int) override {}

    // AT-SPI reads "name:value;" pairs and cuts a value at its first ":", so the address is
    // given with "%", ":" and ";" percent-encoded.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        const ReaderContentPage* page = view()->page();
        const int count = characterCount();
        // With no page, no text yet or an offset out of range, the answer is no attributes over
        // the empty run [offset, offset).
        if (!page || !page->pageText() || offset < 0 || offset >= count) return {};
        if (const auto* link = page->pageText()->linkAt(offset)) {
            *startOffset = link->start;
            *endOffset = link->end;
            QString address = link->address;
            // '%' is escaped first so that the '%' of the later escapes is not escaped again;
            // "a:b%c" becomes "a%3Ab%25c".
            address.replace(QLatin1Char('%'), QLatin1String("%25"))
                .replace(QLatin1Char(':'), QLatin1String("%3A"))
                .replace(QLatin1Char(';'), QLatin1String("%3B"));
            return QStringLiteral("link:") + address + QLatin1Char(';');
        }
        // The run without a link around the offset.
        int start = 0, end = count;
        // The plain run stretches from the latest link end at or before the offset to the earliest
        // link start after it. With links [2,5) and [9,12), offset 6 gives [5,9).
        for (const auto& link : page->pageText()->links()) {
            if (link.end <= offset) start = std::max(start, link.end);
            if (link.start > offset) end = std::min(end, link.start);
        }
        *startOffset = start;
        *endOffset = end;
        return {};
    }

private:
    ReaderPagingView* view() const { return static_cast<ReaderPagingView*>(widget()); }
};

QAccessibleInterface* pageAccessible(const QString&, QObject* object) {
    if (auto* view = qobject_cast<ReaderPagingView*>(object)) return new PageAccessible(view);
    return nullptr;
}

} // namespace

ReaderPagingView::ReaderPagingView(QWidget* parent) : QWidget(parent) {
    // The static's initialiser runs only on the first construction, so the factory is installed
    // once; the comma operator just gives it a bool to store.
    static const bool installed = (QAccessible::installFactory(pageAccessible), true);
    (void)installed;
}

QString ReaderPagingView::text() const {
    if (!page_ || !page_->pageText()) return {};
    return page_->pageText()->text();
}

void ReaderPagingView::showPage(ReaderContentPage* page) {
    // A page view that went leaves a null pointer behind: what was told of it goes too.
    if (page == page_ && page) return;
    // The old page's connection is dropped so that a late textRead from that page cannot change
    // what this view announces.
    if (textRead_) QObject::disconnect(textRead_);
    page_ = page;
    caret_ = 0;
    if (page) {
        textRead_ = connect(page, &ReaderContentPage::textRead, this, [this] { textChanged(); });
        // The connection is made before readText, so the signal is caught even if the text becomes
        // ready at once.
        page->readText();
    }
    // Announces straight away: the text may already be read, and for a null page the empty text
    // replaces what was told before.
    textChanged();
}

void ReaderPagingView::textChanged() {
    const QString now = text();
    // Nothing is sent when the text matches what was last told, so a textRead for unchanged text
    // is not announced twice.
    if (now == told_) return;
    const QString before = told_;
    told_ = now;
    // told_ and the caret are updated even when no assistive technology is active, and the caret
    // is clamped before any cursor event so that it never lies past the new text.
    caret_ = std::clamp(caret_, 0, static_cast<int>(now.size()));
    if (!QAccessible::isActive()) return;
    // The update reports a change from offset 0, old text out and new text in, so a screen reader
    // takes it as the whole text replaced.
    QAccessibleTextUpdateEvent update(this, 0, before, now);
    QAccessible::updateAccessibility(&update);
    QAccessibleTextCursorEvent cursor(this, caret_);
    QAccessible::updateAccessibility(&cursor);
}

void ReaderPagingView::setCaret(int offset) {
    // size() itself is a valid caret, just after the last unit.
    offset = std::clamp(offset, 0, static_cast<int>(text().size()));
    if (offset == caret_) return;
    caret_ = offset;
    if (!QAccessible::isActive()) return;
    QAccessibleTextCursorEvent cursor(this, caret_);
    QAccessible::updateAccessibility(&cursor);
}

bool ReaderPagingView::moveCaretByLine(int direction) {
    if (!page_ || !page_->pageText()) return false;
    // Returns false and leaves the caret where it is when there is no page, no text yet, or no
    // line in that direction.
    const int next = page_->pageText()->lineStart(caret_, direction);
    if (next < 0) return false;
    setCaret(next);
    return true;
}

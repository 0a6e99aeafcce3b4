/*
 * Shows a QLineEdit's whole text on several lines while it has no focus. linesAt splits the text
 * with wrappedLines at the width that textRectAt gives, and heightForWidth adds one line spacing
 * for each line past the first. sizeHint and minimumSizeHint report that height for the current
 * width. A text change or a width change calls updateGeometry, so layouts ask for the height
 * again. paintEvent leaves drawing to QLineEdit while the field has the focus or the text fits on
 * one line, and otherwise draws the frame and each line itself.
 */
#include "ui/WrappingLineEdit.h"

#include "ui/PlainText.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>

namespace ui {

namespace {

// QLineEdit keeps two pixels of its own inside its contents on each side.
constexpr int kInnerMargin = 2;

} // namespace

WrappingLineEdit::WrappingLineEdit(QWidget* parent) : QLineEdit(parent) {
    // The height follows the number of lines.
    connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
}

// Works for any width, not only the current one, so that a layout can ask heightForWidth about a
// width the field does not have yet.
QRect WrappingLineEdit::textRectAt(int width) const {
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    opt.rect.setWidth(width);
    return style()
        ->subElementRect(QStyle::SE_LineEditContents, &opt, this)
        .marginsRemoved(textMargins())
        .adjusted(kInnerMargin, 0, -kInnerMargin, 0);
}

QStringList WrappingLineEdit::linesAt(int width) const {
    // Empty text and the non-Normal echo modes stay one line, so paintEvent leaves them to
    // QLineEdit, which draws them in their own way.
    if (text().isEmpty() || echoMode() != Normal) return {text()};
    // The width is at least 1, so a very narrow field never passes zero or a negative width to
    // wrappedLines.
    return wrappedLines(text(), fontMetrics(), std::max(textRectAt(width).width(), 1));
}

int WrappingLineEdit::heightForWidth(int width) const {
    const int oneLine = QLineEdit::sizeHint().height();
    const auto lines = static_cast<int>(linesAt(width).size());
    // Example: a one-line height of 30, a line spacing of 17 and 3 lines give 30 + 2 × 17 = 64.
    return oneLine + std::max(lines - 1, 0) * fontMetrics().lineSpacing();
}

QSize WrappingLineEdit::sizeHint() const {
    QSize s = QLineEdit::sizeHint();
    s.setHeight(heightForWidth(width()));
    return s;
}

QSize WrappingLineEdit::minimumSizeHint() const {
    QSize s = QLineEdit::minimumSizeHint();
    s.setHeight(heightForWidth(width()));
    return s;
}

void WrappingLineEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    // Its size hint is its height at its width: a new width may take another number of lines.
    if (e->size().width() != e->oldSize().width()) updateGeometry();
}

void WrappingLineEdit::paintEvent(QPaintEvent* e) {
    const QStringList lines = linesAt(width());
    // While the field has the focus, QLineEdit's own drawing is kept so that the caret and the
    // selection show.
    if (hasFocus() || lines.size() <= 1) {
        QLineEdit::paintEvent(e);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    const QRect r = textRectAt(width());
    const QFontMetrics fm = fontMetrics();
    // The block's height is n line spacings minus the leading after the last line; the block is
    // centred, or starts at the top when it is taller than the rect.
    const int tall = static_cast<int>(lines.size()) * fm.lineSpacing() - fm.leading();
    int y = r.top() + std::max(0, (r.height() - tall) / 2);
    p.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::Text));
    for (const QString& line : lines) {
        p.drawText(QRect(r.left(), y, r.width(), fm.height()),
                   int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
}

} // namespace ui

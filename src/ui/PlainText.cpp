#include "ui/PlainText.h"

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
        const bool prevIsWord = i > 0 && !text[i - 1].isSpace();
        if (c == ',' || c == '@' || c == '/' || ((c == '.' || c == '-' || c == '_') && prevIsWord))
            out += zwsp;
    }
    return out;
}

QString withBreaksAfterCommas(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == ',' && i + 1 < text.size() && !text[i + 1].isSpace()) out += QChar(0x200B);
    }
    return out;
}

TextView::TextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
}

void TextView::setFitsText(bool fits) {
    fitsText_ = fits;
    if (fits) {
        // Lined up with the labels around it.
        document()->setDocumentMargin(0);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }
    fitHeight();
}

void TextView::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    fitHeight();
}

void TextView::fitHeight() {
    if (!fitsText_) return;
    const qreal margin = document()->documentMargin();
    const qreal width = std::max<qreal>(viewport()->width() - 2 * margin, 1);
    QTextOption option = document()->defaultTextOption();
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
    if (wanted != this->height()) setFixedHeight(wanted);
}

} // namespace ui

#include "ui/PlainText.h"

#include <QTextEdit>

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
}

} // namespace ui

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

TextView::TextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

} // namespace ui

/*
 * Implements the length rule and the guard that checks each user edit. The guard keeps the last
 * accepted text, reduces each new widget text to one replaced range against it, then accepts the
 * new text or writes the old one back; restoring_ silences the signals its own writes cause.
 */
#include "viewers/TextChangeGuard.h"

#include <QTextCursor>
#include <algorithm>

namespace viewers {

bool allowsTextChange(qsizetype currentLength, qsizetype start, qsizetype length,
                      qsizetype replacementLength, qsizetype limit) {
    if (start < 0 || length < 0 || start + length > currentLength) return false;
    qsizetype newLength = currentLength - length + replacementLength;
    // With 10 units and limit 10, replacing 2 at 3 by 4 gives 12 and is refused; replacing 4 by 1
    // gives 7 and passes even above the limit.
    return newLength < currentLength || newLength <= limit;
}

TextChangeGuard::TextChangeGuard(QPlainTextEdit* view, Test test)
    : QObject(view), view_(view), test_(std::move(test)) {
    accepted_ = view->toPlainText();
    // textChanged also fires on programmatic writes, hence restoring_; the line edit's textEdited
    // fires only for user edits.
    connect(view, &QPlainTextEdit::textChanged, this, [this] { changed(widgetText()); });
}

TextChangeGuard::TextChangeGuard(QLineEdit* field, Test test)
    : QObject(field), field_(field), test_(std::move(test)) {
    accepted_ = field->text();
    connect(field, &QLineEdit::textEdited, this, [this](const QString& now) { changed(now); });
}

QString TextChangeGuard::widgetText() const {
    if (view_) return view_->toPlainText();
    if (field_) return field_->text();
    return {};
}

void TextChangeGuard::setText(const QString& text) {
    accepted_ = text;
    restoring_ = true;
    if (view_) view_->setPlainText(text);
    if (field_) field_->setText(text);
    restoring_ = false;
}

void TextChangeGuard::changed(const QString& now) {
    if (restoring_ || now == accepted_) return;
    // The edit is what lies between the common beginning and the common end.
    const qsizetype oldLen = accepted_.size();
    const qsizetype newLen = now.size();
    qsizetype prefix = 0;
    const qsizetype most = std::min(oldLen, newLen);
    while (prefix < most && accepted_[prefix] == now[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix is capped at most - prefix so it never overlaps the prefix: "abc" to "abxc" gives
    // prefix 2 and suffix 1, so 0 removed and "x" inserted at 2.
    while (suffix < most - prefix && accepted_[oldLen - 1 - suffix] == now[newLen - 1 - suffix])
        ++suffix;
    const qsizetype removed = oldLen - prefix - suffix;
    const QString replacement = now.mid(prefix, newLen - prefix - suffix);
    if (!test_ || test_(prefix, removed, replacement)) {
        accepted_ = now;
        return;
    }
    putBack();
}

void TextChangeGuard::putBack() {
    restoring_ = true;
    if (view_) {
        QTextCursor cursor = view_->textCursor();
        int position = cursor.position();
        view_->setPlainText(accepted_);
        cursor = view_->textCursor();
        // The cursor is clamped because the refused edit may have left it past the end of the
        // restored text.
        cursor.setPosition(std::min<int>(position, static_cast<int>(accepted_.size())));
        view_->setTextCursor(cursor);
    }
    if (field_) {
        int position = field_->cursorPosition();
        field_->setText(accepted_);
        field_->setCursorPosition(std::min<int>(position, static_cast<int>(accepted_.size())));
    }
    restoring_ = false;
}

} // namespace viewers

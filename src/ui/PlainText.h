#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QString>

namespace ui {

// Cloud and user text is shown as plain text, never as rich text: every label under the widget
// is switched to plain text and every text editor refuses rich text.
void enforcePlainText(QWidget* root);

// Sets a label's text as plain text.
void setPlainText(QLabel* label, const QString& text);

// A read-only, scrollable view of a long plain text.
class TextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);
    void setText(const QString& text) { setPlainText(text); }
    QString text() const { return toPlainText(); }
};

} // namespace ui

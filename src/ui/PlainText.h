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

// The text as a wrapped label shows it: a break opportunity (a zero-width space) after each
// comma of a multi-value text, and after '@' and '/' and inside dotted or hyphenated names of a
// long word such as an e-mail address, so that no word runs past the label's edge.
QString withBreakOpportunities(const QString& text);
// Only the break opportunities after the commas of a multi-value text ("a,b,c").
QString withBreaksAfterCommas(const QString& text);

// A read-only, scrollable view of a long plain text. With fitsText it is as tall as its text at
// its width and never scrolls (a short introduction above a form).
class TextView : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(bool fitsText READ fitsText WRITE setFitsText)
public:
    explicit TextView(QWidget* parent = nullptr);
    void setText(const QString& text) { setPlainText(text); }
    QString text() const { return toPlainText(); }

    bool fitsText() const { return fitsText_; }
    void setFitsText(bool fits);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitHeight();
    bool fitsText_ = false;
};

} // namespace ui

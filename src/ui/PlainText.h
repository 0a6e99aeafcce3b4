#pragma once

#include <QFontMetrics>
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
// The lines of the text as a reader expects them in that width: broken between words; a word
// (a path, an address) broken only when it cannot fit whole on a line of its own, and then after
// "/", "@", "." or "-" (anywhere only in a part that has none and is still too wide). Line breaks
// of the text stay.
QStringList wrappedLines(const QString& text, const QFontMetrics& metrics, int width);

// A label showing its whole text in lines broken as wrappedLines breaks them, in any width its
// layout gives it.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return full_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    int textWidth(int width) const;
    void rewrap();
    QString full_;
};

// Only the break opportunities after the commas of a multi-value text ("a,b,c").
QString withBreaksAfterCommas(const QString& text);

// A read-only, scrollable view of a long plain text, read by a caret that the keys move (by line,
// and by word with Ctrl) and that screen readers follow. With fitsText it is as tall as its text
// at its width, never scrolls and Tab passes it by (a short introduction above a form).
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
    void changeEvent(QEvent* e) override;

private:
    void applyInteraction();
    void fitHeight();
    bool fitsText_ = false;
};

} // namespace ui

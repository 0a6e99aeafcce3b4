#pragma once

#include <QLineEdit>
#include <QStringList>

namespace ui {

// A one-line field that shows its whole text while the user is not typing in it: a text wider
// than the field goes on to further lines (between words, or after "@", "." or "-" in an address)
// and the field is as tall as they need. With the focus it edits as any line field does.
class WrappingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit WrappingLineEdit(QWidget* parent = nullptr);

    // The lines shown without the focus in a field of that width.
    QStringList linesAt(int width) const;
    // Where the text is drawn in a field of that width.
    QRect textRectAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

} // namespace ui

#pragma once

#include <QString>
#include <QWidget>

// One link of a document page as the keyboard and a screen reader meet it: a transparent control
// over the link's area that Tab reaches, the focus ring surrounds, and Return follows. It is an
// object of role Link to a screen reader, named by the link's text and where it leads, with a
// press action. Pointer input passes through it to the page.
class ReaderLinkView : public QWidget {
    Q_OBJECT
public:
    // `index`: the link's place in the page's list of links.
    ReaderLinkView(int index, QWidget* parent);

    int index() const { return index_; }
    // What a screen reader hears: the text the link covers (empty before the page's text is
    // read, or for a link over a picture) and the address.
    QString linkText() const { return text_; }
    QString address() const { return address_; }
    void setDescription(const QString& text, const QString& address);

    // Follows the link (Return, Enter, a screen reader's press).
    void press();

    // Room round the link's area, so that the ring drawn inside the control leaves it clear.
    static constexpr int kMargin = 5;

signals:
    void pressed(int index);

private:
    int index_;
    QString text_;
    QString address_;
};

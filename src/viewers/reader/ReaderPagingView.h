#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class ReaderContentPage;

// The reader's paging view. It holds the keyboard focus and is what a screen reader reads: it is
// named after the page shown and offers that page's text, with a reading caret that the Up and
// Down keys move by lines.
class ReaderPagingView : public QWidget {
    Q_OBJECT
public:
    explicit ReaderPagingView(QWidget* parent = nullptr);

    // The page shown; its text is read (off the main thread) and a screen reader is told.
    void showPage(ReaderContentPage* page);
    ReaderContentPage* page() const { return page_; }
    // The text a screen reader gets: the page's, empty until it is read or without a page.
    QString text() const;

    int caret() const { return caret_; }
    void setCaret(int offset);
    // The caret to the start of the next (1) or previous (-1) line; false when there is none.
    bool moveCaretByLine(int direction);

private:
    void textChanged();

    QPointer<ReaderContentPage> page_;
    QMetaObject::Connection textRead_;
    int caret_ = 0;
    QString told_; // the text a screen reader was last told of
};

#pragma once

#include "platform/pdf/PageText.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

// A page's text as a screen reader reads it: the lines in reading order, each ended by a line
// break, a blank line between blocks, with the box of every character (UTF-16 unit) in the page
// view's units and the ranges its links cover.
class ReaderPageText {
public:
    struct Link {
        QRectF rect;     // in the page view's units, normalised
        QString address; // where it leads, as a user is told
    };
    struct LinkRange {
        int start = 0, end = 0; // [start, end) in the text
        QString address;
        int index = 0; // the link's place in the list the text was made with
    };

    ReaderPageText() = default;
    // `origin`: the page's top left in page space. A character belongs to the first link whose
    // rectangle holds its centre.
    ReaderPageText(const platform::pdf::PageText& text, QPointF origin,
                   const std::vector<Link>& links);

    const QString& text() const { return text_; }
    int size() const { return static_cast<int>(text_.size()); }
    // The character's box in the page view's units; empty for a break and out of range.
    QRectF box(int offset) const;
    // The character whose box holds the point (page view's units), else the nearest on the
    // line the point is on; -1 when the point is on no line.
    int offsetAt(QPointF point) const;
    const std::vector<LinkRange>& links() const { return links_; }
    // The link holding the offset, if any.
    const LinkRange* linkAt(int offset) const;
    // Where the line after (direction 1) or before (-1) the offset's line starts; -1 when there
    // is none.
    int lineStart(int offset, int direction) const;

private:
    QString text_;
    std::vector<QRectF> boxes_; // one per UTF-16 unit
    std::vector<LinkRange> links_;
};

/*
 * Turns a page's PDF text blocks into one string that a screen reader can read, and answers
 * position questions about it. The constructor flattens the blocks into text_ and keeps one box
 * per UTF-16 unit in boxes_. While it does so, it also records which link each unit falls in, then
 * turns that into link ranges sorted by start. box, offsetAt, linkAt and lineStart all read the
 * same flattened text and boxes, so an offset from any one of them indexes the others.
 */
#include "viewers/reader/ReaderPageText.h"

#include <algorithm>
#include <limits>

ReaderPageText::ReaderPageText(const platform::pdf::PageText& text, QPointF origin,
                               const std::vector<Link>& links) {
    std::vector<int> linkOf; // per UTF-16 unit: index into `links`, or -1
    // Each UTF-16 unit of s gets its own copy of the box and link, so a character outside the BMP
    // takes two entries and text_, boxes_ and linkOf always stay the same length.
    auto append = [&](const QString& s, const QRectF& box, int link) {
        text_ += s;
        for (qsizetype i = 0; i < s.size(); ++i) {
            boxes_.push_back(box);
            linkOf.push_back(link);
        }
    };
    for (std::size_t b = 0; b < text.blocks.size(); ++b) {
        // This break and the one that ends the previous block's last line together make the blank
        // line between blocks; blocks [["ab"], ["c"]] give "ab\n\nc\n".
        if (b > 0) append(QStringLiteral("\n"), QRectF(), -1);
        for (const auto& line : text.blocks[b]) {
            for (const auto& ch : line.chars) {
                // Subtracting the origin puts the box in the page view's units, the same units as
                // the link rectangles and the points passed to offsetAt.
                const QRectF box(ch.box.x - origin.x(), ch.box.y - origin.y(), ch.box.width,
                                 ch.box.height);
                int link = -1;
                // The search stops at the first link that holds the centre, so where links overlap
                // the character goes to the earlier link in the list.
                for (std::size_t l = 0; l < links.size() && link < 0; ++l)
                    if (links[l].rect.contains(box.center())) link = static_cast<int>(l);
                const char32_t code = ch.code;
                append(QString::fromUcs4(&code, 1), box, link);
            }
            append(QStringLiteral("\n"), QRectF(), -1);
        }
    }
    // A link's range runs from its first character to its last; blanks and breaks between
    // its characters belong to it too.
    for (std::size_t l = 0; l < links.size(); ++l) {
        const auto first = std::find(linkOf.begin(), linkOf.end(), static_cast<int>(l));
        if (first == linkOf.end()) continue;
        const auto last = std::find(linkOf.rbegin(), linkOf.rend(), static_cast<int>(l));
        const int start = static_cast<int>(first - linkOf.begin());
        // For a reverse iterator, rend() - last is one past the matching index. With linkOf =
        // [-1,2,2,-1,2], link 2 gets first = 1 and end = 5, so its range [1,5) also covers the
        // unlinked unit 3.
        const int end = static_cast<int>(linkOf.rend() - last);
        links_.push_back(LinkRange{start, end, links[l].address, static_cast<int>(l)});
    }
    // linkAt returns the first range that holds the offset, so after this sort, ranges that
    // overlap resolve to the one that starts earliest.
    std::sort(links_.begin(), links_.end(),
              [](const LinkRange& a, const LinkRange& b) { return a.start < b.start; });
}

QRectF ReaderPageText::box(int offset) const {
    // Breaks were stored with QRectF(), so they also return an empty box.
    if (offset < 0 || offset >= size()) return {};
    return boxes_[static_cast<std::size_t>(offset)];
}

int ReaderPageText::offsetAt(QPointF point) const {
    int nearest = -1;
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < size(); ++i) {
        const QRectF& b = boxes_[static_cast<std::size_t>(i)];
        // Breaks have empty boxes, so a point never resolves to a line break.
        if (b.isEmpty()) continue;
        if (b.contains(point)) return i;
        // Only characters whose vertical span includes the point compete, measured by the nearer
        // of their left and right edges. A point between lines matches none of them and gives -1.
        if (point.y() < b.top() || point.y() > b.bottom()) continue;
        const double distance =
            std::min(std::abs(point.x() - b.left()), std::abs(point.x() - b.right()));
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

const ReaderPageText::LinkRange* ReaderPageText::linkAt(int offset) const {
    for (const auto& link : links_)
        if (offset >= link.start && offset < link.end) return &link;
    return nullptr;
}

int ReaderPageText::lineStart(int offset, int direction) const {
    // An offset of size() is allowed, so a caret at the end of the text still finds its line.
    offset = std::clamp(offset, 0, size());
    // The start of the offset's own line.
    int start = offset;
    while (start > 0 && text_[start - 1] != QLatin1Char('\n'))
        --start;
    if (direction > 0) {
        const int lineBreak = static_cast<int>(text_.indexOf(QLatin1Char('\n'), start));
        // The text always ends with a break, so a break in the last unit means the offset is on
        // the final line and there is no next one.
        if (lineBreak < 0 || lineBreak + 1 >= size()) return -1;
        return lineBreak + 1;
    }
    if (start == 0) return -1;
    // Walks back from the break that ends the previous line. In "ab\ncd\n", offset 4 gives start
    // 3, and the walk returns 0; in "ab\n\nc\n", offset 4 returns 3, the blank line.
    int previous = start - 1;
    while (previous > 0 && text_[previous - 1] != QLatin1Char('\n'))
        --previous;
    return previous;
}

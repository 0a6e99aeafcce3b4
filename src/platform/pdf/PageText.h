#pragma once

#include "platform/pdf/Geometry.h"

#include <vector>

namespace platform::pdf {

// One character of a page's text: a Unicode code point and its box in page space.
struct TextChar {
    char32_t code = 0;
    Rect box;
};

// Characters that share a baseline, in the order they are read along it.
struct TextLine {
    std::vector<TextChar> chars;
    Rect box;
};

// A page's text as the renderer reads it: blocks (paragraphs) of lines, in the order the page
// draws them, which is the order its producer wrote them to be read. Characters wholly outside
// the page's box are left out.
struct PageText {
    std::vector<std::vector<TextLine>> blocks;
    // The page held more characters than kMaxChars; the rest is left out.
    bool truncated = false;

    // A page of text has a few thousand; the cap bounds what a hostile page can cost.
    static constexpr std::size_t kMaxChars = 200000;
};

} // namespace platform::pdf

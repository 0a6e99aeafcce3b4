/*
 * Checks path::isMalformed on a table of path texts: a path is malformed when some segment between
 * slashes is empty or exactly "." or "..", while one leading or trailing slash and dots inside a
 * segment are accepted.
 */
#include "platform/rtdb/Types.h"

#include <gtest/gtest.h>

using platform::rtdb::path::isMalformed;

TEST(Path, AServersPathIsMalformedWhenASegmentIsEmptyOrADot) {
    const struct {
        const char* text;
        bool malformed;
    } cases[] = {
        {"", false},         {"/", false},
        {"/a", false},       {"a/b", false},
        {"/a/b/", false},    {"a/", false},
        {"/v1.2..3", false}, {"/.a/b.", false},
        {"//", true},        {"///", true},
        {"//a", true},       {"a//b", true},
        {"/a//", true},      {"//9004//post_title", true},
        {"/.", true},        {"/a/..", true},
        {"./a", true},       {"a/./b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isMalformed(c.text), c.malformed) << c.text;
}

// libFuzzer target: strings written as "\u" escapes of any UTF-16 code units, lone surrogates
// among them, read as a browser's text would be: each lone surrogate as U+FFFD, the rest kept,
// and the record around them whole, by the JSON reader and by the database tree's reader.
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/rtdb/Node.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// What the units mean, decoded on their own terms.
std::string expectedText(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        const bool high = u >= 0xd800 && u <= 0xdbff;
        const bool low = u >= 0xdc00 && u <= 0xdfff;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
            appendUtf8(out, 0x10000 + ((u - 0xd800) << 10) + (units[i + 1] - 0xdc00));
            ++i;
        } else if (high || low) {
            appendUtf8(out, 0xfffd);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units.push_back(std::uint16_t(data[i] << 8 | data[i + 1]));
    std::string escaped;
    char hex[8];
    for (std::uint16_t u : units) {
        std::snprintf(hex, sizeof hex, "\\u%04x", unsigned(u));
        escaped += hex;
    }
    const std::string text = "{\"t\":\"" + escaped + "\",\"n\":1}";
    const std::string expected = expectedText(units);

    const platform::Json value = platform::json::parseOrNull(text);
    if (!value.is_object()) fail("the record is refused");
    if (value["t"] != expected) fail("the text differs from its code units' meaning");
    if (value["n"] != 1) fail("the value beside the text is lost");

    const auto tree = platform::rtdb::Node::parse(text);
    if (!tree || !*tree) fail("the tree reader refuses the record");
    if (platform::rtdb::Node::toJson(*tree) != value) fail("the tree reader reads it otherwise");
    return 0;
}

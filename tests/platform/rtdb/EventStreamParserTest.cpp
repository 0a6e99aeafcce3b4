/*
 * Checks that EventStreamParser turns a server-sent event stream into the same (type, data) pairs
 * however the bytes are split across feed() calls: whole, in two pieces at every cut, or one byte
 * at a time. The other tests cover the three ways feeding stops. A byte cap that sets
 * overflowed(), a sink answering false that leaves overflowed() unset, and growWithin, whose
 * buffer must reach a large cap while only small buffers are ever copied.
 */
#include "platform/rtdb/EventStreamParser.h"

#include <algorithm>
#include <gtest/gtest.h>

using platform::rtdb::EventStreamParser;

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// Mixes CRLF, LF and lone CR line ends, a comment line, a field with no space after its colon, an
// event with no name and one with no data.
const std::string kStream = ": a comment\r\n"
                            "event: put\r\n"
                            "data: {\"path\":\"/\",\r\n"
                            "data: \"data\":1}\r\n"
                            "\r\n"
                            "event: keep-alive\n"
                            "data: null\n"
                            "\n"
                            "event:patch\r"
                            "data:{}\r"
                            "\r"
                            "data: unnamed\n\n"
                            "event: nodata\n\n";

// The comment and the data-less "nodata" event yield nothing, the two data lines of "put" are
// joined with "\n", and the unnamed event is typed "message".
const Events kExpected{{"put", "{\"path\":\"/\",\n\"data\":1}"},
                       {"keep-alive", "null"},
                       {"patch", "{}"},
                       {"message", "unnamed"}};

// A fresh parser per call, so no state carries over between splits; every feed must report
// success.
Events parse(const std::vector<std::string>& chunks) {
    EventStreamParser parser(1 << 20);
    Events out;
    for (const auto& chunk : chunks)
        EXPECT_TRUE(parser.feed(chunk, [&](EventStreamParser::Event&& e) {
            out.emplace_back(e.type, e.data);
            return true;
        }));
    return out;
}

} // namespace

TEST(EventStreamParser, SameEventsWhereverTheStreamIsCut) {
    EXPECT_EQ(parse({kStream}), kExpected);
    // The cuts include those between a "\r" and its "\n": if that pair ended two lines, the blank
    // second line would send "put" early with only its first data line, and the comparison would
    // fail.
    for (std::size_t cut = 1; cut < kStream.size(); ++cut)
        ASSERT_EQ(parse({kStream.substr(0, cut), kStream.substr(cut)}), kExpected)
            << "cut at " << cut;
    std::vector<std::string> bytes;
    for (char c : kStream)
        bytes.emplace_back(1, c);
    EXPECT_EQ(parse(bytes), kExpected);
}

TEST(EventStreamParser, AnEventAboveTheCapStopsTheParser) {
    EventStreamParser parser(64);
    int events = 0;
    // The comma operator counts the event and then answers true, so only the cap can stop this
    // parser.
    auto sink = [&](EventStreamParser::Event&&) { return ++events, true; };
    EXPECT_TRUE(parser.feed("event: put\ndata: small\n\n", sink));
    EXPECT_EQ(events, 1);
    // Growing without a line end, then across several data lines: both are caught.
    EXPECT_FALSE(parser.feed("data: " + std::string(100, 'x'), sink));
    EXPECT_TRUE(parser.overflowed());
    EventStreamParser lines(64);
    bool ok = true;
    // Each line adds 10 data bytes and never completes an event, so the joined data passes 64
    // within seven lines. The loop stops at the first failed feed.
    for (int i = 0; i < 10 && ok; ++i)
        ok = lines.feed("data: 0123456789\n", sink);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(lines.overflowed());
    // Neither over-cap event reached the sink; the count still holds only the first small event.
    EXPECT_EQ(events, 1);
}

TEST(EventStreamParser, ASinkThatAnswersFalseStopsIt) {
    EventStreamParser parser(1024);
    int events = 0;
    EXPECT_FALSE(parser.feed("data: 1\n\ndata: 2\n\n", [&](EventStreamParser::Event&&) {
        ++events;
        return false;
    }));
    EXPECT_EQ(events, 1);
    // A refusal by the sink is told apart from an overflow by this flag staying false.
    EXPECT_FALSE(parser.overflowed());
}

TEST(EventStreamParser, ABufferGrowsToItsCapCopyingOnlyASmallStart) {
    // What a copy leaves behind can stay with the allocator of the stream's thread: only small
    // buffers may be given up on the way to the cap.
    const std::size_t cap = std::size_t(64) << 20;
    // An odd piece size keeps the requested sizes from landing on powers of two.
    const std::string piece(16 * 1024 + 7, 'x');
    std::string buffer;
    std::size_t largestCopy = 0;
    // The 64 MiB cap fits 4094 pieces of 16391 bytes, so the loop grows about four thousand times.
    while (buffer.size() + piece.size() <= cap) {
        const char* before = buffer.data();
        const std::size_t held = buffer.size();
        EventStreamParser::growWithin(buffer, buffer.size() + piece.size(), cap);
        // A moved data pointer means a reallocation copied everything held so far. The largest
        // such copy is what gets bounded.
        if (buffer.data() != before) largestCopy = std::max(largestCopy, held);
        buffer.append(piece);
    }
    EXPECT_LE(largestCopy, EventStreamParser::kSmallBuffer);
    EXPECT_LE(buffer.capacity(), cap + 64);
}

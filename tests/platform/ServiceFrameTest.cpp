// The service protocol's frame layer: the codec byte by byte, and the
// splitter that cuts a connection's bytes into frames with its deadlines.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/service/FrameSplitter.hpp"
#include "platform/service/ServiceFrame.hpp"

namespace {

using platform::service::FrameSplitter;
using platform::service::ServiceFrame;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// EncodedSize gives the buffer room before the write; the resize then cuts it to the count
// EncodeFrame returns, so comparisons with expected frames see written bytes only.
Bytes Encode(const Bytes& data) {
    Bytes out(ServiceFrame::EncodedSize(data.size()));
    out.resize(ServiceFrame::EncodeFrame(data.data(), data.size(), out.data()));
    return out;
}

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The decoded data, or the decoder's error as a text.
std::string Decode(const Bytes& frame, std::size_t outSize = 4096) {
    // The buffer is outSize bytes and the decoder must keep one of them for a closing zero, so a
    // successful n has to stay below outSize for the check at out[n] to be in range. The text is
    // built from n and not from that zero, because data may contain zeros itself.
    std::vector<std::uint8_t> out(outSize);
    const int n = ServiceFrame::DecodeFrame(frame.data(), frame.size(), out.data(), out.size());
    if (n < 0) return "error " + std::to_string(n);
    EXPECT_EQ(out[static_cast<std::size_t>(n)], 0);
    return std::string(out.begin(), out.begin() + n);
}

TEST(ServiceFrame, EncodesByteExact) {
    // The check byte is the XOR of the bytes between STX and ETX, with ETX included and the
    // address left out: for "9", 0x39 ^ 0x03 = 0x3A. Escaped data counts as sent: 0x0D travels as
    // 0xFF 0x8D, and 0xFF ^ 0x8D ^ 0x03 = 0x71. Empty data leaves ETX alone, so the check byte is
    // 0x03.
    const struct {
        Bytes data;
        Bytes frame;
    } cases[] = {
        {B("9"), {0x01, 0x30, 0x31, 0x02, 0x39, 0x03, 0x3A}},
        {{}, {0x01, 0x30, 0x31, 0x02, 0x03, 0x03}},
        {{0x0D}, {0x01, 0x30, 0x31, 0x02, 0xFF, 0x8D, 0x03, 0x71}},
        {{0xFF}, {0x01, 0x30, 0x31, 0x02, 0xFF, 0xFF, 0x03, 0x03}},
        {{0x00, 0x16}, {0x01, 0x30, 0x31, 0x02, 0x00, 0x16, 0x03, 0x15}},
        {B("MANZ"), {0x01, 0x30, 0x31, 0x02, 0x4D, 0x41, 0x4E, 0x5A, 0x03, 0x1B}},
        {B("0750"), {0x01, 0x30, 0x31, 0x02, 0x30, 0x37, 0x35, 0x30, 0x03, 0x01}},
        {B("SLV"), {0x01, 0x30, 0x31, 0x02, 0x53, 0x4C, 0x56, 0x03, 0x4A}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(c.data), c.frame);
        EXPECT_EQ(Decode(c.frame), std::string(c.data.begin(), c.data.end()));
    }
    // The ready-made failure answer must equal the frame of the first row, whose data is "9".
    EXPECT_EQ(ServiceFrame::Failure(), std::string("\x01\x30\x31\x02\x39\x03\x3A", 7));
}

TEST(ServiceFrame, EveryByteValueRoundTrips) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    const Bytes frame = Encode(all);
    // Six bytes frame the data: SOH, two address characters, STX, ETX and the check byte. The 21
    // values 0x01-0x15 and 0xFF take two bytes each, which adds 22 and gives 284 in total; 0x00
    // passes unescaped.
    EXPECT_EQ(frame.size(), 6u + 256u + 22u);  // 0x01-0x15 and 0xFF escaped
    std::vector<std::uint8_t> out(4096);
    ASSERT_EQ(ServiceFrame::DecodeFrame(frame.data(), frame.size(), out.data(), out.size()), 256);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), out.begin()));
    for (int i = 0; i < 256; ++i) {
        const Bytes one{static_cast<std::uint8_t>(i)};
        // Two bytes are the least that can work, one for the data and one for the closing zero.
        // The 0xAA filling shows that a decoded 0x00 was really written.
        std::uint8_t decoded[2] = {0xAA, 0xAA};
        const Bytes f = Encode(one);
        ASSERT_EQ(ServiceFrame::DecodeFrame(f.data(), f.size(), decoded, sizeof decoded), 1) << i;
        EXPECT_EQ(decoded[0], i);
    }
}

TEST(ServiceFrame, DecoderCases) {
    const Bytes manz = Encode(B("MANZ"));
    // The check byte stays as it was for address 01 in both changed copies, since it does not
    // cover the address. AA is accepted like 01, while 02 is refused with the same -1 as an
    // incomplete frame.
    Bytes toAA = manz;
    toAA[1] = 'A';
    toAA[2] = 'A';
    Bytes to02 = manz;
    to02[2] = '2';
    Bytes badCheck = manz;
    badCheck.back() ^= 0x40;
    // A data byte 0x01 would be sent escaped as 0xFF 0x81, so a bare 0x01 among the data can only
    // start a new frame. The decoder must give up the "AB" begun here and return the frame that
    // follows.
    Bytes soHinside = {0x01, 0x30, 0x31, 0x02, 0x41, 0x42};
    soHinside.insert(soHinside.end(), manz.begin(), manz.end());
    Bytes zeroInside = Encode(Bytes{'E', 'C', 'H', 'O', 'a', 0x00, 'b'});
    Bytes trailing = manz;
    trailing.insert(trailing.end(), {0x0D, 0x0A});
    const struct {
        const char* what;
        Bytes in;
        std::string expected;
    } cases[] = {
        {"address AA", toAA, "MANZ"},
        {"address 02", to02, "error -1"},
        {"wrong check byte", badCheck, "error -3"},
        {"no ETX yet", Bytes(manz.begin(), manz.end() - 2), "error -1"},
        {"no check byte yet", Bytes(manz.begin(), manz.end() - 1), "error -1"},
        {"junk before SOH",
         [&] {
             Bytes b = B("junk");
             b.insert(b.end(), manz.begin(), manz.end());
             return b;
         }(),
         "MANZ"},
        {"SOH inside the data restarts", soHinside, "MANZ"},
        {"bytes after the check byte", trailing, "MANZ"},
        {"zero byte inside", zeroInside, std::string("ECHOa\0b", 7)},
        {"empty input", {}, "error -1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.expected) << c.what;
    // The check byte 0x01 of "0750" is a check byte, not a new frame.
    EXPECT_EQ(Decode(Encode(B("0750"))), "0750");
    // Room for the data and its zero.
    EXPECT_EQ(Decode(manz, 5), "MANZ");
    // "MANZ" needs five bytes with its zero; with four the decoder reports -2 instead of returning
    // cut data.
    EXPECT_EQ(Decode(manz, 4), "error -2");
}

TEST(ServiceFrame, LongestFrame) {
    // 'x' needs no escape, so 4090 of them plus the six framing bytes make exactly 4096. The
    // decoder itself is bound by the output room and not by that frame size: 4095 data bytes still
    // fit the 4096-byte buffer with their zero, 4096 do not.
    const Bytes longest = Encode(Bytes(4090, 'x'));
    ASSERT_EQ(longest.size(), 4096u);
    EXPECT_EQ(Decode(longest), std::string(4090, 'x'));
    EXPECT_EQ(Decode(Encode(Bytes(4095, 'x'))), std::string(4095, 'x'));
    EXPECT_EQ(Decode(Encode(Bytes(4096, 'x'))), "error -2");
}

// --- splitter ----------------------------------------------------------------

struct Timeline {
    // The clock is moved by hand and stands still during Feed, so deadlines are tested without
    // sleeping and do not depend on the machine's speed.
    platform::Clock::time_point now{std::chrono::hours(1)};
    FrameSplitter splitter;
    std::vector<FrameSplitter::Item> items;

    // Feed may take only part of the input, so the rest is offered again until it is used up; the
    // loop relies on each call taking at least one byte. Empty input does not reach the splitter
    // at all.
    void Feed(const Bytes& bytes) {
        std::size_t used = 0;
        while (used < bytes.size()) used += splitter.Feed(bytes.data() + used, bytes.size() - used, now, 1000, items);
    }
    // Time moves first and expiry is checked afterwards, so a step that passes the deadline of a
    // partial frame adds its broken item here.
    void Wait(std::chrono::milliseconds step) {
        now += step;
        splitter.Expire(now, items);
    }
    // "F:<data>" for a frame, "9" for a broken item.
    std::vector<std::string> Results() const {
        std::vector<std::string> out;
        for (const auto& item : items) {
            if (item.broken) {
                out.push_back("9");
                continue;
            }
            // The splitter hands on the frame still encoded, so a wrong check byte or a foreign
            // address shows up only now, as "F:error -3" or "F:error -1".
            out.push_back("F:" + Decode(Bytes(item.frame.begin(), item.frame.end())));
        }
        return out;
    }
};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(FrameSplitter, CutsFramesAsTheyArrive) {
    const Bytes a = Encode(B("A1")), b = Encode(B("B2"));
    Bytes wrongCheck = Encode(B("C3"));
    wrongCheck.back() ^= 1;
    Bytes to02 = Encode(B("D4"));
    to02[2] = '2';
    const Bytes longest = Encode(Bytes(4090, 'x'));
    // One data byte more than the longest frame makes 4097 bytes. The splitter must report it as a
    // single broken item and still find the frame behind it.
    const Bytes tooLong = Encode(Bytes(4091, 'y'));
    // Stray bytes give no item when a frame precedes or follows them in the same segment, but
    // become one broken item when they stand alone until the deadline. After a 30 ms pause the
    // first part of a split frame has expired, and its remainder, having no SOH, counts as junk of
    // its own; hence two 9s.
    const struct {
        const char* what;
        std::vector<std::pair<Bytes, int>> steps;  // bytes, then ms waited after them
        std::vector<std::string> expected;
    } cases[] = {
        {"two frames in one segment", {{Cat({a, b}), 20}}, {"F:A1", "F:B2"}},
        {"a wrong check byte after a frame", {{Cat({a, wrongCheck}), 20}}, {"F:A1", "F:error -3"}},
        {"another address is handed on (answered 9)", {{to02, 20}}, {"F:error -1"}},
        {"CR LF after a frame is dropped", {{Cat({a, B("\r\n")}), 20}, {b, 20}}, {"F:A1", "F:B2"}},
        {"junk before a frame is dropped", {{Cat({B("xx"), a}), 20}}, {"F:A1"}},
        {"junk alone gives one 9", {{a, 0}, {B("junk"), 9}, {B("more"), 1}, {{}, 50}}, {"F:A1", "9"}},
        {"split frame within 10 ms",
         {{Bytes(a.begin(), a.begin() + 3), 5}, {Bytes(a.begin() + 3, a.end()), 20}},
         {"F:A1"}},
        {"split frame after 30 ms",
         {{Bytes(a.begin(), a.begin() + 3), 30}, {Bytes(a.begin() + 3, a.end()), 30}},
         {"9", "9"}},
        {"SOH in the data restarts the frame", {{Cat({Bytes(b.begin(), b.begin() + 5), a}), 20}}, {"F:A1"}},
        {"a frame of 4096 bytes", {{longest, 20}}, {"F:" + std::string(4090, 'x')}},
        {"a frame of 4097 bytes, then another", {{Cat({tooLong, a}), 20}}, {"9", "F:A1"}},
        {"the check byte may be SOH", {{Encode(B("0750")), 20}}, {"F:0750"}},
        {"no STX after the address",
         {{B("\x01"
             "01X"),
           20}},
         {"9"}},
    };
    for (const auto& c : cases) {
        Timeline t;
        for (const auto& [bytes, wait] : c.steps) {
            t.Feed(bytes);
            t.Wait(std::chrono::milliseconds(wait));
        }
        EXPECT_EQ(t.Results(), c.expected) << c.what;
        // Once the last wait is over nothing may be pending, or the caller would keep a timer
        // running for bytes already dealt with.
        EXPECT_FALSE(t.splitter.NextDeadline()) << c.what;
    }
}

TEST(FrameSplitter, StopsAtTheItemLimitAndKeepsTheRest) {
    Timeline t;
    Bytes many;
    for (int i = 0; i < 5; ++i) many = Cat({many, Encode(B("F" + std::to_string(i)))});
    // With a limit of 2 the splitter stops right after the second frame. Each frame here is 8
    // bytes, so it reports 16 used, and the caller has to offer the remaining 24 again.
    const std::size_t used = t.splitter.Feed(many.data(), many.size(), t.now, 2, t.items);
    EXPECT_EQ(t.items.size(), 2u);
    EXPECT_EQ(used, 2 * Encode(B("F0")).size());
    t.Feed(Bytes(many.begin() + static_cast<std::ptrdiff_t>(used), many.end()));
    EXPECT_EQ(t.Results(), (std::vector<std::string>{"F:F0", "F:F1", "F:F2", "F:F3", "F:F4"}));
}

TEST(FrameSplitter, DeadlineFollowsTheFirstByte) {
    Timeline t;
    const Bytes a = Encode(B("A1"));
    t.Feed(Bytes(a.begin(), a.begin() + 2));
    ASSERT_TRUE(t.splitter.NextDeadline());
    // The deadline is 10 ms after the first byte of the partial frame. At 9 ms nothing has
    // expired, and the completed frame comes out of Feed itself, without another Wait.
    EXPECT_EQ(*t.splitter.NextDeadline(), t.now + 10ms);
    t.Wait(9ms);
    EXPECT_TRUE(t.items.empty());
    t.Feed(Bytes(a.begin() + 2, a.end()));
    EXPECT_EQ(t.Results(), (std::vector<std::string>{"F:A1"}));
}

// Random data framed, concatenated and cut at random points: the splitter
// hands on exactly the frames sent; random bytes never make it hold more
// than one frame's limit, and every item it produces decodes within bounds.
TEST(FrameSplitterFuzz, RandomStreamsCutAtRandomPoints) {
    // The fixed seed repeats the same number sequence in each run, so a failing round can be
    // reproduced.
    std::mt19937 random(35);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> sent;
        Bytes stream;
        const int frames = 1 + static_cast<int>(random() % 20);
        for (int i = 0; i < frames; ++i) {
            // One length in about four may reach 2099 bytes, the others stay below 40. With some
            // 22 of 256 values doubled by escaping, 2099 random bytes encode to roughly 2285, well
            // under the 4096 a frame may have.
            Bytes data(random() % (random() % 4 == 0 ? 2100 : 40));
            for (auto& b : data) b = static_cast<std::uint8_t>(random());
            sent.emplace_back(data.begin(), data.end());
            stream = Cat({stream, Encode(data)});
        }
        Timeline t;
        for (std::size_t at = 0; at < stream.size();) {
            // Pieces of 1 to 300 bytes cut frames at arbitrary places, including between an escape
            // and its partner or before the check byte. No time passes between them, so a cut
            // cannot cause an expiry.
            const std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + random() % 300);
            t.Feed(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(at + n)));
            at += n;
        }
        std::vector<std::string> expected;
        for (const auto& s : sent) expected.push_back("F:" + s);
        ASSERT_EQ(t.Results(), expected) << "round " << round;
    }
    for (int round = 0; round < 300; ++round) {
        Timeline t;
        for (int chunk = 0; chunk < 20; ++chunk) {
            Bytes bytes(random() % 3000);
            for (auto& b : bytes) {
                const auto r = random() % 16;
                // A quarter of the bytes are forced to SOH, ETX, STX or the escape byte, so that
                // frame starts, ends and restarts happen far more often than in evenly random
                // data.
                b = r == 0 ? 0x01 : r == 1 ? 0x03 : r == 2 ? 0x02 : r == 3 ? 0xFF : static_cast<std::uint8_t>(random());
            }
            t.Feed(bytes);
            // Strictly less, because a frame that reaches the limit is either complete and handed
            // on or broken; a handed-on item may have the full size.
            ASSERT_LT(t.splitter.Held(), ServiceFrame::kMaxFrame);
            // Waits of 0 to 14 ms lie on both sides of the 10 ms deadline, so some partial frames
            // expire and others go on with the next chunk.
            t.Wait(std::chrono::milliseconds(random() % 15));
        }
        for (const auto& item : t.items) {
            if (item.broken) continue;
            ASSERT_LE(item.frame.size(), ServiceFrame::kMaxFrame);
            // The copy has exactly the frame's size, so a read past its end leaves the heap block,
            // where a memory checker can notice it.
            auto exact = std::make_unique<std::uint8_t[]>(item.frame.size());
            std::memcpy(exact.get(), item.frame.data(), item.frame.size());
            auto out = std::make_unique<std::uint8_t[]>(64);
            const int n = ServiceFrame::DecodeFrame(exact.get(), item.frame.size(), out.get(), 64);
            // The three error codes are acceptable for random input, -2 among them since the
            // output has only 64 bytes. A success must stay below 64 to leave room for the zero.
            ASSERT_TRUE(n >= -3 && n < 64);
        }
    }
}

}  // namespace

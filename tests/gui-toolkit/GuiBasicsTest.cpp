// Areas, string and number functions, sine table and the Shift-JIS lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gui-toolkit/GuiBitmap.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiTypes.hpp"

// Edges are inclusive, so the width is Right - Left + 1, here 13 - 10 + 1 = 4. The changing
// operations run on a copy, GuiArea(a), which leaves a with its starting edges for the checks that
// follow.
TEST(GuiArea, OperationsKeepInclusiveEdges) {
    GuiArea a(10, 20, 13, 29);
    EXPECT_EQ(a.Width(), 4);
    EXPECT_EQ(a.Height(), 10);
    // Shrinking by 5 moves the left edge to 15 and would move the right edge to 8; the crossed
    // edge is held at 15 instead. In the same way the bottom, 24, is held at the top, 25.
    EXPECT_EQ(GuiArea(a).Shrink(5), GuiArea(15, 25, 15, 25));  // never below one pixel
    EXPECT_EQ(GuiArea(a).Grow(2), GuiArea(8, 18, 15, 31));
    EXPECT_EQ(GuiArea(a).MoveTo(0, 0), GuiArea(0, 0, 3, 9));
    EXPECT_EQ(GuiArea(a).Shift(-10, 5), GuiArea(0, 25, 3, 34));
    const GuiArea disjoint = GuiArea::Intersection(a, GuiArea(100, 100, 110, 110));
    // Two areas without a common pixel give an inverted result, Right below Left, and IsEmpty has
    // to recognise it.
    EXPECT_LT(disjoint.Right, disjoint.Left);
    EXPECT_TRUE(disjoint.IsEmpty());
    EXPECT_EQ(GuiArea(a).Unite(GuiArea(0, 0, 1, 1)), GuiArea(0, 0, 13, 29));
    EXPECT_TRUE(a.Contains(13, 29));
    EXPECT_FALSE(a.Contains(14, 29));
    EXPECT_TRUE(a.Contains(GuiArea(10, 20, 13, 29)));
    // One shared corner pixel, (13, 29), already counts as an overlap; starting one column further
    // right does not.
    EXPECT_TRUE(a.Overlaps(GuiArea(13, 29, 50, 50)));
    EXPECT_FALSE(a.Overlaps(GuiArea(14, 29, 50, 50)));
    EXPECT_TRUE(a.Differs(GuiArea(10, 20, 13, 28)));
    // The word holds y in its upper and x in its lower 16 bits. Negative coordinates must survive
    // the round trip, so the lower half 0xFFFB has to be read back as -5.
    EXPECT_EQ(GuiPos::FromWord(GuiPos(-5, 7).ToWord()), GuiPos(-5, 7));
    EXPECT_EQ(GuiPos(3, 2).ToWord(), 0x00020003);
}

TEST(GuiLib, StringFunctions) {
    char16_t buf[40];
    EXPECT_EQ(std::u16string(GuiItoW(-42, buf, 10)), u"-42");
    // Base 16 shows the bit pattern of the value, while base 10 writes a minus sign.
    EXPECT_EQ(std::u16string(GuiItoW(-1, buf, 16)), u"ffffffff");
    EXPECT_EQ(std::u16string(GuiItoW(0, buf, 10)), u"0");
    EXPECT_EQ(std::u16string(GuiItoW(-2147483647 - 1, buf, 10)), u"-2147483648");
    EXPECT_EQ(std::u16string(GuiItoW(5, buf, 2)), u"101");
    // The wide parser stops at a leading blank and returns 0, whereas the narrow one below skips
    // blanks. Both end at the first character that is no digit.
    EXPECT_EQ(GuiWAtoi(u" 12"), 0);
    EXPECT_EQ(GuiWAtoi(u"-17x"), -17);
    EXPECT_EQ(GuiAtoi("  -12x"), -12);
    EXPECT_EQ(GuiAtoi("+7"), 7);
    EXPECT_EQ(GuiAtoi("abc"), 0);

    char16_t dst[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    GuiWStrNCopy(dst, u"abc", 3);
    EXPECT_EQ(dst[3], u'x');  // no terminator when n equals the length
    GuiWStrNCopy(dst, u"ab", 3);
    EXPECT_EQ(std::u16string(dst), u"ab");
    GuiWStrCat(dst, u"cd");
    GuiWStrNCat(dst, u"efgh", 2);
    // Two characters each from the copy, GuiWStrCat and GuiWStrNCat fill indices 0 to 5. The test
    // writes the terminator itself, so it does not depend on the bounded append doing so.
    dst[6] = 0;
    EXPECT_EQ(std::u16string(dst), u"abcdef");
    EXPECT_EQ(GuiWStrLen(u"hello"), 5);

    EXPECT_EQ(GuiStrCmp("ab", "abc"), -1);
    EXPECT_EQ(GuiStrCmp("abc", "ab"), 1);
    EXPECT_EQ(GuiStrCmp("ab", "ab"), 0);
    EXPECT_EQ(GuiStrCmp("\x80", "a"), -1);  // signed bytes sort below ASCII
    EXPECT_EQ(GuiStrNCmp("ab", "ab", 5), 0);
    EXPECT_EQ(GuiStrNCmp("abX", "abY", 2), 0);
    EXPECT_EQ(GuiStrNCmp("a", "ab", 5), -1);
}

TEST(GuiLib, SineTableIsTheDevicesNotRoundedSines) {
    EXPECT_EQ(GuiSineTable[46], 736);  // round(sin(46) * 1024) would be 737
    EXPECT_EQ(GuiSineTable[90], 1024);
    int differing = 0;
    for (int k = 0; k <= 90; ++k) differing += GuiSineTable[k] != std::lround(std::sin(k * M_PI / 180) * 1024);
    EXPECT_GT(differing, 0);
    struct Case {
        // The cases cover all four quadrants and angles outside one turn: 120 degrees gives the
        // sine of 60 and its negated cosine, and 450 gives the same as 90.
        int angle, sin, cos;
    } cases[] = {{-90, -1024, 0}, {450, 1024, 0},   {0, 0, 1024},      {180, 0, -1024},  {270, -1024, 0},
                 {30, 512, 887},  {120, 887, -512}, {210, -512, -887}, {300, -887, 512}, {-360, 0, 1024}};
    for (const Case& c : cases) {
        // No case expects 99, so an output that was not written shows up as a failure.
        int32_t s = 99, co = 99;
        GuiSinCos(c.angle, &s, &co);
        EXPECT_EQ(s, c.sin) << c.angle;
        EXPECT_EQ(co, c.cos) << c.angle;
    }
    int32_t s = 0;
    GuiSinCos(45, &s, nullptr);  // either output may be absent
    EXPECT_EQ(s, GuiSineTable[45]);
}

TEST(GuiLib, ShiftJisTable) {
    EXPECT_EQ(GuiShiftJisCount, 7883);
    EXPECT_EQ(GuiShiftJisToUnicode(0x82A0), u'\u3042');
    EXPECT_EQ(GuiShiftJisToUnicode(0x7F), u'\u203E');
    EXPECT_EQ(GuiShiftJisToUnicode(0x41), u'A');
    EXPECT_EQ(GuiShiftJisToUnicode(0xB1), u'\uFF71');
    EXPECT_EQ(GuiShiftJisToUnicode(0xF040), 0);  // user-defined range
    EXPECT_EQ(GuiShiftJisToUnicode(0), 0);
    EXPECT_EQ(GuiShiftJisToUnicode(0xFFFF), 0);
    // Every pair is found through its quarter.
    for (int i = 0; i < GuiShiftJisCount; ++i)
        ASSERT_EQ(GuiShiftJisToUnicode(GuiShiftJisTable[i].Code), GuiShiftJisTable[i].Char) << i;
}

TEST(GuiLib, DefaultFonts) {
    for (int kind : {0, 1, 6, 7, 8, 12, 16}) EXPECT_EQ(GuiDefaultFont(kind), &GuiFont16) << kind;
    for (int kind : {2, 3, 4, 5, 9, 10, 11, 13, 14, 15}) EXPECT_EQ(GuiDefaultFont(kind), &GuiFont13) << kind;
    for (const GuiFontPage* f : {&GuiFont16, &GuiFont13}) {
        EXPECT_EQ(f->FirstChar, 0);
        EXPECT_EQ(f->LastChar, 255);
        EXPECT_EQ(f->Type, 1);
        EXPECT_EQ(f->Ascent, f->Height);
        EXPECT_EQ(f->Descent, 0);
        EXPECT_EQ(f->Next, nullptr);
        // Glyph k spans the columns from Offsets[k] to Offsets[k + 1], which makes Offsets[256]
        // the width of the whole strip in pixels. It is rounded up to full bytes.
        EXPECT_EQ(f->BytesPerRow, (f->Offsets[256] + 7) / 8);
        EXPECT_EQ(f->Offsets[1] - f->Offsets[0], 0);  // control characters have no glyph
        EXPECT_GT(f->Offsets['A' + 1] - f->Offsets['A'], 0);
    }
    EXPECT_EQ(GuiFont16.Height, 16);
    EXPECT_EQ(GuiFont13.Height, 13);
}

/*
 * Pins down the edge behaviour of the string helpers for 8-bit Latin-1 text and 16-bit text: where
 * terminators go, how limits cut, and how numbers and durations are read and written. Most tests
 * run a table of inputs through one function or a narrow and wide pair and compare with exact
 * results. Limits come in two kinds that must not be confused: a count of characters, and a
 * capacity that includes the terminator. Several tests reuse one buffer from call to call, so the
 * order of their statements matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "firmware/core/StrLib.hpp"

namespace {

// A destination pre-filled with '#', so that untouched bytes show.
struct Dest {
    char text[16];
    Dest() { std::memset(text, '#', sizeof text); }
    // Reads by count instead of stopping at a terminator, because some of the copies under test
    // write none.
    std::string Bytes(std::size_t n) const { return std::string(text, n); }
};

}  // namespace

// StrNCpy writes a terminator only if the source ends within n: "abc" with 3 has none, with 4 it
// has one. StrNCopy terminates after at most n characters, so it can touch n + 1 bytes: "abcdef"
// with 3 writes four, and n = 0 still writes one. Neither pads the rest with zeros as strncpy
// does.
TEST(StrLib, BoundedCopyFamiliesPlaceTheTerminatorAsSpecified) {
    struct Row {
        const char* name;
        char* (*copy)(char*, const char*, std::size_t);
        const char* src;
        std::size_t n;
        std::string expected;  // the first 8 bytes of the destination
    } rows[] = {
        {"StrNCpy exact", StrNCpy, "abc", 3, std::string("abc#####")},
        {"StrNCpy short", StrNCpy, "abc", 4, std::string("abc\0####", 8)},
        {"StrNCpy long", StrNCpy, "abcdef", 3, std::string("abc#####")},
        {"StrNCpy zero", StrNCpy, "abc", 0, std::string("########")},
        {"StrNCopy long", StrNCopy, "abcdef", 3, std::string("abc\0####", 8)},
        {"StrNCopy short", StrNCopy, "ab", 5, std::string("ab\0#####", 8)},
        {"StrNCopy zero", StrNCopy, "abc", 0, std::string("\0#######", 8)},
    };
    for (const Row& row : rows) {
        Dest d;
        row.copy(d.text, row.src, row.n);
        EXPECT_EQ(d.Bytes(8), row.expected) << row.name;
    }

    char16_t wide[8];
    std::fill(std::begin(wide), std::end(wide), u'#');
    // Three units are used up by the letters, so no terminator is written and the fourth unit
    // keeps its '#'.
    WStrNCpy(wide, u"abc", 3);
    EXPECT_EQ(std::u16string(wide, 4), u"abc#");
    StrToWStrN(wide, "xy", 3);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"xy\0#", 4));
    WStrNCopy(wide, u"abcdef", 2);
    EXPECT_EQ(std::u16string(wide), u"ab");
    // Widening maps each Latin-1 byte to the code unit of the same value, so 0xE9 becomes U+00E9
    // and is not sign-extended.
    StrToWStrNCopy(wide, "\xE9t\xE9", 9);
    EXPECT_EQ(std::u16string(wide), u"\u00E9t\u00E9");
    char narrow[8];
    WStrToStrNCopy(narrow, u"\u20AC\u00E9x", 9);  // narrowing keeps the low byte
    EXPECT_EQ(std::string(narrow), "\xAC\xE9x");
    std::memset(narrow, '#', sizeof narrow);
    WStrToStrN(narrow, u"abcd", 2);
    EXPECT_EQ(std::string(narrow, 3), "ab#");
}

// The limit n is for the whole resulting text, not for the added part. "ab" plus "xyz" with 3 has
// room for one character and gives "abx"; text already longer than n is cut, so "abcdef" becomes
// "abc".
TEST(StrLib, LimitedAppendCountsTheExistingText) {
    struct Row {
        const char* start;
        const char* add;
        std::size_t n;
        const char* expected;
    } rows[] = {
        {"abcdef", "xyz", 3, "abc"},
        {"ab", "xyz", 3, "abx"},
        {"ab", "xyz", 8, "abxyz"},
        {"", "xyz", 0, ""},
    };
    for (const Row& row : rows) {
        char text[16];
        std::strcpy(text, row.start);
        EXPECT_STREQ(StrLCat(text, row.add, row.n), row.expected) << row.start << "+" << row.add;
    }
    char16_t wide[16] = u"ab";
    EXPECT_EQ(std::u16string(WStrLCat(wide, u"cdef", 4)), u"abcd");
    // The text already has four units from the line before, so a limit of 5 leaves room for
    // exactly one more.
    EXPECT_EQ(std::u16string(WStrLCatStr(wide, "\xFC", 5)), u"abcd\u00FC");
}

TEST(StrLib, PlainAndBoundedProducers) {
    char text[8];
    EXPECT_STREQ(StrCopy(text, "abc"), "abc");
    EXPECT_STREQ(StrCat(text, "de"), "abcde");
    // The capacity counts the terminator: eight bytes hold seven characters, so after "abcde" just
    // "fg" fits.
    EXPECT_STREQ(StrCat(text, sizeof text, "fghij"), "abcdefg");
    EXPECT_STREQ(StrCopy(text, 4, "abcdef"), "abc");
    text[0] = '#';
    // With a capacity of 0 there is no room even for a terminator, so the destination must stay
    // untouched.
    StrCopy(text, 0, "abc");
    EXPECT_EQ(text[0], '#');
    std::memset(text, 'x', sizeof text);  // no terminator within the capacity: cut
    EXPECT_STREQ(StrCat(text, sizeof text, "y"), "xxxxxxx");

    char16_t wide[8];
    EXPECT_EQ(std::u16string(StrToWStr(wide, "\xE4")), u"\u00E4");
    EXPECT_EQ(std::u16string(WStrCatStr(wide, "b")), u"\u00E4b");
    EXPECT_EQ(std::u16string(WStrCat(wide, u"c")), u"\u00E4bc");
    EXPECT_EQ(std::u16string(WStrCopy(wide, 3, u"abc")), u"ab");
    // Narrowing keeps the low byte, so U+0141 becomes 0x41, which is 'A'.
    EXPECT_STREQ(WStrToStr(text, u"\u0141x"), "\x41x");
    EXPECT_EQ(StrLen("abc"), 3u);
    EXPECT_EQ(WStrLen(u"abcd"), 4u);
    std::fill(std::begin(wide), std::end(wide), u'#');
    // Fills exactly three units and adds no terminator, as the '#' in the fourth shows.
    WStrSet(wide, u'-', 3);
    EXPECT_EQ(std::u16string(wide, 4), u"---#");
    WMemSet(wide, u'x', 0);
    EXPECT_EQ(wide[0], u'-');
}

TEST(StrLib, Latin1CaseFolding) {
    for (int c = 0; c < 256; ++c) {
        // Upper and lower case lie 0x20 apart in Latin-1. 0xF7 is the division sign and has no
        // capital; 0xDF and 0xFF lie outside the folded ranges and stay as they are.
        const bool folds = (c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
        EXPECT_EQ(static_cast<unsigned char>(ToUpperLatin1(static_cast<char>(c))), folds ? c - 0x20 : c) << c;
    }
    EXPECT_EQ(StrICmp("M\xFCller", "M\xDCLLER"), 0);
    EXPECT_EQ(StrNICmp("rec_data", "REC_DATA", 8), 0);
    EXPECT_EQ(StrNICmp("recX", "REC", 3), 0);
    EXPECT_NE(StrNICmp("recX", "REC", 4), 0);
    EXPECT_EQ(StrNICmp("abc", "xyz", 0), 0);
    // The sharp s is compared as one character and is not expanded to "SS".
    EXPECT_NE(StrICmp("\xDF", "SS"), 0);
}

// Results are exactly -1, 0 or 1, not just a sign. A text that is a prefix of the other orders
// first, but "abc" and "abcd" are equal within three characters. A limit beyond both ends stops at
// the terminator, and a negative one compares nothing and answers 0.
TEST(StrLib, ComparisonsAnswerMinusOneZeroOne) {
    struct Row {
        const char* a;
        const char* b;
        int n;
        int cmp, ncmp;
    } rows[] = {
        {"abc", "abc", 3, 0, 0},
        {"abc", "abd", 3, -1, -1},
        {"abd", "abc", 3, 1, 1},
        {"abc", "abcd", 3, -1, 0},
        {"abcd", "abc", 9, 1, 1},
        {"abc", "xyz", -1, -1, 0},
        // signed 8-bit: a Latin-1 letter orders before ASCII
        {"\xE9", "e", 1, -1, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(StrCmp(row.a, row.b), row.cmp) << row.a << " " << row.b;
        EXPECT_EQ(StrNCmp(row.a, row.b, row.n), row.ncmp) << row.a << " " << row.b;
    }
    EXPECT_EQ(WStrCmp(u"abc", u"abcd"), -1);
    EXPECT_EQ(WStrCmp(u"abd", u"abc"), 1);
    EXPECT_EQ(WStrCmp(u"\u20AC", u"a"), 1);  // unsigned units
    EXPECT_EQ(WStrNCmp(u"abX", u"abY", 2), 0);
    EXPECT_EQ(WStrNCmp(u"abX", u"abY", 3), -1);
    EXPECT_EQ(WStrNCmp(u"a", u"b", 0), 0);
}

TEST(StrLib, Searches) {
    const char* hay = "rec_data.csv";
    EXPECT_EQ(StrStr(hay, ".csv"), hay + 8);
    // An empty search text counts as not found, unlike strstr, which would return the start of the
    // text.
    EXPECT_EQ(StrStr(hay, ""), nullptr);
    EXPECT_EQ(StrStr("", "a"), nullptr);
    EXPECT_EQ(StrStr(hay, nullptr), nullptr);
    EXPECT_EQ(StrStr(static_cast<const char*>(nullptr), "a"), nullptr);
    EXPECT_EQ(StrStr(hay, "csvx"), nullptr);
    const char16_t* wide = u"Gr\u00FC\u00DFe";
    EXPECT_EQ(WStrStr(wide, u"\u00DFe"), wide + 3);
    EXPECT_EQ(WStrStrA(wide, "\xFC\xDF"), wide + 2);
    EXPECT_EQ(WStrStrA(wide, ""), nullptr);
    EXPECT_EQ(WStrChr(wide, u'\u00FC'), wide + 2);
    EXPECT_EQ(WStrChr(wide, u'x'), nullptr);
    // Searching for 0 finds the terminator, here at index 5 after the five letters.
    EXPECT_EQ(WStrChr(wide, 0), wide + 5);
}

TEST(StrLib, CountsAndEdits) {
    EXPECT_EQ(StrCountChar("a.b.c", '.'), 2);
    EXPECT_EQ(WStrCountChar(u"a.b.c", u'.'), 2);
    EXPECT_EQ(StrCountCommonChars("a1b2c3", "0123456789"), 3);
    // Counts matching pairs, not distinct characters: both letters of the first text match both of
    // the second, 2 * 2 = 4.
    EXPECT_EQ(StrCountCommonChars("aa", "aa"), 4);
    EXPECT_EQ(StrCountLeading("000120", '0'), 3);
    EXPECT_EQ(StrCountLeading("120", '0'), 0);
    // Long runs are counted in full and the result saturates.
    for (std::size_t length : {32766u, 32767u, 32768u, 70000u}) {
        // The lengths lie on both sides of 32767, the largest signed 16-bit value. 70000 tells
        // saturation from wrapping, since its low 16 bits would read 4464.
        const std::string run(length, '0');
        EXPECT_EQ(StrCountLeading(run.c_str(), '0'), static_cast<int>(std::min<std::size_t>(length, 32767))) << length;
    }
    char text[16] = "1,234,5";
    EXPECT_STREQ(StrRemoveChar(text, ','), "12345");
    std::strcpy(text, "1,2,3");
    // With a last argument of 0 just the first match is replaced; with 1 all of them are.
    // WStrReplaceDot takes the same switch but works the other way, from dots to the given
    // character.
    EXPECT_STREQ(StrReplaceWithDot(text, ',', 0), "1.2,3");
    EXPECT_STREQ(StrReplaceWithDot(text, ',', 1), "1.2.3");
    char16_t wide[8] = u"1.2.3";
    EXPECT_EQ(std::u16string(WStrReplaceDot(wide, u',', 0)), u"1,2.3");
    EXPECT_EQ(std::u16string(WStrReplaceDot(wide, u',', 1)), u"1,2,3");
}

// Control characters such as tab and 0x01 are trimmed like spaces, while blanks inside the text
// stay. Text of blanks alone becomes empty in both variants.
TEST(StrLib, TrimmingCopies) {
    struct Row {
        const char* src;
        const char* both;
        const char* right;
    } rows[] = {
        {"  \xE9  ", "\xE9", "  \xE9"}, {"  ", "", ""}, {"", "", ""}, {"\t a b\x01", "a b", "\t a b"},
        {"x\xE9", "x\xE9", "x\xE9"},  // 0x80 to 0xFF are never blanks
    };
    for (const Row& row : rows) {
        char text[16];
        EXPECT_STREQ(StrTrimCopy(text, row.src), row.both) << row.src;
        EXPECT_STREQ(StrTrimRightCopy(text, row.src), row.right) << row.src;
    }
    char16_t wide[16];
    EXPECT_EQ(std::u16string(WStrTrimCopy(wide, u" \u00E9 ")), u"\u00E9");
    EXPECT_EQ(std::u16string(WStrTrimRightCopy(wide, u" x ")), u" x");
    char small[3];
    // The leading blanks are dropped before the capacity applies, so the two usable places hold
    // "ab" and not blanks.
    EXPECT_STREQ(StrTrimCopy(small, sizeof small, "  abcd "), "ab");
}

TEST(StrLib, IntegersToText) {
    char text[24];
    EXPECT_STREQ(IntToStr(text, 0), "0");
    EXPECT_STREQ(IntToStr(text, -42), "-42");
    // The magnitude 2147483648 does not fit a signed 32-bit integer, so a conversion that simply
    // negates its argument would fail here.
    EXPECT_STREQ(IntToStr(text, INT32_MIN), "-2147483648");
    EXPECT_STREQ(IntToStr(text, INT32_MAX), "2147483647");
    EXPECT_STREQ(Int64ToStr(text, INT64_MIN), "-9223372036854775808");
    EXPECT_STREQ(UIntToStr(text, UINT32_MAX), "4294967295");
    std::uint32_t length = 0;
    // The length includes the minus sign but not the terminator: "-1234" is 5.
    IntToStrLen(text, -1234, length);
    EXPECT_EQ(length, 5u);
    char16_t wide[24];
    EXPECT_EQ(std::u16string(IntToWStr(wide, -7)), u"-7");
    EXPECT_EQ(std::u16string(Int64ToWStr(wide, 10000000000LL)), u"10000000000");
    IntToWStrLen(wide, 100, length);
    EXPECT_EQ(length, 3u);
    EXPECT_STREQ(IntToStr(text, 4, -12345), "-12");
    // The reported length is that of the text after the cut, 2 for "12", not the 5 digits of the
    // full number.
    IntToStrLen(text, 3, 12345, length);
    EXPECT_EQ(length, 2u);
}

// Reading takes one optional sign and then digits up to the first other character. Leading blanks
// are not skipped, and text without digits at that place gives 0. Values too large wrap modulo
// 2^32: 4294967297 is 2^32 + 1 and gives 1.
TEST(StrLib, TextToIntegers) {
    struct Row {
        const char* text;
        std::int32_t value;
    } rows[] = {
        {"-12x", -12},
        {"+", 0},
        {" 7", 0},
        {"", 0},
        {"+15", 15},
        {"--1", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MIN},  // wraps
        {"-2147483648", INT32_MIN},
        {"4294967297", 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(StrToInt(row.text), row.value) << row.text;
        EXPECT_EQ(StrToLong(row.text), row.value) << row.text;
        std::u16string wide(row.text, row.text + std::strlen(row.text));
        EXPECT_EQ(WStrToInt(wide.c_str()), row.value) << row.text;
        EXPECT_EQ(WStrToLong(wide.c_str()), row.value) << row.text;
    }
    EXPECT_EQ(WStrToInt64(u"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(WStrToInt64(u"12345678901"), 12345678901LL);
}

// Unlike StrToInt, the whole text must be digits and the value at most max; a sign, a blank or a
// trailing letter refuses it. 4294967296 must be refused and not wrap to 0, and the twenty nines
// exceed even 64 bits. Leading zeros are accepted.
TEST(StrLib, StrictUnsignedNumbers) {
    const struct {
        const char* text;
        std::uint32_t max;
        bool ok;
        std::uint32_t value;
    } numbers[] = {
        {"0", 10, true, 0},
        {"750", 750, true, 750},
        {"751", 750, false, 0},
        {"", 9, false, 0},
        {"-1", 9, false, 0},
        {"+1", 9, false, 0},
        {"1x", 9, false, 0},
        {" 1", 9, false, 0},
        {"4294967295", 0xFFFFFFFFu, true, 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu, false, 0},
        {"99999999999999999999", 0xFFFFFFFFu, false, 0},
        {"0007", 9, true, 7},
    };
    for (const auto& c : numbers) {
        // No row expects 12345, so a success that forgot to store its result would show.
        std::uint32_t value = 12345;
        EXPECT_EQ(StrToUIntStrict(c.text, c.max, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Seconds are rounded before they are split, so 59.5 becomes 60 and carries into the minutes as
// "0h01:00". The sign is written separately and survives zero hours, as in "-0h00:30".
TEST(StrLib, Durations) {
    struct Row {
        double seconds;
        const char* hms;
    } hmsRows[] = {
        {3725, "1h02:05"}, {59.5, "0h01:00"}, {-3725, "-1h02:05"},
        {-30, "-0h00:30"}, {0, "0h00:00"},    {360000, "100h00:00"},
    };
    for (const Row& row : hmsRows) {
        char text[32];
        EXPECT_STREQ(FormatDurationHMS(text, row.seconds), row.hms) << row.seconds;
        char16_t wide[32];
        std::u16string expected(row.hms, row.hms + std::strlen(row.hms));
        EXPECT_EQ(std::u16string(WFormatDurationHMS(wide, row.seconds)), expected) << row.seconds;
    }
    // Modes 3 and 4 pad the hours to four digits, and more hours widen the field. Mode 1 gives
    // hours with four decimals (5400 / 3600 = 1.5), mode 2 days with five (43200 / 86400 = 0.5).
    // Modes 0 and 7 give whole seconds, halves rounded away from zero.
    struct ModeRow {
        double seconds;
        int mode;
        const char* expected;
    } modeRows[] = {
        {3725, 3, "0001:02:05"},
        {3725, 4, "0001h02:05"},
        {100 * 3600.0, 3, "0100:00:00"},
        {10000 * 3600.0, 3, "10000:00:00"},
        {-3725, 4, "-0001h02:05"},
        {5400, 1, "1,5000"},
        {43200, 2, "0,50000"},
        {2.5, 0, "3"},
        {-2.5, 7, "-3"},
    };
    for (const ModeRow& row : modeRows) {
        char text[32];
        EXPECT_STREQ(FormatDuration(text, row.seconds, row.mode, ','), row.expected)
            << row.seconds << " mode " << row.mode;
        char16_t wide[32];
        std::u16string expected(row.expected, row.expected + std::strlen(row.expected));
        EXPECT_EQ(std::u16string(WFormatDuration(wide, row.seconds, row.mode, u',')), expected)
            << row.seconds << " mode " << row.mode;
    }
    char small[5];
    // Five bytes hold four characters, so "0001:02:05" is cut right after the hours.
    EXPECT_STREQ(FormatDuration(small, sizeof small, 3725, 3, '.'), "0001");
}

TEST(StrLib, CharacterTests) {
    EXPECT_EQ(CharToWChar('\xFF'), u'\u00FF');
    EXPECT_TRUE(IsDigit('0'));
    EXPECT_TRUE(IsDigit('9'));
    EXPECT_FALSE(IsDigit('a'));
    EXPECT_FALSE(IsDigit('\xB2'));  // superscript two is no digit
    EXPECT_TRUE(WIsDigit(u'5'));
    // U+0665 is the Arabic-Indic digit five; digits outside ASCII are not accepted.
    EXPECT_FALSE(WIsDigit(u'\u0665'));
}

/*
 * Compares formatted text with fixed expectations and, for integers and large whole doubles, with
 * the output of std::snprintf. Most checks go through Print, which formats into a local buffer and
 * also verifies the returned count. The capacity checks call FormatString directly, since it takes
 * a va_list and reports truncation, and they watch the bytes behind the destination. The UTF-16
 * functions and the double formatter with a selectable separator have tests of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "firmware/core/PrintF.hpp"

namespace {

// Arguments are taken by value, so string literals arrive as pointers, ready for the variadic
// call. The count check needs output without a NUL inside, and the text must stay below 512
// characters or it is cut.
template <class... Args>
std::string Print(const char* format, Args... args) {
    char text[512];
    const std::int32_t written = StrPrintf(text, sizeof text, format, args...);
    EXPECT_EQ(written, static_cast<std::int32_t>(std::strlen(text))) << format;
    return text;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(PrintF, FlagsWidthAndPrecision) {
    EXPECT_EQ(Print("%5.1f|%-6d|%06.2f", 3.14159, 42, -1.5), "  3.1|42    |-01.50");
    // '+' and ' ' only fill the sign's place for numbers that are not negative; -5 prints the same
    // under both.
    EXPECT_EQ(Print("%+d|% d|%+d|% d", 5, 5, -5, -5), "+5| 5|-5|-5");
    // '-' overrides '0', and for integers a precision does too: "%05.3d" of 7 gives three digits
    // and then pads with blanks to "  007".
    EXPECT_EQ(Print("%05d|%-05d|%05.3d|%5.3d", -42, -42, 7, 7), "-0042|-42  |  007|  007");
    // A negative '*' width means left alignment in its absolute value, and a negative '*'
    // precision counts as none, so 1.0 gets the default six decimals.
    EXPECT_EQ(Print("%*d|%*d|%.*d|%.*f", 4, 1, -4, 1, 3, 1, -1, 1.0), "   1|1   |001|1.000000");
    EXPECT_EQ(Print("%.05f", 1.0), "1.00000");  // a '0' after '.' is no flag
    // "%5%" prints one '%' without padding, and a single '%' at the end of the format prints
    // nothing.
    EXPECT_EQ(Print("%%|%5%|%"), "%|%|");
}

TEST(PrintF, IntegerConversions) {
    // '#' adds no prefix to zero: "%#x" of 0 is just "0".
    EXPECT_EQ(Print("%x|%#x|%#x|%#o|%o|%X|%#X", 255u, 255u, 0u, 8u, 8u, 255u, 255u), "ff|0xff|0|010|10|FF|0XFF");
    // Zero with precision 0 prints no digits. This holds even for "%#.0o", where the C library
    // prints "0".
    EXPECT_EQ(Print("%.0d|%d|%.0x|%#.0o", 0, 0, 0u, 0u), "|0||");
    EXPECT_EQ(Print("%u|%i", 4294967295u, -7), "4294967295|-7");
    // 'h' keeps the low 16 bits: 70000 - 65536 = 4464, -1 becomes 65535 and 0x12345 becomes
    // 0x2345.
    EXPECT_EQ(Print("%hd|%hu|%hx", 70000, -1, 0x12345), "4464|65535|2345");
    EXPECT_EQ(Print("%lld|%Ld|%q|%llu", INT64_MIN, -1LL, 1234567890123LL, 18446744073709551615ULL),
              "-9223372036854775808|-1|1234567890123|18446744073709551615");
    // "ll" is complete by itself and prints a signed decimal; the 'z' is ordinary text.
    EXPECT_EQ(Print("%llz", 9876543210LL), "9876543210z");
    EXPECT_EQ(Print("%ll%d", 1LL), "1%d");            // the character after "ll" is text, even a '%'
    EXPECT_EQ(Print("%ld|%lx", 12, 0xABu), "12|ab");  // one 'l' has no effect
    EXPECT_EQ(Print("%llx|%LX", 0x123456789ABCULL, 0xFFFFFFFFFFULL), "123456789abc|FFFFFFFFFF");
}

// Digits are upper case and padded with zeros to at least eight; longer values are not cut. An
// explicit width replaces that minimum, so "%6p" pads 0xAB with blanks instead.
TEST(PrintF, PointersPrintTheFullValue) {
    EXPECT_EQ(Print("%p", reinterpret_cast<void*>(0x1234)), "00001234");
    EXPECT_EQ(Print("%p", reinterpret_cast<void*>(0x123456789ABCULL)), "123456789ABC");
    EXPECT_EQ(Print("%#p", reinterpret_cast<void*>(0xAB)), "0X000000AB");
    EXPECT_EQ(Print("%6p|%-6p|", reinterpret_cast<void*>(0xAB), reinterpret_cast<void*>(0xAB)), "    AB|AB    |");
}

TEST(PrintF, TextAndCharacters) {
    EXPECT_EQ(Print("%s|%.3s|%5s|%-5s|", static_cast<const char*>(nullptr), "abcdef", "ab", "ab"),
              "(null)|abc|   ab|ab   |");
    // In the narrow engine each char16_t is cut to its low byte, so U+20AC becomes \xAC.
    EXPECT_EQ(Print("%S|%S", u"\u00E9\u20AC", static_cast<const char16_t*>(nullptr)), "\xE9\xAC|(null)");
    // %c and %C keep the low byte: 'A' + 256 prints 'A'. The expected literal is split because the
    // 'B' after \xE9 would be read as another hex digit.
    EXPECT_EQ(Print("%c%c%C|%3c", 'A' + 256, '\xE9', 'B' + 512, 'x'),
              "A\xE9"
              "B|  x");
    // Only the '%' is dropped and no argument is consumed by "%y" or "%I64d", so the 5 is still
    // there for "%ll".
    EXPECT_EQ(Print("%y|%I64d|%llk", 5LL), "y|I64d|5k");  // invalid letters print as text
}

TEST(PrintF, StoresTheCountWritten) {
    int count = -1;
    short shortCount = -1;
    long long longCount = -1;
    // %n stores the characters written so far: 3 after "abc", 8 after the five-wide number, 9
    // after the bar. The size letters choose the integer type written through the pointer, so each
    // pointer must match its format.
    EXPECT_EQ(Print("abc%n%5d%hn|%lln", &count, 1, &shortCount, &longCount), "abc    1|");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(shortCount, 8);
    EXPECT_EQ(longCount, 9);
}

// Expectations differ from the C library in places: ties round up on the decimal digits (2.5 gives
// "3"), the precision stops at 39 and NaN prints without a sign. Negative values that round to
// zero keep theirs, as in "-0.00".
TEST(PrintF, FloatingConversions) {
    // %g chooses its layout from the exponent after rounding to six digits: 0.0001 stays fixed,
    // 0.00001 becomes 1e-05, 1000000.0 becomes 1e+06, and 9.9999996 rounds up to 10 before its
    // trailing zeros are dropped.
    struct Row {
        const char* format;
        double value;
        const char* expected;
    } rows[] = {
        {"%e", 0.0, "0.000000e+00"},
        {"%E", 1e100, "1.000000E+100"},
        {"%e", 1e-300, "1.000000e-300"},
        {"%.2e", 12345.678, "1.23e+04"},
        {"%.0e", 12345.0, "1e+04"},
        {"%#.0e", 12345.0, "1.e+04"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-05"},
        {"%g", 100000.0, "100000"},
        {"%g", 1000000.0, "1e+06"},
        {"%g", 1.5, "1.5"},
        {"%#g", 1.5, "1.50000"},
        {"%g", 0.0, "0"},
        {"%.0g", 25.0, "3e+01"},
        {"%G", 1.5e-10, "1.5E-10"},
        {"%g", 123456789.0, "1.23457e+08"},
        {"%g", 9.9999996, "10"},
        {"%f", -0.0, "-0.000000"},
        {"%.2f", -0.001, "-0.00"},
        {"%.0f", 2.5, "3"},
        {"%#.0f", 3.0, "3."},
        {"%.2f", 9.996, "10.00"},
        {"%.3f", 0.0005, "0.001"},
        {"%.3f", 0.00049, "0.000"},
        {"%f", 1e20, "100000000000000000000.000000"},
        {"%.1f", 1e-320, "0.0"},
        {"%f", kInf, "inf"},
        {"%f", -kInf, "-inf"},
        {"%E", -kInf, "-INF"},
        {"%+f", kNan, "nan"},
        {"%G", -kNan, "NAN"},
        {"%+.1f", 1.25, "+1.3"},
        {"% .1f", 1.25, " 1.3"},
        {"%010.3f", -3.14159, "-00003.142"},
        {"%.50f", 1.0, "1.000000000000000000000000000000000000000"},  // precision capped at 39
        {"%.2f", 0.125, "0.13"},  // half up on the decimal digits, not on the binary value
        {"%.2f", 49.775, "49.78"},
        {"%f", 12345678901.0, "12345678901.000000"},
        {"%f", 9007199254740992.0, "9007199254740992.000000"},  // 2^53
        {"%.1f", 0.1 + 0.2, "0.3"},
    };
    for (const Row& row : rows) {
        char text[512];
        StrPrintf(text, sizeof text, row.format, row.value);
        EXPECT_STREQ(text, row.expected) << row.format << " of " << row.value;
    }
    // The width applies to infinities and NaN, padded with blanks.
    EXPECT_EQ(Print("%8f|%-5g|%08e", kInf, kNan, kInf), "     inf|nan  |     inf");
    // 'L' makes the formatter read a long double, so the arguments need the L suffix.
    EXPECT_EQ(Print("%Lf|%Le", 1.5L, 2.5L), "1.500000|2.500000e+00");
    // Beyond 28 significant digits zeros fill the rest.
    EXPECT_EQ(Print("%.0f", 1e300).size(), 301u);
    // 1e300 has 301 digits: the first 28 are computed and the other 273 must be zeros.
    EXPECT_EQ(Print("%.0f", 1e300).substr(28), std::string(273, '0'));
}

// Integers of up to 2^53 print exactly, whatever their number of digits.
TEST(PrintF, LargeIntegersPrintExactly) {
    std::mt19937_64 random(11);
    for (int digits = 10; digits <= 16; ++digits) {
        // The smallest number with this many digits. Adding a remainder below 9 * low keeps the
        // count: for 10 digits the values run from 1000000000 to 9999999999.
        const double low = std::pow(10.0, digits - 1);
        for (int i = 0; i < 2000; ++i) {
            const double value = std::floor(low + static_cast<double>(random() % static_cast<std::uint64_t>(low * 9)));
            // With 16 digits the range passes 2^53, above which not every integer has a double of
            // its own.
            if (value > 9007199254740992.0) continue;
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.6f", value);
            ASSERT_EQ(Print("%f", value), expected);
            // Cutting seven characters removes ".000000", so "1234567890.000000" is expected as
            // "-1234567890" here and as "1234567890,00" from FormatDouble below.
            ASSERT_EQ(Print("%.0f", -value), std::string("-") + std::string(expected, std::strlen(expected) - 7));
            char text[64];
            ASSERT_STREQ(FormatDouble(text, sizeof text, value, 2, ',', 0),
                         (std::string(expected, std::strlen(expected) - 7) + ",00").c_str());
        }
    }
}

TEST(PrintF, IntegersAgreeWithTheCLibrary) {
    const char* formats[] = {"%d",  "%5d",   "%-8d", "%+d", "% d", "%08d",   "%.5d",  "%8.3d", "%x",
                             "%#x", "%#10X", "%o",   "%#o", "%u",  "%-#12o", "%+.0d", "%.0u"};
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        // The shift of 0 to 30 bits spreads the values over all magnitudes and keeps the sign; a
        // shift by 30 leaves only -2 to 1, so zero turns up often enough to test the "%.0u" and
        // "%+.0d" cases.
        const int value = static_cast<int>(random()) >> (random() % 31);
        for (const char* format : formats) {
            char expected[64];
            std::snprintf(expected, sizeof expected, format, value);
            char actual[64];
            StrPrintf(actual, sizeof actual, format, value);
            ASSERT_STREQ(actual, expected) << format << " of " << value;
        }
    }
}

TEST(PrintF, Utf16Engine) {
    char16_t text[64];
    // Here %s takes UTF-16 and %S narrow text, the reverse of StrPrintf. %c keeps the whole unit
    // 0x20AC while %C keeps the low byte, so 0x1E9 prints as U+00E9. The count 10 is in char16_t
    // units, not bytes.
    EXPECT_EQ(WStrPrintf(text, u"%s=%d %S|%c%C", u"\u00E4\u20AC", 5, "\xFCx", 0x20AC, 0x1E9), 10);
    EXPECT_EQ(std::u16string(text), u"\u00E4\u20AC=5 \u00FCx|\u20AC\u00E9");
    WStrPrintf(text, sizeof text / sizeof text[0], u"%06.2f|%-4x|%s", -1.5, 255u,
               static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(std::u16string(text), u"-01.50|ff  |(null)");
    // The capacity includes the terminator, so 5 leaves room for four units.
    EXPECT_EQ(WStrPrintf(text, 5, u"%s", u"abcdefgh"), 4);
    EXPECT_EQ(std::u16string(text), u"abcd");
}

TEST(PrintF, BoundedOutputNeverPassesTheCapacity) {
    // FormatString is told 64, and the 16 bytes behind that hold '#', so a write past the capacity
    // changes one of them.
    struct Guarded {
        char text[64 + 16];
        Guarded() { std::memset(text, '#', sizeof text); }
        bool GuardIntact() const {
            for (std::size_t i = 64; i < sizeof text; ++i) {
                if (text[i] != '#') {
                    return false;
                }
            }
            return true;
        }
    };
    // Meant only for formats whose full output is longer than 63 characters: it expects a cut
    // text, the terminator in the last allowed byte and the truncation flag set.
    auto run = [](const char* format, auto value) {
        Guarded g;
        bool truncated = false;
        // FormatString takes a va_list, so a variadic lambda is needed to build one. The result is
        // kept in a variable because va_end must run before the return.
        auto call = [&](const char* f, ...) {
            std::va_list args;
            va_start(args, f);
            const std::int32_t written = FormatString(g.text, 64, f, args, &truncated);
            va_end(args);
            return written;
        };
        const std::int32_t written = call(format, value);
        EXPECT_EQ(written, 63) << format;
        EXPECT_TRUE(truncated) << format;
        EXPECT_EQ(g.text[63], '\0') << format;
        EXPECT_TRUE(g.GuardIntact()) << format;
    };
    run("%1000000d", 5);
    run("%-1000000d", 5);
    run("%.1000000d", 5);
    run("%f", 1e300);
    run("%.39f", -1.7976931348623157e308);
    run("%1000000s", "x");
    // The largest 32-bit signed width, where adding anything to it would overflow; the next width
    // exceeds 64 bits as well.
    run("%2147483647d", 1);
    run("%99999999999999999999d", 1);

    char text[8];
    // Starts as true, so the first EXPECT_FALSE shows that FormatString also clears the flag.
    bool truncated = true;
    auto fits = [&](const char* f, ...) {
        std::va_list args;
        va_start(args, f);
        const std::int32_t written = FormatString(text, sizeof text, f, args, &truncated);
        va_end(args);
        return written;
    };
    // Seven digits and the terminator fill the eight bytes exactly, which is no truncation; an
    // eighth digit is dropped and sets the flag.
    EXPECT_EQ(fits("%d", 1234567), 7);
    EXPECT_FALSE(truncated);
    EXPECT_STREQ(text, "1234567");
    EXPECT_EQ(fits("%d", 12345678), 7);
    EXPECT_TRUE(truncated);
    EXPECT_STREQ(text, "1234567");
    // With capacity 0 not even a terminator may be written, so the marker must survive.
    text[0] = '#';
    EXPECT_EQ(StrPrintf(text, 0, "%d", 1), 0);
    EXPECT_EQ(text[0], '#');
}

// The last argument selects fixed (0) or exponent (1) layout. Decimals are capped at 15, as 1/3
// with 20 shows, and unlike StrPrintf a negative NaN keeps its sign.
TEST(PrintF, FormatDouble) {
    struct Row {
        double value;
        int decimals;
        char separator;
        int exponent;
        const char* expected;
    } rows[] = {
        {2.5, 0, '.', 0, "3"},
        {0.006, 2, ',', 0, "0,01"},
        {-0.001, 2, '.', 0, "-0.00"},
        {9876.543, 2, '.', 1, "9.88E+03"},
        {1.0 / 3.0, 20, '.', 0, "0.333333333333333"},
        {0.0, 2, '.', 1, "0.00E+00"},
        {1e-5, 1, '.', 1, "1.0E-05"},
        {-1234.5, 0, '.', 1, "-1E+03"},
        {123.456, 1, ',', 0, "123,5"},
        {0.0004, 3, '.', 0, "0.000"},
        {1e-300, 2, '.', 1, "1.00E-300"},
        {kInf, 2, '.', 0, "INF"},
        {-kInf, 2, '.', 1, "-INF"},
        {kNan, 2, '.', 0, "NAN"},
        {-kNan, 2, '.', 0, "-NAN"},
    };
    for (const Row& row : rows) {
        char text[64];
        EXPECT_STREQ(FormatDouble(text, sizeof text, row.value, static_cast<std::uint8_t>(row.decimals), row.separator,
                                  row.exponent),
                     row.expected)
            << row.value << "/" << row.decimals;
        char16_t wide[64];
        FormatWDouble(wide, row.value, static_cast<std::uint8_t>(row.decimals), row.separator, row.exponent);
        // The expected texts are plain ASCII, so widening them character by character gives the
        // UTF-16 form.
        EXPECT_EQ(std::u16string(wide), std::u16string(row.expected, row.expected + std::strlen(row.expected)));
    }
    char text[64 + 8];
    std::memset(text, '#', sizeof text);
    // The full text would need 304 characters, so it is cut to 63 and the first byte behind the
    // capacity must stay '#'.
    FormatDouble(text, 64, 1e300, 2, '.', 0);
    EXPECT_EQ(std::strlen(text), 63u);
    EXPECT_EQ(text[64], '#');
}

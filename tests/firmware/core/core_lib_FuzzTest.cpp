// Random and corpus inputs for the parsers of outside text (dates and times)
// and the bounded printing, run under the address sanitizer: every text is
// copied into a heap block of exactly its size, so a read past its end or a
// write past a destination's capacity stops the test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/StrLib.hpp"

namespace {

// The lists hold more than valid layouts: "DDD.MMMM.YYYYYY" and "Y" have field lengths outside the
// usual ones, and "YYYYMMDD" has no separators to stop at.
const char* const kDatePatterns[] = {"DD.MM.YY",   "DD.MM.YYYY", "MM/DD/YY", "MM/DD/YYYY",      "YY-MM-DD",
                                     "YYYY-MM-DD", "D.M.YYYY",   "YYYYMMDD", "DDD.MMMM.YYYYYY", "Y"};
const char* const kTimePatterns[] = {"HH:NN",        "HH:NN:SS", "HH:NN AMPM", "HH:NN:SS AMPM",
                                     "HH:NN:SS.ZZZ", "HHNNSS",   "ZZZZZZZZ"};

// The length runs from 0 to maxLength inclusive, so empty texts occur too. Digits, separators and
// the letters of AM/PM make up most of the alphabet, so that some texts get past the first field;
// \xE9 adds a byte outside ASCII.
std::string RandomText(std::mt19937& random, std::size_t maxLength) {
    static const char kAlphabet[] = "0123456789.:/- AMP+x\xE9";
    std::string text(random() % (maxLength + 1), ' ');
    for (char& c : text) {
        // Subtracting 1 leaves out the terminator of kAlphabet. A NUL inside the text would end it
        // early, and bytes of the block behind it would hide a read past the end.
        c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    }
    return text;
}

// Heap copies of exactly the text and its terminator.
std::unique_ptr<char[]> Exact(const std::string& text) {
    // The terminator is the last byte of the block. Parsing text.c_str() directly could hide an
    // overrun, because a std::string may own spare bytes behind its text.
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// The wide counterpart of Exact: sizes count char16_t units, one for each byte of the text and one
// for the terminator.
std::unique_ptr<char16_t[]> ExactWide(const std::string& text) {
    auto copy = std::make_unique<char16_t[]>(text.size() + 1);
    StrToWStr(copy.get(), text.size() + 1, text.c_str());
    return copy;
}

}  // namespace

// Two stages: the corpus checks that the narrow and wide parsers agree and that accepted values
// are in range, while the random texts ignore the results and rely on the sanitizer alone.
TEST(Fuzz, DateAndTimeParsingNeverReadsPastTheText) {
    // Corpus: every prefix of valid texts, which are shorter than their pattern.
    const char* corpus[] = {"07.03.2009",   "03/07/09", "2009-03-07", "7.3.2009", "20090307",
                            "13:05:09.123", "01:05 PM", "12:00 AM",   "130509"};
    for (const char* whole : corpus) {
        const std::string full(whole);
        // The bound is inclusive, so both the empty text and the whole one are tried: "03/07/09"
        // gives nine texts.
        for (std::size_t length = 0; length <= full.size(); ++length) {
            const std::string text = full.substr(0, length);
            for (const char* pattern : kDatePatterns) {
                std::uint16_t y, m, d;
                // The temporary block from Exact lives until the end of the full expression, so
                // its pointer stays valid during the call. Keeping the pointer for a later
                // statement would leave it dangling.
                const bool ok = ParseDatePattern(Exact(text).get(), pattern, y, m, d);
                EXPECT_EQ(ParseDatePatternW(ExactWide(text).get(), pattern, y, m, d), ok);
                // The fields start uninitialized, so they are read only after success. The wide
                // call came last, so the values checked are the ones it was given to fill.
                if (ok) {
                    EXPECT_TRUE(IsValidDate(y, m, d));
                }
            }
            for (const char* pattern : kTimePatterns) {
                std::uint16_t h, n, s, z;
                const bool ok = ParseTimePattern(Exact(text).get(), pattern, h, n, s, z);
                EXPECT_EQ(ParseTimePatternW(ExactWide(text).get(), pattern, h, n, s, z), ok);
                if (ok) {
                    EXPECT_TRUE(h < 24 && n < 60 && s < 60 && z < 1000);
                }
            }
        }
    }
    // The fixed seed makes the generator repeat the same sequence, so a failing text comes back on
    // the next run.
    std::mt19937 random(1234);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = RandomText(random, 16);
        const auto exact = Exact(text);
        std::uint16_t a, b, c, d;
        // Ten date patterns and seven time patterns are cycled by the same counter; i / 3 below
        // moves on only after three texts, so the calls giving days mostly see another pattern for
        // the same text.
        ParseDatePattern(exact.get(), kDatePatterns[i % std::size(kDatePatterns)], a, b, c);
        ParseTimePattern(exact.get(), kTimePatterns[i % std::size(kTimePatterns)], a, b, c, d);
        double days;
        ParseDateToDays(exact.get(), kDatePatterns[(i / 3) % std::size(kDatePatterns)], days);
        ParseTimeToDays(exact.get(), kTimePatterns[(i / 3) % std::size(kTimePatterns)], days);
    }
}

// Joins random pieces into a format such as "ab%-7.3ldcd", passes an argument of the type that
// format reads, and checks the returned count against the capacity and the text.
TEST(Fuzz, BoundedPrintingStaysWithinTheCapacity) {
    static const char* const kFlags[] = {"", "-", "+", " ", "#", "0", "-0", "+#0"};
    // The last width does not fit 32 bits, so the parsing of the number is tested as well as the
    // padding.
    static const char* const kWidths[] = {"", "1", "7", "30", "1000000", "99999999999"};
    static const char* const kPrecisions[] = {"", ".", ".0", ".3", ".39", ".1000000"};
    static const char* const kSizes[] = {"", "h", "l", "ll", "L"};
    static const char kConversions[] = "diuoxXcqeEfgGsp%yS";
    std::mt19937 random(99);
    std::uniform_real_distribution<double> exponent(-320, 308);
    for (int i = 0; i < 30000; ++i) {
        const std::string size = kSizes[random() % std::size(kSizes)];
        const char conversion = kConversions[random() % (sizeof kConversions - 1)];
        const std::string format = std::string("ab%") + kFlags[random() % std::size(kFlags)] +
                                   kWidths[random() % std::size(kWidths)] +
                                   kPrecisions[random() % std::size(kPrecisions)] + size + conversion + "cd";
        const auto exactFormat = Exact(format);
        // Gives 0 to 69, so many outputs are cut off, some of them inside the conversion.
        const std::size_t capacity = random() % 70;
        // Capacity 0 still gets a block of one byte, while StrPrintf is told 0.
        auto dest = std::make_unique<char[]>(capacity == 0 ? 1 : capacity);
        // Powers from 1e-320 to 1e308 reach subnormal values at the low end and stay finite at the
        // high end.
        const double value = (random() % 2 ? 1 : -1) * std::pow(10.0, exponent(random));
        // A 32-bit number shifted by at most 31 stays below 2^63, so the shift cannot overflow a
        // long long.
        const long long integer = static_cast<long long>(random()) << (random() % 32);
        const bool floating = std::strchr("eEfgG", conversion) != nullptr;
        std::int32_t written;
        // The order of these branches matters: a variadic call does no conversion to the type the
        // format expects, so the argument must be chosen as the formatter reads it. "ll" comes
        // first because it decides the type whatever letter follows.
        if (size == "ll") {
            written = StrPrintf(dest.get(), capacity, exactFormat.get(), integer);  // ends after "ll" otherwise
        } else if (conversion == 's') {
            written = StrPrintf(dest.get(), capacity, exactFormat.get(), "abcdefghijklmnopqrstuvwxyz");
        } else if (conversion == 'S') {
            written = StrPrintf(dest.get(), capacity, exactFormat.get(), u"\u00E9\u20ACxyz");
        } else if (conversion == 'p') {
            written = StrPrintf(dest.get(), capacity, exactFormat.get(), static_cast<void*>(dest.get()));
        } else if (floating && size == "L") {
            written = StrPrintf(dest.get(), capacity, exactFormat.get(), static_cast<long double>(value));
        } else if (floating) {
            written = StrPrintf(dest.get(), capacity, exactFormat.get(), value);
        } else if (conversion == 'q' || size == "L") {
            // "q" alone and "L" before a letter that is not floating read 64 bits, so an int here
            // would be too short.
            written = StrPrintf(dest.get(), capacity, exactFormat.get(), integer);
        } else {
            // Covers the integers with no size, "h" or one "l", and also %c. For "%%" and "%y" the
            // argument is surplus, which a variadic call allows.
            written = StrPrintf(dest.get(), capacity, exactFormat.get(), static_cast<int>(integer));
        }
        // The count leaves out the terminator, so capacity 10 allows at most 9. With capacity 0
        // the only count allowed is 0.
        ASSERT_LE(written, static_cast<std::int32_t>(capacity == 0 ? 0 : capacity - 1)) << format;
        if (capacity > 0 && conversion != 'c') {  // %c may print a NUL
            ASSERT_EQ(std::strlen(dest.get()), static_cast<std::size_t>(written)) << format;
        }
    }
}

TEST(Fuzz, NumberFormattingFitsItsBound) {
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        double value;
        std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);  // every bit pattern: NaNs, subnormals, huge values
        // At least 1, so there is always room for the terminator.
        const std::size_t capacity = 1 + random() % 40;
        auto dest = std::make_unique<char[]>(capacity);
        FormatDouble(dest.get(), capacity, value, static_cast<std::uint8_t>(random() % 20), ',',
                     static_cast<int>(random() % 2));
        // A length below the capacity also shows that the terminator lies inside the block.
        EXPECT_LT(std::strlen(dest.get()), capacity);
        char big[512];
        FormatDouble(big, value, 15, '.', 0);  // the longest fixed result fits 512
        FormatDouble(big, value, 15, '.', 1);
        // The longest case still fits: 350 characters for %.39f of the largest negative double
        // (sign, 309 digits, point, 39 decimals), 14 for %e, 13 for %g and two bars make 379.
        StrPrintf(big, sizeof big, "%.39f|%e|%g", value, value, value);
        EXPECT_LT(std::strlen(big), sizeof big);
    }
}

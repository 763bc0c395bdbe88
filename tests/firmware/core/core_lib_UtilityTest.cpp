/*
 * Checks small shared helpers against fixed tables: the password rules, netmask validity,
 * rounding, integer division, byte swapping and data scrambling. The rows concentrate on the
 * borders where a simpler implementation would go wrong, such as values that do not fit the result
 * type. Where several password rules are broken, the expected code also fixes which one is
 * reported. The scrambling test goes further and ties the output to exact bytes, so that a round
 * trip alone is not enough to pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "firmware/core/Crc16.hpp"
#include "firmware/core/PasswordPolicy.hpp"
#include "firmware/core/Scramble.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/core/Utility.hpp"

// The order of the checks shows in the rows: eleven blanks are too long before they are anything
// else, and three blanks are too short even with a minimum of 0, not a blank edge. Empty text
// passes when nothing is required. The case rule wants both cases, so "passwort1!" and "ABC" both
// fail it.
TEST(Utility, PasswordPolicy) {
    struct Row {
        const char16_t* text;
        std::uint16_t minLength;
        bool needCase, needDigit, needSpecial;
        std::int16_t expected;
    } rows[] = {
        {u"Passwort1!", 6, true, true, true, kPasswordOk},
        {u"passwort1!", 6, true, true, true, kPasswordNeedsCase},
        {u"Passwortx!", 6, true, true, true, kPasswordNeedsDigit},
        {u"Passwort1x", 6, true, true, true, kPasswordNeedsSpecial},
        {u"Passwort1|", 6, true, true, true, kPasswordNeedsSpecial},  // the bar is no special character
        {u"Passwort1\u00E4", 6, true, true, true, kPasswordOk},       // an umlaut is one
        {u"Passwort1\u20AC", 6, true, true, true, kPasswordOk},
        {u"Abcdefghij1", 0, false, false, false, kPasswordTooLong},  // 11 units, before every other rule
        {u"           ", 0, false, false, false, kPasswordTooLong},
        {u" Abc1!", 0, true, true, true, kPasswordBlankEdge},
        {u"Abc1! ", 0, true, true, true, kPasswordBlankEdge},
        {u"   ", 0, false, false, false, kPasswordTooShort},
        {u"Ab1!", 6, true, true, true, kPasswordTooShort},
        {u"", 0, false, false, false, kPasswordOk},
        {u"", 0, false, true, false, kPasswordNeedsDigit},
        {u"abc", 3, false, false, false, kPasswordOk},
        {u"ABC", 3, true, false, false, kPasswordNeedsCase},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CheckPasswordPolicy(row.text, row.minLength, row.needCase, row.needDigit, row.needSpecial),
                  row.expected)
            << std::string(row.text, row.text + WStrLen(row.text));
    }
    // The 66 special characters pass the special rule one by one; '|' does not.
    EXPECT_EQ(WStrLen(kPasswordSpecialChars), 66u);
    for (const char16_t* c = kPasswordSpecialChars; *c != 0; ++c) {
        if (*c == u' ') {
            continue;  // a blank cannot stand alone (edge rule)
        }
        // The letter makes the text two units long, and just the special rule is switched on, so
        // the result depends on this one character.
        const char16_t text[] = {u'a', *c, 0};
        EXPECT_EQ(CheckPasswordPolicyImpl(text, 0, false, false, true), kPasswordOk) << int(*c);
    }
    // Covers the blank that the loop skips: between two letters it counts as a special character.
    EXPECT_EQ(CheckPasswordPolicyImpl(u"a b", 0, false, false, true), kPasswordOk);
    EXPECT_EQ(std::u16string(kPasswordSpecialChars).find(u'|'), std::u16string::npos);
}

TEST(Utility, Netmask) {
    struct Row {
        std::uint8_t mask[4];
        bool valid;
    } rows[] = {
        {{255, 255, 255, 0}, true},    {{255, 255, 0, 0}, true},     {{0, 0, 0, 0}, true},
        {{255, 255, 255, 255}, true},  {{255, 255, 255, 254}, true}, {{255, 255, 254, 255}, false},
        {{255, 0, 255, 0}, false},     {{0, 255, 255, 255}, false},  {{128, 0, 0, 0}, true},
        {{127, 255, 255, 255}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsValidNetmask(row.mask), row.valid)
            << int(row.mask[0]) << "." << int(row.mask[1]) << "." << int(row.mask[2]) << "." << int(row.mask[3]);
    }
}

// Halves round away from zero, NaN gives 0, and values out of range saturate. Two rows defeat the
// shortcut of adding 0.5 and truncating: 0.49999999999999994 + 0.5 is rounded to 1.0, and
// 4503599627370497 + 0.5 is rounded to 4503599627370498.
TEST(Utility, Rounding) {
    struct Row {
        double value;
        std::int64_t expected;
    } rows[] = {
        {2.5, 3},
        {-2.5, -3},
        {2.4999, 2},
        {0.49999999999999994, 0},
        {-0.5, -1},
        {4503599627370497.0, 4503599627370497},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, INT64_MAX},
        {-1e300, INT64_MIN},
        {std::numeric_limits<double>::infinity(), INT64_MAX},
        {-std::numeric_limits<double>::infinity(), INT64_MIN},
        {9223372036854775808.0, INT64_MAX},
        {-9223372036854775808.0, INT64_MIN},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RoundToInt64(row.value), row.expected) << row.value;
        EXPECT_EQ(RoundToInt(row.value), row.expected) << row.value;
    }
    EXPECT_EQ(RoundFloatToInt(2.5f), 3);
    EXPECT_EQ(RoundFloatToInt(-2.5f), -3);
    // The same trap in single precision: adding 0.5f to this value would give exactly 1.0f.
    EXPECT_EQ(RoundFloatToInt(0.49999997f), 0);
}

// The return value is the full 32-bit quotient, while q and r receive the low 16 bits: 70000 -
// 65536 = 4464, and -3 becomes 0xFFFD. INT32_MIN / -1 has no 32-bit result and would be undefined
// in plain C++, so its answer is fixed here.
TEST(Utility, IntegerHelpers) {
    struct Row {
        std::int32_t dividend, divisor, quotient;
        std::uint16_t q16, r16;
    } rows[] = {
        {7, 2, 3, 3, 1},
        {-7, 2, -3, 0xFFFD, 0xFFFF},  // truncates; the remainder takes the dividend's sign
        {7, -2, -3, 0xFFFD, 1},
        {70000, 1, 70000, 4464, 0},
        {5, 0, 0, 0, 0},  // a divisor of 0 gives 0
        {INT32_MIN, -1, INT32_MIN, 0, 0},
    };
    for (const Row& row : rows) {
        // Starting at 99 shows that both outputs are written even when the divisor is 0.
        std::uint16_t q = 99, r = 99;
        EXPECT_EQ(DivMod16(row.dividend, row.divisor, q, r), row.quotient) << row.dividend << "/" << row.divisor;
        EXPECT_EQ(q, row.q16) << row.dividend << "/" << row.divisor;
        EXPECT_EQ(r, row.r16) << row.dividend << "/" << row.divisor;
    }
    EXPECT_EQ(MaxI16(-3, 2), 2);
    EXPECT_EQ(MaxU16(65535, 2), 65535);
    EXPECT_EQ(MaxU8(3, 200), 200);
    EXPECT_EQ(MinU8(3, 200), 3);
    EXPECT_EQ(AbsInt(-5), 5);
    // The positive value does not fit, so the result stays negative; a caller cannot assume that
    // it is at least 0.
    EXPECT_EQ(AbsInt(INT32_MIN), INT32_MIN);
}

TEST(Utility, SwapBytes) {
    std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Sizes 2, 4 and 8 reverse that many bytes, while 0, 3 and 16 change nothing. The steps build
    // on each other: 8 turns the whole array round, then 4 turns its first half back to 5, 6, 7,
    // 8. Acting on 16 would run past the array.
    SwapBytes(bytes, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    SwapBytes(bytes, 8);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 8), (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    SwapBytes(bytes, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 8), (std::vector<std::uint8_t>{5, 6, 7, 8, 4, 3, 2, 1}));
    SwapBytes(bytes, 2);
    EXPECT_EQ(bytes[0], 6);
    EXPECT_EQ(bytes[1], 5);
    SwapBytes(bytes, 0);
    SwapBytes(bytes, 16);
    EXPECT_EQ(bytes[0], 6);
}

TEST(Utility, DelayOfZeroReturnsAtOnce) { EXPECT_LT(DelayMs(0), 5u); }

TEST(Utility, ScrambleRestoresAndKeepsItsTable) {
    // 1500 bytes pass through the 512-byte table almost three times and end in the middle of it,
    // so wrapping and a partial last pass are both covered.
    std::vector<std::uint8_t> data(1500);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    std::vector<std::uint8_t> scrambled(data.size()), restored(data.size());
    ScrambleData(scrambled.data(), data.data(), static_cast<std::uint32_t>(data.size()));
    EXPECT_NE(scrambled, data);
    DescrambleData(restored.data(), scrambled.data(), static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ(restored, data);
    // In place works too, and the index restarts at 0 for every call.
    ScrambleData(data.data(), data.data(), 512);
    EXPECT_EQ(std::memcmp(data.data(), scrambled.data(), 512), 0);

    // Golden vector: the table is part of the user file's format.
    std::uint8_t zeros[1024] = {};
    std::uint8_t table[1024];
    ScrambleData(table, zeros, sizeof table);
    EXPECT_EQ(std::memcmp(table, table + 512, 512), 0);  // repeats every 512 bytes
    const std::vector<std::uint8_t> head(table, table + 8);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0xAB, 0x0D, 0x29, 0x97, 0x31, 0x94, 0x14, 0xA0}));
    // The checksum covers all 512 bytes of the period, where the comparison above covers just the
    // first eight.
    EXPECT_EQ(CalcCrc16(table, 512, 0xFFFF), 0xFDF7);
}

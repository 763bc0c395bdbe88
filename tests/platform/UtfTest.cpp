// The conversion between the firmware's UTF-16 texts and UTF-8: characters
// of every length both ways, surrogate pairs as one character, and what is
// no valid character as U+FFFD.

#include <gtest/gtest.h>

#include <string>

#include "platform/Utf.hpp"

namespace {

using platform::Utf16;
using platform::Utf8;

TEST(Utf, CharactersOfEveryLengthGoBothWays) {
    const struct {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"Abc", "Abc"},
        {u"\u00E4\u00DF", "\xC3\xA4\xC3\x9F"},            // two bytes each
        {u"\u2030 \u20AC", "\xE2\x80\xB0 \xE2\x82\xAC"},  // three bytes each
        {u"\U0001F600", "\xF0\x9F\x98\x80"},              // a surrogate pair: four bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8(c.utf16), c.utf8);
        EXPECT_EQ(Utf16(c.utf8), c.utf16);
    }
}

TEST(Utf, WhatIsNoCharacterBecomesTheReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(Utf8(std::u16string{u'a', char16_t{0xD83D}, u'b'}), "a" + replacement + "b") << "a lone high surrogate";
    EXPECT_EQ(Utf8(std::u16string{char16_t{0xDE00}, u'b'}), replacement + "b") << "a lone low surrogate";
    EXPECT_EQ(Utf8(std::u16string{char16_t{0xD83D}}), replacement) << "a high surrogate at the end";
    EXPECT_EQ(Utf16(std::string("a\xFF") + "b"), u"a\uFFFDb") << "a byte that starts nothing";
    EXPECT_EQ(Utf16("a\xC3"), u"a\uFFFD") << "a sequence cut off";
    EXPECT_EQ(Utf16("\xE2\x41\x42"), u"\uFFFDAB") << "a sequence broken by a character";
}

TEST(Utf, AFixedFieldEndsAtItsTerminatorOrItsCapacity) {
    const char16_t field[4] = {u'I', u'D', u'0', u'1'};  // full: no terminator
    EXPECT_EQ(Utf8(field, 4), "ID01");
    const char16_t shorter[4] = {u'I', u'D', 0, u'X'};
    EXPECT_EQ(Utf8(shorter, 4), "ID");
    EXPECT_EQ(Utf8(nullptr, 4), "");
    EXPECT_EQ(Utf8(static_cast<const char16_t*>(nullptr)), "");
}

}  // namespace

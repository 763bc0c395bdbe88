/*
 * Judges a password by running its tests in a fixed order and returning the code of the first that
 * fails, so a text with several faults reports just one. The numeric flags become booleans first,
 * and no state is kept between calls.
 */
#include "firmware/core/PasswordPolicy.hpp"

#include "firmware/core/StrLib.hpp"

const char16_t kPasswordSpecialChars[67] =
    u" !\"#$%&'()*+,-./:;<=>?@[\\]^_`{}~"
    u"\u00A3\u00A5\u00A7\u00B0\u00B2\u00B3\u00B5\u00BC\u00BD\u00BE"
    u"\u00C4\u00D6\u00DC\u00DF"
    u"\u00E0\u00E1\u00E2\u00E4\u00E8\u00E9\u00EA\u00EC\u00ED\u00EE\u00F1\u00F2\u00F3\u00F4\u00F6\u00F9\u00FA"
    u"\u00FB\u00FC"
    u"\u20AC";

namespace {

template <class Test>
bool Any(const char16_t* text, Test test) {
    for (; *text != 0; ++text) {
        if (test(*text)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::int16_t CheckPasswordPolicy(const char16_t* text, std::uint16_t minLength, std::uint16_t needUpperAndLower,
                                 std::uint16_t needDigit, std::uint16_t needSpecial) {
    return CheckPasswordPolicyImpl(text, minLength, needUpperAndLower != 0, needDigit != 0, needSpecial != 0);
}

std::int16_t CheckPasswordPolicyImpl(const char16_t* text, std::uint16_t minLength, bool needUpperAndLower,
                                     bool needDigit, bool needSpecial) {
    const std::size_t length = WStrLen(text);
    // Must come before the copy: 10 units plus the terminator just fill the 11-unit buffer.
    if (length > kPasswordMaxLength) {
        return kPasswordTooLong;
    }
    char16_t trimmed[kPasswordMaxLength + 1];
    WStrTrimCopy(trimmed, sizeof trimmed / sizeof trimmed[0], text);
    const std::size_t trimmedLength = WStrLen(trimmed);
    // A blank before abc trims 4 units to 3 and gives -2, even with a minLength of 6; blanks alone
    // trim to 0 and count as too short.
    if (trimmedLength != length) {
        return trimmedLength == 0 ? kPasswordTooShort : kPasswordBlankEdge;
    }
    // An empty text gets this far and passes when minLength is 0.
    if (length < minLength) {
        return kPasswordTooShort;
    }
    // Only ASCII letters count here; an umlaut meets neither case test but does count as special.
    if (needUpperAndLower && !(Any(text, [](char16_t c) { return c >= u'A' && c <= u'Z'; }) &&
                               Any(text, [](char16_t c) { return c >= u'a' && c <= u'z'; }))) {
        return kPasswordNeedsCase;
    }
    if (needDigit && !Any(text, [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        return kPasswordNeedsDigit;
    }
    if (needSpecial && !Any(text, [](char16_t c) { return WStrChr(kPasswordSpecialChars, c) != nullptr && c != 0; })) {
        return kPasswordNeedsSpecial;
    }
    return kPasswordOk;
}

#pragma once
// Password rule of the user management, also used by two parameter handlers
// to validate settings.

#include <cstdint>

// Results of the rule.
inline constexpr std::int16_t kPasswordOk = 1;
inline constexpr std::int16_t kPasswordTooShort = 0;  // or blanks only
inline constexpr std::int16_t kPasswordTooLong = -1;  // more than 10 units
inline constexpr std::int16_t kPasswordBlankEdge = -2;
inline constexpr std::int16_t kPasswordNeedsCase = -3;
inline constexpr std::int16_t kPasswordNeedsDigit = -4;
inline constexpr std::int16_t kPasswordNeedsSpecial = -5;

inline constexpr int kPasswordMaxLength = 10;

// Each flag: non-zero = required.
std::int16_t CheckPasswordPolicy(const char16_t* text, std::uint16_t minLength, std::uint16_t needUpperAndLower,
                                 std::uint16_t needDigit, std::uint16_t needSpecial);
std::int16_t CheckPasswordPolicyImpl(const char16_t* text, std::uint16_t minLength, bool needUpperAndLower,
                                     bool needDigit, bool needSpecial);

// The 66 special characters, terminated: blank and ASCII punctuation except
// '|', then some Latin-1 signs, umlauts and accented letters, and the euro sign.
extern const char16_t kPasswordSpecialChars[67];

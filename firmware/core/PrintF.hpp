#pragma once
// Formatted printing of the firmware: a printf-style engine for 8-bit text,
// its UTF-16 twin and a number formatter for the device's displays. Floating
// values are turned into digits by the engine's own conversion, so every
// result is the same on every platform.
//
// Conversions: d i u o x X p q c C s S n e E f g G %, flags - + blank # 0,
// width and precision (also '*'), sizes h (16-bit), ll or L (64-bit; L with a
// floating conversion takes a long double). %p prints the full pointer value
// in upper-case hexadecimal, at least 8 digits. Formats are the program's
// own, never outside input (%n stores through a pointer argument).
//
// The bounded forms take the destination's capacity in characters, write at
// most capacity - 1 characters and a terminator (nothing when the capacity is
// 0) and return the number actually written; truncation is reported through
// the optional flag of the engines. The plain forms are for callers that size
// the buffer for the longest result.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

std::int32_t StrPrintf(char* dest, const char* format, ...);
std::int32_t StrPrintf(char* dest, std::size_t capacity, const char* format, ...);
std::int32_t WStrPrintf(char16_t* dest, const char16_t* format, ...);
std::int32_t WStrPrintf(char16_t* dest, std::size_t capacity, const char16_t* format, ...);

std::int32_t FormatString(char* dest, const char* format, std::va_list args);
std::int32_t FormatString(char* dest, std::size_t capacity, const char* format, std::va_list args,
                          bool* truncated = nullptr);
std::int32_t FormatWString(char16_t* dest, const char16_t* format, std::va_list args);
std::int32_t FormatWString(char16_t* dest, std::size_t capacity, const char16_t* format, std::va_list args,
                           bool* truncated = nullptr);

// value with decimals (capped at 15) behind the given separator: fixed form,
// or with exponent != 0 one digit, the decimals and "E+dd". Infinities print
// "INF"/"-INF", NaN "NAN"/"-NAN".
char* FormatDouble(char* dest, double value, std::uint8_t decimals, char separator, int exponent);
char* FormatDouble(char* dest, std::size_t capacity, double value, std::uint8_t decimals, char separator, int exponent);
char16_t* FormatWDouble(char16_t* dest, double value, std::uint8_t decimals, char16_t separator, int exponent);
char16_t* FormatWDouble(char16_t* dest, std::size_t capacity, double value, std::uint8_t decimals, char16_t separator,
                        int exponent);

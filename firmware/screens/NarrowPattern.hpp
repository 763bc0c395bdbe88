// A date or time pattern of a format block in the 8-bit form the date and
// time formatters take: characters outside ASCII become '?', the copy is cut
// to the buffer and always terminated.
#pragma once

#include <cstddef>

inline void NarrowPattern(char* out, std::size_t size, const char16_t* pattern) {
    if (size == 0) return;
    std::size_t n = 0;
    for (; n + 1 < size && pattern[n]; ++n) out[n] = pattern[n] < 0x80 ? static_cast<char>(pattern[n]) : '?';
    out[n] = '\0';
}

// A number as the device screens show it: fixed with the given decimals (at
// most 10) and the format block's decimal sign; a value too wide for the
// text takes the exponent form, and only then is it cut.
#pragma once

#include <cstddef>

void FormatDecimalText(double value, int decimals, char decimalSign, char16_t* out, std::size_t capacity);

#pragma once
// Small shared functions of the firmware: integer helpers, rounding, the
// millisecond tick and delay, byte order and the netmask rule of the
// Ethernet setup. Pure except for the tick; callable from every thread.

#include <cstdint>

// Quotient and remainder (the remainder takes the dividend's sign); the
// outputs keep the low 16 bits. A divisor of 0 gives 0 everywhere.
std::int32_t DivMod16(std::int32_t dividend, std::int32_t divisor, std::uint16_t& quotient, std::uint16_t& remainder);
std::int16_t MaxI16(std::int16_t a, std::int16_t b);
std::uint16_t MaxU16(std::uint16_t a, std::uint16_t b);
std::uint8_t MaxU8(std::uint8_t a, std::uint8_t b);
std::uint8_t MinU8(std::uint8_t a, std::uint8_t b);
std::int32_t AbsInt(std::int32_t value);  // the most negative value stays itself

// Milliseconds of a monotonic counter; wraps after 2^32 ms.
std::uint32_t GetTickCountMs();
// Waits (sleeping, not spinning) at least ms milliseconds; returns those that passed.
std::uint32_t DelayMs(std::uint32_t ms);

// Half away from zero on the exact value. NaN gives 0; values beyond the
// 64-bit range saturate.
std::int64_t RoundToInt(double value);
std::int64_t RoundToInt64(double value);
std::int64_t RoundFloatToInt(float value);

// Reverses 2, 4 or 8 bytes in place; any other size leaves them alone.
void SwapBytes(void* bytes, std::uint32_t size);

// Leading ones then only zeros, the first byte being the most significant.
bool IsValidNetmask(const std::uint8_t mask[4]);

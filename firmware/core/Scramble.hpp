#pragma once
// Byte scrambler of the user file: each byte is XORed with a fixed 512-byte
// table, the index restarting at 0 for every call, so scrambling twice gives
// the data back. The table is part of the user file's format.

#include <cstdint>

void ScrambleData(void* dest, const void* src, std::uint32_t count);
void DescrambleData(void* dest, const void* src, std::uint32_t count);

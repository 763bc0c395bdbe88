#pragma once
// CRC-16/CCITT (polynomial 0x1021, no reflection, no final XOR) of the
// firmware's files: the configuration snapshot, the parameter files and the
// user file start it at 0xFFFF.

#include <cstdint>

// CRC of count bytes, continued from start. A range may be split: the CRC of
// the first part is the start value of the rest. No bytes give start back.
std::uint16_t CalcCrc16(const void* bytes, std::uint32_t count, std::uint16_t start);

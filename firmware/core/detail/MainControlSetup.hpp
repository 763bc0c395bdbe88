#pragma once
// Helpers of the main control manager around the parameter model: the main
// menu module's format block and the unit name of a setup record.

#include <array>
#include <cstdint>

// The main menu module's format block (byte 0 display language, byte 1
// event-text language), as the parts take it.
const std::uint8_t* MainMenuFormatBlock();

// U_NAME of a setup record, terminated.
std::array<char16_t, 24> UnitName(const std::uint8_t* setup);

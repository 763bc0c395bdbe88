// The math-editor menu: the formula editor of the maths channels sets the
// element code (27-33) and the record's starting values, opens the menu, and
// on its accept line builds the formula element with BuildMathElement.
// Callers hold the setup lock.
#pragma once

#include <cstdint>
#include <string>

namespace vt::params {

inline constexpr std::uint16_t kFirstElementCode = 27;
inline constexpr std::uint16_t kLastElementCode = 33;

// The element code of the formula element being inserted; any value is
// kept, the codes outside 27-33 offer no value kind and build nothing.
void SetMathEditorKind(std::uint16_t code);
std::uint16_t MathEditorKind();

// The element text from the record: "%s(%d;%d)" for codes 27-29,
// "%s(%d;%d;%d)" for 30-33 with "from" and "to" swapped in the record first
// when "from" is greater. Empty for another code.
std::string BuildMathElement();

}  // namespace vt::params

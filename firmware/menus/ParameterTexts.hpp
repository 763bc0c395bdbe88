#pragma once
// Parameters by name as PC software reads and writes them: the text
// operations of every setup behind the service commands (the device setup and
// the user-management setup), on the value record a value library is bound
// to. Callers hold the setup lock.
//
// The instance is a decimal text: it must begin with a digit (no sign), the
// digits are read without wrapping and characters after them are ignored; an
// instance that does not fit the 16-bit count or is not below the
// parameter's instance count is out of range ('3').

#include <cstdint>
#include <string>

class CMenuFkts;

namespace vt::menus {

// The instance of an instance text, false when there is none or it is not
// below `count`.
bool ParseInstanceText(const char* text, std::uint32_t count, std::uint16_t& instance);

// '0' and the value's interface text (8-bit: the low byte of each character);
// '3' unknown name or instance out of range; '8' the value has no text. A
// computed value is brought up to date by its value handler first.
char ReadParameterText(CMenuFkts& library, const char* name, const char* instanceText, std::string& text);

// Parses the 8-bit value text and stores it: '3' as above, the parser's
// status ('0' stored; '8', '9', 'A', 'B' refused), '8' when the parameter's
// input check refuses the parsed value (it is asked with the value in its
// stored layout, while the record still holds the old value, as the editors
// ask it) or a computed parameter's change handler refuses after the store
// (the value then stays). A refused text leaves the value and its changed
// byte as they were.
char WriteParameterText(CMenuFkts& library, const char* name, const char* instanceText, const char* valueText);

}  // namespace vt::menus

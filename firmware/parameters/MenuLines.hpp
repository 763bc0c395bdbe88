// Line building and the access check of a menu page over a module's
// records, as the menu engine builds its pages: which lines a node shows,
// with which instance, and in which line mode for a given access level and
// granted codes.
#pragma once

#include <cstdint>
#include <functional>

#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ParamModel.hpp"

namespace vt::params {

// Line modes.
inline constexpr std::uint16_t kLineHidden = 0;
inline constexpr std::uint16_t kLineEditable = 1;
inline constexpr std::uint16_t kLineShown = 2;

// Handlers of records whose line never changes, and a check that accepts
// every input.
std::uint16_t LineAlwaysHidden(std::uint16_t instance);
std::uint16_t LineAlwaysEditable(std::uint16_t instance);
std::uint16_t LineAlwaysShown(std::uint16_t instance);
std::uint16_t NodeAlwaysHidden(std::uint16_t instance, std::uint16_t subIndex);
std::uint16_t NodeAlwaysEditable(std::uint16_t instance, std::uint16_t subIndex);
std::uint16_t AcceptAnyInput(std::uint16_t instance, const void* newValue);

// The levels the code editor has granted.
struct AccessGrants {
    bool release = false;   // level 1
    bool setPoint = false;  // level 2
    bool service = false;
    bool fourth = false;
};

// One line of a page: a parameter, text or separator line, or a node line.
struct MenuLine {
    const Record* record;
    std::uint16_t instance;
    std::uint16_t subIndex;
};

// The lines of a node (or of the module's root list for null) inside the
// enclosing instance: a node child with N instances gives N lines with the
// instances p × N + k; any other child one line with p.
void ForEachLine(const ModuleDesc& module, const Record* node, std::uint16_t parentInstance,
                 const std::function<void(const MenuLine&)>& visit);

// The line mode after the access check: hidden when the required level
// exceeds the menu's level or the access mode needs a level not granted;
// otherwise the record's IsVisible (1 without one).
std::uint16_t LineMode(const ModuleDesc& module, const MenuLine& line, std::uint8_t accessLevel,
                       const AccessGrants& grants);

// The title of a line: a non-empty ComputeValue (parameters and text lines,
// at most 25 characters) or GetTitle (nodes, at most 56) replaces the
// record's title in the language. `buffer` holds at least 57 units.
std::u16string_view LineTitle(const ModuleDesc& module, const MenuLine& line, Language language, char16_t* buffer);

}  // namespace vt::params

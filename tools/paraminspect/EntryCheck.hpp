// The check over the list entries of every module: an entry whose text holds
// a printf placeholder ("%d", "%s") must be filled by its parameter's
// GetEntryText handler, in every language; otherwise the menu would show the
// placeholder itself. The build runs it (vt_paraminspect entries) and fails
// on an entry that no handler fills.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ParamModel.hpp"

namespace paraminspect {

struct UnfilledEntry {
    const vt::params::ModuleDesc* module;
    const vt::params::Record* record;
    std::uint16_t value;  // the entry's value
    vt::params::Language language;
    std::u16string listText;  // the list's own text
    std::u16string shown;     // what the handler gave (empty: nothing)
};

// Whether a text holds a printf placeholder ("%%" is none).
bool HasPlaceholder(std::u16string_view text);

// The entries of one list parameter that `handlers` (the parameter's own, or
// none) leave with a placeholder, asked for instance 0 in every language
// with each module's language set to it: every such entry without a
// GetEntryText handler, and those its handler offers (IsEntryAllowed) but
// leaves empty or with a placeholder. Callers hold the setup lock.
std::vector<UnfilledEntry> UnfilledEntries(const vt::params::ModuleDesc& module, const vt::params::Record& record,
                                           const vt::params::ParamHandlers* handlers);
// Over every list parameter of every module with its bound handlers.
std::vector<UnfilledEntry> UnfilledEntries();

// One line per entry: "MODULE NAME VALUE [LANGUAGE]: "TEXT" shown as "SHOWN"".
std::string Describe(const UnfilledEntry& entry);

}  // namespace paraminspect

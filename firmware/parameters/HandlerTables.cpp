/*
 * Collects the handler tables of the listed areas into one registry, which keeps merged handlers
 * per record for each module, and answers lookups from it. The registry is built on the first
 * lookup by walking the area list and laying the filled slots of a binding over the record's
 * entry. After that it is only read, so the pointers handed out stay valid. CheckHandlerBindings
 * does not use the registry: it goes over the tables themselves and reports what the merge passes
 * over silently, such as unknown names and slots bound twice. The two bounded text functions for
 * handlers stand apart from this.
 */
#include "firmware/parameters/HandlerTables.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace vt::params {

namespace areas {
// The definitions must say extern as well, since a const object at namespace scope otherwise has
// internal linkage and these declarations would not link to it.
extern const HandlerArea kChangeScanSetup;
extern const HandlerArea kChangeScanOperatingMenu;
extern const HandlerArea kServiceMenu;
extern const HandlerArea kSystemSettings;
extern const HandlerArea kDateTimeSettings;
extern const HandlerArea kSharedLists;
extern const HandlerArea kSecuritySettings;
extern const HandlerArea kBatchSettings;
extern const HandlerArea kAnalysisSettings;
extern const HandlerArea kMemorySettings;
extern const HandlerArea kOutputSettings;
extern const HandlerArea kFieldbusSettings;
extern const HandlerArea kApplicationSettings;
extern const HandlerArea kTeleAlarmSettings;
extern const HandlerArea kAnalogInputSettings;
extern const HandlerArea kLinearisationSettings;
extern const HandlerArea kLinearisationPoints;
extern const HandlerArea kUserManagementSettings;
extern const HandlerArea kDigitalInputs;
extern const HandlerArea kMathChannels;
extern const HandlerArea kSetPoints;
extern const HandlerArea kSignalGroups;
extern const HandlerArea kMainMenu;
extern const HandlerArea kMainMenuService;
extern const HandlerArea kMathEditor;
extern const HandlerArea kCalibrationMenu;
extern const HandlerArea kContextMenu;
extern const HandlerArea kOperatingMenuDisplay;
extern const HandlerArea kOperatingMenu;
extern const HandlerArea kOperatingMenuMedia;
extern const HandlerArea kOperatingMenuSetPoints;
}  // namespace areas

std::span<const HandlerArea* const> HandlerAreas() {
    // The size must grow with the list. Too many entries fail to compile, but a size larger than
    // the list leaves null pointers at the end, which Registry() would dereference.
    static constexpr std::array<const HandlerArea*, 31> kAreas = {
        &areas::kChangeScanSetup,
        &areas::kChangeScanOperatingMenu,
        &areas::kServiceMenu,
        &areas::kSystemSettings,
        &areas::kDateTimeSettings,
        &areas::kSharedLists,
        &areas::kSecuritySettings,
        &areas::kBatchSettings,
        &areas::kAnalysisSettings,
        &areas::kMemorySettings,
        &areas::kOutputSettings,
        &areas::kFieldbusSettings,
        &areas::kApplicationSettings,
        &areas::kTeleAlarmSettings,
        &areas::kAnalogInputSettings,
        &areas::kLinearisationSettings,
        &areas::kLinearisationPoints,
        &areas::kUserManagementSettings,
        &areas::kDigitalInputs,
        &areas::kMathChannels,
        &areas::kSetPoints,
        &areas::kSignalGroups,
        &areas::kMainMenu,
        &areas::kMainMenuService,
        &areas::kMathEditor,
        &areas::kCalibrationMenu,
        &areas::kContextMenu,
        &areas::kOperatingMenuDisplay,
        &areas::kOperatingMenu,
        &areas::kOperatingMenuMedia,
        &areas::kOperatingMenuSetPoints,
    };
    return kAreas;
}

namespace {

// A record by its name among all records of a module (text and separator
// lines are in no index).
const Record* FindRecord(const ModuleDesc& module, std::string_view name) {
    // Names are compared in full and the first match wins. The result points into the module's own
    // records, which lets Registry() turn it into an index by subtraction.
    for (const Record& r : module.records)
        if (r.Name() == name) return &r;
    return nullptr;
}

// Every slot is one function pointer of the same size; the slots are
// looked at as a plain array of that size, copied byte for byte.
using AnySlot = void (*)();
template <typename T>
constexpr std::size_t kSlotCount = sizeof(T) / sizeof(AnySlot);

// A slot number in this file is the position in the struct, not the number in the header's
// comments, which skip reserved ones. Position 7 of ParamHandlers is lowerLimit (slot 8 there),
// and position 5 of NodeHandlers is onChildChanged (slot 6 there).
template <typename T>
std::array<AnySlot, kSlotCount<T>> SlotsOf(const T& handlers) {
    // Fails to compile if a member of another size is added to a handler struct, because the byte
    // copy would then no longer line up with the slots.
    static_assert(sizeof(T) == kSlotCount<T> * sizeof(AnySlot));
    std::array<AnySlot, kSlotCount<T>> slots{};
    std::memcpy(slots.data(), &handlers, sizeof(T));
    return slots;
}

// A slot the area leaves null keeps what another area bound.
template <typename T>
void MergeSlots(T& into, const T& from) {
    auto target = SlotsOf(into);
    const auto source = SlotsOf(from);
    // Merging {null, g} into {f, null} gives {f, g}. Where both sides are filled the source wins,
    // so for a slot bound twice the area later in HandlerAreas() takes effect.
    for (std::size_t s = 0; s < source.size(); ++s)
        if (source[s] != nullptr) target[s] = source[s];
    std::memcpy(static_cast<void*>(&into), target.data(), sizeof(T));
}

// Lists the filled positions in ascending order: the L_COUNT binding of the linearisation area,
// for example, gives 1, 2, 3 and 5.
template <typename T>
std::vector<int> BoundSlots(const T& handlers) {
    const auto slots = SlotsOf(handlers);
    std::vector<int> bound;
    for (std::size_t s = 0; s < slots.size(); ++s)
        if (slots[s] != nullptr) bound.push_back(static_cast<int>(s));
    return bound;
}

// The four vectors run parallel to module->records: index i in each of them belongs to record i.
// The has-flags tell a record that some area binds from one whose entry is merely
// default-constructed.
struct ModuleHandlers {
    const ModuleDesc* module = nullptr;
    std::vector<ParamHandlers> params;
    std::vector<NodeHandlers> nodes;
    std::vector<std::uint8_t> hasParams;
    std::vector<std::uint8_t> hasNodes;
};

const std::vector<ModuleHandlers>& Registry() {
    // Initialisation of a function-local static runs once even if several threads arrive together,
    // so the lookups need no lock of their own for it.
    static const std::vector<ModuleHandlers> registry = [] {
        std::vector<ModuleHandlers> all;
        // All modules get their full-sized entries before the first area is merged, so several
        // areas can add to the same module in the second loop.
        for (const ModuleDesc* m : Modules()) {
            ModuleHandlers h;
            h.module = m;
            h.params.resize(m->records.size());
            h.nodes.resize(m->records.size());
            h.hasParams.resize(m->records.size());
            h.hasNodes.resize(m->records.size());
            all.push_back(std::move(h));
        }
        for (const HandlerArea* area : HandlerAreas()) {
            const ModuleDesc& module = area->module();
            // Modules are matched by address, not by name, so an area's module() has to return the
            // same object that Modules() lists. An area of an unlisted module is skipped as a
            // whole.
            auto it =
                std::find_if(all.begin(), all.end(), [&](const ModuleHandlers& h) { return h.module == &module; });
            if (it == all.end()) continue;
            for (const ParamBinding& b : area->params) {
                const Record* r = FindRecord(module, b.name);
                // Parameters, texts and separators share the params table, while nodes have their
                // own. A name that is missing or of the wrong kind is dropped here without a
                // message.
                if (r == nullptr || r->kind == RecordKind::Node) continue;
                const auto index = static_cast<std::size_t>(r - module.records.data());
                MergeSlots(it->params[index], b.handlers);
                it->hasParams[index] = 1;
            }
            for (const NodeBinding& b : area->nodes) {
                const Record* r = FindRecord(module, b.name);
                if (r == nullptr || r->kind != RecordKind::Node) continue;
                const auto index = static_cast<std::size_t>(r - module.records.data());
                MergeSlots(it->nodes[index], b.handlers);
                it->hasNodes[index] = 1;
            }
        }
        return all;
    }();
    return registry;
}

const ModuleHandlers* HandlersOfModule(const ModuleDesc& module) {
    for (const ModuleHandlers& h : Registry())
        if (h.module == &module) return &h;
    return nullptr;
}

// The record must be the module's own object, because a copy lies outside the address range even
// if its content is equal. A foreign record gives records.size(), one past the last valid index,
// which the lookups below turn into null.
std::size_t IndexIn(const ModuleDesc& module, const Record& record) {
    const Record* first = module.records.data();
    if (&record < first || &record >= first + module.records.size()) return module.records.size();
    return static_cast<std::size_t>(&record - first);
}

// The parameter slots that a record of this kind has.
bool ParamSlotFits(const ModuleDesc& module, const Record& r, int slot) {
    // CheckHandlerBindings uses this for its report only. Registry() merges a slot that does not
    // fit all the same.
    switch (r.kind) {
        case RecordKind::Parameter:
            // Entry filter and entry texts only on list values.
            if (slot == 2 || slot == 3) return module.ListOf(r) != nullptr;
            return true;
        case RecordKind::Text:
            return slot == 0 || slot == 1;  // its title, and whether it shows
        case RecordKind::Separator:
            return slot == 1;  // whether it shows
        default:
            return false;
    }
}

}  // namespace

const ParamHandlers* ParamHandlersOf(const ModuleDesc& module, const Record& record) {
    const ModuleHandlers* h = HandlersOfModule(module);
    const std::size_t index = IndexIn(module, record);
    // The order of the tests matters: h is checked before its vectors are touched, and the index
    // before it is used on hasParams.
    if (h == nullptr || index >= h->params.size() || !h->hasParams[index]) return nullptr;
    return &h->params[index];
}

const NodeHandlers* NodeHandlersOf(const ModuleDesc& module, const Record& record) {
    const ModuleHandlers* h = HandlersOfModule(module);
    const std::size_t index = IndexIn(module, record);
    if (h == nullptr || index >= h->nodes.size() || !h->hasNodes[index]) return nullptr;
    return &h->nodes[index];
}

std::vector<std::string> CheckHandlerBindings(std::span<const HandlerArea* const> areas) {
    // Both name lists are indexed by struct position and must follow the member order of the
    // handler structs. The assertions below catch a differing count, but not two names in the
    // wrong order.
    static constexpr const char* kParamSlotNames[] = {"ComputeValue",  "IsVisible", "IsEntryAllowed",  "GetEntryText",
                                                      "ValidateInput", "OnChanged", "OnEditCancelled", "lower limit",
                                                      "upper limit",   "BeforeEdit"};
    static constexpr const char* kNodeSlotNames[] = {"GetTitle", "IsVisible",      "NeedsFastRefresh", "OnEnter",
                                                     "MayLeave", "OnChildChanged", "OnMenuClosed"};
    static_assert(std::size(kNodeSlotNames) == kSlotCount<NodeHandlers>);
    static_assert(std::size(kParamSlotNames) == kSlotCount<ParamHandlers>);
    std::vector<std::string> faults;
    // (module, record index, slot) already bound, parameters and nodes apart.
    std::vector<std::string> seen;
    // The first binding of a key is remembered and each further one is reported. As the list of
    // keys spans the whole run, a clash is found between two areas as well as inside one table.
    const auto claim = [&](const std::string& key, const std::string& where) {
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            faults.push_back(where + " is bound twice");
        else
            seen.push_back(key);
    };
    for (const HandlerArea* area : areas) {
        const ModuleDesc& module = area->module();
        const std::string prefix = std::string(area->area) + ": " + std::string(module.name) + " ";
        for (const ParamBinding& b : area->params) {
            const Record* r = FindRecord(module, b.name);
            if (r == nullptr || r->kind == RecordKind::Node) {
                faults.push_back(prefix + b.name + " is no parameter, text or separator line");
                // Without a record there is no kind to test the slots against, so the binding
                // yields this one fault and its slots are not claimed.
                continue;
            }
            for (int slot : BoundSlots(b.handlers)) {
                const std::string where = prefix + b.name + " " + kParamSlotNames[slot];
                // A slot that does not fit is still claimed afterwards, so one binding can produce
                // both faults.
                if (!ParamSlotFits(module, *r, slot)) faults.push_back(where + " does not fit the record's kind");
                claim("P " + std::string(module.name) + " " + b.name + " " + std::to_string(slot), where);
            }
        }
        for (const NodeBinding& b : area->nodes) {
            const Record* r = FindRecord(module, b.name);
            if (r == nullptr || r->kind != RecordKind::Node) {
                faults.push_back(prefix + b.name + " is no node");
                continue;
            }
            for (int slot : BoundSlots(b.handlers)) {
                const std::string where = prefix + b.name + " " + kNodeSlotNames[slot];
                // Only a node with children has changed children to report,
                // or is a page that stays open.
                if ((slot == 5 || slot == 6) && r->nodeKind != 1)
                    faults.push_back(where + " does not fit an action line");
                claim("N " + std::string(module.name) + " " + b.name + " " + std::to_string(slot), where);
            }
        }
    }
    return faults;
}

const char16_t* CopyBounded(std::u16string_view text, char16_t* buffer, std::uint16_t capacity) {
    if (buffer == nullptr || capacity == 0) return nullptr;
    // One unit is kept for the terminator: with capacity 5, a text of seven units is cut to four.
    // The test for zero above keeps capacity - 1u from wrapping round.
    const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1u);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = u'\0';
    return buffer;
}

const char16_t* FormatBounded(std::u16string_view pattern, std::uint32_t number, char16_t* buffer,
                              std::uint16_t capacity, std::u16string_view first, std::u16string_view second) {
    if (buffer == nullptr || capacity == 0) return nullptr;
    // n never exceeds room, so room - n cannot wrap and buffer[room] stays free for the
    // terminator. With capacity 4, "P%d" and 123 give "P12": room is 3, P takes one unit and two
    // digits still fit.
    const std::size_t room = capacity - 1u;
    std::size_t n = 0;
    int texts = 0;
    const auto put = [&](std::u16string_view part) {
        const std::size_t k = std::min(part.size(), room - n);
        std::copy_n(part.data(), k, buffer + n);
        n += k;
    };
    for (std::size_t i = 0; i < pattern.size() && n < room; ++i) {
        // At the last character there is no next one, so a "%" at the end matches no placeholder
        // and is copied as it stands, like a "%" before another letter.
        const char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
        if (pattern[i] == u'%' && next == u'd') {
            // Ten digits are enough for the largest 32-bit value, 4294967295.
            char16_t digits[10];
            std::size_t d = 0;
            std::uint32_t v = number;
            // Digits come out lowest first and are reversed below. The loop tests at its end so
            // that the number 0 still yields one digit.
            do {
                digits[d++] = static_cast<char16_t>(u'0' + v % 10);
                v /= 10;
            } while (v != 0);
            std::reverse(digits, digits + d);
            put({digits, d});
            // Steps over the letter of the placeholder, and the loop's own increment then moves
            // past it.
            ++i;
        } else if (pattern[i] == u'%' && next == u's') {
            put(texts == 0 ? first : texts == 1 ? second : std::u16string_view{});
            ++texts;
            ++i;
        } else {
            buffer[n++] = pattern[i];
        }
    }
    buffer[n] = u'\0';
    return buffer;
}

}  // namespace vt::params

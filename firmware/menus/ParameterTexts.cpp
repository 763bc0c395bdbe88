/*
 * Reads and writes parameters as 8-bit text, addressed by name and instance text. Both directions
 * first resolve the record and instance, then leave formatting and parsing to the value library.
 * Writing parses straight into the value record, so it saves the old bytes first, puts them back
 * while the input check runs, and stores the new ones again only once they are accepted.
 */
#include "firmware/menus/ParameterTexts.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/parameters/HandlerTables.hpp"

namespace params = vt::params;
using params::Record;

namespace {

constexpr std::uint8_t kComputed = 2;
constexpr std::uint16_t kComputedTextLength = 25;

// The parameter of the name with the instance of the text; null when either
// is unknown.
const Record* Resolve(const CMenuFkts& library, const char* name, const char* instanceText, std::uint16_t& instance) {
    if (name == nullptr || library.GetValues() == nullptr) return nullptr;
    const Record* r = library.FindParameter(name);
    if (r == nullptr || !r->IsParameter()) return nullptr;
    const auto count = static_cast<std::uint16_t>(library.GetInstanceCount(r));
    return vt::menus::ParseInstanceText(instanceText, count, instance) ? r : nullptr;
}

const params::ParamHandlers* HandlersOf(const CMenuFkts& library, const Record& r) {
    return params::ParamHandlersOf(library.GetValues()->Module(), r);
}

}  // namespace

namespace vt::menus {

bool ParseInstanceText(const char* text, std::uint32_t count, std::uint16_t& instance) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<std::uint32_t>(*text - '0');
        // Testing after each digit keeps value at 65535 or less, so the next step cannot wrap 32
        // bits: "65536" stops here when 6553 * 10 + 6 exceeds 0xFFFF.
        if (value > 0xFFFF) return false;
    }
    if (value >= count) return false;
    instance = static_cast<std::uint16_t>(value);
    return true;
}

char ReadParameterText(CMenuFkts& library, const char* name, const char* instanceText, std::string& text) {
    text.clear();
    std::uint16_t instance = 0;
    const Record* r = Resolve(library, name, instanceText, instance);
    if (r == nullptr) return '3';
    const params::ParamHandlers* h = HandlersOf(library, *r);
    if (r->valueKind == kComputed && h != nullptr && h->computeValue != nullptr) {
        // The text written here is dropped; the handler is called for its effect on the record,
        // which is formatted below.
        char16_t current[kComputedTextLength + 1] = {};
        h->computeValue(instance, kComputedTextLength, current);
    }
    std::array<char16_t, CMenuFkts::kInterfaceTextCapacity> wide{};
    if (!library.FormatValueForInterface(r, instance, wide, true)) return '8';
    for (std::size_t i = 0; i < wide.size() && wide[i] != 0; ++i) text.push_back(static_cast<char>(wide[i] & 0xFF));
    return '0';
}

char WriteParameterText(CMenuFkts& library, const char* name, const char* instanceText, const char* valueText) {
    std::uint16_t instance = 0;
    const Record* r = Resolve(library, name, instanceText, instance);
    if (r == nullptr) return '3';
    params::ValueRecord& values = *library.GetValues();
    const std::span<const std::byte> stored = values.Read(*r, instance);
    // A span owns nothing, so the old bytes are copied before the parser can overwrite them.
    const std::vector<std::byte> oldValue(stored.begin(), stored.end());
    const bool wasChanged = values.Changed(*r, instance) != 0;

    std::u16string wide;
    // Going through unsigned char keeps byte 0xE4 as U+00E4; a signed char would extend it to
    // U+FFE4. A null text is parsed like an empty one.
    for (const char* p = valueText != nullptr ? valueText : ""; *p != '\0'; ++p)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    const char status = library.SetValueFromText(r, instance, wide, true);
    if (status != '0') return status;

    const params::ParamHandlers* h = HandlersOf(library, *r);
    if (h != nullptr && h->validateInput != nullptr) {
        // The check sees the record as it was and the new value apart, as an
        // editor offers it; the terminating zeros keep a full text terminated.
        const std::span<const std::byte> parsed = values.Read(*r, instance);
        std::vector<std::byte> newValue(parsed.begin(), parsed.end());
        const bool nowChanged = values.Changed(*r, instance) != 0;
        values.PresetBytes(*r, instance, oldValue);
        // Parsing may have marked the value as changed; the mark is cleared only if it was not set
        // before this write.
        if (!wasChanged) values.ClearChanged(*r, instance);
        newValue.resize(newValue.size() + sizeof(char16_t), std::byte{0});
        // Numbers are asked as the f64 the device's editor offers.
        const double number = params::StoredNumberAsProposed(r->type, newValue);
        // The handler gets a pointer to a local, either the double or the byte buffer, so it is
        // valid only during the call.
        const void* proposed = params::IsNumberType(r->type) ? static_cast<const void*>(&number) : newValue.data();
        // Only 1 accepts. The old bytes are already back in the record, so a refusal needs no
        // further undo.
        if (h->validateInput(instance, proposed) != 1) return '8';
        // Cuts off the two zero bytes added for the check: an 8-byte value was offered as 10 bytes
        // and is stored as 8.
        newValue.resize(oldValue.size());
        values.PresetBytes(*r, instance, newValue);
        if (nowChanged) values.MarkChanged(*r, instance);
    }
    if (r->valueKind == kComputed && h != nullptr && h->onChanged != nullptr && h->onChanged(instance) != 1) return '8';
    return '0';
}

}  // namespace vt::menus

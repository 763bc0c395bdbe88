#include "firmware/parameters/SharedLists.hpp"

#include <algorithm>
#include <cstring>

#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/RelayUsage.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SignalRangePresets.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kStorageCycle100ms = 1;
constexpr std::uint16_t kFreeFactor = 10;
constexpr std::uint16_t kNotZeroText = 173;
constexpr std::uint16_t kEntryTextLimit = 56;
constexpr std::size_t kChannelNameUnits = 16;

std::int16_t Done(std::uint16_t) { return 1; }
std::uint16_t ReadyForEdit(std::uint16_t, std::uint16_t) { return 1; }
std::uint16_t AllButFastestCycle(std::uint16_t, std::uint16_t entry) { return entry != kStorageCycle100ms ? 1 : 0; }

constexpr ParamBinding kListParams[] = {
    {"DIRECTAC", {.onChanged = &Done, .beforeEdit = &ReadyForEdit}},
    {"LST_DBIT", {.isVisible = &LineAlwaysShown}},
    {"LSTKOMMA",
     {.isVisible = &VisibleWithSignal, .isEntryAllowed = &DecimalsEntryAllowed, .getEntryText = &DecimalsEntryText}},
    {"STDCYC", {.isEntryAllowed = &AllButFastestCycle, .onChanged = &Done}},
    {"INTGBASE", {.isVisible = &VisibleWithTotalizer}},
    {"LST_RELY", {.isEntryAllowed = &RelayEntryAllowed, .getEntryText = &RelayEntryText}},
    {"LST_CH", {.isEntryAllowed = &ChannelEntryAllowed, .getEntryText = &ChannelEntryText}},
    {"LST_GW", {.getEntryText = &SetPointEntryText}},
};

constexpr NodeBinding kListNodes[] = {
    {"LISTEN", {.isVisible = &NodeAlwaysHidden}},
};

}  // namespace

namespace areas {
extern const HandlerArea kSharedLists{"shared lists", &SetupModule, kListParams, kListNodes};
}  // namespace areas

std::uint16_t VisibleWithSignal(std::uint16_t instance) {
    return ReadValue(LiveSetup(), "A_SIGNAL", instance) != 0 ? kLineEditable : kLineHidden;
}

std::uint16_t VisibleWithTotalizer(std::uint16_t instance) {
    return ReadValue(LiveSetup(), "A_INTEGR", instance) != 0 ? kLineEditable : kLineHidden;
}

std::uint16_t DecimalsEntryAllowed(std::uint16_t instance, std::uint16_t entry) {
    const ValueRecord& setup = LiveSetup();
    const SignalRangePreset& preset =
        SignalRangePresetOf(ReadValue(setup, "TEMP_DIM"), ReadValue(setup, "A_SIGRNG", instance));
    return entry <= preset.maxDecimals ? 1 : 0;
}

const char16_t* EntryTextWithDecimalSeparator(const char* list, std::uint16_t entry, std::uint16_t capacity,
                                              char16_t* buffer) {
    if (FormatListEntry(list, entry, entry, capacity, buffer) == nullptr) return nullptr;
    for (std::uint16_t i = 0; i < capacity && buffer[i] != u'\0'; ++i) {
        if (buffer[i] == u'.') {
            buffer[i] = static_cast<char16_t>(SetupFormat().decimalSeparator);
            break;
        }
    }
    return buffer;
}

const char16_t* FieldbusEntryText(std::uint16_t capacity, char16_t* buffer) {
    std::uint16_t text = 0;
    switch (CurrentCards().fieldbusType) {
        case 1:
            text = 243;
            break;
        case 2:
        case 3:
            text = 244;
            break;
        case 4:
            text = 245;
            break;
        default:
            return nullptr;
    }
    return CopyBounded(GuiText(SetupLanguage(), text), buffer, std::min<std::uint16_t>(capacity, kEntryTextLimit + 1));
}

std::int16_t ApplyFactorPreset(std::string_view selector, std::string_view factor, std::uint16_t instance) {
    ValueRecord& setup = LiveSetup();
    const PresetNumber* p = FactorPresetOf(ReadValue(setup, selector, instance));
    if (p == nullptr) {
        PresetValue(setup, selector, instance, kFreeFactor);
        return 1;
    }
    // The factor's 16 bytes: a 64-bit number, then its decimals.
    const double value = static_cast<double>(p->value);
    std::byte bytes[16] = {};
    std::memcpy(bytes, &value, sizeof value);
    std::memcpy(bytes + sizeof value, &p->decimals, 1);
    WriteBytes(setup, factor, instance, bytes);
    return 1;
}

std::uint16_t CheckNonZeroFactor(std::uint16_t, const void* newValue) {
    return ProposedNumber(newValue) == 0.0 ? kNotZeroText : 1;
}

const char16_t* DecimalsEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return EntryTextWithDecimalSeparator("LSTKOMMA", entry, capacity, buffer);
}

std::uint16_t ChannelEntryAllowed(std::uint16_t, std::uint16_t entry) {
    const ValueRecord& setup = LiveSetup();
    if (entry == 0) return 1;
    if (entry <= kLastAnalogChannel) return ReadValue(setup, "A_SIGRNG", entry - 1u) != 0 ? 1 : 0;
    if (entry <= kLastDigitalChannel) return ReadValue(setup, "D_FKT", entry - kLastAnalogChannel - 1u) != 0 ? 1 : 0;
    if (entry <= kLastMathChannel)
        return AreMathChannelsAvailable() && ReadValue(setup, "M_FKT", entry - kLastDigitalChannel - 1u) != 0 ? 1 : 0;
    return 0;
}

const char16_t* ChannelEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return ChannelNameIn(LiveSetup(), entry, capacity, buffer);
}

const char16_t* ChannelNameIn(const ValueRecord& setup, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry == 0 || entry > kLastMathChannel) return nullptr;
    const char* nameParam = "A_CHNAME";
    std::uint16_t index = entry - 1u;
    if (entry > kLastDigitalChannel) {
        nameParam = "M_CHNAME";
        index = entry - kLastDigitalChannel - 1u;
    } else if (entry > kLastAnalogChannel) {
        nameParam = "D_CHNAME";
        index = entry - kLastAnalogChannel - 1u;
    }
    std::u16string_view name;
    if (const Record* r = ParamOf(setup, nameParam)) name = setup.ReadText(*r, index);
    name = name.substr(0, kChannelNameUnits);
    if (!name.empty()) return CopyBounded(name, buffer, capacity);
    return FormatListEntry("LST_CH", entry, index + 1u, capacity, buffer);
}

const char16_t* SetPointEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return entry != 0 ? FormatListEntry("LST_GW", entry, entry, capacity, buffer) : nullptr;
}

const Record* ResolveDirectAccess(std::string_view id, std::uint32_t instance) {
    auto lock = LockSetup();
    const ModuleDesc& setup = SetupModule();
    const Record* r = setup.FindById(id);
    if (r == nullptr || r->Id() != id || !r->IsParameter() || r->Name() == "DIRECTAC") return nullptr;
    if (instance >= std::max<std::uint32_t>(r->instances, 1)) return nullptr;
    const ParamHandlers* h = ParamHandlersOf(setup, *r);
    const std::uint16_t mode =
        h != nullptr && h->isVisible != nullptr ? h->isVisible(static_cast<std::uint16_t>(instance)) : kLineEditable;
    return mode == kLineHidden || mode == kLineShown ? nullptr : r;
}

}  // namespace vt::params

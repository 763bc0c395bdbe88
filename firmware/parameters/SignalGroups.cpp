// The signal group settings: cycles that stay consistent between groups
// sharing a channel, decades of the logarithmic grid, the channel slots and
// the display modes their channels allow.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChannelCopy.hpp"
#include "firmware/parameters/ChannelProperties.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kFastCycle = 1;  // 100 ms
constexpr std::uint16_t kDecadesText = 322;
constexpr std::uint32_t kLogarithmicGrid = 0;
constexpr std::uint16_t kLastBarGraph = 3;
constexpr std::array<const char*, 4> kAnalyses{"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"};

std::uint16_t LineIf(bool shown) { return shown ? kLineEditable : kLineHidden; }
std::uint32_t Value(const char* name, std::uint32_t instance) { return ReadValue(LiveSetup(), name, instance); }
std::uint16_t SlotChannel(std::size_t slot, std::uint16_t group) {
    return static_cast<std::uint16_t>(Value(kGroupSlotNames[slot], group));
}

const char16_t* GroupTitle(std::uint16_t group, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    const Record* tag = ParamOf(LiveSetup(), "GRP_TAG");
    const Record* node = SetupNode("M_GROUP");
    if (tag == nullptr || node == nullptr || group >= kGroupCount) return nullptr;
    constexpr std::uint16_t kMostCharacters = 56;
    const auto capacity = static_cast<std::uint16_t>((maxLength < kMostCharacters ? maxLength : kMostCharacters) + 1u);
    const std::u16string_view given = LiveSetup().ReadText(*tag, group);
    if (!given.empty())
        CopyBounded(given, buffer, capacity);
    else
        FormatBounded(Title(*node, SetupLanguage()), group + 1u, buffer, capacity);
    bool active = false;
    for (std::size_t s = 0; s < kGroupSlotCount; ++s) active = active || SlotChannel(s, group) != 0;
    if (active) {
        constexpr std::uint16_t kActiveText = 25;
        std::u16string title(buffer);
        title += u' ';
        title += GuiText(SetupLanguage(), kActiveText);
        CopyBounded(title, buffer, capacity);
    }
    return buffer;
}

// Channels that no longer exist leave their slots; modes that no longer fit
// fall back to the channel's default.
std::int32_t EnterGroup(std::uint16_t group) {
    if (group >= kGroupCount) return 0;
    ValueRecord& setup = LiveSetup();
    for (std::size_t s = 0; s < kGroupSlotCount; ++s) {
        std::uint16_t channel = SlotChannel(s, group);
        DropMissingChannel(setup, channel);
        if (channel != SlotChannel(s, group)) PresetValue(setup, kGroupSlotNames[s], group, channel);
        auto mode = static_cast<std::uint16_t>(Value(kGroupSlotModeNames[s], group));
        bool changed = false;
        if (CheckSlotMode(setup, channel, mode, changed)) continue;
        PresetValue(setup, kGroupSlotModeNames[s], group, mode);
        if (changed) MarkChanged(setup, kGroupSlotModeNames[s], group);
    }
    return 0;
}

std::uint16_t CycleEntry(std::uint16_t group, std::uint16_t entry) { return entry != kFastCycle || group == 0 ? 1 : 0; }
std::int16_t CycleChanged(std::uint16_t group) {
    return static_cast<std::int16_t>(GroupCyclesConsistent(LiveSetup(), group));
}

std::uint16_t DecadesVisible(std::uint16_t group) { return LineIf(Value("GRP_RAST", group) == kLogarithmicGrid); }
std::uint16_t MaxDecadeEntry(std::uint16_t, std::uint16_t entry) { return entry != 0 ? 1 : 0; }
std::uint16_t NewListValue(const void* newValue) {
    std::uint16_t value = 0;
    if (newValue != nullptr) std::memcpy(&value, newValue, sizeof value);
    return value;
}
std::uint16_t ValidateMinDecade(std::uint16_t group, const void* newValue) {
    return newValue != nullptr && NewListValue(newValue) < Value("GRP_MAX", group) ? 1 : kDecadesText;
}
std::uint16_t ValidateMaxDecade(std::uint16_t group, const void* newValue) {
    return newValue != nullptr && NewListValue(newValue) > Value("GRP_MIN", group) ? 1 : kDecadesText;
}

// A new channel takes its default display mode, then must agree with the
// cycles of the other groups that hold it.
template <std::size_t Slot>
std::int16_t SlotChanged(std::uint16_t group) {
    ValueRecord& setup = LiveSetup();
    const std::uint16_t channel = SlotChannel(Slot, group);
    auto mode = static_cast<std::uint16_t>(Value(kGroupSlotModeNames[Slot], group));
    bool changed = false;
    SetDefaultDisplayMode(setup, channel, mode, changed);
    PresetValue(setup, kGroupSlotModeNames[Slot], group, mode);
    if (changed) MarkChanged(setup, kGroupSlotModeNames[Slot], group);
    return static_cast<std::int16_t>(SlotChannelCheck(setup, group, channel));
}

template <std::size_t Slot>
std::uint16_t ModeVisible(std::uint16_t group) {
    return LineIf(SlotChannel(Slot, group) != 0);
}

bool ModeNeverOffered(std::uint16_t mode) { return mode == 0 || (mode >= 2 && mode <= 4) || mode == 10; }
template <std::size_t Slot>
std::uint16_t ModeEntry(std::uint16_t group, std::uint16_t entry) {
    if (ModeNeverOffered(entry)) return 0;
    return IsDisplayModeAllowed(LiveSetup(), SlotChannel(Slot, group), entry) ? 1 : 0;
}

const char16_t* ModeText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    constexpr std::uint16_t kFirstAnalysisMode = 5;
    if (entry < kFirstAnalysisMode || entry >= kFirstAnalysisMode + kAnalyses.size()) return nullptr;
    const std::uint32_t analysis = entry - kFirstAnalysisMode;
    const std::uint32_t interval = Value(kAnalyses[analysis], 0);
    constexpr std::uint16_t kAnalysisText = 32, kIntermediateText = 27, kDailyText = 28;
    if (interval <= 1) return FormatBounded(GuiText(SetupLanguage(), kAnalysisText), analysis + 1u, buffer, capacity);
    const std::uint16_t id = interval <= 16   ? kIntermediateText
                             : interval <= 20 ? static_cast<std::uint16_t>(kDailyText + interval - 17)
                                              : kIntermediateText;
    return CopyBounded(GuiText(SetupLanguage(), id), buffer, capacity);
}

std::uint16_t BarGraphEntry(std::uint16_t, std::uint16_t entry) { return entry <= kLastBarGraph ? 1 : 0; }
std::uint16_t BatchVisible(std::uint16_t) { return LineIf(Value("BATPRINT", 0) == 1 && IsBatchApplication()); }

// The grid's entries 1-20 are the numbers of grid lines; 0 is "Logarithmic".
const char16_t* GridText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry == 0) return nullptr;
    return FormatListEntry("GRP_RAST", entry, entry, capacity, buffer);
}

// Entries 2-5 assign batch 1-4; 0 and 1 (none, all) keep their text.
const char16_t* BatchText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    constexpr std::uint16_t kFirstBatchEntry = 2;
    if (entry < kFirstBatchEntry) return nullptr;
    return FormatListEntry("GRPCHARG", entry, entry - kFirstBatchEntry + 1u, capacity, buffer);
}

const char16_t* SpeedText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    constexpr std::array<std::uint8_t, 13> kCount{1, 2, 3, 4, 6, 8, 1, 2, 3, 4, 5, 6, 7};
    if (entry == 0 || entry == 6 || entry >= kCount.size()) return nullptr;
    return FormatListEntry("C_SPEED", entry, kCount[entry], capacity, buffer);
}

constexpr ParamHandlers SlotLine(OnChangedFn changed) {
    return {.isEntryAllowed = &ChannelEntryAllowed, .getEntryText = &ChannelEntryText, .onChanged = changed};
}
template <std::size_t Slot>
constexpr ParamHandlers ModeLine() {
    return {.isVisible = &ModeVisible<Slot>, .isEntryAllowed = &ModeEntry<Slot>, .getEntryText = &ModeText};
}

constexpr ParamBinding kGroupParams[] = {
    {"GRP_TAG", {.validateInput = &CheckNameInput}},
    {"GRP_STD", {.isEntryAllowed = &CycleEntry, .onChanged = &CycleChanged}},
    {"GRP_ALRM", {.isEntryAllowed = &CycleEntry, .onChanged = &CycleChanged}},
    {"GRP_RAST", {.getEntryText = &GridText}},
    {"GRP_MIN", {.isVisible = &DecadesVisible, .validateInput = &ValidateMinDecade}},
    {"GRP_MAX", {.isVisible = &DecadesVisible, .isEntryAllowed = &MaxDecadeEntry, .validateInput = &ValidateMaxDecade}},
    {"GRPBLUE", SlotLine(&SlotChanged<0>)},
    {"GRP_S1MD", ModeLine<0>()},
    {"GRPBLACK", SlotLine(&SlotChanged<1>)},
    {"GRP_S2MD", ModeLine<1>()},
    {"GRPRED", SlotLine(&SlotChanged<2>)},
    {"GRP_S3MD", ModeLine<2>()},
    {"GRPGREEN", SlotLine(&SlotChanged<3>)},
    {"GRP_S4MD", ModeLine<3>()},
    {"GRPVIOLT", SlotLine(&SlotChanged<4>)},
    {"GRP_S5MD", ModeLine<4>()},
    {"GRPORANG", SlotLine(&SlotChanged<5>)},
    {"GRP_S6MD", ModeLine<5>()},
    {"GRPCYAN", SlotLine(&SlotChanged<6>)},
    {"GRP_S7MD", ModeLine<6>()},
    {"GRPBRWN", SlotLine(&SlotChanged<7>)},
    {"GRP_S8MD", ModeLine<7>()},
    {"GRPGRAPH", {.isEntryAllowed = &BarGraphEntry}},
    {"GRPCHARG", {.isVisible = &BatchVisible, .getEntryText = &BatchText}},
    {"C_SPEED", {.getEntryText = &SpeedText}},
};

constexpr NodeBinding kGroupNodes[] = {
    {"M_GROUP", {.getTitle = &GroupTitle, .onEnter = &EnterGroup}},
};

}  // namespace

namespace areas {
extern const HandlerArea kSignalGroups{"signal groups", &SetupModule, kGroupParams, kGroupNodes};
}  // namespace areas

}  // namespace vt::params

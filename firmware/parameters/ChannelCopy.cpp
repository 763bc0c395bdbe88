/*
 * Builds the titles of channel nodes and carries one channel's settings over to another in the
 * live setup. For a copy, CopyTargetOffered and CopyTargetText describe the entries of the
 * selector, TakeCopyTarget turns the stored entry into a target and resets the selector, and
 * CopyChannelSettings then writes the values. Selector entries count from 1, with 0 for no target,
 * while instances count from 0, which explains the shifts by one between them.
 */
#include "firmware/parameters/ChannelCopy.hpp"

#include <array>
#include <cstring>
#include <string>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {

const Record* SetupNode(std::string_view name) {
    for (const Record& r : SetupModule().records)
        if (r.kind == RecordKind::Node && r.Name() == name) return &r;
    return nullptr;
}

const char16_t* ChannelNodeTitle(std::string_view node, std::string_view nameParam, std::u16string_view defaultPattern,
                                 bool active, std::uint16_t instance, std::uint16_t maxLength, char16_t* buffer) {
    constexpr std::uint16_t kMostCharacters = 56;
    constexpr std::uint16_t kActiveText = 25;
    const ValueRecord& setup = LiveSetup();
    const Record* name = ParamOf(setup, nameParam);
    const Record* nodeRecord = SetupNode(node);
    if (name == nullptr || nodeRecord == nullptr || instance >= name->instances) return nullptr;
    // One unit is added for the terminator: a maxLength of 20 gives 21, and anything from 56 up
    // gives 57. Limiting before adding also keeps the sum from wrapping at 65535.
    const auto capacity = static_cast<std::uint16_t>((maxLength < kMostCharacters ? maxLength : kMostCharacters) + 1u);
    const std::uint32_t number = instance + 1u;
    std::array<char16_t, 24> defaultName{};
    FormatBounded(defaultPattern, number, defaultName.data(), defaultName.size());
    const std::u16string_view given = setup.ReadText(*name, instance);
    // The default name is formatted for this very instance first, because the pattern may contain
    // the number. The comparison is by characters up to the terminator, not by address.
    if (!given.empty() && given != defaultName.data())
        FormatBounded(u"%s (%d)", number, buffer, capacity, given);
    else
        FormatBounded(Title(*nodeRecord, SetupLanguage()), number, buffer, capacity);
    if (active) {
        std::u16string title(buffer);
        title += u' ';
        title += GuiText(SetupLanguage(), kActiveText);
        CopyBounded(title, buffer, capacity);
    }
    return buffer;
}

std::uint16_t TakeCopyTarget(std::string_view selector, std::uint16_t instance, std::uint16_t channels) {
    ValueRecord& setup = LiveSetup();
    const std::uint32_t target = ReadValue(setup, selector, instance);
    // The selector is reset before the target is checked, so a refused choice is cleared as well.
    PresetValue(setup, selector, instance, 0);
    if (const Record* r = ParamOf(setup, selector)) setup.ClearChanged(*r, instance);
    // Zero has to be ruled out first, as target - 1u would wrap. With instance 2 of 8 channels, a
    // stored 5 gives 4, while a stored 3 names the channel itself and gives 8.
    if (target == 0 || target > channels || target - 1u == instance) return channels;
    return static_cast<std::uint16_t>(target - 1u);
}

std::uint16_t CopyTargetOffered(std::uint16_t instance, std::uint16_t entry, std::uint16_t count) {
    return entry <= count && (entry == 0 || entry - 1u != instance) ? 1 : 0;
}

const char16_t* CopyTargetText(std::string_view selector, std::uint16_t entry, std::uint16_t count,
                               std::uint16_t capacity, char16_t* buffer) {
    if (entry == 0 || entry > count) return nullptr;
    return FormatListEntry(selector, entry, entry, capacity, buffer);
}

void CopyChannelSettings(std::initializer_list<const char*> names, std::string_view nameParam, std::uint16_t from,
                         std::uint16_t to) {
    ValueRecord& setup = LiveSetup();
    for (const char* name : names) {
        const Record* r = ParamOf(setup, name);
        if (r == nullptr) continue;
        const auto source = setup.Read(*r, from);
        // The bytes pass through a local buffer, so Write is not handed a view of the record it is
        // changing. A value longer than 256 bytes is skipped whole, never cut.
        std::array<std::byte, 256> bytes{};
        if (source.empty() || source.size() > bytes.size()) continue;
        std::memcpy(bytes.data(), source.data(), source.size());
        setup.Write(*r, to, std::span<const std::byte>(bytes.data(), source.size()));
        setup.MarkChanged(*r, to);
    }
    if (nameParam.empty()) return;
    const Record* name = ParamOf(setup, nameParam);
    if (name == nullptr) return;
    constexpr std::size_t kNameCharacters = 16;
    std::u16string copied(setup.ReadText(*name, from));
    // Cutting to 14 characters keeps room for the two digits. A target index of 2 appends "02",
    // the index and not the channel number 3.
    if (copied.size() > kNameCharacters - 2) copied.resize(kNameCharacters - 2);
    copied += static_cast<char16_t>(u'0' + to / 10 % 10);
    copied += static_cast<char16_t>(u'0' + to % 10);
    PresetTextValue(setup, nameParam, to, copied);
    setup.MarkChanged(*name, to);
}

}  // namespace vt::params

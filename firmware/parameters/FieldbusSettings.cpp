// The fieldbus module's settings (node FIELDBUS) and its value slots: the
// channels the bus feeds (FBUS_SDN below the inputs) and the channels sent
// on it (FBUS_RCV below the outputs). What is shown depends on the module
// type of the card configuration: 0 none, 1 Profibus DP, 2 Modbus serial,
// 3 Modbus Ethernet, 4 DeviceNet.
#include <array>
#include <cstring>
#include <string>

#include "firmware/core/Utility.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"

namespace vt::params {
namespace {

constexpr std::uint32_t kProfibus = 1;
constexpr std::uint32_t kModbusSerial = 2;
constexpr std::uint32_t kModbusEthernet = 3;
constexpr std::uint32_t kDeviceNet = 4;

constexpr std::uint16_t kTextProfibus = 243;
constexpr std::uint16_t kTextModbus = 244;
constexpr std::uint16_t kTextDeviceNet = 245;
constexpr std::uint16_t kTextSlaveAddress = 246;
constexpr std::uint16_t kTextAddressSlot = 247;
constexpr std::uint16_t kTextRegisterSlot = 248;
constexpr std::uint16_t kTextValueSlot = 249;
constexpr std::uint16_t kTextNotZero = 173;
constexpr std::uint16_t kTextInvalidMask = 184;

// Asked anew at each call, so titles, limits and visible lines follow the current card
// configuration.
std::uint32_t FieldbusType() { return CurrentCards().fieldbusType; }
bool IsModbus(std::uint32_t type) { return type == kModbusSerial || type == kModbusEthernet; }

// Value slots by module type; a type past the table has none.
std::uint16_t SlotCount() {
    static constexpr std::array<std::uint16_t, 6> kSlotsByType = {0, 48, 36, 36, 48, 0};
    const std::uint32_t type = FieldbusType();
    // The comparison covers types beyond the table, so the index stays in range. Types 1 and 4
    // give 48 slots, the two Modbus types 36.
    return type < kSlotsByType.size() ? kSlotsByType[type] : 0;
}

std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }

// --- nodes ---

// The module's name; no text (the node's own title) for an unknown type.
const char16_t* FieldbusTitle(std::uint16_t, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    const std::uint32_t type = FieldbusType();
    std::uint16_t id = 0;
    if (type == kProfibus) id = kTextProfibus;
    if (IsModbus(type)) id = kTextModbus;
    if (type == kDeviceNet) id = kTextDeviceNet;
    if (id == 0) return nullptr;
    // maxLength counts characters, and the capacity adds one unit for the terminator.
    return CopyBounded(GuiText(SetupLanguage(), id), buffer, static_cast<std::uint16_t>(maxLength + 1u));
}

std::uint16_t FieldbusVisible(std::uint16_t, std::uint16_t) { return Shown(FieldbusType() != 0); }

// Titles a value slot by what it covers, counting slots from 0. Slot 2 covers addresses 010 to 014
// on Profibus and registers 006 to 008 on Modbus. For other types it shows a plain number counted
// from 1, so slot 2 reads 3.
const char16_t* SlotTitle(std::uint16_t slot, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    const std::uint32_t type = FieldbusType();
    const auto capacity = static_cast<std::uint16_t>(maxLength + 1u);
    const Language language = SetupLanguage();
    // A slot covers `width` addresses; the pattern's two zero-padded
    // numbers go in as texts (the pattern is data, never a format string).
    auto range = [&](std::uint16_t id, std::uint32_t width) {
        // Writes three digits and the terminator, which fills the array exactly. Three digits are
        // enough for the visible slots: the highest address is 48 * 5 - 1 = 239 and the highest
        // register 36 * 3 - 1 = 107.
        auto padded = [](std::uint32_t n, char16_t(&out)[4]) {
            out[0] = static_cast<char16_t>(u'0' + n / 100 % 10);
            out[1] = static_cast<char16_t>(u'0' + n / 10 % 10);
            out[2] = static_cast<char16_t>(u'0' + n % 10);
            out[3] = u'\0';
        };
        char16_t from[4], to[4];
        padded(width * slot, from);
        padded(width * slot + width - 1u, to);
        // Needs a copy of its own, because the text returned is a read-only view.
        std::u16string pattern(GuiText(language, id));
        // Swaps each number placeholder for a text placeholder, since the numbers arrive as
        // ready-made texts. The loop ends because the replacement does not contain the pattern
        // searched for.
        for (std::size_t at; (at = pattern.find(u"%03d")) != std::u16string::npos;) pattern.replace(at, 4, u"%s");
        return FormatBounded(pattern, 0, buffer, capacity, from, to);
    };
    if (type == kProfibus) return range(kTextAddressSlot, 5);
    if (IsModbus(type)) return range(kTextRegisterSlot, 3);
    return FormatBounded(GuiText(language, kTextValueSlot), slot + 1u, buffer, capacity);
}

// With no module fitted the count is 0, so every slot is hidden.
std::uint16_t SlotVisible(std::uint16_t slot, std::uint16_t) { return Shown(slot < SlotCount()); }

// --- parameters ---

const char16_t* AddressTitle(std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    // Only Profibus replaces the title here; for the other types the function returns no text.
    if (FieldbusType() != kProfibus) return nullptr;
    return CopyBounded(GuiText(SetupLanguage(), kTextSlaveAddress), buffer, static_cast<std::uint16_t>(maxLength + 1u));
}
double AddressLowerLimit() { return 1.0; }
double AddressUpperLimit() {
    const std::uint32_t type = FieldbusType();
    if (type == kProfibus) return 247.0;
    return type >= kModbusSerial && type <= kDeviceNet ? 99.0 : 255.0;
}

std::uint16_t BaudVisible(std::uint16_t) { return Shown(FieldbusType() == kModbusSerial); }
std::uint16_t DhcpVisible(std::uint16_t) { return Shown(FieldbusType() == kModbusEthernet); }
// Shared by the IP address, the subnet mask and the gateway. With DHCP on, the network assigns
// them, so they can be read but not edited.
std::uint16_t EthernetAddressVisible(std::uint16_t) {
    if (FieldbusType() != kModbusEthernet) return kLineHidden;
    return ReadValue(LiveSetup(), "FB_DHCP") == 1 ? kLineShown : kLineEditable;
}

// Returns 1 for a valid mask and otherwise the id of the text that explains the refusal, as
// TimeoutValid does too.
std::uint16_t MaskValid(std::uint16_t, const void* newValue) {
    std::uint8_t mask[4] = {};
    // The value arrives as an untyped pointer, so its four bytes are copied out instead of being
    // read through a cast.
    if (newValue != nullptr) std::memcpy(mask, newValue, sizeof mask);
    // The pointer is tested again so that a missing value is refused outright, whatever
    // IsValidNetmask says about the zero-filled array.
    return newValue != nullptr && IsValidNetmask(mask) ? 1 : kTextInvalidMask;
}

std::uint16_t TimeoutValid(std::uint16_t, const void* newValue) {
    return ProposedNumber(newValue) != 0 ? 1 : kTextNotZero;
}

// The bus feeds inputs only: no maths channel.
std::uint16_t FedChannelAllowed(std::uint16_t, std::uint16_t entry) { return entry <= kLastDigitalChannel ? 1 : 0; }

// Ties the module's fields to their handlers. FBUS_IN limits the selectable channels while
// FBUS_OUT has no such check, so the restriction to inputs applies only to what the bus feeds.
// Both take their entry texts from the same function, which keeps channel names alike in the two
// lists.
constexpr ParamBinding kFieldbusParams[] = {
    {"FB_ADR",
     {.computeValue = &AddressTitle,
      .isVisible = &LineAlwaysEditable,
      .lowerLimit = &AddressLowerLimit,
      .upperLimit = &AddressUpperLimit}},
    {"FB_BAUD", {.isVisible = &BaudVisible}},
    {"FB_DHCP", {.isVisible = &DhcpVisible}},
    {"FB_IP", {.isVisible = &EthernetAddressVisible}},
    {"FB_SUB", {.isVisible = &EthernetAddressVisible, .validateInput = &MaskValid}},
    {"FB_GATE", {.isVisible = &EthernetAddressVisible}},
    {"FB_TOUT", {.validateInput = &TimeoutValid}},
    {"FBUS_IN", {.isEntryAllowed = &FedChannelAllowed, .getEntryText = &ChannelEntryText}},
    {"FBUS_OUT", {.getEntryText = &ChannelEntryText}},
    {"FBUS_OTM", {.isVisible = &LineAlwaysEditable}},
};

// The settings node and the two slot branches share title and visibility, so they all carry the
// module's name and disappear together without a module. The slot nodes below either branch share
// their handlers as well, so both directions have the same number of slots and the same titles.
constexpr NodeBinding kFieldbusNodes[] = {
    {"FIELDBUS", {.getTitle = &FieldbusTitle, .isVisible = &FieldbusVisible}},
    {"FBUS_SDN", {.getTitle = &FieldbusTitle, .isVisible = &FieldbusVisible}},
    {"FBUS_RCV", {.getTitle = &FieldbusTitle, .isVisible = &FieldbusVisible}},
    {"FBUS_CHO", {.getTitle = &SlotTitle, .isVisible = &SlotVisible}},
    {"FBUS_CHI", {.getTitle = &SlotTitle, .isVisible = &SlotVisible}},
};

}  // namespace

namespace areas {
// The extern gives this const object external linkage, which it would not have by default.
extern const HandlerArea kFieldbusSettings{"fieldbus", &SetupModule, kFieldbusParams, kFieldbusNodes};
}  // namespace areas

}  // namespace vt::params

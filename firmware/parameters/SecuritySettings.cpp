// Security (node M_SECUR) and communication (M_COMM with the serial and the
// Ethernet interface). The codes stay plain setup values: parameter files
// and PC software read and write them by name. No handler here logs them.
#include <array>
#include <cstring>

#include "firmware/core/ICommunication.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

constexpr std::uint32_t kOpenAccess = 0;
constexpr std::uint32_t kReleaseCode = 1;
constexpr std::uint32_t kRegulated = 2;
constexpr std::uint32_t kExternalAdministration = 1;
constexpr std::uint16_t kLineMasked = 3;
constexpr std::uint16_t kBarcodeReader = 2;
constexpr std::uint16_t kInvalidMaskText = 184;
// Length of the MAC text without its terminator; the buffer in ReadMacAddress is one unit longer.
constexpr std::size_t kMacUnits = 17;

using Address = std::array<std::uint8_t, 4>;
constexpr Address kNoAddress{0, 0, 0, 0};
constexpr Address kDefaultMask{255, 255, 255, 0};

void SetAddress(ValueRecord& setup, const char* name, const Address& address, bool edit) {
    const auto bytes = std::as_bytes(std::span(address));
    if (edit)
        WriteBytes(setup, name, 0, bytes);
    else
        PresetBytesValue(setup, name, 0, bytes);
}

// The format blocks carry the codes that the menu engine asks for.
void PublishCodes() {
    // Both format blocks receive the same pair. A handler that changes or clears a code has to
    // call this after its writes, otherwise the blocks keep the previous code.
    const ValueRecord& setup = LiveSetup();
    const auto release = static_cast<std::uint16_t>(ReadValue(setup, "REL_CODE"));
    const auto setPoint = static_cast<std::uint16_t>(ReadValue(setup, "GW_CODE"));
    for (ModuleFormat* f : {&SetupFormat(), &MathEditorFormat()}) {
        f->releaseCode = release;
        f->setPointCode = setPoint;
    }
}

std::int16_t GuardChanged(std::uint16_t) {
    ValueRecord& setup = LiveSetup();
    const std::uint32_t guard = ReadValue(setup, "SC_GUARD");
    // Neither of these two modes keeps a code, so both are zeroed. Under kReleaseCode the stored
    // codes stay as they are.
    if (guard == kOpenAccess || guard == kRegulated) {
        WriteValue(setup, "REL_CODE", 0, 0);
        WriteValue(setup, "GW_CODE", 0, 0);
    }
    // The regulated mode keeps every acknowledgement and every double message.
    if (guard == kRegulated) {
        WriteValue(setup, "MSG_OPT", 0, 1);
        WriteValue(setup, "MSG_CFRM", 0, 1);
    }
    // Has to follow the writes above, because PublishCodes reads the codes back from the setup;
    // called earlier, it would publish the codes that are about to be cleared.
    PublishCodes();
    return 1;
}

std::int16_t CodeChanged(std::uint16_t) {
    PublishCodes();
    return 1;
}

// A code line shows its value while it is 0 and masks it once set.
std::uint16_t CodeLine(const char* code) { return ReadValue(LiveSetup(), code) == 0 ? kLineEditable : kLineMasked; }

std::uint16_t ReleaseCodeVisible(std::uint16_t) {
    return ReadValue(LiveSetup(), "SC_GUARD") == kReleaseCode ? CodeLine("REL_CODE") : kLineHidden;
}

std::uint16_t SetPointCodeVisible(std::uint16_t) {
    const ValueRecord& setup = LiveSetup();
    // The set point code builds on the release code. Under guard 1 with REL_CODE 0 this line stays
    // hidden; with REL_CODE set and GW_CODE 0 it is editable, and once GW_CODE is set too it is
    // masked.
    if (ReadValue(setup, "SC_GUARD") != kReleaseCode || ReadValue(setup, "REL_CODE") == 0) return kLineHidden;
    return CodeLine("GW_CODE");
}

std::uint16_t AdministrationHostVisible(std::uint16_t) {
    return ReadValue(LiveSetup(), "SC_ADMIN") == kExternalAdministration ? kLineEditable : kLineHidden;
}
// Follows the same condition as the host line, but answers kLineShown where the host answers
// kLineEditable.
std::uint16_t AdministrationPortVisible(std::uint16_t) {
    return ReadValue(LiveSetup(), "SC_ADMIN") == kExternalAdministration ? kLineShown : kLineHidden;
}

std::uint16_t WithCommunicationCard(std::uint16_t, std::uint16_t) {
    return CurrentCards().communicationCard != 0 ? kLineEditable : kLineHidden;
}

std::uint16_t InterfaceTypeOffered(std::uint16_t, std::uint16_t entry) {
    // Entry 2 depends on the batch application; other entries pass in either case.
    return entry != kBarcodeReader || IsBatchApplication() ? 1 : 0;
}

// With DHCP the page shows the addresses the interface uses now.
std::int32_t EnterEthernet(std::uint16_t) {
    ValueRecord& setup = LiveSetup();
    // Without DHCP the record holds the fixed addresses of the setup, which this page entry must
    // not overwrite.
    if (ReadValue(setup, "DHCP") != 1) return 0;
    Address ip = kNoAddress, mask = kDefaultMask, gateway = kNoAddress;
    ICommunication* communication = CommunicationObject();
    if (communication == nullptr || !communication->GetIPConfig(ip.data(), mask.data(), gateway.data())) {
        ip = kNoAddress;
        mask = kDefaultMask;
        gateway = kNoAddress;
    }
    SetAddress(setup, "IP", ip, false);
    SetAddress(setup, "SUBNET", mask, false);
    SetAddress(setup, "GATEWAY", gateway, false);
    return 0;
}

// The options' MAC text, bounded to the field: at most 17 characters, so a
// longer text never runs past the value.
const char16_t* ReadMacAddress(std::uint16_t, std::uint16_t, char16_t*) {
    IOptions* options = OptionsObject();
    if (options == nullptr) return nullptr;
    char16_t text[kMacUnits + 1] = {};
    options->GetMacText(text, kMacUnits + 1);
    // Ends the text even if the call filled all 18 units, since PresetTextValue receives the array
    // without a length.
    text[kMacUnits] = u'\0';
    PresetTextValue(LiveSetup(), "MAC", 0, text);
    return nullptr;
}

std::int16_t DhcpChanged(std::uint16_t) {
    ValueRecord& setup = LiveSetup();
    // Switching DHCP on discards the fixed addresses at once, and EnterEthernet fills in the
    // current ones when the page is next entered. Switching it off resets nothing, so the fields
    // become editable with whatever the record holds at that moment.
    if (ReadValue(setup, "DHCP") == 1) {
        SetAddress(setup, "IP", kNoAddress, true);
        SetAddress(setup, "SUBNET", kDefaultMask, true);
        SetAddress(setup, "GATEWAY", kNoAddress, true);
    }
    return 1;
}

std::uint16_t AddressVisible(std::uint16_t) { return ReadValue(LiveSetup(), "DHCP") == 1 ? kLineShown : kLineEditable; }

std::uint16_t ValidateMask(std::uint16_t, const void* newValue) {
    if (newValue == nullptr) return kInvalidMaskText;
    std::uint8_t mask[4];
    // The new value arrives as an untyped pointer to four address bytes; copying them avoids any
    // assumption about its alignment. The result is 1 for an accepted mask, otherwise the id of
    // the text to show.
    std::memcpy(mask, newValue, sizeof mask);
    return IsValidNetmask(mask) ? 1 : kInvalidMaskText;
}

// Binds parameter names to handlers. SC_ADMIN has no visible line of its own, yet its stored value
// still decides whether SC_IP and SC_PORT appear.
constexpr ParamBinding kSecurityParams[] = {
    {"SC_GUARD", {.onChanged = &GuardChanged}},
    {"REL_CODE", {.isVisible = &ReleaseCodeVisible, .onChanged = &CodeChanged}},
    {"GW_CODE", {.isVisible = &SetPointCodeVisible, .onChanged = &CodeChanged}},
    {"SC_ADMIN", {.isVisible = &LineAlwaysHidden}},
    {"SC_IP", {.isVisible = &AdministrationHostVisible, .validateInput = &AcceptAnyInput}},
    {"SC_PORT", {.isVisible = &AdministrationPortVisible}},
    {"RS_TYP", {.isEntryAllowed = &InterfaceTypeOffered}},
    {"DATABITS", {.isVisible = &LineAlwaysShown}},
    {"PARITY", {.isVisible = &LineAlwaysShown}},
    {"STOPBITS", {.isVisible = &LineAlwaysShown}},
    {"MAC", {.computeValue = &ReadMacAddress, .isVisible = &LineAlwaysShown}},
    {"PORT", {.isVisible = &LineAlwaysShown}},
    {"DHCP", {.onChanged = &DhcpChanged}},
    {"IP", {.isVisible = &AddressVisible}},
    {"SUBNET", {.isVisible = &AddressVisible, .validateInput = &ValidateMask}},
    {"GATEWAY", {.isVisible = &AddressVisible}},
};

constexpr NodeBinding kSecurityNodes[] = {
    {"M_RSXXX", {.isVisible = &WithCommunicationCard}},
    {"M_ETHERN", {.isVisible = &WithCommunicationCard, .onEnter = &EnterEthernet}},
};

}  // namespace

namespace areas {
// A const object at namespace scope is local to its source file by default; extern makes the area
// visible to code that declares it elsewhere.
extern const HandlerArea kSecuritySettings{"security and communication", &SetupModule, kSecurityParams, kSecurityNodes};
}  // namespace areas

}  // namespace vt::params

// The main menu's diagnosis and simulation area (MM_SERVICE): device and
// hardware information, logs, output and relay simulation, display test,
// the measured-value service view, memory information, memory deletion and
// calibration.
#include <array>
#include <cstdio>
#include <cstring>

#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/ICommunication.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/OperatingCounters.hpp"
#include "firmware/parameters/ActiveSetup.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/DeviceIdentity.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MainMenu.hpp"
#include "firmware/parameters/MenuEvents.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kLineReadOnly = 5;
// Stands in for an output index when all outputs are meant, and lies far outside the valid indices
// 0 and 1.
constexpr std::uint16_t kAllOutputs = 0xFFFF;
constexpr std::uint16_t kAllRelays = 0xFFFF;
constexpr std::uint16_t kOutputs = 2;
constexpr std::uint16_t kRelays = 12;
constexpr std::uint16_t kAnalogInputs = 20;
constexpr std::uint16_t kDigitalInputs = 14;

// Options positions and card table entries.
constexpr std::uint8_t kPowerSupplyPosition = 5;
constexpr std::uint8_t kBusPosition = 6;
constexpr std::uint8_t kCommunicationPosition = 7;
constexpr std::uint32_t kPowerSupplyEntry = 1;
// Card table entries are numbered differently from the digit positions above. The first slot has
// position 0 but entry 3, so five slots take entries 3 to 7, and the bus follows with position 6
// but entry 8.
constexpr std::uint32_t kFirstSlotEntry = 3;
constexpr std::uint32_t kBusEntry = 8;
constexpr std::size_t kVersionUnits = 25;
constexpr std::size_t kSerialUnits = 16;
constexpr std::size_t kDeviceSerialUnits = 11;
constexpr std::size_t kOrderCodeUnits = 20;

// Words of the clock's operating-time record.
constexpr std::uint32_t kDeviceTimeWord = 0;
constexpr std::uint32_t kLcdTimeWord = 1;
constexpr std::uint32_t kNavigatorWords[] = {8, 9};
constexpr std::uint16_t kHoursText = 71;

// Values of AOSIGNAL. The value 2 has no constant but is accepted too: it is handled as a current
// output that is offered the whole list of currents.
constexpr std::uint32_t kSignalOff = 0;
constexpr std::uint32_t kSignal4To20 = 1;
constexpr std::uint32_t kSignalPulse = 3;

// The simulated values of the MM_AOUT entries 1..10.
constexpr std::array<float, 10> kSimulatedCurrent = {0.0f, 2.0f, 3.6f, 4.0f, 8.0f, 12.0f, 16.0f, 20.0f, 20.5f, 21.0f};
// In hertz. Both tables are indexed with entry - 1 and the range checks use the size of the
// current table for both, so they must keep the same length. Entry 0 is in neither, because it
// means no simulation.
constexpr std::array<float, 10> kSimulatedFrequency = {0.1f,   1.0f,   5.0f,   10.0f,   50.0f,
                                                       100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f};

// Working tables of the area: the outputs' signal types as the outputs page
// was entered, the raw-value flags of the 20 analog and 14 digital inputs.
std::array<std::uint32_t, kOutputs> gOutputSignal{};
// The analog flags come first, so analog input 1 has index 0, digital input 1 has index 20 and
// digital input 14 has index 33.
std::array<std::uint8_t, kAnalogInputs + kDigitalInputs> gRawValue{};

std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }
std::uint16_t ReadOnlyIf(bool visible) { return visible ? kLineReadOnly : kLineHidden; }
// Looked up on each call, so a text built after a language change is already in the new language.
Language MenuLanguage() { return DisplayLanguage(MainMenuFormat().language); }
ValueRecord& Menu() { return MainMenuRecord(); }

// Gives the title as it stands in the record, which the title handlers below use as a pattern for
// their number. A name the module does not know gives an empty title.
std::u16string_view TitleOf(std::string_view name) {
    for (const Record& r : MainMenuModule().records)
        if (r.Name() == name) return Title(r, MenuLanguage());
    return {};
}
std::u16string_view ListText(std::string_view param, std::uint16_t value) {
    return MenuListText(MainMenuModule(), param, value, MenuLanguage());
}

// A missing options manager reads as 0, the same as a position with nothing fitted, so callers
// need no second check.
std::uint8_t Digit(IOptions* options, std::uint8_t position) {
    return options != nullptr ? options->GetHardwareDigit(position) : 0;
}

// --- device information ---

void PresetCardText(std::string_view name, const char* text, std::size_t limit) {
    // The limits passed in this file go up to 25 characters, which leaves room in the 32 units.
    char16_t buffer[32];
    PresetTextValue(Menu(), name, 0, WidenText(text, limit, buffer));
}

void PresetHours(std::string_view name, const std::uint8_t* counters, std::uint32_t word) {
    const std::uint32_t seconds = vt::core::LoadCounter(counters, word);
    char16_t buffer[32];
    // The division drops the started hour: 7199 seconds show as 1 hour, 7200 as 2.
    PresetTextValue(Menu(), name, 0, FormatBounded(GuiText(MenuLanguage(), kHoursText), seconds / 3600u, buffer, 32));
}

// Runs when MM_UNITINFO is entered and copies everything into the record, so the page shows the
// state at that moment. Every value is written on both branches, which keeps texts of an earlier
// visit from staying behind.
std::int32_t FillDeviceInformation(std::uint16_t) {
    ValueRecord& menu = Menu();
    PresetTextValue(menu, "MM_PRGNAME", 0, kProgramName);
    PresetCardText("MM_SW_VERS", ShownFirmwareVersion(), 13);
    char16_t app[4];
    if (IOptions* options = OptionsObject()) {
        const std::uint8_t* unitData = options->GetUnitData();
        // The serial number is read from the first 11 bytes of the unit data as characters. With a
        // null pointer the limit becomes 0, so no byte is asked for.
        PresetCardText("MM_SER_NO", reinterpret_cast<const char*>(unitData),
                       unitData != nullptr ? kDeviceSerialUnits : 0);
        PresetTextValue(menu, "MM_APPLICAT", 0, ApplicationCodeText(options->GetApplicationCode(), app));
        PresetCardText("MM_ORDERCOD", options->GetUnitText(), kOrderCodeUnits);
        const char16_t* tag = options->GetUnitName();
        // A string view must not be built from a null pointer, so a missing name is turned into an
        // empty view first.
        PresetTextValue(menu, "MM_U_NAME", 0, tag != nullptr ? std::u16string_view(tag) : std::u16string_view{});
    } else {
        // Without the options manager the texts that come from it are replaced one by one, and the
        // application text is built from code 0.
        PresetTextValue(menu, "MM_SER_NO", 0, u"Unknown!");
        PresetTextValue(menu, "MM_APPLICAT", 0, ApplicationCodeText(0, app));
        PresetTextValue(menu, "MM_ORDERCOD", 0, u"Unknown!");
        PresetTextValue(menu, "MM_U_NAME", 0, {});
    }
    PresetTextValue(menu, "MM_ENP_VER", 0, kEnpVersion);
    IClock* clock = ClockObject();
    // The counters can be missing in two ways, no clock or no counter block; both reach
    // PresetHours as a null pointer.
    const std::uint8_t* counters = clock != nullptr ? clock->GetCounters() : nullptr;
    PresetHours("MM_UNIT_RT", counters, kDeviceTimeWord);
    PresetHours("MM_LCD_RT", counters, kLcdTimeWord);
    return 1;
}

std::uint16_t ReadOnly(std::uint16_t) { return kLineReadOnly; }
// Bound as onChanged for identity and running-time lines; it leaves the record untouched.
std::int16_t KeepValue(std::uint16_t) { return 1; }

// Decides visibility and fetches the address in one go, so the line has a value whenever it is
// shown. It stays hidden if no communication hardware is fitted, the communication object is
// missing or the configuration cannot be read.
std::uint16_t AddressVisible(std::uint16_t) {
    ICommunication* communication = CommunicationObject();
    std::uint8_t ip[4] = {}, mask[4] = {}, gateway[4] = {};
    if (Digit(OptionsObject(), kCommunicationPosition) == 0 || communication == nullptr ||
        !communication->GetIPConfig(ip, mask, gateway))
        return kLineHidden;
    // Stored as four raw bytes. The mask and gateway are fetched only because GetIPConfig fills
    // all three.
    PresetBytesValue(Menu(), "MM_IP_ADR", 0, std::as_bytes(std::span(ip)));
    return kLineShown;
}

// --- hardware ---

std::uint16_t FastRefresh(std::uint16_t, std::uint16_t) { return 1; }

// Fills the hardware page from the hardware digits and the card table. Lines whose card is absent
// are written as well, with a null text, so that data of a card removed earlier does not remain.
std::int32_t FillHardware(std::uint16_t) {
    ValueRecord& menu = Menu();
    IOptions* options = OptionsObject();
    static constexpr const char* kSlot[] = {"MM_SLOT1", "MM_SLOT2", "MM_SLOT3", "MM_SLOT4", "MM_SLOT5"};
    static constexpr const char* kVersion[] = {"MM_SL_1_VER", "MM_SL_2_VER", "MM_SL_3_VER", "MM_SL_4_VER",
                                               "MM_SL_5_VER"};
    static constexpr const char* kSerial[] = {"MM_SL_1_SER", "MM_SL_2_SER", "MM_SL_3_SER", "MM_SL_4_SER",
                                              "MM_SL_5_SER"};
    // GetCardVersion and GetCardSerial take the entry by pointer. The by-value parameter gives
    // each call a variable of its own to point at, even when the argument is a constant.
    const auto version = [options](std::uint32_t entry) {
        return options != nullptr ? options->GetCardVersion(&entry) : nullptr;
    };
    const auto serial = [options](std::uint32_t entry) {
        return options != nullptr ? options->GetCardSerial(&entry) : nullptr;
    };
    // The three name tables hold five slots, so kSlots must not exceed 5. Slot index 0 reads card
    // table entry 3, slot index 4 reads entry 7.
    for (std::uint8_t s = 0; s < kSlots; ++s) {
        const std::uint8_t type = Digit(options, s);
        PresetValue(menu, kSlot[s], 0, type);
        // Version and serial number are looked up for analog and digital cards only. The digit
        // itself has already been stored as the slot's value, whatever it is.
        const bool fitted = type == kAnalogCard || type == kDigitalCard;
        PresetCardText(kVersion[s], fitted ? version(kFirstSlotEntry + s) : nullptr, kVersionUnits);
        PresetCardText(kSerial[s], fitted ? serial(kFirstSlotEntry + s) : nullptr, kSerialUnits);
    }
    // The value is always 0; the difference between the power supplies is worked out from the
    // hardware digit in PowerSupplyText.
    PresetValue(menu, "MM_POWRSPLY", 0, 0);
    // Digit 0 is the supply's own hardware, for which no card version or serial number is looked
    // up.
    const bool supply = Digit(options, kPowerSupplyPosition) != 0;
    PresetCardText("MM_POWR_VER", supply ? version(kPowerSupplyEntry) : nullptr, kVersionUnits);
    PresetCardText("MM_POWR_SER", supply ? serial(kPowerSupplyEntry) : nullptr, kSerialUnits);
    PresetValue(menu, "MM_OPT_COM", 0, Digit(options, kCommunicationPosition));
    const std::uint8_t bus = Digit(options, kBusPosition);
    PresetValue(menu, "MM_OPT_ANYB", 0, bus);
    // For the bus card a version is filled in but no serial number.
    PresetCardText("MM_ANYBUS_V", bus != 0 ? version(kBusEntry) : nullptr, kVersionUnits);
    return 1;
}

template <std::uint32_t Slot>
const char16_t* SlotTitle(std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    // All five slots share the title of MM_SLOT1 as pattern and put their own number, counted from
    // 1, into it. maxLength leaves out the terminator, the buffer capacity includes it, hence the
    // + 1.
    return FormatBounded(TitleOf("MM_SLOT1"), Slot, buffer, static_cast<std::uint16_t>(maxLength + 1u));
}

template <std::uint8_t Position>
std::uint16_t CardLine(std::uint16_t) {
    // The position counts from 0, so slot 1 uses CardLine<0>. The bus version line uses the same
    // template with its own position.
    return ReadOnlyIf(Digit(OptionsObject(), Position) != 0);
}

// The power supply's own hardware has one digital input; the one with the
// digital-input option six. Both switch six relays.
const char16_t* PowerSupplyText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    IOptions* options = OptionsObject();
    // Digit() is not used here because it also returns 0 when the manager is missing. Written this
    // way, one input is claimed only if the manager really reports 0; otherwise the text says six.
    const std::uint32_t digital = options != nullptr && options->GetHardwareDigit(kPowerSupplyPosition) == 0 ? 1 : 6;
    const std::u16string_view pattern = ListText("MM_POWRSPLY", entry);
    // The first "%d" takes the digital inputs, the rest the relays.
    const std::size_t first = pattern.find(u"%d");
    // Without a placeholder there is nothing to split, and the text is formatted as a whole.
    if (first == std::u16string_view::npos) return FormatBounded(pattern, 6, buffer, capacity);
    char16_t head[kEntryTextCapacity];
    // FormatBounded takes a single number, but the text needs two. The cut is made just behind the
    // first "%d", so the head holds exactly one placeholder and the tail the remaining ones.
    FormatBounded(pattern.substr(0, first + 2), digital, head, kEntryTextCapacity);
    char16_t tail[kEntryTextCapacity];
    FormatBounded(pattern.substr(first + 2), 6, tail, kEntryTextCapacity);
    // For digit 0, a pattern such as "%d in, %d out" is cut into "%d" and " in, %d out", giving
    // "1" and " in, 6 out", joined to "1 in, 6 out". The 0 is not printed, since this format has
    // only string placeholders.
    return FormatBounded(u"%s%s", 0, buffer, capacity, head, tail);
}

// Adds up two counter words on each evaluation; without a clock or counters the sum is 0.
const char16_t* NavigatorValue(std::uint16_t, std::uint16_t, char16_t*) {
    std::uint64_t sum = 0;
    IClock* clock = ClockObject();
    if (const std::uint8_t* counters = clock != nullptr ? clock->GetCounters() : nullptr) {
        for (std::uint32_t word : kNavigatorWords) {
            sum += vt::core::LoadCounter(counters, word);
        }
    }
    // The sum has 64 bits, so two counters of 3,000,000,000 and 2,000,000,000 do not wrap at the
    // 32-bit limit. It is stored as eight raw bytes, and the record field has to be of that width.
    PresetBytesValue(Menu(), "MM_NAVIGATR", 0, std::as_bytes(std::span(&sum, 1)));
    return nullptr;
}

// --- simulation ---

std::uint16_t AdministrationNode(std::uint16_t, std::uint16_t) { return Shown(AdministrationFree()); }

// Bound to entering MM_SIMU, so that the visibility handlers of the output and relay pages, which
// read CurrentCards, work with fresh data.
std::int32_t RefreshCards(std::uint16_t) {
    UpdateCardConfiguration();
    return 1;
}

// A stored signal above the list counts as switched off.
std::int32_t TakeOutputSignals(std::uint16_t) {
    // Cleared before anything can return early, so without a setup both outputs count as off
    // instead of keeping the signals of an earlier visit.
    gOutputSignal.fill(kSignalOff);
    const std::optional<ValueRecord> active = ActiveSetupView();
    if (GraphicSysMgrObject() == nullptr || !active) return 1;
    // The signals are copied once and then shared by the visibility, text and change handlers. All
    // of them see the same signal until MM_M_OUTPUT is entered again, even if the setup changes
    // meanwhile.
    for (std::uint16_t o = 0; o < kOutputs; ++o) {
        const std::uint32_t signal = ReadValue(*active, "AOSIGNAL", o);
        gOutputSignal[o] = signal <= kSignalPulse ? signal : kSignalOff;
    }
    return 1;
}

// An instance past the last output reads as switched off, so handlers can pass their instance on
// without checking it.
std::uint32_t OutputSignal(std::uint16_t output) { return output < kOutputs ? gOutputSignal[output] : kSignalOff; }
// Slots are indexed from 0, so the last index is the card shown as MM_SLOT5.
bool DigitalCardInSlot5() { return CurrentCards().cardType[kSlots - 1] == kDigitalCard; }

// Depends on RefreshCards and TakeOutputSignals having run, that is, on MM_SIMU and MM_M_OUTPUT
// having been entered. The page needs the digital card and at least one output that is switched
// on.
std::uint16_t AnalogOutputsVisible(std::uint16_t, std::uint16_t) {
    return Shown(DigitalCardInSlot5() && (gOutputSignal[0] != kSignalOff || gOutputSignal[1] != kSignalOff));
}

void ClearOutputValues() {
    // Selection 0 means no simulation, so this matches an output that has been reset.
    for (std::uint16_t o = 0; o < kOutputs; ++o) PresetValue(Menu(), "MM_AOUT", o, 0);
}

std::int32_t EnterAnalogOutputs(std::uint16_t) {
    ClearOutputValues();
    return 1;
}

// Bound both to leaving the page and to closing the menu, so the simulation ends on either way
// out. Running it twice does no harm, as it just resets again. The selections are cleared even if
// there is no measurement object.
std::uint16_t LeaveAnalogOutputs(std::uint16_t, std::uint16_t) {
    if (IMeasurement* measurement = HandlerMeasurement()) measurement->ResetOutputSimulation(kAllOutputs);
    ClearOutputValues();
    return 1;
}

// Instance 0 is shown as output 1.
const char16_t* OutputTitle(std::uint16_t instance, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    return FormatBounded(TitleOf("MM_M_AOUTX"), instance + 1u, buffer, static_cast<std::uint16_t>(maxLength + 1u));
}
std::uint16_t OutputVisible(std::uint16_t instance, std::uint16_t) {
    return Shown(OutputSignal(instance) != kSignalOff);
}

// Entry 0, which ends the simulation, is offered for every signal. On a 4 to 20 mA output the
// currents below 3 mA are left out: 0.0 and 2.0 (entries 1 and 2) are dropped, 3.6 (entry 3) is
// the lowest on offer. Pulse outputs pass on the first comparison, so the current table does not
// limit them.
std::uint16_t SimulatedValueOffered(std::uint16_t instance, std::uint16_t entry) {
    if (entry == 0) return 1;
    if (entry > kSimulatedCurrent.size()) return 0;
    return OutputSignal(instance) != kSignal4To20 || kSimulatedCurrent[entry - 1u] >= 3.0f ? 1 : 0;
}

const char16_t* SimulatedValueText(std::uint16_t instance, std::uint16_t entry, std::uint16_t capacity,
                                   char16_t* buffer) {
    // Every entry gets a text of its own, even for an output that is off (its
    // line is hidden then), so the list's bare pattern never shows.
    const std::uint32_t signal = OutputSignal(instance);
    // For entry 0 and for entries past the tables no text is built, and the null result says so.
    if (entry == 0 || entry > kSimulatedCurrent.size()) return nullptr;
    char text[24];
    if (signal == kSignalPulse) {
        // The limits 0.9 and 999.9 lie between table values, so rounding of the stored floats
        // cannot tip a value into the wrong branch. 0.1 becomes "0.1 Hz", 500 becomes "500 Hz" and
        // 2000 becomes "2 kHz".
        const double f = kSimulatedFrequency[entry - 1u];
        if (f < 0.9)
            std::snprintf(text, sizeof text, "%.1f Hz", f);
        else if (f < 999.9)
            std::snprintf(text, sizeof text, "%.0f Hz", f);
        else
            std::snprintf(text, sizeof text, "%.0f kHz", f * 0.001);
    } else {
        std::snprintf(text, sizeof text, "%.1f mA", static_cast<double>(kSimulatedCurrent[entry - 1u]));
    }
    // The decimal point is replaced by the separator set for the menu, which with a comma turns
    // "20.5 mA" into "20,5 mA". Texts without a point pass through unchanged.
    const char separator = MainMenuFormat().decimalSeparator;
    for (char* c = text; *c != '\0'; ++c)
        if (*c == '.') *c = separator;
    char16_t wide[24];
    // The limit of 23 characters leaves one unit of the 24 for the terminator.
    return CopyBounded(WidenText(text, sizeof text - 1, wide), buffer, capacity);
}

// Passes the selection on to the measurement at once. Nothing happens without a measurement
// object, for an instance past the two outputs or for an output that is off.
std::int16_t SimulatedValueChanged(std::uint16_t instance) {
    IMeasurement* measurement = HandlerMeasurement();
    const std::uint32_t signal = OutputSignal(instance);
    if (measurement == nullptr || instance >= kOutputs || signal == kSignalOff) return 1;
    const std::uint32_t entry = ReadValue(Menu(), "MM_AOUT", instance);
    // Entry 0 gives the output back to normal operation. Simulating 0 mA is a different choice,
    // entry 1.
    if (entry == 0) {
        measurement->ResetOutputSimulation(instance);
    } else if (entry <= kSimulatedCurrent.size()) {
        // Has to use the same table and index as SimulatedValueText, or the output would differ
        // from the text. Entry 9 sets 20.5 on a current output and 1000 on a pulse output, in
        // hertz although the text says "1 kHz".
        measurement->SetOutputSimulation(
            instance, signal == kSignalPulse ? kSimulatedFrequency[entry - 1u] : kSimulatedCurrent[entry - 1u]);
    }
    return 1;
}

// The counterpart of LeaveAnalogOutputs for relays, bound in the same two places. The selections
// go back to 0 together with the relays, so the page does not show a simulation that has ended.
std::uint16_t LeaveRelays(std::uint16_t, std::uint16_t) {
    if (IMeasurement* measurement = HandlerMeasurement()) measurement->ResetRelaySimulation(kAllRelays);
    for (std::uint16_t r = 0; r < kRelays; ++r) PresetValue(Menu(), "MM_S_RELAY", r, 0);
    return 1;
}

const char16_t* RelayTitle(std::uint16_t instance, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    return FormatBounded(TitleOf("MM_M_RELAYX"), instance + 1u, buffer, static_cast<std::uint16_t>(maxLength + 1u));
}
// Instances 0 to 5 are the relays on the power supply and are always shown. Instances 6 to 11 need
// the digital card in the last slot.
std::uint16_t RelayVisible(std::uint16_t instance, std::uint16_t) {
    return Shown(instance < kRelays && (instance < 6 || DigitalCardInSlot5()));
}

std::int16_t RelaySimulationChanged(std::uint16_t instance) {
    IMeasurement* measurement = HandlerMeasurement();
    if (measurement == nullptr || instance >= kRelays) return 1;
    // The selection is one higher than the simulated state: 1 sets state 0 and 2 sets state 1,
    // while 0 ends the simulation of this relay. Other values are ignored.
    switch (ReadValue(Menu(), "MM_S_RELAY", instance)) {
        case 0:
            measurement->ResetRelaySimulation(instance);
            break;
        case 1:
            measurement->SetRelaySimulation(instance, 0);
            break;
        case 2:
            measurement->SetRelaySimulation(instance, 1);
            break;
        default:
            break;
    }
    return 1;
}

// The entry number is also the number put into the list text; entry 0 has no text built for it.
const char16_t* AlarmText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry == 0) return nullptr;
    return FormatBounded(ListText("MM_TST_TELE", entry), entry, buffer, capacity);
}
// The choice does not stay: the line returns to entry 0 right after each change.
std::int16_t AlarmChanged(std::uint16_t) {
    PresetValue(Menu(), "MM_TST_TELE", 0, 0);
    return 1;
}
std::uint16_t AnyEntry(std::uint16_t, std::uint16_t) { return 1; }

// --- measured values (never shown) ---

std::int32_t EnterMeasuredValues(std::uint16_t) {
    UpdateCardConfiguration();
    // With all flags cleared, every RawValueLine starts out hidden on entry.
    gRawValue.fill(0);
    return 1;
}
std::uint16_t LeaveMeasuredValues(std::uint16_t, std::uint16_t) {
    PresetValue(Menu(), "MM_RAWVALUE", 0, 0);
    return 1;
}
// Like DigitalInputsVisible, relies on the card data that EnterMeasuredValues refreshed.
std::uint16_t AnalogInputsVisible(std::uint16_t, std::uint16_t) { return Shown(CurrentCards().analogCardPresent != 0); }
std::uint16_t DigitalInputsVisible(std::uint16_t, std::uint16_t) {
    return Shown(CurrentCards().extraDigitalInputs != 0);
}

template <std::uint16_t Kind, std::uint32_t Number>
const char16_t* InputTitle(std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    // Kind is the number of inputs used as a tag, which works because 20 and 14 differ. The title
    // of the first input of that kind serves as pattern for all the others.
    return FormatBounded(TitleOf(Kind == kAnalogInputs ? "MM_IV_A01" : "MM_IV_D01"), Number, buffer,
                         static_cast<std::uint16_t>(maxLength + 1u));
}

template <std::size_t Flag>
std::uint16_t RawValueLine(std::uint16_t) {
    // Keeps the flag within 0 to 33, which makes the index valid for both gRawValue and the 34
    // names below.
    static_assert(Flag < kAnalogInputs + kDigitalInputs);
    if (gRawValue[Flag] == 0) return kLineHidden;
    // In the order of the flags: index 19 is MM_IV_A20 and index 20 is MM_IV_D01. Name and flag
    // must stay in step, or the text is written to another input's line.
    static constexpr const char* kNames[] = {
        "MM_IV_A01", "MM_IV_A02", "MM_IV_A03", "MM_IV_A04", "MM_IV_A05", "MM_IV_A06", "MM_IV_A07",
        "MM_IV_A08", "MM_IV_A09", "MM_IV_A10", "MM_IV_A11", "MM_IV_A12", "MM_IV_A13", "MM_IV_A14",
        "MM_IV_A15", "MM_IV_A16", "MM_IV_A17", "MM_IV_A18", "MM_IV_A19", "MM_IV_A20", "MM_IV_D01",
        "MM_IV_D02", "MM_IV_D03", "MM_IV_D04", "MM_IV_D05", "MM_IV_D06", "MM_IV_D07", "MM_IV_D08",
        "MM_IV_D09", "MM_IV_D10", "MM_IV_D11", "MM_IV_D12", "MM_IV_D13", "MM_IV_D14"};
    PresetTextValue(Menu(), kNames[Flag], 0, u"TO_DO");
    return kLineEditable;
}

// --- memory information ---

std::int32_t FillMemoryInformation(std::uint16_t) {
    // Runs on entering MM_MEMINFO and stores everything the size and time lines read later.
    // Without a storage object the record is left alone; MemoryVisible hides the page in that
    // case.
    IMemory* memory = StorageObject();
    if (memory == nullptr) return 1;
    std::uint64_t sizes[2] = {0, 0};
    memory->GetMediaSizes(&sizes[0], &sizes[1]);
    // One row for each medium, in the same order as the sizes and name tables: row 0 belongs to
    // the INT names, row 1 to the EXT names.
    std::int32_t times[2][3] = {};
    memory->CalcStorageTime(times[0][0], times[0][1], times[0][2], times[1][0], times[1][1], times[1][2]);
    ValueRecord& menu = Menu();
    static constexpr const char* kSize[] = {"MM_SI_DMMYI", "MM_SI_DMMYE"};
    static constexpr const char* kShown[] = {"MM_SI_INT_S", "MM_SI_EXT_S"};
    static constexpr const char* kTimes[2][3] = {{"MM_SI_INT_W", "MM_SI_INT_D", "MM_SI_INT_H"},
                                                 {"MM_SI_EXT_W", "MM_SI_EXT_D", "MM_SI_EXT_H"}};
    for (int m = 0; m < 2; ++m) {
        // The medium size is unsigned but is stored and read back as a signed 64-bit number.
        // Capping it keeps a value above INT64_MAX from turning negative.
        const auto size = static_cast<std::int64_t>(sizes[m] > INT64_MAX ? INT64_MAX : sizes[m]);
        PresetBytesValue(menu, kSize[m], 0, std::as_bytes(std::span(&size, 1)));
        for (int t = 0; t < 3; ++t) PresetValue(menu, kTimes[m][t], 0, static_cast<std::uint32_t>(times[m][t]));
        // A medium counts as shown if it has a size and its first time value is not negative; a
        // first value of 0 still counts. StorageTimeLine and MediumSizeText depend on this 1.
        PresetValue(menu, kShown[m], 0, size > 0 && times[m][0] >= 0 ? 1 : 0);
    }
    return 1;
}

std::uint16_t MemoryVisible(std::uint16_t, std::uint16_t) { return Shown(StorageObject() != nullptr); }

// Reads back the eight bytes stored by FillMemoryInformation, so the type here and there must stay
// the same. The size starts at 0 in case nothing is copied.
std::int64_t MediumSize(const char* name) {
    std::int64_t size = 0;
    ReadBytes(Menu(), name, 0, std::as_writable_bytes(std::span(&size, 1)));
    return size;
}

template <const char* SizeName>
const char16_t* MediumSizeText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    // Only entry 1, the shown medium, gets a size; for other entries no text is built.
    if (entry != 1) return nullptr;
    // Decimal megabytes, rounded down: 999,999,999 bytes give 999 and stay in megabytes.
    // 31,900,000,000 bytes give 31900, which is divided once more and shown as "31 GB".
    const std::int64_t megabytes = MediumSize(SizeName) / 1000000;
    if (megabytes >= 1000)
        return FormatBounded(u"%d GB", static_cast<std::uint32_t>(megabytes / 1000), buffer, capacity);
    // Both media use the list text of MM_SI_INT_S as pattern. A negative size is shown as 0,
    // because the conversion to unsigned would make it a huge number.
    return FormatBounded(ListText("MM_SI_INT_S", 1), static_cast<std::uint32_t>(megabytes < 0 ? 0 : megabytes), buffer,
                         capacity);
}
// These names must match the kSize table in FillMemoryInformation, which writes what
// MediumSizeText reads.
constexpr char kInternalSize[] = "MM_SI_DMMYI";
constexpr char kCardSize[] = "MM_SI_DMMYE";

template <const char* ShownName>
std::uint16_t StorageTimeLine(std::uint16_t) {
    // The three time lines of a medium follow the value stored for its size line, so they are
    // hidden together when the medium is not shown.
    return ReadOnlyIf(ReadValue(Menu(), ShownName) == 1);
}
// These names must match the kShown table in FillMemoryInformation.
constexpr char kInternalShown[] = "MM_SI_INT_S";
constexpr char kCardShown[] = "MM_SI_EXT_S";

// Follows the same condition as AdministrationNode, but as a line that cannot be edited.
std::uint16_t AdministrationSeparator(std::uint16_t) { return ReadOnlyIf(AdministrationFree()); }

// The template arguments tie each line to its hardware and must fit the name. Titles count from 1
// and positions and flags from 0: MM_SLOT3 uses SlotTitle<3> while its version line uses
// CardLine<2>, and MM_IV_D01 pairs title number 1 with flag 20.
constexpr ParamBinding kServiceParams[] = {
    {"MM_AKT_MSG", {.isVisible = &LineAlwaysShown}},
    {"MM_LAST_MSG", {.isVisible = &LineAlwaysShown}},
    {"MM_SW_VERS", {.isVisible = &ReadOnly}},
    {"MM_SER_NO", {.isVisible = &ReadOnly, .onChanged = &KeepValue}},
    {"MM_ORDERCOD", {.isVisible = &ReadOnly, .onChanged = &KeepValue}},
    {"MM_U_NAME", {.isVisible = &ReadOnly}},
    {"MM_ENP_VER", {.isVisible = &ReadOnly}},
    {"MM_PRGNAME", {.isVisible = &ReadOnly}},
    {"MM_APPLICAT", {.isVisible = &ReadOnly}},
    {"MM_IP_ADR", {.isVisible = &AddressVisible}},
    {"MM_UNIT_RT", {.isVisible = &ReadOnly, .onChanged = &KeepValue}},
    {"MM_LCD_RT", {.isVisible = &ReadOnly, .onChanged = &KeepValue}},
    {"MM_SLOT1", {.computeValue = &SlotTitle<1>, .isVisible = &ReadOnly}},
    {"MM_SL_1_VER", {.isVisible = &CardLine<0>}},
    {"MM_SL_1_SER", {.isVisible = &CardLine<0>}},
    {"MM_SLOT2", {.computeValue = &SlotTitle<2>, .isVisible = &ReadOnly}},
    {"MM_SL_2_VER", {.isVisible = &CardLine<1>}},
    {"MM_SL_2_SER", {.isVisible = &CardLine<1>}},
    {"MM_SLOT3", {.computeValue = &SlotTitle<3>, .isVisible = &ReadOnly}},
    {"MM_SL_3_VER", {.isVisible = &CardLine<2>}},
    {"MM_SL_3_SER", {.isVisible = &CardLine<2>}},
    {"MM_SLOT4", {.computeValue = &SlotTitle<4>, .isVisible = &ReadOnly}},
    {"MM_SL_4_VER", {.isVisible = &CardLine<3>}},
    {"MM_SL_4_SER", {.isVisible = &CardLine<3>}},
    {"MM_SLOT5", {.computeValue = &SlotTitle<5>, .isVisible = &ReadOnly}},
    {"MM_SL_5_VER", {.isVisible = &CardLine<4>}},
    {"MM_SL_5_SER", {.isVisible = &CardLine<4>}},
    {"MM_POWRSPLY", {.isVisible = &ReadOnly, .getEntryText = &PowerSupplyText}},
    {"MM_POWR_VER", {.isVisible = &ReadOnly}},
    {"MM_POWR_SER", {.isVisible = &ReadOnly}},
    {"MM_OPT_COM", {.isVisible = &ReadOnly}},
    {"MM_OPT_ANYB", {.isVisible = &ReadOnly}},
    {"MM_ANYBUS_V", {.isVisible = &CardLine<kBusPosition>}},
    {"MM_NAVIGATR", {.computeValue = &NavigatorValue, .isVisible = &ReadOnly}},
    {"MM_AOUT",
     {.isEntryAllowed = &SimulatedValueOffered,
      .getEntryText = &SimulatedValueText,
      .onChanged = &SimulatedValueChanged}},
    {"MM_S_RELAY", {.onChanged = &RelaySimulationChanged}},
    {"MM_TST_TELE",
     {.isVisible = &LineAlwaysEditable,
      .isEntryAllowed = &AnyEntry,
      .getEntryText = &AlarmText,
      .onChanged = &AlarmChanged}},
    {"MM_RAWVALUE", {.isVisible = &LineAlwaysHidden}},
    {"MM_IV_A01", {.computeValue = &InputTitle<kAnalogInputs, 1>, .isVisible = &RawValueLine<0>}},
    {"MM_IV_A02", {.computeValue = &InputTitle<kAnalogInputs, 2>, .isVisible = &RawValueLine<1>}},
    {"MM_IV_A03", {.computeValue = &InputTitle<kAnalogInputs, 3>, .isVisible = &RawValueLine<2>}},
    {"MM_IV_A04", {.computeValue = &InputTitle<kAnalogInputs, 4>, .isVisible = &RawValueLine<3>}},
    {"MM_IV_A05", {.computeValue = &InputTitle<kAnalogInputs, 5>, .isVisible = &RawValueLine<4>}},
    {"MM_IV_A06", {.computeValue = &InputTitle<kAnalogInputs, 6>, .isVisible = &RawValueLine<5>}},
    {"MM_IV_A07", {.computeValue = &InputTitle<kAnalogInputs, 7>, .isVisible = &RawValueLine<6>}},
    {"MM_IV_A08", {.computeValue = &InputTitle<kAnalogInputs, 8>, .isVisible = &RawValueLine<7>}},
    {"MM_IV_A09", {.computeValue = &InputTitle<kAnalogInputs, 9>, .isVisible = &RawValueLine<8>}},
    {"MM_IV_A10", {.computeValue = &InputTitle<kAnalogInputs, 10>, .isVisible = &RawValueLine<9>}},
    {"MM_IV_A11", {.computeValue = &InputTitle<kAnalogInputs, 11>, .isVisible = &RawValueLine<10>}},
    {"MM_IV_A12", {.computeValue = &InputTitle<kAnalogInputs, 12>, .isVisible = &RawValueLine<11>}},
    {"MM_IV_A13", {.computeValue = &InputTitle<kAnalogInputs, 13>, .isVisible = &RawValueLine<12>}},
    {"MM_IV_A14", {.computeValue = &InputTitle<kAnalogInputs, 14>, .isVisible = &RawValueLine<13>}},
    {"MM_IV_A15", {.computeValue = &InputTitle<kAnalogInputs, 15>, .isVisible = &RawValueLine<14>}},
    {"MM_IV_A16", {.computeValue = &InputTitle<kAnalogInputs, 16>, .isVisible = &RawValueLine<15>}},
    {"MM_IV_A17", {.computeValue = &InputTitle<kAnalogInputs, 17>, .isVisible = &RawValueLine<16>}},
    {"MM_IV_A18", {.computeValue = &InputTitle<kAnalogInputs, 18>, .isVisible = &RawValueLine<17>}},
    {"MM_IV_A19", {.computeValue = &InputTitle<kAnalogInputs, 19>, .isVisible = &RawValueLine<18>}},
    {"MM_IV_A20", {.computeValue = &InputTitle<kAnalogInputs, 20>, .isVisible = &RawValueLine<19>}},
    {"MM_IV_D01", {.computeValue = &InputTitle<kDigitalInputs, 1>, .isVisible = &RawValueLine<20>}},
    {"MM_IV_D02", {.computeValue = &InputTitle<kDigitalInputs, 2>, .isVisible = &RawValueLine<21>}},
    {"MM_IV_D03", {.computeValue = &InputTitle<kDigitalInputs, 3>, .isVisible = &RawValueLine<22>}},
    {"MM_IV_D04", {.computeValue = &InputTitle<kDigitalInputs, 4>, .isVisible = &RawValueLine<23>}},
    {"MM_IV_D05", {.computeValue = &InputTitle<kDigitalInputs, 5>, .isVisible = &RawValueLine<24>}},
    {"MM_IV_D06", {.computeValue = &InputTitle<kDigitalInputs, 6>, .isVisible = &RawValueLine<25>}},
    {"MM_IV_D07", {.computeValue = &InputTitle<kDigitalInputs, 7>, .isVisible = &RawValueLine<26>}},
    {"MM_IV_D08", {.computeValue = &InputTitle<kDigitalInputs, 8>, .isVisible = &RawValueLine<27>}},
    {"MM_IV_D09", {.computeValue = &InputTitle<kDigitalInputs, 9>, .isVisible = &RawValueLine<28>}},
    {"MM_IV_D10", {.computeValue = &InputTitle<kDigitalInputs, 10>, .isVisible = &RawValueLine<29>}},
    {"MM_IV_D11", {.computeValue = &InputTitle<kDigitalInputs, 11>, .isVisible = &RawValueLine<30>}},
    {"MM_IV_D12", {.computeValue = &InputTitle<kDigitalInputs, 12>, .isVisible = &RawValueLine<31>}},
    {"MM_IV_D13", {.computeValue = &InputTitle<kDigitalInputs, 13>, .isVisible = &RawValueLine<32>}},
    {"MM_IV_D14", {.computeValue = &InputTitle<kDigitalInputs, 14>, .isVisible = &RawValueLine<33>}},
    {"MM_SI_DMMYI", {.isVisible = &LineAlwaysHidden}},
    {"MM_SI_DMMYE", {.isVisible = &LineAlwaysHidden}},
    {"MM_SI_INT_S", {.isVisible = &ReadOnly, .getEntryText = &MediumSizeText<kInternalSize>}},
    {"MM_SI_EXT_S", {.isVisible = &ReadOnly, .getEntryText = &MediumSizeText<kCardSize>}},
    {"MM_SI_INT_W", {.isVisible = &StorageTimeLine<kInternalShown>}},
    {"MM_SI_INT_D", {.isVisible = &StorageTimeLine<kInternalShown>}},
    {"MM_SI_INT_H", {.isVisible = &StorageTimeLine<kInternalShown>}},
    {"MM_SI_EXT_W", {.isVisible = &StorageTimeLine<kCardShown>}},
    {"MM_SI_EXT_D", {.isVisible = &StorageTimeLine<kCardShown>}},
    {"MM_SI_EXT_H", {.isVisible = &StorageTimeLine<kCardShown>}},
    {"MM_N9", {.isVisible = &AdministrationSeparator}},
};

// The enter handlers prepare what the pages below them read: MM_SIMU refreshes the cards,
// MM_M_OUTPUT takes over the output signals and MM_M_AOUT clears the selections. Pages that start
// a simulation bind their reset to both mayLeave and onMenuClosed; a new simulation page needs
// both as well.
constexpr NodeBinding kServiceNodes[] = {
    {"MM_DIAGLIST", {.isVisible = &NodeAlwaysHidden}},
    {"MM_EVENTS2", {.onEnter = &SendOnEnter<evShowDispEvents>}},
    {"MM_UNITINFO", {.onEnter = &FillDeviceInformation}},
    {"MM_HW_INFO", {.needsFastRefresh = &FastRefresh, .onEnter = &FillHardware}},
    {"MM_PROTOCOL", {.isVisible = &NodeAlwaysEditable}},
    {"MM_BOOTLOG", {.isVisible = &NodeAlwaysEditable, .onEnter = &SendOnEnter<evShowBootLog>}},
    {"MM_ERRORLOG", {.isVisible = &NodeAlwaysEditable, .onEnter = &SendOnEnter<evShowErrorLog>}},
    {"MM_SIMU", {.isVisible = &AdministrationNode, .onEnter = &RefreshCards}},
    {"MM_M_OUTPUT", {.onEnter = &TakeOutputSignals}},
    {"MM_M_AOUT",
     {.isVisible = &AnalogOutputsVisible,
      .onEnter = &EnterAnalogOutputs,
      .mayLeave = &LeaveAnalogOutputs,
      .onMenuClosed = &LeaveAnalogOutputs}},
    {"MM_M_AOUTX", {.getTitle = &OutputTitle, .isVisible = &OutputVisible}},
    {"MM_M_RELAYS", {.mayLeave = &LeaveRelays, .onMenuClosed = &LeaveRelays}},
    {"MM_M_RELAYX", {.getTitle = &RelayTitle, .isVisible = &RelayVisible}},
    {"MM_TESTTELE", {.isVisible = &NodeAlwaysHidden}},
    {"MM_DISPTEST", {.isVisible = &NodeAlwaysEditable, .onEnter = &SendOnEnter<evShowDisplayTest>}},
    {"MM_ACTVALUE",
     {.isVisible = &NodeAlwaysHidden,
      .onEnter = &EnterMeasuredValues,
      .mayLeave = &LeaveMeasuredValues,
      .onMenuClosed = &LeaveMeasuredValues}},
    {"MM_IV_ANALG", {.isVisible = &AnalogInputsVisible, .needsFastRefresh = &FastRefresh}},
    {"MM_IV_DIG", {.isVisible = &DigitalInputsVisible, .needsFastRefresh = &FastRefresh}},
    {"MM_MEMINFO", {.isVisible = &MemoryVisible, .onEnter = &FillMemoryInformation}},
    {"MM_DEL_MEM", {.isVisible = &AdministrationNode, .onEnter = &SendOnEnter<evShowDeleteMemory>}},
    {"MM_CALIB", {.isVisible = &AdministrationNode, .onEnter = &SendOnEnter<evShowCalibration>}},
};

}  // namespace

namespace areas {
// Declared extern because a const object would otherwise be local to this file.
extern const HandlerArea kMainMenuService{"main menu diagnosis", &MainMenuModule, kServiceParams, kServiceNodes};
}  // namespace areas

}  // namespace vt::params

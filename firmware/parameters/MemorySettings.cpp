// External memory (node M_STORE), messages (M_MSG) and the screen saver
// (M_SCRSVR).
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/RelayUsage.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

// Each constant belongs to one parameter's list, so equal numbers are not interchangeable: 1 means
// CSV for MEM_FMT, saving for MSG_CFRM and display for MSG_OPT.
constexpr std::uint32_t kCsv = 1;
constexpr std::uint32_t kStack = 0;
constexpr std::uint32_t kRegulated = 2;
constexpr std::uint32_t kSave = 1;
constexpr std::uint32_t kDisplay = 1;
constexpr std::uint32_t kSaverOff = 0;
constexpr std::uint32_t kSwitchedDaily = 4;

std::uint32_t Value(const char* name) { return ReadValue(LiveSetup(), name); }

// Offers entries 0 and 1 of the format list and refuses those above.
std::uint16_t FormatOffered(std::uint16_t, std::uint16_t entry) { return entry <= kCsv ? 1 : 0; }

// CSV files are written as stack memory only.
std::int16_t FormatChanged(std::uint16_t) {
    // BuildUpVisible locks the MEM_MODE line for CSV, so the user could not correct the mode
    // there. Example: format 1 with mode 1 is rewritten to mode 0, which also makes the
    // WithStackMemory lines appear.
    if (Value("MEM_FMT") == kCsv && Value("MEM_MODE") != kStack) WriteValue(LiveSetup(), "MEM_MODE", 0, kStack);
    return 1;
}

// Editable for format 0 only; otherwise the line stays readable but fixed.
std::uint16_t BuildUpVisible(std::uint16_t) { return Value("MEM_FMT") == 0 ? kLineEditable : kLineShown; }
std::uint16_t WithCsv(std::uint16_t) { return Value("MEM_FMT") != 0 ? kLineEditable : kLineHidden; }
std::uint16_t WithStackMemory(std::uint16_t) { return Value("MEM_MODE") == kStack ? kLineEditable : kLineHidden; }

// Under the regulated setting the acknowledgement choice can be read but not changed.
std::uint16_t AcknowledgementsVisible(std::uint16_t) {
    return Value("SC_GUARD") == kRegulated ? kLineShown : kLineEditable;
}

// Saved acknowledgements need every double message displayed.
std::int16_t AcknowledgementsChanged(std::uint16_t) {
    // Choosing to save acknowledgements sets MSG_OPT to 1, and DoubleMessagesVisible then locks
    // that line so the pair cannot drift apart. Under the regulated setting nothing is written.
    if (Value("SC_GUARD") != kRegulated && Value("MSG_CFRM") == kSave) WriteValue(LiveSetup(), "MSG_OPT", 0, kDisplay);
    return 1;
}

// Editable only when neither the regulated setting nor saved acknowledgements fix the choice.
std::uint16_t DoubleMessagesVisible(std::uint16_t) {
    return Value("SC_GUARD") != kRegulated && Value("MSG_CFRM") != kSave ? kLineEditable : kLineShown;
}

// With the saver on, this line is for reading only, unlike the editable SCRMODE line under
// WithSaver.
std::uint16_t FunctionVisible(std::uint16_t) { return Value("MODE_LCD") != kSaverOff ? kLineShown : kLineHidden; }
std::uint16_t DailyTimesVisible(std::uint16_t) {
    // The on and off times show for mode 4 alone; other saver modes hide them.
    return Value("MODE_LCD") == kSwitchedDaily ? kLineEditable : kLineHidden;
}
std::uint16_t WithSaver(std::uint16_t) { return Value("MODE_LCD") != kSaverOff ? kLineEditable : kLineHidden; }

std::int16_t MemoryFullRelayChanged(std::uint16_t instance) { return RelayChoiceChanged("RLY_FULL", instance); }
std::int16_t MessageRelayChanged(std::uint16_t instance) { return RelayChoiceChanged("MSG_RLY", instance); }

// Handlers that write a second parameter, such as FormatChanged, rely on the visibility handlers
// here to lock that line afterwards; change the two together.
constexpr ParamBinding kMemoryParams[] = {
    {"MEM_FMT", {.isEntryAllowed = &FormatOffered, .onChanged = &FormatChanged}},
    {"MEM_MODE", {.isVisible = &BuildUpVisible}},
    {"SEPARATR", {.isVisible = &WithCsv}},
    {"CSV_DT", {.isVisible = &WithCsv}},
    {"FMT_OPT", {.isVisible = &WithCsv}},
    {"MEM_WARN", {.isVisible = &WithStackMemory}},
    {"RLY_FULL",
     {.isVisible = &WithStackMemory,
      .isEntryAllowed = &RelayEntryAllowed,
      .getEntryText = &RelayEntryText,
      .onChanged = &MemoryFullRelayChanged}},
    {"MSG_CFRM", {.isVisible = &AcknowledgementsVisible, .onChanged = &AcknowledgementsChanged}},
    {"MSG_OPT", {.isVisible = &DoubleMessagesVisible}},
    {"MSG_RLY",
     {.isEntryAllowed = &RelayEntryAllowed, .getEntryText = &RelayEntryText, .onChanged = &MessageRelayChanged}},
    {"DSP_MODE", {.isVisible = &FunctionVisible}},
    {"LCD_OFF", {.isVisible = &DailyTimesVisible}},
    {"LCD_ON", {.isVisible = &DailyTimesVisible, .validateInput = &AcceptAnyInput}},
    {"SCRMODE", {.isVisible = &WithSaver}},
};

// The node stays editable even with the saver off, so its settings can still be reached.
constexpr NodeBinding kMemoryNodes[] = {
    {"M_SCRSVR", {.isVisible = &NodeAlwaysEditable}},
};

}  // namespace

namespace areas {
extern const HandlerArea kMemorySettings{"memory, messages and screen saver", &SetupModule, kMemoryParams,
                                         kMemoryNodes};
}  // namespace areas

}  // namespace vt::params

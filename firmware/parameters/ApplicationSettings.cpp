// The "Application" branch of the setup (node M_APP): set-point change in
// "Extras", display cycle, the 30 texts, the soft keys, the web and FTP
// servers, and the wastewater settings of the wastewater packages.
#include <utility>

#include "firmware/core/SoftKeyFilter.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/NumberedTitles.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"

namespace vt::params {
namespace {

// Shown and editable, the value replaced by one '*' per mask character: a
// password is never shown on the screen in the clear.
constexpr std::uint16_t kLineMasked = 3;

std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }

// Code 4 also counts as a batch application and code 6 as a wastewater package, so such a package
// shows this node together with the batch node or the wastewater node.
std::uint16_t TeleAlarmVisible(std::uint16_t, std::uint16_t) {
    const std::uint32_t code = CurrentCards().applicationCode;
    return Shown(code == 2 || code == 4 || code == 6);
}
std::uint16_t WastewaterVisible(std::uint16_t, std::uint16_t) {
    const std::uint32_t code = CurrentCards().applicationCode;
    return Shown(code == 5 || code == 6);
}
// The card configuration reduces the communication digit to 0 or 1, so the test asks for the
// presence of a card and not for its kind.
std::uint16_t WebServerVisible(std::uint16_t, std::uint16_t) { return Shown(CurrentCards().communicationCard != 0); }

// A record's own title ("Text %d", "Softkey %d") with its number.
template <const char* Name, std::uint32_t Number>
const char16_t* NumberedTitle(std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    // Name and number are template arguments because the handler signature does not say which
    // record is being titled. Each instantiation is a plain function that can stand in the table.
    return NumberedParamTitle(Name, Number, maxLength, buffer);
}

// Gathers what the soft-key filter needs and leaves the decision to IsSoftKeyOffered. The values
// are read anew on every call, so the choices offered follow the live setup, for example as soon
// as an analysis is switched on.
std::uint16_t SoftKeyAllowed(std::uint16_t, std::uint16_t entry) {
    const ValueRecord& setup = LiveSetup();
    SoftKeyContext context;
    context.applicationCode = CurrentCards().applicationCode;
    context.guard = ReadValue(setup, "SC_GUARD");
    // One analysis that is not 0 is enough. The flag is tested first, so once it is true the
    // remaining names are no longer read.
    for (const char* name : {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"})
        context.anyAnalysis = context.anyAnalysis || ReadValue(setup, name) != 0;
    return IsSoftKeyOffered(entry, context) ? 1 : 0;
}

// Both values must be exactly 1. The line of WEB_ACC itself is always hidden in the table below,
// yet its stored value still decides whether the user, password and message lines appear.
bool WebProtected() {
    const ValueRecord& setup = LiveSetup();
    return ReadValue(setup, "WEB_ON") == 1 && ReadValue(setup, "WEB_ACC") == 1;
}
std::uint16_t WhenProtected(std::uint16_t) { return Shown(WebProtected()); }
std::uint16_t PasswordWhenProtected(std::uint16_t) { return WebProtected() ? kLineMasked : kLineHidden; }

// A channel that counts a quantity: a totalising analog input with a range,
// a digital input counting pulses (3) or a quantity from time (6), a maths
// channel totalising its instantaneous value (result 0) or counting (2).
std::uint16_t CountingChannelAllowed(std::uint16_t, std::uint16_t entry) {
    // Entries number the channels in one run: 0, then the analog, digital and maths channels. The
    // ranges are tested in ascending order, so each branch may assume that the entry lies above
    // the range before it. Changing the order would make the unsigned subtractions below wrap.
    const ValueRecord& setup = LiveSetup();
    // Entry 0 selects no channel and must stay allowed, or a line once set could not be switched
    // off again.
    if (entry == 0) return 1;
    if (entry <= kLastAnalogChannel) {
        // Entries count from 1 and instances from 0: entry 1 reads A_SIGRNG and A_INTEGR at
        // instance 0.
        const std::uint16_t input = entry - 1u;
        return ReadValue(setup, "A_SIGRNG", input) != 0 && ReadValue(setup, "A_INTEGR", input) != 0 ? 1 : 0;
    }
    if (entry <= kLastDigitalChannel) {
        // The first entry after the analog range, kLastAnalogChannel + 1, gives instance 0 of
        // D_FKT.
        const std::uint32_t function = ReadValue(setup, "D_FKT", entry - kLastAnalogChannel - 1u);
        return function == 3 || function == 6 ? 1 : 0;
    }
    if (entry <= kLastMathChannel) {
        const std::uint16_t channel = entry - kLastDigitalChannel - 1u;
        const std::uint32_t result = ReadValue(setup, "M_RESULT", channel);
        // M_INTEGR matters only with result 0. With result 2 the channel is accepted whatever
        // M_INTEGR holds.
        return (result == 0 && ReadValue(setup, "M_INTEGR", channel) != 0) || result == 2 ? 1 : 0;
    }
    // Entries past the last maths channel are refused.
    return 0;
}

// The infiltration times keep their values while no channel uses them.
std::uint16_t InfiltrationTimesVisible(std::uint16_t) {
    // The three ABWFRM lines share one pair of times, so a single line with a channel is enough to
    // make ABWFWS and ABWFWE editable.
    const ValueRecord& setup = LiveSetup();
    for (const char* name : {"ABWFRM01", "ABWFRM02", "ABWFRM03"})
        if (ReadValue(setup, name) != 0) return kLineEditable;
    return kLineHidden;
}

// Entry n stands for set point n and is offered when that set point has a channel assigned: entry
// 3 looks at GW_CH, instance 2. Entry 0, no set point, is always allowed.
std::uint16_t SetPointWithChannel(std::uint16_t, std::uint16_t entry) {
    if (entry == 0) return 1;
    const Record* r = ParamOf(LiveSetup(), "GW_CH");
    // The instance bound is tested before the read, so an entry beyond the record's set points is
    // refused without reading past them. A missing record refuses every entry but 0.
    return r != nullptr && entry <= r->instances && ReadValue(LiveSetup(), "GW_CH", entry - 1u) != 0 ? 1 : 0;
}

// The names are arrays and not literals in the table because a string literal cannot be a template
// argument of pointer type, while an array with static storage can.
constexpr char kText01[] = "APPTXT01", kText02[] = "APPTXT02", kText03[] = "APPTXT03", kText04[] = "APPTXT04",
               kText05[] = "APPTXT05", kText06[] = "APPTXT06", kText07[] = "APPTXT07", kText08[] = "APPTXT08",
               kText09[] = "APPTXT09", kText10[] = "APPTXT10", kText11[] = "APPTXT11", kText12[] = "APPTXT12",
               kText13[] = "APPTXT13", kText14[] = "APPTXT14", kText15[] = "APPTXT15", kText16[] = "APPTXT16",
               kText17[] = "APPTXT17", kText18[] = "APPTXT18", kText19[] = "APPTXT19", kText20[] = "APPTXT20",
               kText21[] = "APPTXT21", kText22[] = "APPTXT22", kText23[] = "APPTXT23", kText24[] = "APPTXT24",
               kText25[] = "APPTXT25", kText26[] = "APPTXT26", kText27[] = "APPTXT27", kText28[] = "APPTXT28",
               kText29[] = "APPTXT29", kText30[] = "APPTXT30";
constexpr char kSoftKey1[] = "APP_SK1", kSoftKey2[] = "APP_SK2", kSoftKey3[] = "APP_SK3";
constexpr char kFloating1[] = "ABWGMM01", kFloating2[] = "ABWGMM02", kFloating3[] = "ABWGMM03";
constexpr char kInfiltration1[] = "ABWFRM01", kInfiltration2[] = "ABWFRM02", kInfiltration3[] = "ABWFRM03";
constexpr char kBasin1[] = "ABWRUB01", kBasin2[] = "ABWRUB02", kBasin3[] = "ABWRUB03", kBasin4[] = "ABWRUB04";

// The name is used twice, to bind the record and to find its title. Taking both from one template
// argument keeps a title from being bound to another record.
template <const char* Name, std::uint32_t Number>
constexpr ParamBinding TextLine() {
    return {Name, {.computeValue = &NumberedTitle<Name, Number>}};
}
template <const char* Name, std::uint32_t Number>
constexpr ParamBinding SoftKeyLine() {
    return {Name, {.computeValue = &NumberedTitle<Name, Number>, .isEntryAllowed = &SoftKeyAllowed}};
}
// Serves both the ABWGMM and the ABWFRM records, which accept the same counting channels. The
// filter and the text handler receive the same entry number, so both have to keep to one channel
// numbering.
template <const char* Name, std::uint32_t Number>
constexpr ParamBinding CountingChannelLine() {
    return {Name,
            {.computeValue = &NumberedTitle<Name, Number>,
             .isVisible = &LineAlwaysEditable,
             .isEntryAllowed = &CountingChannelAllowed,
             .getEntryText = &ChannelEntryText}};
}
// Like the counting-channel line, but the list holds set points: entry n is set point n and not a
// channel number.
template <const char* Name, std::uint32_t Number>
constexpr ParamBinding BasinLine() {
    return {Name,
            {.computeValue = &NumberedTitle<Name, Number>,
             .isVisible = &LineAlwaysEditable,
             .isEntryAllowed = &SetPointWithChannel,
             .getEntryText = &SetPointEntryText}};
}

// Binds handlers to records by name. The second template argument is the number shown in the title
// and starts again at 1 for each family of records, so a new line needs the next number of its own
// family. Lines hidden here keep their values, and other handlers may still read them, as
// WebProtected does with WEB_ACC.
constexpr ParamBinding kApplicationParams[] = {
    {"GRP_CYCL", {.isVisible = &LineAlwaysHidden}},
    TextLine<kText01, 1>(),
    TextLine<kText02, 2>(),
    TextLine<kText03, 3>(),
    TextLine<kText04, 4>(),
    TextLine<kText05, 5>(),
    TextLine<kText06, 6>(),
    TextLine<kText07, 7>(),
    TextLine<kText08, 8>(),
    TextLine<kText09, 9>(),
    TextLine<kText10, 10>(),
    TextLine<kText11, 11>(),
    TextLine<kText12, 12>(),
    TextLine<kText13, 13>(),
    TextLine<kText14, 14>(),
    TextLine<kText15, 15>(),
    TextLine<kText16, 16>(),
    TextLine<kText17, 17>(),
    TextLine<kText18, 18>(),
    TextLine<kText19, 19>(),
    TextLine<kText20, 20>(),
    TextLine<kText21, 21>(),
    TextLine<kText22, 22>(),
    TextLine<kText23, 23>(),
    TextLine<kText24, 24>(),
    TextLine<kText25, 25>(),
    TextLine<kText26, 26>(),
    TextLine<kText27, 27>(),
    TextLine<kText28, 28>(),
    TextLine<kText29, 29>(),
    TextLine<kText30, 30>(),
    SoftKeyLine<kSoftKey1, 1>(),
    SoftKeyLine<kSoftKey2, 2>(),
    SoftKeyLine<kSoftKey3, 3>(),
    {"WEB_ACC", {.isVisible = &LineAlwaysHidden}},
    {"WEB_USER", {.isVisible = &WhenProtected}},
    {"WEB_PASS", {.isVisible = &PasswordWhenProtected}},
    {"WEBCHARG", {.isVisible = &WhenProtected}},
    {"WEB_MSG", {.isVisible = &WhenProtected}},
    {"WEBLOGIN", {.isVisible = &WhenProtected}},
    {"WEBRELAI", {.isVisible = &WhenProtected}},
    CountingChannelLine<kFloating1, 1>(),
    CountingChannelLine<kFloating2, 2>(),
    CountingChannelLine<kFloating3, 3>(),
    CountingChannelLine<kInfiltration1, 1>(),
    CountingChannelLine<kInfiltration2, 2>(),
    CountingChannelLine<kInfiltration3, 3>(),
    {"ABWFWS", {.isVisible = &InfiltrationTimesVisible}},
    {"ABWFWE", {.isVisible = &InfiltrationTimesVisible}},
    BasinLine<kBasin1, 1>(),
    BasinLine<kBasin2, 2>(),
    BasinLine<kBasin3, 3>(),
    BasinLine<kBasin4, 4>(),
};

// Visibility of whole branches follows the hardware and the application code, whereas the
// parameter handlers above follow values of the live setup.
constexpr NodeBinding kApplicationNodes[] = {
    {"M_TELE", {.isVisible = &TeleAlarmVisible}},
    {"M_ABWAS", {.isVisible = &WastewaterVisible}},
    {"M_WEB", {.isVisible = &WebServerVisible}},
    {"M_FTP", {.isVisible = &NodeAlwaysHidden}},
};

}  // namespace

namespace areas {
// A const object at namespace scope has internal linkage by default. The extern makes the area
// reachable from other source files.
extern const HandlerArea kApplicationSettings{"application", &SetupModule, kApplicationParams, kApplicationNodes};
}  // namespace areas

}  // namespace vt::params

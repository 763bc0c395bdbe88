// The tele-alarm branch of the setup (node M_TELE): the SMS and e-mail
// senders, the 20 phone numbers and e-mail addresses, and the 20 alarms with
// their trigger and up to three recipients.
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/NumberedTitles.hpp"
#include "firmware/parameters/RelayUsage.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"

namespace vt::params {
namespace {

// Shown and editable with the value masked: a PIN or password is never
// shown on the screen in the clear.
constexpr std::uint16_t kLineMasked = 3;
// The input checks below return 1 to accept a value and one of these text numbers to refuse it, so
// neither number may ever be 1.
constexpr std::uint16_t kTextNotZero = 173;
constexpr std::uint16_t kTextInvalidAddress = 271;

constexpr std::uint16_t kAlarms = 20;
// Recipient values run through both lists in one range: 1..20 are phone numbers, 21..40 are
// addresses, and 0 is no recipient.
constexpr std::uint16_t kNumbers = 20;  // phone numbers, and as many addresses
constexpr std::uint16_t kLastSetPointTrigger = 100;
constexpr std::uint16_t kLastDigitalTrigger = 114;
constexpr std::uint16_t kLastMathTrigger = 122;
constexpr std::uint32_t kKindEmail = 2;
constexpr std::uint32_t kGsmTerminal = 2;

// kKinds and kTargets run in parallel: the same index gives the kind and the target of one
// recipient.
constexpr std::array<const char*, 3> kKinds = {"TAEMP01", "TAEMP02", "TAEMP03"};
constexpr std::array<const char*, 3> kTargets = {"TAEMPN01", "TAEMPN02", "TAEMPN03"};
// Index N holds the parameter of slot N + 1; titles and recipient values rely on this order, here
// and in kAddresses.
constexpr std::array<const char*, kNumbers> kPhones = {"TA_TEL01", "TA_TEL02", "TA_TEL03", "TA_TEL04", "TA_TEL05",
                                                       "TA_TEL06", "TA_TEL07", "TA_TEL08", "TA_TEL09", "TA_TEL10",
                                                       "TA_TEL11", "TA_TEL12", "TA_TEL13", "TA_TEL14", "TA_TEL15",
                                                       "TA_TEL16", "TA_TEL17", "TA_TEL18", "TA_TEL19", "TA_TEL20"};
constexpr std::array<const char*, kNumbers> kAddresses = {"TAMAIL01", "TAMAIL02", "TAMAIL03", "TAMAIL04", "TAMAIL05",
                                                          "TAMAIL06", "TAMAIL07", "TAMAIL08", "TAMAIL09", "TAMAIL10",
                                                          "TAMAIL11", "TAMAIL12", "TAMAIL13", "TAMAIL14", "TAMAIL15",
                                                          "TAMAIL16", "TAMAIL17", "TAMAIL18", "TAMAIL19", "TAMAIL20"};
// The values an alarm copy carries over.
constexpr std::array<const char*, 9> kAlarmValues = {"TA_AUSL", "TA_ALLAL", "TA_AUSLB", "TAEMP01", "TAEMPN01",
                                                     "TAEMP02", "TAEMPN02", "TAEMP03",  "TAEMPN03"};

std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }

// 0 is off, 1 is SMS, 2 is e-mail and 3 is both, which is why the two tests below each accept 3.
std::uint32_t Active() { return ReadValue(LiveSetup(), "TA_AKTIV"); }
bool SmsOn() { return Active() == 1 || Active() == 3; }
bool EmailOn() { return Active() == 2 || Active() == 3; }
bool Gsm() { return ReadValue(LiveSetup(), "TA_MODEM") == kGsmTerminal; }
bool AlarmSet(std::uint16_t alarm) { return ReadValue(LiveSetup(), "TA_AUSL", alarm) != 0; }

// A stored text without its leading and trailing blanks and control
// characters (units up to 0x20).
std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
    // The result is a view into the caller's text, so it lasts no longer than that text does.
    return text;
}
// A parameter the setup does not have reads as an empty text, so it counts as an unfilled slot.
std::u16string_view StoredText(const char* name) {
    const ValueRecord& setup = LiveSetup();
    const Record* r = ParamOf(setup, name);
    return r != nullptr ? setup.ReadText(*r, 0) : std::u16string_view{};
}

// --- nodes ---

std::uint16_t NumbersVisible(std::uint16_t, std::uint16_t) { return Shown(SmsOn()); }
std::uint16_t AddressesVisible(std::uint16_t, std::uint16_t) { return Shown(EmailOn()); }
std::uint16_t AlarmsVisible(std::uint16_t, std::uint16_t) { return Shown(Active() != 0); }

// Alarms count from 0 in the record and from 1 in the title. Whether the alarm has a trigger is
// passed along for the title.
const char16_t* AlarmTitle(std::uint16_t alarm, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    return NumberedNodeTitle("M_ALARMX", alarm + 1u, AlarmSet(alarm), maxLength, buffer);
}

// --- the senders ---

std::uint16_t WithSms(std::uint16_t) { return Shown(SmsOn()); }
std::uint16_t WithEmail(std::uint16_t) { return Shown(EmailOn()); }
std::uint16_t WithAnyAlarms(std::uint16_t) { return Shown(Active() != 0); }
// The PIN needs both SMS and the GSM terminal, while the modem lines need SMS without that
// terminal, so the two groups are never on the screen together.
std::uint16_t PinVisible(std::uint16_t) { return SmsOn() && Gsm() ? kLineMasked : kLineHidden; }
std::uint16_t ModemLinesVisible(std::uint16_t) { return Shown(SmsOn() && !Gsm()); }
std::uint16_t ConfirmVisible(std::uint16_t) { return Shown(SmsOn() && Gsm()); }
std::uint16_t ConfirmTimeoutVisible(std::uint16_t) {
    return Shown(SmsOn() && Gsm() && ReadValue(LiveSetup(), "TA_CNFRM") != 0);
}
// The password line appears only while e-mail is on and TA_AUTH is 1; the stored password is left
// alone when the line hides.
std::uint16_t PasswordVisible(std::uint16_t) {
    return EmailOn() && ReadValue(LiveSetup(), "TA_AUTH") == 1 ? kLineMasked : kLineHidden;
}
std::int16_t NothingToDo(std::uint16_t) { return 1; }

std::uint16_t NotZero(std::uint16_t, const void* newValue) { return ProposedNumber(newValue) > 0 ? 1 : kTextNotZero; }

// --- phone numbers and addresses ---

template <std::size_t N>
const char16_t* PhoneTitle(std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    // The handler is told an instance but not which parameter it serves, so each slot gets its own
    // instantiation; N = 0 titles TA_TEL01 with number 1.
    return NumberedParamTitle(kPhones[N], N + 1u, maxLength, buffer);
}
template <std::size_t N>
const char16_t* AddressTitle(std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    return NumberedParamTitle(kAddresses[N], N + 1u, maxLength, buffer);
}

// Tests the trimmed text, so surrounding blanks do not count towards the length: "  a@b " has
// three characters and passes, " a@ " has two and is refused. Beyond that only the presence of an
// @ is required.
std::uint16_t AddressValid(std::uint16_t, const void* newValue) {
    if (newValue == nullptr) return kTextInvalidAddress;
    const auto* entered = static_cast<const char16_t*>(newValue);
    const std::u16string_view text = Trimmed({entered, EnteredTextLength(newValue)});
    return text.size() >= 3 && text.find(u'@') != std::u16string_view::npos ? 1 : kTextInvalidAddress;
}

// Stores the text trimmed; an emptied number or address takes every
// recipient that points to it along (recipient value `reference`).
std::int16_t TrimAndRelease(const char* name, std::uint32_t reference) {
    ValueRecord& setup = LiveSetup();
    // A copy of its own, because the stored text that the view may point to is rewritten a few
    // lines below.
    const std::u16string trimmed(Trimmed(StoredText(name)));
    // A missing parameter gives two empty texts here, which are equal, so the pointer from ParamOf
    // is dereferenced only when the parameter exists.
    if (trimmed != StoredText(name)) {
        // The mark is read before the text is replaced, and MarkChanged then runs only for a text
        // that was already marked.
        const bool changed = setup.Changed(*ParamOf(setup, name), 0);
        PresetTextValue(setup, name, 0, trimmed);
        if (changed) MarkChanged(setup, name, 0);
    }
    if (!trimmed.empty()) return 1;
    // Goes through all three recipients of all 20 alarms. Emptying the first address, for example,
    // comes with reference 21 and sets each target holding 21 to 0.
    for (std::uint16_t alarm = 0; alarm < kAlarms; ++alarm)
        for (const char* target : kTargets)
            if (ReadValue(setup, target, alarm) == reference) WriteValue(setup, target, alarm, 0);
    return 1;
}
template <std::size_t N>
std::int16_t PhoneChanged(std::uint16_t) {
    return TrimAndRelease(kPhones[N], N + 1u);
}
template <std::size_t N>
std::int16_t AddressChanged(std::uint16_t) {
    // Addresses follow the phone numbers in the recipient range: N = 2 is TAMAIL03 and gives 20 +
    // 2 + 1 = 23. TargetAllowed and TargetText undo the same offset, so all three must change
    // together.
    return TrimAndRelease(kAddresses[N], kNumbers + N + 1u);
}

// --- alarms ---

std::uint16_t TriggerAllowed(std::uint16_t, std::uint16_t entry) {
    // Offers a trigger only if its source is configured. The groups are tested in ascending order,
    // so each branch can rely on the entry lying above the previous limit and the subtractions
    // cannot wrap.
    const ValueRecord& setup = LiveSetup();
    if (entry == 0) return 1;
    // Entry 5 looks at set point instance 4, which is offered if it has a channel value other than
    // 0.
    if (entry <= kLastSetPointTrigger) return ReadValue(setup, "GW_CH", entry - 1u) != 0 ? 1 : 0;
    if (entry <= kLastDigitalTrigger) {
        // Entry 103 is the third digital input: 103 - 100 - 1 = instance 2.
        const std::uint32_t signal = ReadValue(setup, "D_SIGNAL", entry - kLastSetPointTrigger - 1u);
        return signal == 2 || signal == 5 ? 1 : 0;
    }
    if (entry <= kLastMathTrigger) {
        const std::uint16_t channel = entry - kLastDigitalTrigger - 1u;
        // A math channel needs a function and also a result value of 1; entry 115 is channel 0.
        return ReadValue(setup, "M_FKT", channel) != 0 && ReadValue(setup, "M_RESULT", channel) == 1 ? 1 : 0;
    }
    return 0;
}
const char16_t* TriggerText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry == 0 || entry > kLastMathTrigger) return nullptr;
    // The number shown starts again at 1 in each group, while the entry itself still selects the
    // list text: entry 103 shows 3 and entry 116 shows 2.
    std::uint32_t number = entry;
    if (entry > kLastDigitalTrigger) {
        number = entry - kLastDigitalTrigger;
    } else if (entry > kLastSetPointTrigger) {
        number = entry - kLastSetPointTrigger;
    }
    return FormatListEntry("TA_AUSL", entry, number, capacity, buffer);
}

std::uint16_t WithTrigger(std::uint16_t alarm) { return Shown(AlarmSet(alarm)); }
std::uint16_t ReleaseVisible(std::uint16_t alarm) {
    // Only digital and math triggers lie above 100; set points and an alarm without a trigger hide
    // the line.
    return Shown(ReadValue(LiveSetup(), "TA_AUSL", alarm) > kLastSetPointTrigger);
}

template <std::size_t K>
const char16_t* RecipientTitle(std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    // Both lines of a recipient use this title, taken from the kind parameter, so they read alike.
    return NumberedParamTitle(kKinds[K], K + 1u, maxLength, buffer);
}
std::uint16_t KindAllowed(std::uint16_t, std::uint16_t entry) {
    if (entry == 0) return 1;
    // Kind 2 needs e-mail to be on; every other kind except 0 needs SMS.
    return (entry == kKindEmail ? EmailOn() : SmsOn()) ? 1 : 0;
}
template <std::size_t K>
std::int16_t KindChanged(std::uint16_t alarm) {
    // The old target belongs to the list of the old kind. A 5 for phone number 5 would not fit an
    // e-mail recipient, whose targets start at 21, so the choice starts again from none.
    WriteValue(LiveSetup(), kTargets[K], alarm, 0);
    MarkChanged(LiveSetup(), kTargets[K], alarm);
    return 1;
}
template <std::size_t K>
std::uint16_t TargetVisible(std::uint16_t alarm) {
    // Needs both a trigger and a kind, as the kind decides which list the target is chosen from.
    return Shown(AlarmSet(alarm) && ReadValue(LiveSetup(), kKinds[K], alarm) != 0);
}
template <std::size_t K>
std::uint16_t TargetAllowed(std::uint16_t alarm, std::uint16_t entry) {
    if (entry == 0) return 1;
    // The kind selects which half of the range is offered, and empty slots are left out. With kind
    // 2, entry 23 is offered if TAMAIL03, index 23 - 20 - 1 = 2, holds a text.
    const bool email = ReadValue(LiveSetup(), kKinds[K], alarm) == kKindEmail;
    if (entry <= kNumbers) return !email && !StoredText(kPhones[entry - 1u]).empty() ? 1 : 0;
    if (entry <= 2 * kNumbers) return email && !StoredText(kAddresses[entry - kNumbers - 1u]).empty() ? 1 : 0;
    return 0;
}
// The number or address itself; a stored value past the tables has none.
const char16_t* TargetText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry == 0 || entry > 2 * kNumbers) return nullptr;
    // The kind is not asked here: the entry alone decides between the two tables, and the check
    // above keeps both indexes in range.
    const char* name = entry <= kNumbers ? kPhones[entry - 1u] : kAddresses[entry - kNumbers - 1u];
    return CopyBounded(StoredText(name), buffer, capacity);
}

// The entry counts from 1 and the alarm from 0, so the fifth alarm (index 4) refuses entry 5,
// which would be a copy onto itself.
std::uint16_t CopyTargetAllowed(std::uint16_t alarm, std::uint16_t entry) {
    return entry == 0 || (entry <= kAlarms && entry - 1u != alarm) ? 1 : 0;
}
const char16_t* CopyTargetText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return entry != 0 ? FormatListEntry("TA_COPY", entry, entry, capacity, buffer) : nullptr;
}
// The copy command is not a setting: it returns to 0 unrecorded.
std::int16_t CopyAlarm(std::uint16_t alarm) {
    ValueRecord& setup = LiveSetup();
    const std::uint32_t value = ReadValue(setup, "TA_COPY", alarm);
    // The stored value is checked again before it is used as an index. The lower bound comes first
    // because 0 - 1u would wrap round.
    if (value >= 1 && value <= kAlarms && value - 1u != alarm)
        for (const char* name : kAlarmValues) {
            // Each copied value is marked in the target alarm as well, so the copy is recorded as
            // a change there.
            WriteValue(setup, name, value - 1u, ReadValue(setup, name, alarm));
            MarkChanged(setup, name, value - 1u);
        }
    if (const Record* r = ParamOf(setup, "TA_COPY")) {
        setup.Preset(*r, alarm, 0);
        setup.ClearChanged(*r, alarm);
    }
    return 1;
}

template <std::size_t... N>
constexpr auto NumberLines(std::index_sequence<N...>) {
    // The first expansion fills the phone lines and the second the address lines, 20 each. An
    // index sequence longer than kNumbers would not compile; a shorter one would leave empty
    // bindings at the end.
    return std::array<ParamBinding, 2 * kNumbers>{
        ParamBinding{
            kPhones[N],
            {.computeValue = &PhoneTitle<N>, .validateInput = &AcceptAnyInput, .onChanged = &PhoneChanged<N>}}...,
        ParamBinding{
            kAddresses[N],
            {.computeValue = &AddressTitle<N>, .validateInput = &AddressValid, .onChanged = &AddressChanged<N>}}...};
}
constexpr auto kNumberLines = NumberLines(std::make_index_sequence<kNumbers>{});

// Builds the kind line and the target line of recipient K + 1. The kind shows as soon as the alarm
// has a trigger, the target only once a kind is chosen as well.
template <std::size_t K>
constexpr std::array<ParamBinding, 2> RecipientLines() {
    return {ParamBinding{kKinds[K],
                         {.computeValue = &RecipientTitle<K>,
                          .isVisible = &WithTrigger,
                          .isEntryAllowed = &KindAllowed,
                          .onChanged = &KindChanged<K>}},
            ParamBinding{kTargets[K],
                         {.computeValue = &RecipientTitle<K>,
                          .isVisible = &TargetVisible<K>,
                          .isEntryAllowed = &TargetAllowed<K>,
                          .getEntryText = &TargetText}}};
}

// The lines that need no instantiation per slot. The numbered lines and the recipients are
// appended to them in kTeleAlarmParams.
constexpr ParamBinding kGeneralLines[] = {
    {"TA_AKTIV", {.onChanged = &NothingToDo}},
    {"N01", {.isVisible = &WithSms}},
    {"T_SMS", {.isVisible = &WithSms}},
    {"TA_VERNR", {.isVisible = &WithSms, .validateInput = &NotZero}},
    {"TA_PAUSE", {.isVisible = &WithSms}},
    {"TA_MODEM", {.isVisible = &WithSms}},
    {"TA_PIN", {.isVisible = &PinVisible}},
    {"TA_AMT", {.isVisible = &ModemLinesVisible}},
    {"TA_SMS", {.isVisible = &ModemLinesVisible}},
    {"TA_CNFRM", {.isVisible = &ConfirmVisible}},
    {"TA_CFRMT", {.isVisible = &ConfirmTimeoutVisible, .validateInput = &NotZero}},
    {"N02", {.isVisible = &WithEmail}},
    {"T_EMAIL", {.isVisible = &WithEmail}},
    {"TA_SMTP", {.isVisible = &WithEmail}},
    {"TA_PORT", {.isVisible = &WithEmail}},
    {"TA_SEND", {.isVisible = &WithEmail}},
    {"TA_USER", {.isVisible = &WithEmail}},
    {"TA_AUTH", {.isVisible = &WithEmail}},
    {"TA_PASSW", {.isVisible = &PasswordVisible}},
    {"N03", {.isVisible = &WithAnyAlarms}},
    {"TARELAIS", {.isVisible = &WithAnyAlarms, .isEntryAllowed = &RelayEntryAllowed, .getEntryText = &RelayEntryText}},
    {"TA_AUSL", {.isEntryAllowed = &TriggerAllowed, .getEntryText = &TriggerText}},
    {"TA_ALLAL", {.isVisible = &WithTrigger}},
    {"TA_AUSLB", {.isVisible = &ReleaseVisible}},
    {"TA_COPY",
     {.isVisible = &WithTrigger,
      .isEntryAllowed = &CopyTargetAllowed,
      .getEntryText = &CopyTargetText,
      .onChanged = &CopyAlarm}},
};
constexpr auto kRecipient1 = RecipientLines<0>();
constexpr auto kRecipient2 = RecipientLines<1>();
constexpr auto kRecipient3 = RecipientLines<2>();

constexpr auto kTeleAlarmParams = [] {
    // The 6 stands for three recipients of two lines each. With a size too small the build fails,
    // since the lambda runs at compile time; with one too large, empty bindings stay at the end.
    std::array<ParamBinding, std::size(kGeneralLines) + kNumberLines.size() + 6> all{};
    std::size_t n = 0;
    for (const ParamBinding& b : kGeneralLines) all[n++] = b;
    for (const ParamBinding& b : kNumberLines) all[n++] = b;
    for (const auto* lines : {&kRecipient1, &kRecipient2, &kRecipient3})
        for (const ParamBinding& b : *lines) all[n++] = b;
    return all;
}();

constexpr NodeBinding kTeleAlarmNodes[] = {
    {"M_TELNR", {.isVisible = &NumbersVisible}},
    {"M_EMAIL", {.isVisible = &AddressesVisible}},
    {"M_ALARMX", {.getTitle = &AlarmTitle, .isVisible = &AlarmsVisible}},
};

}  // namespace

namespace areas {
// A const object at namespace scope is local to its source file unless it is declared extern, so
// the keyword is what lets other files refer to the area.
extern const HandlerArea kTeleAlarmSettings{"tele-alarm", &SetupModule, kTeleAlarmParams, kTeleAlarmNodes};
}  // namespace areas

}  // namespace vt::params

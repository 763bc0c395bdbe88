// The set point settings: the channels a set point may watch, the types
// that fit the channel, the lines each type shows, the gradient's time span
// and copying.
#include "firmware/parameters/SetPoints.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChannelCopy.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/RelayUsage.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"

namespace vt::params {
namespace {

// Instances run from 0 to 99. The value 100 itself is outside that range, and CopyChanged relies
// on this to recognise that there is no target.
constexpr std::uint16_t kSetPoints = 100;
constexpr std::uint32_t kPulseCounterRange = 36;
constexpr std::uint16_t kNotNullText = 173;
constexpr std::uint16_t kGradientTitleText = 253;
constexpr std::uint16_t kAtMostText = 320;
constexpr std::uint16_t kLongestTimeSpan = 60;

// These are the stored values of GW_TYPE and also the entry numbers of its list, so renumbering
// them would change the meaning of existing setups. Values 3 to 6 form one group that is tested by
// its ends.
enum Type : std::uint32_t {
    kOff = 0,
    kLower = 1,
    kUpper = 2,
    kFirstAnalysis = 3,
    kLastAnalysis = 6,
    kGradient = 7,
};

enum class Kind { kNone, kAnalog, kDigital, kMath };
struct Watched {
    Kind kind = Kind::kNone;
    std::uint16_t index = 0;
};
// Splits the single channel numbering into a kind and a zero-based index within that kind. Number
// 0 and numbers beyond the last math channel watch nothing. The first number after
// kLastAnalogChannel, for example, becomes digital index 0. The tests rely on the order analog,
// digital, math.
Watched WatchedChannel(std::uint32_t channel) {
    if (channel == 0 || channel > kLastMathChannel) return {};
    if (channel <= kLastAnalogChannel) return {Kind::kAnalog, static_cast<std::uint16_t>(channel - 1u)};
    if (channel <= kLastDigitalChannel)
        return {Kind::kDigital, static_cast<std::uint16_t>(channel - kLastAnalogChannel - 1u)};
    return {Kind::kMath, static_cast<std::uint16_t>(channel - kLastDigitalChannel - 1u)};
}

// ChannelEntry returns these two answers as its entry verdict as well, so a change here affects
// the channel list and not only line visibility.
std::uint16_t LineIf(bool shown) { return shown ? kLineEditable : kLineHidden; }
std::uint32_t Value(const char* name, std::uint32_t instance) { return ReadValue(LiveSetup(), name, instance); }
Watched ChannelOf(std::uint16_t point) { return WatchedChannel(Value("GW_CH", point)); }
std::uint32_t TypeOf(std::uint16_t point) { return Value("GW_TYPE", point); }
bool LevelType(std::uint32_t type) { return type == kLower || type == kUpper; }
bool AnalysisType(std::uint32_t type) { return type >= kFirstAnalysis && type <= kLastAnalysis; }
// Both parts are needed: a channel can be chosen while its type is off, as ChannelChanged leaves
// it for a math channel with M_RESULT 1.
bool Assigned(std::uint16_t point) { return Value("GW_CH", point) != 0 && TypeOf(point) != kOff; }
bool MessagesOn(std::uint16_t point) { return Value("GW_QMSG", point) != 0 || Value("GW_SMSG", point) != 0; }

bool Counts(std::uint32_t signal) { return signal >= 3 && signal <= 6; }

// The entry number is the channel number itself. Numbers past the last math channel also come back
// as kNone, so that case has to let only entry 0 ("no channel") through.
std::uint16_t ChannelEntry(std::uint16_t, std::uint16_t entry) {
    const Watched w = WatchedChannel(entry);
    switch (w.kind) {
        case Kind::kNone:
            return entry == 0 ? 1 : 0;
        case Kind::kAnalog:
            return LineIf(Value("A_SIGRNG", w.index) != 0);
        case Kind::kDigital:
            return LineIf(Counts(Value("D_SIGNAL", w.index)));
        case Kind::kMath:
            // A math channel with M_RESULT 1 is left out because no set point type fits it:
            // TypeEntry offers none and ChannelChanged sets the type to off.
            return LineIf(AreMathChannelsAvailable() && Value("M_FKT", w.index) == 1 &&
                          Value("M_RESULT", w.index) != 1);
    }
    return 0;
}

// Replaces the type whenever the channel changes, since the old one may not suit the new channel.
// An analog channel gets type 2, or type 3 if its A_SIGRNG is 36; a digital channel gets 3; a math
// channel with M_RESULT 0 gets 2. Without a channel the type becomes off, which hides the lines
// that depend on it.
std::int16_t ChannelChanged(std::uint16_t point) {
    const Watched w = ChannelOf(point);
    std::uint32_t type = kOff;
    switch (w.kind) {
        case Kind::kNone:
            break;
        case Kind::kAnalog:
            type = Value("A_SIGRNG", w.index) == kPulseCounterRange ? kFirstAnalysis : kUpper;
            break;
        case Kind::kDigital:
            type = kFirstAnalysis;
            break;
        case Kind::kMath: {
            const std::uint32_t result = Value("M_RESULT", w.index);
            type = result == 0 ? kUpper : result == 1 ? kOff : kFirstAnalysis;
            break;
        }
    }
    WriteValue(LiveSetup(), "GW_TYPE", point, type);
    return 1;
}

// Decides from the channel's settings which types the list offers. Off appears only while no
// channel is chosen, so a set point that watches a channel is switched off by clearing the
// channel, not through this list.
std::uint16_t TypeEntry(std::uint16_t point, std::uint16_t entry) {
    const Watched w = ChannelOf(point);
    // The gradient counts as a level type here, unlike in LevelType, because it also works on the
    // momentary value of an analog or math channel.
    const bool level = LevelType(entry) || entry == kGradient;
    const bool analysis = AnalysisType(entry);
    switch (w.kind) {
        case Kind::kNone:
            return entry == kOff ? 1 : 0;
        case Kind::kAnalog:
            if (Value("A_SIGRNG", w.index) == kPulseCounterRange) return analysis ? 1 : 0;
            // An analog channel with A_INTEGR 0 offers types 1, 2 and 7; any other A_INTEGR adds 3
            // to 6. Pulse counters have already returned above with 3 to 6 alone.
            return level || (analysis && Value("A_INTEGR", w.index) != 0) ? 1 : 0;
        case Kind::kDigital:
            return analysis ? 1 : 0;
        case Kind::kMath: {
            const std::uint32_t result = Value("M_RESULT", w.index);
            if (result == 0) return level || (analysis && Value("M_INTEGR", w.index) != 0) ? 1 : 0;
            return (result == 2 || result == 3) && analysis ? 1 : 0;
        }
    }
    return 0;
}

const char16_t* TypeText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (!AnalysisType(entry)) return nullptr;
    // Numbers the analysis types from 1: entry 3 carries number 1, entry 5 number 3 and entry 6
    // number 4.
    return FormatListEntry("GW_TYPE", entry, entry - kFirstAnalysis + 1u, capacity, buffer);
}

std::uint16_t ChannelChosenVisible(std::uint16_t point) { return LineIf(Value("GW_CH", point) != 0); }
// The range is display only and limited to analog channels, the one kind for which
// RefreshSetPointUnitAndRange takes over a real range.
std::uint16_t RangeVisible(std::uint16_t point) {
    const std::uint32_t type = TypeOf(point);
    return ChannelOf(point).kind == Kind::kAnalog && (LevelType(type) || type == kGradient) ? kLineShown : kLineHidden;
}
std::uint16_t ValueVisible(std::uint16_t point) {
    const std::uint32_t type = TypeOf(point);
    return LineIf(LevelType(type) || type == kGradient);
}
std::uint16_t GradientVisible(std::uint16_t point) { return LineIf(TypeOf(point) == kGradient); }
std::uint16_t CounterVisible(std::uint16_t point) { return LineIf(AnalysisType(TypeOf(point))); }
std::uint16_t LevelVisible(std::uint16_t point) { return LineIf(LevelType(TypeOf(point))); }
// This and AbsoluteVisible exclude each other: GWHYSTER 0 shows GW_HYPRZ, 1 shows GW_HYABS, and
// any other value hides both.
std::uint16_t PercentVisible(std::uint16_t point) {
    return LineIf(LevelType(TypeOf(point)) && Value("GWHYSTER", point) == 0);
}
std::uint16_t AbsoluteVisible(std::uint16_t point) {
    return LineIf(LevelType(TypeOf(point)) && Value("GWHYSTER", point) == 1);
}
std::uint16_t AssignedVisible(std::uint16_t point) { return LineIf(Assigned(point)); }
std::uint16_t OnTextVisible(std::uint16_t point) { return LineIf(Assigned(point) && MessagesOn(point)); }
// Stricter than OnTextVisible: the second text is offered only for lower and upper set points on
// analog channels.
std::uint16_t OffTextVisible(std::uint16_t point) {
    return LineIf(Assigned(point) && ChannelOf(point).kind == Kind::kAnalog && LevelType(TypeOf(point)) &&
                  MessagesOn(point));
}
std::uint16_t DurationVisible(std::uint16_t point) { return LineIf(Assigned(point) && Value("GW_SMSG", point) != 0); }
std::uint16_t ResetVisible(std::uint16_t point) { return LineIf(Assigned(point) && Value("GW_QMSG", point) != 0); }

constexpr SetPointNames kSetPointNames{"GW_CH", "GW_TYPE", "GW_DIM", "GW_SCALL", "GW_SCALH"};

// The GW_DIM line never appears; its visibility query is used as the hook that refreshes unit and
// range while the page is built. Removing the binding as pointless would leave GW_SCALL and
// GW_SCALH showing the range of an earlier channel until the next level input.
std::uint16_t UnitVisible(std::uint16_t point) {
    RefreshSetPointUnitAndRange(LiveSetup(), LiveSetup(), kSetPointNames, point);
    return kLineHidden;
}

// The range is brought up to date first: a service write asks without the
// set point's page ever having been built, after the channel's range changed.
std::uint16_t ValidateLevel(std::uint16_t point, const void* newValue) {
    RefreshSetPointUnitAndRange(LiveSetup(), LiveSetup(), kSetPointNames, point);
    return CheckSetPointLevel(LiveSetup(), kSetPointNames, point, newValue);
}

// Returns a text for the gradient only; null for the other types.
const char16_t* ValueTitle(std::uint16_t point, std::uint16_t maxLength, char16_t* buffer) {
    return SetPointValueTitle(TypeOf(point), SetupLanguage(), maxLength, buffer);
}

std::uint16_t ValidateTimeSpan(std::uint16_t, const void* newValue) {
    if (newValue == nullptr) return kNotNullText;
    const double seconds = ProposedNumber(newValue);
    if (seconds == 0) return kNotNullText;
    // 60 passes and 61 does not. The text for the refusal is first written to the usage buffer,
    // and the returned id then points the menu to that buffer, replacing whatever message it held
    // before.
    if (seconds <= kLongestTimeSpan) return 1;
    const auto buffer = UsageBuffer();
    // The limit is inserted as fixed text, so u"60" has to change together with kLongestTimeSpan.
    FormatBounded(GuiText(SetupLanguage(), kAtMostText), 0, buffer.data(), static_cast<std::uint16_t>(buffer.size()),
                  u"60");
    return kUsageBufferTextId;
}

std::int16_t RelayChanged(std::uint16_t point) { return RelayChoiceChanged("GW_RELAY", point); }

std::uint16_t CopyEntry(std::uint16_t point, std::uint16_t entry) {
    return CopyTargetOffered(point, entry, kSetPoints);
}
const char16_t* CopyEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return CopyTargetText("GW_COPY", entry, kSetPoints, capacity, buffer);
}

std::int16_t CopyChanged(std::uint16_t point) {
    const std::uint16_t to = TakeCopyTarget("GW_COPY", point, kSetPoints);
    // A result outside 0 to 99 means that there is nothing to copy. Unit and range (GW_DIM,
    // GW_SCALL, GW_SCALH) are missing from the list below because they are derived from the
    // watched channel and are refreshed from it.
    if (to >= kSetPoints) return 1;
    // The identifier is copied as it stands, without a number.
    CopyChannelSettings(
        {"GW_CH", "GW_TYPE", "GW_ANLG", "GW_TIME", "GW_DIG", "GWHYSTER", "GW_HYPRZ", "GW_HYABS", "GW_DELAY", "GW_RELAY",
         "GW_QMSG", "GW_SMSG", "GW_ACYC", "GW_SAVED", "GW_ROFF", "GW_LINIE", "GW_TXT1", "GW_TXT0", "GW_NAME"},
        {}, point, to);
    return 1;
}

// Builds the title from the set point's number, its channel and its type. Without a valid channel
// both texts stay empty, and ComposeSetPointTitle then leaves out the bracketed part.
const char16_t* PointTitle(std::uint16_t point, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    const Record* node = SetupNode("M_GW");
    if (node == nullptr || point >= kSetPoints) return nullptr;
    const std::uint32_t channel = Value("GW_CH", point);
    char16_t name[kEntryTextCapacity] = {};
    char16_t type[kEntryTextCapacity] = {};
    if (channel != 0 && channel <= kLastMathChannel) {
        // A null result means no text, so the buffer is emptied rather than trusted to be
        // untouched; the type text below is treated the same way.
        if (ChannelEntryText(point, static_cast<std::uint16_t>(channel), kEntryTextCapacity, name) == nullptr)
            name[0] = 0;
        const auto t = static_cast<std::uint16_t>(TypeOf(point));
        // Has to number the types as TypeText does, so that title and list agree: type 4 gets
        // number 2, while type 2 keeps 2.
        const std::uint32_t number = AnalysisType(t) ? t - kFirstAnalysis + 1u : t;
        if (FormatListEntry("GW_TYPE", t, number, kEntryTextCapacity, type) == nullptr) type[0] = 0;
    }
    // Instances count from 0 but titles from 1, so instance 0 is titled as number 1.
    return ComposeSetPointTitle(Title(*node, SetupLanguage()), point + 1u, name, type, maxLength, buffer);
}

constexpr NodeBinding kSetPointNodes[] = {
    {"M_GW", {.getTitle = &PointTitle}},
};

// Besides the ordinary lines, GW_DIM is bound only for the refresh that its visibility query
// performs, and GW_ANLG refreshes again when a level is validated.
constexpr ParamBinding kSetPointParams[] = {
    {"GW_CH", {.isEntryAllowed = &ChannelEntry, .getEntryText = &ChannelEntryText, .onChanged = &ChannelChanged}},
    {"GW_TYPE", {.isVisible = &ChannelChosenVisible, .isEntryAllowed = &TypeEntry, .getEntryText = &TypeText}},
    {"GW_NAME", {.isVisible = &ChannelChosenVisible, .validateInput = &CheckNameInput}},
    {"GW_SCALL", {.isVisible = &RangeVisible}},
    {"GW_SCALH", {.isVisible = &RangeVisible}},
    {"GW_DIM", {.isVisible = &UnitVisible}},
    {"GW_ANLG", {.computeValue = &ValueTitle, .isVisible = &ValueVisible, .validateInput = &ValidateLevel}},
    {"GW_TIME", {.isVisible = &GradientVisible, .validateInput = &ValidateTimeSpan}},
    {"GW_DIG", {.isVisible = &CounterVisible, .validateInput = &AcceptAnyInput}},
    {"GWHYSTER", {.isVisible = &LevelVisible}},
    {"GW_HYPRZ", {.isVisible = &PercentVisible, .validateInput = &AcceptAnyInput}},
    {"GW_HYABS", {.isVisible = &AbsoluteVisible, .validateInput = &AcceptAnyInput}},
    {"GW_DELAY", {.isVisible = &AssignedVisible}},
    {"GW_RELAY",
     {.isVisible = &AssignedVisible,
      .isEntryAllowed = &RelayEntryAllowed,
      .getEntryText = &RelayEntryText,
      .onChanged = &RelayChanged}},
    {"GW_QMSG", {.isVisible = &AssignedVisible}},
    {"GW_SMSG", {.isVisible = &AssignedVisible}},
    {"GW_TXT1", {.isVisible = &OnTextVisible, .validateInput = &AcceptAnyInput}},
    {"GW_TXT0", {.isVisible = &OffTextVisible}},
    {"GW_SAVED", {.isVisible = &DurationVisible}},
    {"GW_ROFF", {.isVisible = &ResetVisible}},
    {"GW_ACYC", {.isVisible = &AssignedVisible}},
    {"GW_LINIE", {.isVisible = &LevelVisible}},
    {"GW_COPY",
     {.isVisible = &AssignedVisible,
      .isEntryAllowed = &CopyEntry,
      .getEntryText = &CopyEntryText,
      .onChanged = &CopyChanged}},
};

}  // namespace

namespace areas {
extern const HandlerArea kSetPoints{"set points", &SetupModule, kSetPointParams, kSetPointNodes};
}  // namespace areas

// The unit and range follow the watched channel each time the set point's
// page is built; counters and digital inputs have no range.
void RefreshSetPointUnitAndRange(const ValueRecord& channels, ValueRecord& points, const SetPointNames& names,
                                 std::uint16_t point) {
    constexpr PresetNumber kUnboundedLow{-1.0e12F, 0};
    constexpr PresetNumber kUnboundedHigh{1.0e12F, 0};
    // Channel and type come from the points record, while the watched channel's settings come from
    // channels. The handlers above pass the live setup for both.
    const Watched w = WatchedChannel(ReadValue(points, names.channel, point));
    std::uint32_t type = ReadValue(points, names.type, point);
    // An unknown stored type counts as off. Without this a 9 would be neither off nor level, and
    // the branches below would treat it as an analysis type and pick a counter unit.
    if (type > kGradient) type = kOff;
    const bool level = LevelType(type) || type == kGradient;
    std::u16string_view unit;
    // Reads a unit text at the watched channel's index within its own kind. A parameter that the
    // record does not know gives an empty unit.
    auto unitOf = [&](const char* name) {
        const Record* r = ParamOf(channels, name);
        return r != nullptr ? channels.ReadText(*r, w.index) : std::u16string_view{};
    };
    switch (w.kind) {
        case Kind::kNone:
            break;
        case Kind::kAnalog:
            if (level) {
                unit = unitOf("A_DIM");
                std::array<std::byte, 8> bytes{};
                // The number is passed on as its eight stored bytes, without conversion. If a read
                // fails, that end of the range keeps its previous value, because the early return
                // further down skips the unbounded preset.
                if (ReadBytes(channels, "A_SCAL_L", w.index, bytes)) PresetBytesValue(points, names.low, point, bytes);
                if (ReadBytes(channels, "A_SCAL_H", w.index, bytes)) PresetBytesValue(points, names.high, point, bytes);
            } else if (type != kOff) {
                unit = unitOf(ReadValue(channels, "A_SIGNAL", w.index) == 5 ? "A_DIM_Z" : "A_I_DIM");
            }
            break;
        case Kind::kDigital:
            unit = unitOf("D_DIM");
            break;
        case Kind::kMath:
            if (level) unit = unitOf("M_DIM");
            // With the type off neither condition holds and the unit stays empty.
            if (type != kOff && !level) unit = unitOf("M_I_DIM");
            break;
    }
    constexpr std::size_t kUnitCharacters = 6;
    // Runs for every kind, so a set point without a channel also loses the unit of its former one.
    // Longer units are cut to six characters.
    PresetTextValue(points, names.unit, point, unit.substr(0, kUnitCharacters));
    // Only an analog channel with a level or gradient type keeps the range set above. Everything
    // else gets the wide limits, so the range of a former analog channel cannot go on restricting,
    // say, a math channel.
    if (w.kind == Kind::kAnalog && level) return;
    PresetNumberValue(points, names.low, point, kUnboundedLow);
    PresetNumberValue(points, names.high, point, kUnboundedHigh);
}

// Either order of the range's ends; a gradient is not bound by the range.
std::uint16_t CheckSetPointLevel(const ValueRecord& points, const SetPointNames& names, std::uint16_t point,
                                 const void* newValue) {
    // Comes before the null test, so a gradient is accepted whatever the input is.
    if (ReadValue(points, names.type, point) == kGradient) return 1;
    constexpr std::uint16_t kOutsideText = 175;
    if (newValue == nullptr) return kOutsideText;
    const auto number = [&](const char* name) {
        std::array<std::byte, 8> bytes{};
        float value = 0;
        // The first four of the eight stored bytes hold the value as a float. If the read fails,
        // that end counts as 0.
        if (ReadBytes(points, name, point, bytes)) std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    };
    // Narrowed to float so that it is compared in the precision of the stored ends. As a double,
    // an entered 0.1 would lie just below a float end of 0.1 and be refused at the very limit.
    const auto value = static_cast<float>(ProposedNumber(newValue));
    const float a = number(names.low);
    const float b = number(names.high);
    // Ends stored as 20 and 4 give low 4 and high 20, so an inverted scale accepts the same
    // levels. An input that is not a number fails the comparison below and is refused.
    const float low = a < b ? a : b;
    const float high = a < b ? b : a;
    return value >= low && value <= high ? 1 : kOutsideText;
}

const char16_t* SetPointValueTitle(std::uint32_t type, Language language, std::uint16_t maxLength, char16_t* buffer) {
    if (type != kGradient) return nullptr;
    constexpr std::uint16_t kMostCharacters = 25;
    const std::uint16_t length = maxLength < kMostCharacters ? maxLength : kMostCharacters;
    // The extra unit is for the terminator: at most 25 characters need a buffer of 26 units.
    return CopyBounded(GuiText(language, kGradientTitleText), buffer, static_cast<std::uint16_t>(length + 1u));
}

const char16_t* ComposeSetPointTitle(std::u16string_view nodeTitle, std::uint32_t number, std::u16string_view name,
                                     std::u16string_view typeText, std::uint16_t maxLength, char16_t* buffer) {
    constexpr std::size_t kMostCharacters = 56;
    const std::size_t limit = maxLength < kMostCharacters ? maxLength : kMostCharacters;
    char16_t head[kMostCharacters + 1] = {};
    FormatBounded(nodeTitle, number, head, static_cast<std::uint16_t>(limit + 1u));
    std::u16string title(head);
    if (!name.empty()) {
        title += u" (";
        title += name;
        // The 3 stands for ": " and the closing bracket. If number, bracket and name take 34
        // characters, a type text of 19 just fits (34 + 19 + 3 = 56), while one of 20 is dropped
        // whole.
        if (!typeText.empty() && title.size() + typeText.size() + 3 <= kMostCharacters) {
            title += u": ";
            title += typeText;
        }
        // Leaves room for the closing bracket: with limit 56 a title of 60 is cut to 55 and ends
        // in ')' as the 56th. For limit 0 the subtraction wraps to a huge number; the inner choice
        // then keeps the present size instead of growing the string to it.
        if (title.size() >= limit) title.resize(limit - 1 < title.size() ? limit - 1 : title.size());
        title += u')';
    }
    return CopyBounded(title, buffer, static_cast<std::uint16_t>(limit + 1u));
}

}  // namespace vt::params

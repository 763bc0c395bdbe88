// The math-editor module: which lines and value kinds an element code
// offers, the channel-number checks and the element text.
#include "firmware/parameters/MathEditor.hpp"

#include <cstdio>
#include <cstring>

#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kAnalogInput = 27;
constexpr std::uint16_t kDigitalInput = 28;
constexpr std::uint16_t kMathChannel = 29;
constexpr std::uint16_t kFirstRange = 30;

constexpr std::uint16_t kTextNotZero = 173;
constexpr std::uint16_t kTextAtMost = 320;

// Highest channel number of each channel kind (0 analog, 1 digital, 2 maths).
constexpr std::uint32_t kMaxChannel[] = {40, 14, 8};
constexpr const char* kKindName[] = {"AI", "DI", "MI"};
constexpr const char* kRangeName[] = {"sum", "min", "max", "avg"};

std::uint16_t gElementCode = 0;

ValueRecord& Editor() { return StateOf(MathEditorModule())->record; }

bool IsSingle(std::uint16_t code) { return code >= kAnalogInput && code <= kMathChannel; }
bool IsRange(std::uint16_t code) { return code >= kFirstRange && code <= kLastElementCode; }

// The kind of channel a range covers; a stored value past the list reads as
// the first entry, as the line shows it.
std::uint32_t RangeKind() {
    const std::uint32_t kind = ReadValue(Editor(), "ME_CHKIND");
    return kind < 3 ? kind : 0;
}

std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }
std::uint16_t RangeVisible(std::uint16_t) { return Shown(IsRange(gElementCode)); }
std::uint16_t SingleVisible(std::uint16_t) { return Shown(IsSingle(gElementCode)); }

std::uint16_t ValueKindOffered(std::uint16_t, std::uint16_t entry) {
    const std::uint16_t code = gElementCode;
    switch (entry) {
        case 0:  // instantaneous value
            return code == kAnalogInput || code == kMathChannel || IsRange(code) ? 1 : 0;
        case 1:  // state
            return code == kDigitalInput || code == kMathChannel ? 1 : 0;
        case 2:  // counter
            return IsSingle(code) || IsRange(code) ? 1 : 0;
        default:  // the operating time is never offered
            return 0;
    }
}

// 0 is refused; with the options registered the number stays within the
// channels of its kind: a single channel by its code's own kind, a range by
// the chosen channel kind.
// The numeric editor offers the number as a double.
std::uint16_t CheckNumber(std::uint32_t kind, const void* newValue) {
    const double number = ProposedNumber(newValue);
    if (number == 0.0) return kTextNotZero;
    if (OptionsObject() == nullptr || number <= kMaxChannel[kind]) return 1;
    char16_t digits[4];
    const std::u16string_view pattern = GuiText(StateOf(MathEditorModule())->format.language, kTextAtMost);
    const auto usage = UsageBuffer();
    FormatBounded(u"%d", kMaxChannel[kind], digits, 4);
    FormatBounded(pattern, 0, usage.data(), static_cast<std::uint16_t>(usage.size()), digits);
    return kUsageBufferTextId;
}

std::uint16_t CheckSingle(std::uint16_t, const void* newValue) {
    const std::uint16_t code = gElementCode;
    return CheckNumber(IsSingle(code) ? code - kAnalogInput : RangeKind(), newValue);
}
std::uint16_t CheckRange(std::uint16_t, const void* newValue) { return CheckNumber(RangeKind(), newValue); }

constexpr ParamBinding kMathEditorParams[] = {
    {"ME_CHKIND", {.isVisible = &RangeVisible}},
    {"ME_CHTYP", {.isVisible = &LineAlwaysEditable, .isEntryAllowed = &ValueKindOffered}},
    {"ME_CHNO", {.isVisible = &SingleVisible, .validateInput = &CheckSingle}},
    {"ME_CHNOFRM", {.isVisible = &RangeVisible, .validateInput = &CheckRange}},
    {"ME_CHNOTO", {.isVisible = &RangeVisible, .validateInput = &CheckRange}},
};

}  // namespace

namespace areas {
extern const HandlerArea kMathEditor{"math editor", &MathEditorModule, kMathEditorParams, {}};
}  // namespace areas

void SetMathEditorKind(std::uint16_t code) { gElementCode = code; }
std::uint16_t MathEditorKind() { return gElementCode; }

std::string BuildMathElement() {
    const std::uint16_t code = gElementCode;
    ValueRecord& editor = Editor();
    const std::uint32_t valueKind = ReadValue(editor, "ME_CHTYP") + 1u;
    char text[48] = {};
    if (IsSingle(code)) {
        std::snprintf(text, sizeof text, "%s(%u;%u)", kKindName[code - kAnalogInput], valueKind,
                      ReadValue(editor, "ME_CHNO"));
    } else if (IsRange(code)) {
        std::uint32_t from = ReadValue(editor, "ME_CHNOFRM");
        std::uint32_t to = ReadValue(editor, "ME_CHNOTO");
        if (from > to) {
            WriteValue(editor, "ME_CHNOFRM", 0, to);
            WriteValue(editor, "ME_CHNOTO", 0, from);
            std::swap(from, to);
        }
        std::snprintf(text, sizeof text, "%s%s(%u;%u;%u)", kRangeName[code - kFirstRange], kKindName[RangeKind()],
                      valueKind, from, to);
    }
    return text;
}

}  // namespace vt::params

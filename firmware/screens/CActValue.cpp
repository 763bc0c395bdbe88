/*
 * Works out what one value box on a screen shows: a channel's value or counters, its unit, status
 * symbols, text and font. Setup binds the box to its channel, slot and counter records and builds
 * the list of display modes from them. Each Update may step to the next mode, asks the measurement
 * for that mode's value and status, and rebuilds the symbols and the text; FitValue picks a font
 * and position for that text. The records are kept as pointers and read later, so they must
 * outlive their use here.
 */
#include "firmware/screens/CActValue.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiLib.hpp"

namespace {
constexpr uint16_t kNoValueText[4] = {44, 45, 46, 47};  // "- - - -", "^^^^^^^", "vvvvvvv", "*******"
const GuiFontPage* const kFontPages[CActValue::kFonts] = {&FontText16, &FontText24, &FontText38, &FontDigits78};
constexpr int kHeights[CActValue::kFonts] = {16, 24, 38, 78};
constexpr int kUnitOffsets[CActValue::kFonts] = {0, 0, 3, 10};

// units counts the terminator and must be at least 1, or units - 1 would wrap round. With 8 units
// and a text of 10, 7 are copied and the terminator goes to out[7].
void CopyText(char16_t* out, size_t units, std::u16string_view text) {
    const size_t n = std::min(units - 1, text.size());
    text.copy(out, n);
    out[n] = u'\0';
}
}  // namespace

CActValue::CActValue(const vt::params::ModuleFormat* format, bool bordersEnabled)
    : CGuiThing(0, GuiFrame::Flat), bordersEnabled(bordersEnabled), format(format) {
    Colors[0] = 15;
    Colors[1] = 245;
    Colors[2] = 0;
    Colors[3] = 0;
}

CActValue::~CActValue() { measurement = nullptr; }

const GuiFontPage* CActValue::ValueFont(int index) { return kFontPages[std::clamp(index, 0, kFonts - 1)]; }
int CActValue::ValueFontHeight(int index) { return kHeights[std::clamp(index, 0, kFonts - 1)]; }
int CActValue::UnitOffset(int index) { return kUnitOffsets[std::clamp(index, 0, kFonts - 1)]; }

int CActValue::ChooseFont(int clientWidth, int clientHeight) {
    // Largest first: a client height of 60 leaves 34 after the 26 held back, so 78 and 38 fail and
    // 24 is taken if "0000" fits the width. Font 0 is not tested; it is the result when nothing
    // else fits.
    for (int i = kFonts - 1; i >= 1; --i)
        if (kHeights[i] <= clientHeight - 26 && TextWidthOf(u"0000", kFontPages[i]) <= clientWidth - 3) return i;
    return 0;
}

void CActValue::SetColor(uint8_t index, uint8_t colour) {
    if (index == 4 || index == 5)
        extraColours[index - 4] = colour;
    else if (index < 4)
        Colors[index] = colour;
}

void CActValue::Setup(const GuiArea& area, const TDispChannel* channelRecord, const TDispSlot* slotEntry,
                      const TCounterSettings* counterSettings, uint16_t widest, uint16_t widestUnitWidth,
                      uint8_t colour, uint8_t borders) {
    // Placed first, because UnitLayout and valueLeft below measure from Client; BuildModeCycle in
    // turn has to come before UnitLayout, which chooses the unit by mode.
    PlaceWithBorders(area, borders, bordersEnabled);
    borderFlags = borders;
    channel = channelRecord;
    slot = slotEntry;
    counters = counterSettings;
    BuildModeCycle();
    channelNumber = channel ? channel->number : 0;
    widestName = widest;
    widestUnit = widestUnitWidth;
    Colors[2] = colour;
    UnitLayout();
    tick = 0;
    valueLeft = static_cast<int16_t>(Client.Left + 8);
}

// A slot mode below 11 gives one fixed mode, and negative ones count as 0. From 11 on the list is
// a cycle in which a 0 marks the end: with values shown and counters 0 and 2 set it becomes 1, 5,
// 1, 7, 1, 9.
void CActValue::BuildModeCycle() {
    std::fill(std::begin(modes), std::end(modes), 0u);
    const int32_t slotMode = slot ? slot->mode : 0;
    int n = 0;
    if (slotMode < 11) {
        modes[n++] = slotMode > 0 ? static_cast<uint32_t>(slotMode) : 0u;
    } else if (channel) {
        const bool values = channel->showsValue != 0, hasCounters = channel->showsCounters != 0;
        for (int k = 0; k < 4 && hasCounters; ++k) {
            if (!counters || !counters->set[k]) continue;
            if (values) modes[n++] = 1;
            modes[n++] = static_cast<uint32_t>(5 + k);
        }
        if (hasCounters) {
            if (values) modes[n++] = 1;
            modes[n++] = 9;
        }
    }
    if (modes[0] == 0 && slotMode >= 11) modes[0] = 1;
    cyclePosition = 0;
    currentMode = modes[0];
}

// With Client.Right at 200 and a unit 20 wide, the unit starts at 179 and the value ends at 175;
// without a unit the value may run to 199.
void CActValue::UnitLayout() {
    valueRightNoUnit = static_cast<int16_t>(Client.Right - 1);
    unitText = nullptr;
    unitWidth = 0;
    const uint32_t mode = *shownMode;
    if (channel && mode >= 1 && mode <= 4) {
        unitText = channel->unit;
        unitWidth = static_cast<int16_t>(channel->unitWidth);
    } else if (channel && mode >= 5 && mode <= 9) {
        unitText = channel->counterUnit;
        unitWidth = static_cast<int16_t>(channel->counterUnitWidth);
    }
    if (unitText) {
        unitX = static_cast<int16_t>(valueRightNoUnit - unitWidth);
        valueRight = static_cast<int16_t>(unitX - 4);
    } else {
        unitX = valueRightNoUnit;
        valueRight = valueRightNoUnit;
    }
}

void CActValue::NextMode() {
    ++cyclePosition;
    if (cyclePosition >= kModes || modes[cyclePosition] == 0) cyclePosition = 0;
    currentMode = modes[cyclePosition];
    UnitLayout();
}

void CActValue::Update() {
    ++tick;
    // Switching at 5 and at 9 with a reset makes the modes stay for four and five updates in turn.
    // The switch comes before the reading, so the value fetched belongs to the new mode.
    if (tick == 5) {
        NextMode();
    } else if (tick >= 9) {
        NextMode();
        tick = 0;
    }
    if (measurement && channel)
        measurement->GetActValue(static_cast<uint32_t>(channel->kind), channelNumber, *shownMode, &value, &status);
    BuildStatusSymbols();
    BuildValueText();
}

void CActValue::BuildStatusSymbols() {
    std::fill(std::begin(statusSymbols), std::end(statusSymbols), u'\0');
    int n = 0;
    // Exactly one of the four bits picks its own symbol; two or more together, such as 0x48, fall
    // to the default.
    switch (status & 0x78) {
        case 0:
            break;
        case 0x40:
            statusSymbols[n++] = u'\uE105';
            break;
        case 0x20:
            statusSymbols[n++] = u'\uE104';
            break;
        case 0x08:
            statusSymbols[n++] = u'\uE102';
            break;
        case 0x10:
            statusSymbols[n++] = u'\uE103';
            break;
        default:
            statusSymbols[n++] = u'\uE005';
            break;
    }
    if (channel && channel->IsNumeric()) {
        static constexpr char16_t kLetters[8] = {0, u'F', u'M', u'M', u'F', u'F', u'F', 0};
        if (const char16_t letter = kLetters[status & 7]) statusSymbols[n++] = letter;
    }
}

bool CActValue::IsStateText() const { return channel && channel->IsBinary() && *shownMode >= 1 && *shownMode <= 4; }

void CActValue::BuildValueText() {
    std::fill(std::begin(valueText), std::end(valueText), u'\0');
    if (!channel) return;
    const int error = status & 7;
    // The main control manager stores both while the subsystems restart.
    const char16_t separator = format ? static_cast<char16_t>(vt::format::Load(format->decimalSeparator)) : u',';
    const vt::params::Language language = format ? vt::format::Load(format->language) : vt::params::kEnglish;
    auto number = [&] {
        if (channel->duration)
            WFormatDurationHMS(valueText, std::size(valueText), value);
        else
            FormatWDouble(valueText, std::size(valueText), value, channel->decimals, separator, 0);
    };
    if (channel->IsBinary()) {
        if (error != 0) return;
        if (IsStateText())
            CopyText(valueText, std::size(valueText), value > 0.5 ? channel->onText : channel->offText);
        else
            number();
        return;
    }
    // Errors 4 and 5 share the last text, as min(5, 4) - 1 is 3; 7 matches neither branch and
    // leaves the text empty.
    if (error == 0 || error == 6)
        FormatWDouble(valueText, std::size(valueText), value, channel->decimals, separator, 0);
    else if (error >= 1 && error <= 5)
        CopyText(valueText, std::size(valueText), vt::params::GuiText(language, kNoValueText[std::min(error, 4) - 1]));
}

char16_t CActValue::ModeSymbol() const {
    const uint32_t mode = *shownMode;
    if (mode == 9) return u'\uE10F';
    if (mode < 5 || mode > 8 || !counters) return 0;
    const int32_t code = counters->codes[mode - 5];
    if (mode == 5) return code == 1 ? u'\uE106' : code != 0 ? u'\uE10A' : 0;
    if (code == 1) return static_cast<char16_t>(0xE107 + (mode - 6));
    if (code >= 0x11 && code <= 0x14) return static_cast<char16_t>(0xE10B + (code - 0x11));
    return 0;
}

// Bit 0x80 is left out of the test, so 0x80 counts as normal and 0x40 does not; low bits of 7
// count as normal whatever the rest says.
bool CActValue::NormalBand() const { return IsStateText() || (status & 0x7F) == 0 || (status & 7) == 7; }

CActValue::Fit CActValue::FitValue() const {
    Fit fit;
    CopyText(fit.text, std::size(fit.text), valueText);
    const int chosen = static_cast<int>(fontIndex);
    // Text is right-aligned, so it fits when its left edge stays at or beyond valueLeft: with
    // valueLeft 10 and a width of 170, a right edge of 175 gives 5 and fails, while 199 without
    // the unit gives 29 and fits.
    auto fitsFrom = [&](int font, int right) { return right - TextWidthOf(fit.text, kFontPages[font]) >= valueLeft; };
    auto take = [&](int font, int right, bool unit) {
        fit.font = font;
        fit.x = right - TextWidthOf(fit.text, kFontPages[font]);
        fit.unit = unit && unitText != nullptr;
    };
    // a: the chosen font, then the smaller ones.
    auto stepA = [&]() {
        for (int f = chosen; f >= 0; --f) {
            if (fitsFrom(f, valueRight)) {
                take(f, valueRight, true);
                return true;
            }
        }
        return false;
    };
    if (stepA()) return fit;
    // A state word has no exponent form, so it stops here in the smallest font, even if it runs
    // past valueLeft.
    if (IsStateText()) {
        take(0, valueRight, true);
        return fit;
    }
    // b: without the unit.
    for (int f = chosen; f >= 0; --f) {
        if (fitsFrom(f, valueRightNoUnit)) {
            take(f, valueRightNoUnit, false);
            return fit;
        }
    }
    // c: exponent form, with the unit again.
    const char16_t separator = format ? static_cast<char16_t>(vt::format::Load(format->decimalSeparator)) : u',';
    FormatWDouble(fit.text, std::size(fit.text), value, 5, separator, 1);
    if (!stepA()) take(0, valueRight, true);
    return fit;
}

void CActValue::DrawBackground() {
    // The fill covers the whole box, so the border lines have to be drawn after it.
    Rectangle(Full, GuiColorSet(Colors[0], Colors[0], GuiFill), 0);
    if (bordersEnabled) DrawBorderLines(borderFlags, kBorderColour);
}

/*
 * Keeps one shared copy of the display setup for the measured-value screens and gives these
 * screens their common rebuild, update and key handling. The static setters check the incoming
 * values and derive texts, widths and counts from them, so that drawing need not. Limits and
 * groups look at the channels while they are stored, and the slow-history flags need the rates of
 * the whole set of groups. Refresh builds the boxes for the current group and draws them, while
 * Update only draws their values again. Stepping to another group does not write the current group
 * here: it asks the registered group changer.
 */
#include "firmware/screens/CDispBasicWindow.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "firmware/core/Events.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/KeyboardBlockedFlag.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CGuiThing.hpp"
#include "firmware/screens/IChangeGroup.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "framework/rtreactive.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
constexpr uint16_t kScaleTextId = 323;
constexpr int kRateIndexes = 19;
// One unit of the field is kept for the terminating zero.
constexpr size_t kRangeChars = TDispChannel::kRangeUnits - 1;

// Class data: written by the graphic manager, read by the screens, both under
// the GUI lock.
struct ClassData {
    TDispChannel channels[CDispBasicWindow::kChannels];
    TDispGroup groups[CDispBasicWindow::kGroups];
    TDispLimit limits[CDispBasicWindow::kLimits];
    TCounterSettings counters;
    uint16_t softKeyFunctions[3] = {0, 0, 0};
    uint16_t currentGroup = 0;
    uint8_t simulation = 0;
    uint8_t lastDisplayType = 0;
    // Starts as changed, so the flag already reads true before a screen has recorded its type.
    uint8_t displayTypeChanged = 1;
    uint16_t rateCounts[kRateIndexes] = {};
    // Borrowed, not copied: the block must outlive its use here. Null makes ClassFormat fall back
    // to defaultFormat.
    const vt::params::ModuleFormat* format = nullptr;
};
ClassData data;
const vt::params::ModuleFormat defaultFormat;
// Atomic and kept outside ClassData, because the setters write these two without the GUI lock and
// StepGroup reads the changer after its own locked block has ended.
std::atomic<IChangeGroup*> groupChanger{nullptr};
std::atomic<bool (*)()> copyFlagQuery{nullptr};

// Cuts the text to units - 1 characters and fills the rest with zeros, so the result is terminated
// and no old characters remain. A null text gives an empty field.
void CopyText(char16_t* out, size_t units, const char16_t* text) {
    size_t n = 0;
    if (text)
        for (; n + 1 < units && text[n]; ++n) out[n] = text[n];
    std::fill(out + n, out + units, u'\0');
}

uint16_t WidthOf(const char16_t* text, const GuiFontPage* font) {
    // Clamped, because a plain cast to 16 bits would turn a very wide text into a small width.
    return static_cast<uint16_t>(std::min(CGuiThing::TextWidthOf(text, font), 0xFFFF));
}

// A range end in the channel's decimals (0..15) and the format block's
// separator, within the 13 characters of its field: a fixed form that does
// not fit is written in exponent form and cut.
void RangeText(char16_t (&out)[TDispChannel::kRangeUnits], float value, uint8_t decimals, char separator) {
    const uint8_t places = std::min<uint8_t>(decimals, 15);
    // Large enough for any finite float in fixed form: sign, 39 digits, separator and 15 decimals
    // make 56 characters.
    char16_t fixed[80] = {};
    FormatWDouble(fixed, std::size(fixed), value, places, static_cast<char16_t>(separator), 0);
    // For example, 1000000 with 5 decimals takes exactly 13 characters and stays fixed; with 6
    // decimals it takes 14 and changes to exponent form.
    if (std::char_traits<char16_t>::length(fixed) <= kRangeChars) {
        CopyText(out, std::size(out), fixed);
        return;
    }
    FormatWDouble(out, std::size(out), value, 5, static_cast<char16_t>(separator), 1);
}

// Rate indexes 1..18 count; 0 ("off") and anything outside 0..18 do not.
int CountedRate(int32_t index) { return index >= 1 && index < kRateIndexes ? index : 0; }

// Turns the slot's mode into its display flags. The channel number must already be checked to lie
// in 1..62, and the slots must be set up in ascending order, since the search for an earlier bar
// relies on the flags of the slots before this one.
void SetupSlot(TDispGroup& group, int slot) {
    TDispSlot& s = group.slots[slot];
    const TDispChannel& channel = data.channels[s.channel - 1];
    // A channel gets one bar per group. If channel 7 stands in slots 0 and 3, both with mode 1,
    // both show the value but only slot 0 shows the bar.
    auto earlierBar = [&] {
        for (int i = 0; i < slot; ++i)
            if (group.slots[i].channel == s.channel && group.slots[i].showsBar) return true;
        return false;
    };
    if (s.mode >= 1 && s.mode <= 4) {
        s.showsValue = 1;
        s.counterMode = 0;
        s.showsBar = earlierBar() ? 0 : 1;
        s.showsCounter = 0;
    } else if (s.mode >= 5 && s.mode <= 9) {
        s.showsValue = 0;
        s.counterMode = s.mode;
        s.showsBar = 0;
        s.showsCounter = 1;
    } else if (s.mode == 11) {
        s.showsValue = channel.showsValue;
        s.showsBar = channel.showsValue && !earlierBar() ? 1 : 0;
        s.counterMode = channel.showsCounters ? 11 : 0;
        s.showsCounter = channel.showsCounters ? 1 : 0;
    } else {
        s.showsValue = 0;
        s.counterMode = 0;
        s.showsBar = 0;
        s.showsCounter = 0;
    }
}
}  // namespace

CDispBasicWindow::CDispBasicWindow(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                                   const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread)
    : CStdWindow(x, y, width, height, style, layout, name, tagFlag, thread) {}

// The measurement link is not owned, so it is dropped and not deleted.
CDispBasicWindow::~CDispBasicWindow() { measurement = nullptr; }

// --- class operations --------------------------------------------------------

void CDispBasicWindow::ClearAll() {
    // Soft keys, format block, current group, rate counts and display type survive this call; only
    // ResetClassData puts them back too.
    GuiLockGuard lock;
    for (TDispChannel& c : data.channels) c = TDispChannel();
    for (TDispGroup& g : data.groups) g = TDispGroup();
    for (TDispLimit& l : data.limits) l = TDispLimit();
    data.counters = TCounterSettings();
}

void CDispBasicWindow::SetSoftKeyFunctions(uint16_t key1, uint16_t key2, uint16_t key3) {
    GuiLockGuard lock;
    data.softKeyFunctions[0] = key1;
    data.softKeyFunctions[1] = key2;
    data.softKeyFunctions[2] = key3;
}

uint16_t CDispBasicWindow::SoftKeyFunction(uint8_t index) {
    GuiLockGuard lock;
    // An index past the third key reads as 0, the same as a key without a function.
    return index < 3 ? data.softKeyFunctions[index] : 0;
}

void CDispBasicWindow::SetFormatBlock(const vt::params::ModuleFormat* format) {
    GuiLockGuard lock;
    data.format = format;
}

const vt::params::ModuleFormat& CDispBasicWindow::ClassFormat() { return data.format ? *data.format : defaultFormat; }

bool CDispBasicWindow::ClearChannel(uint16_t index) {
    if (index >= kChannels) return false;
    GuiLockGuard lock;
    data.channels[index] = TDispChannel();
    return true;
}

bool CDispBasicWindow::SetChannel(uint16_t index, uint16_t number, bool switchedOn, int32_t kind, bool showsValue,
                                  bool showsCounters, const char16_t* name, const char16_t* unit,
                                  const char16_t* counterUnit, uint8_t decimals, const char16_t* onText,
                                  const char16_t* offText, float, float, float rangeStart, float rangeEnd,
                                  bool duration, bool minMax, bool, uint32_t errorMode, float errorValue) {
    if (index >= kChannels) return false;
    GuiLockGuard lock;
    TDispChannel& c = data.channels[index];
    // Starting from a fresh record also empties the channel's limit list, so the limits have to be
    // set again after this call.
    c = TDispChannel();
    c.kind = kind;
    c.showsValue = showsValue;
    c.showsCounters = showsCounters;
    c.number = number;
    // A channel that is switched on but shows neither value nor counters counts as inactive, and
    // SetLimit and SetGroup will then turn it away.
    c.active = switchedOn && (showsValue || showsCounters);
    c.decimals = decimals;
    // Ensures an ascending range that is not empty: 80..20 becomes 20..80, and 5..5 becomes 5..6.
    // SetLimit compares against these corrected ends.
    if (rangeStart > rangeEnd) std::swap(rangeStart, rangeEnd);
    if (rangeStart == rangeEnd) rangeEnd = rangeStart + 1.0f;
    c.rangeStart = rangeStart;
    c.rangeEnd = rangeEnd;
    CopyText(c.name, std::size(c.name), name);
    CopyText(c.unit, std::size(c.unit), unit);
    CopyText(c.counterUnit, std::size(c.counterUnit), counterUnit);
    CopyText(c.onText, std::size(c.onText), onText);
    CopyText(c.offText, std::size(c.offText), offText);
    if (c.IsNumeric()) {
        // The separator is baked into the texts here, so a format block set later does not change
        // them until the channel is set again.
        const char separator = ClassFormat().decimalSeparator;
        RangeText(c.startText, c.rangeStart, decimals, separator);
        RangeText(c.endText, c.rangeEnd, decimals, separator);
        // With one decimal and a point as separator this gives, for example, "Flow: 0.0..50.0 l".
        // The result is cut to the size of the description field.
        std::u16string text = c.name;
        text += u": ";
        text += c.startText;
        text += u"..";
        text += c.endText;
        text += u" ";
        text += c.unit;
        CopyText(c.description, std::size(c.description), text.c_str());
    } else {
        CopyText(c.description, std::size(c.description), c.name);
    }
    c.duration = duration;
    c.minMax = minMax;
    c.errorMode = errorMode;
    c.errorValue = errorValue;
    // Measured once here with the fonts named, so that SetGroup can take the widest name and unit
    // without measuring again.
    c.nameWidth = WidthOf(c.name, &FontText26);
    c.unitWidth = WidthOf(c.unit, &FontText16);
    c.counterUnitWidth = WidthOf(c.counterUnit, &FontText16);
    c.startWidth = WidthOf(c.startText, &FontText16);
    c.endWidth = WidthOf(c.endText, &FontText16);
    c.limitCount = 0;
    return true;
}

bool CDispBasicWindow::SetLimit(uint16_t index, uint16_t channelNumber, int32_t type, double value, double unusedValue,
                                uint8_t option) {
    if (index >= kLimits) return false;
    GuiLockGuard lock;
    TDispLimit& l = data.limits[index];
    l.type = type;
    l.line = option;
    // Only channel numbers 1 to 40 and types 1 and 2 make a limit. Anything else is stored as type
    // 0 with the substitute value, and the call still succeeds.
    if (channelNumber < 1 || channelNumber > 40 || (type != 1 && type != 2)) {
        l.type = 0;
        l.channel = 0;
        l.value = unusedValue;
        return true;
    }
    l.value = value;
    l.channel = static_cast<uint16_t>(channelNumber - 1);
    TDispChannel& c = data.channels[l.channel];
    // The channel must be set before its limits, as its active flag and range decide here. A value
    // exactly on a range end is accepted; a fifth limit for the channel is not and becomes type 0.
    if (c.active && value >= c.rangeStart && value <= c.rangeEnd && c.limitCount < 4)
        c.limits[c.limitCount++] = &l;
    else
        l.type = 0;
    return true;
}

void CDispBasicWindow::SetCounterSettings(int32_t code1, int32_t code2, int32_t code3, int32_t code4) {
    GuiLockGuard lock;
    TCounterSettings& s = data.counters;
    s.codes[0] = code1;
    s.codes[1] = code2;
    s.codes[2] = code3;
    s.codes[3] = code4;
    // Assumed complete until a code of zero or below is found, so codes 3, 0, 2, 1 give set flags
    // 1, 0, 1, 1 and allSet 0.
    s.allSet = 1;
    for (int i = 0; i < 4; ++i) {
        s.set[i] = s.codes[i] > 0;
        if (!s.set[i]) s.allSet = 0;
    }
    s.valid = 1;
}

bool CDispBasicWindow::SetGroup(uint16_t index, const char16_t* name, int32_t gridType, int32_t firstDecade,
                                int32_t lastDecade, uint8_t curveOption, int32_t barType, int32_t reserved,
                                uint16_t batch, const uint16_t (&channels)[8], int32_t colour, int32_t rate,
                                int32_t alarmRate, int32_t cycle, int32_t speed, const int32_t (&modes)[8]) {
    if (index >= kGroups) return false;
    GuiLockGuard lock;
    TDispGroup& g = data.groups[index];
    g = TDispGroup();
    CopyText(g.name, std::size(g.name), name);
    g.index = index;
    g.gridType = gridType;
    // Both decades are replaced together when they are out of order, equal or outside 0..7: 5..2
    // becomes 0..7, not 2..5.
    if (!(0 <= firstDecade && firstDecade < lastDecade && lastDecade <= 7)) {
        firstDecade = 0;
        lastDecade = 7;
    }
    g.firstDecade = firstDecade;
    g.lastDecade = lastDecade;
    g.curve = curveOption != 0;
    g.barType = barType;
    g.reserved = reserved;
    g.batch = batch;
    g.colour = colour;
    g.rate = rate;
    g.alarmRate = alarmRate;
    g.cycle = cycle;
    g.speed = speed;
    const std::u16string format(GuiText(ClassFormat(), kScaleTextId));
    // The decades appear as plain numbers: 1 and 4 print as 10 and 10000. Rounding guards against
    // a power that comes out just below the whole number, which a cast would cut.
    WStrPrintf(g.scaleText, std::size(g.scaleText), format.c_str(),
               static_cast<int>(std::lround(std::pow(10.0, firstDecade))),
               static_cast<int>(std::lround(std::pow(10.0, lastDecade))));
    for (int i = 0; i < TDispGroup::kSlots; ++i) {
        TDispSlot& s = g.slots[i];
        s.channel = channels[i];
        s.mode = modes[i];
        // The range check has to come first, because the channel number is used as an index right
        // after it. A slot with an unusable channel is emptied and does not count as used.
        if (s.channel < 1 || s.channel > kChannels || !data.channels[s.channel - 1].active) {
            s = TDispSlot();
            continue;
        }
        ++g.usedSlots;
        SetupSlot(g, i);
        // Counted after SetupSlot, which decides about the bar. Two slots with the same channel
        // therefore count as two used slots but only one bar.
        if (s.showsBar) ++g.barSlots;
        const TDispChannel& c = data.channels[s.channel - 1];
        g.widestName = std::max(g.widestName, c.nameWidth);
        g.widestUnit = std::max({g.widestUnit, c.unitWidth, c.counterUnitWidth});
    }
    g.active = g.usedSlots > 0;
    // An inactive group adds no rates. The counts add up from call to call, so they must be
    // cleared before a new set of groups is stored.
    if (g.active) {
        // Rates that do not count land in element 0, which MarkSlowHistory never sums.
        ++data.rateCounts[CountedRate(rate)];
        ++data.rateCounts[CountedRate(alarmRate)];
    }
    return g.active;
}

void CDispBasicWindow::ClearRateCounts() {
    GuiLockGuard lock;
    std::fill(std::begin(data.rateCounts), std::end(data.rateCounts), 0);
}

// Loading a history of a slowly stored group is slow when many fast rates
// share the memory: the rates of all active groups (storage and alarm rate,
// index 0 "off" not counted) are counted per index, and a group is flagged by
// the class of its own storage rate: 5..7 when more than 5 counted rates lie
// below 5, 8..13 when more than 2 lie below 8, 14..18 when any lies below 8
// or more than 5 below 14. Faster groups are never flagged.
void CDispBasicWindow::MarkSlowHistory() {
    GuiLockGuard lock;
    auto below = [](int limit) {
        int n = 0;
        // Sums the indexes 1 to limit - 1. With counts at 3, 4 and 4, below(8) is 3, so a group
        // storing at rate 9 is flagged. A group's own alarm rate is part of the sum.
        for (int i = 1; i < limit; ++i) n += data.rateCounts[i];
        return n;
    };
    for (TDispGroup& g : data.groups) {
        const int own = CountedRate(g.rate);
        bool slow = false;
        if (g.active) {
            if (own >= 5 && own <= 7)
                slow = below(5) > 5;
            else if (own >= 8 && own <= 13)
                slow = below(8) > 2;
            else if (own >= 14)
                slow = below(8) > 0 || below(14) > 5;
        }
        g.slowLoad = slow;
    }
}

uint16_t CDispBasicWindow::SelectGroup(uint16_t index) {
    GuiLockGuard lock;
    if (index >= kGroups) index = 0;  // a stored group out of range starts at the first
    // Stays in force if the search below finds no active group, so the current group is a valid
    // index even then.
    data.currentGroup = index;
    for (uint16_t i = 0; i < kGroups; ++i) {
        // Looks upwards from the wanted group and wraps round. With 8 wanted and only 2 and 5
        // active, it tries 8, 9, 0, 1 and settles on 2.
        const uint16_t g = static_cast<uint16_t>((index + i) % kGroups);
        if (data.groups[g].active) {
            data.currentGroup = g;
            break;
        }
    }
    return data.currentGroup;
}

bool CDispBasicWindow::SetCurrentGroup(uint16_t index) {
    GuiLockGuard lock;
    // Unlike SelectGroup, this does not look for a substitute: the current group stays as it was.
    if (index >= kGroups || !data.groups[index].active) return false;
    data.currentGroup = index;
    return true;
}

bool CDispBasicWindow::NextGroup(uint16_t& index) {
    GuiLockGuard lock;
    // Starts at 1 and stops before a full round, so the current group is never the answer. Nothing
    // is selected, and index is left untouched when no other group is active.
    for (uint16_t i = 1; i < kGroups; ++i) {
        const uint16_t g = static_cast<uint16_t>((data.currentGroup + i) % kGroups);
        if (data.groups[g].active) {
            index = g;
            return true;
        }
    }
    return false;
}

uint16_t CDispBasicWindow::CurrentGroupIndex() {
    GuiLockGuard lock;
    return data.currentGroup;
}

// The record getters take no lock. Their pointers stay valid for good, but the contents change
// with the next setup, so hold the GUI lock while reading them.
const TDispGroup* CDispBasicWindow::GroupRecord(uint16_t index) {
    return index < kGroups ? &data.groups[index] : nullptr;
}

const TDispChannel* CDispBasicWindow::ChannelRecord(uint16_t index) {
    return index < kChannels ? &data.channels[index] : nullptr;
}

const TDispLimit* CDispBasicWindow::LimitRecord(uint16_t index) {
    return index < kLimits ? &data.limits[index] : nullptr;
}

const TCounterSettings& CDispBasicWindow::CounterSettings() { return data.counters; }

// The modulo keeps the index inside the array.
const TDispGroup& CDispBasicWindow::CurrentGroup() { return data.groups[data.currentGroup % kGroups]; }

void CDispBasicWindow::SetSimulationMode(bool flag) {
    GuiLockGuard lock;
    data.simulation = flag;
}

uint8_t CDispBasicWindow::LastDisplayType() {
    GuiLockGuard lock;
    return data.lastDisplayType;
}

bool CDispBasicWindow::DisplayTypeChanged() {
    GuiLockGuard lock;
    return data.displayTypeChanged != 0;
}

void CDispBasicWindow::RecordDisplayType(uint8_t type) {
    // Compared before the new type is stored; the other order would always report no change. The
    // lock is the caller's, here Rebuild through NoteDisplayType.
    data.displayTypeChanged = data.lastDisplayType != type;
    data.lastDisplayType = type;
}

void CDispBasicWindow::SetGroupChanger(IChangeGroup* changer) { groupChanger = changer; }

void CDispBasicWindow::SetCopyFlagQuery(bool (*query)()) { copyFlagQuery = query; }

void CDispBasicWindow::ResetClassData() {
    GuiLockGuard lock;
    data = ClassData();
    groupChanger = nullptr;
    copyFlagQuery = nullptr;
}

// --- instance operations -------------------------------------------------------

void CDispBasicWindow::SetMeasurement(IMeasurement* link) {
    GuiLockGuard lock;
    // Stored first, because LinkValueBoxes hands this member on to the boxes.
    measurement = link;
    LinkValueBoxes();
}

void CDispBasicWindow::SetGroupSoftKeys(bool redraw) {
    GuiLockGuard lock;
    for (uint8_t i = 0; i < 3; ++i) {
        const uint16_t code = data.softKeyFunctions[i];
        if (code != 0)
            SetSoftKey(i, code, true, kFieldText, kFieldFill, redraw);
        else
            SetSoftKey(i, 0, true, kUnavailableText, kUnavailableFill, redraw);
    }
    // The fourth key has a fixed code and does not depend on the setup.
    SetSoftKey(3, kExtrasCode, true, kFieldText, kFieldFill, redraw);
    SaveSoftKeys();
}

void CDispBasicWindow::BuildSymbolLine() {
    GuiLockGuard lock;
    std::u16string line;
    int symbols = 0;
    auto add = [&](char16_t symbol) {
        if (line.size() < kSymbolUnits - 1) {
            line += symbol;
            ++symbols;
        }
    };
    if (GetKeyboardBlockedFlag()) add(u'\uE009');
    if (measurement && measurement->IsBatchRunning()) add(u'\uE110');
    if (bool (*query)() = copyFlagQuery.load(); query && query()) add(u'\uE113');
    if (data.simulation) {
        // With no or one symbol so far the word is written out, with two or more a single symbol
        // stands for it.
        if (symbols < 2)
            line += u" SIMU";
        else
            add(u'\uE112');
    }
    if (line.size() > kSymbolUnits - 1) line.resize(kSymbolUnits - 1);
    SetSymbolText(line.c_str());
}

bool CDispBasicWindow::Rebuild() {
    GuiLockGuard lock;
    // Holds back the drawing in Update until EndRebuild clears it.
    rebuilding = 1;
    NoteDisplayType();
    const TDispGroup& group = CurrentGroup();
    // The layout comes before the boxes, since it empties the window's box counts and sets the
    // capacities by which AddValueBox shares out the space.
    SetBoxLayout(static_cast<int16_t>(group.usedSlots), static_cast<int16_t>(group.barSlots));
    bool added = false;
    for (uint16_t i = 0; i < TDispGroup::kSlots; ++i) {
        const TDispSlot& slot = group.slots[i];
        if (slot.channel < 1 || slot.channel > kChannels) continue;
        if (AddValueBox(i, &data.channels[slot.channel - 1], &slot)) added = true;
    }
    // Must precede the drawing: it corrects the counts that the drawing loops run over.
    EndRebuild();
    ShowGroupName();
    DrawValues(false);
    RedrawWindow(true);
    return added;
}

void CDispBasicWindow::RedrawWindow(bool redraw) {
    // Without a screen there is nothing to draw on, so the call does nothing.
    if (!redraw || !GuiThing::Screen()) return;
    InvalidateClient();
    Draw();
}

void CDispBasicWindow::EndRebuild() {
    rebuilding = 0;
    if (boxesInUse > boxCapacity) boxesInUse = static_cast<uint16_t>(boxCapacity);
    if (barsInUse > barCapacity) barsInUse = static_cast<uint16_t>(barCapacity);
}

void CDispBasicWindow::ShowGroupName() { SetHeaderText(0, CurrentGroup().name, true); }

bool CDispBasicWindow::StepGroup(bool next) {
    uint16_t found = 0;
    bool active = false;
    {
        GuiLockGuard lock;
        const uint16_t current = data.currentGroup % kGroups;
        uint16_t g = current;
        do {
            g = next ? static_cast<uint16_t>((g + 1) % kGroups) : static_cast<uint16_t>((g + kGroups - 1) % kGroups);
        } while (!data.groups[g].active && g != current);
        active = data.groups[g].active != 0;
        found = g;
        if (!active || g == current) return active;
    }
    // Called after the block above has released its hold on the GUI lock, so this method does not
    // keep it during the change.
    if (IChangeGroup* changer = groupChanger.load()) changer->ChangeGroup(found, true);
    return active;
}

void CDispBasicWindow::ResetBoxes() {
    boxesInUse = 0;
    barsInUse = 0;
}

void CDispBasicWindow::SetBoxLayout(int16_t boxes, int16_t bars) {
    // Runs the derived class's version too, which can take its boxes out of the window before the
    // new capacities apply.
    ResetBoxes();
    // A count outside 1..8, zero included, becomes 8, so dividing an area by the capacity never
    // divides by zero.
    boxCapacity = boxes >= 1 && boxes <= 8 ? boxes : 8;
    barCapacity = bars >= 1 && bars <= 8 ? bars : 8;
}

void CDispBasicWindow::OnEnter(bool shift) {
    if (RtReactive* manager = GetOwner()) {
        auto* event = new evShowMainMenu(shift ? 2 : 0, nullptr);
        // If the event is not accepted, it still belongs to this method and is deleted here.
        if (!manager->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
    }
}

void CDispBasicWindow::OnSoftKey(uint16_t key) {
    // The range check protects the lookup after it; a key without an active entry sends nothing.
    if (key >= 4 || !SoftKey(key)) return;
    if (RtReactive* manager = GetOwner()) {
        auto* event = new evSoftKey(static_cast<uint32_t>(SoftKeyCode(key)));
        if (!manager->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
    }
}

int CDispBasicWindow::DispatchEvent(int16_t eventId) {
    if (eventId == evUpdateSoftkeys::kId) {
        GuiLockGuard lock;
        // Outside the updating state the event is answered with 0 and is not offered to the base
        // class.
        if (State() != ChartState::Updating) return 0;
        UpdateSoftKeyStates();
        return 1;
    }
    return CStdWindow::DispatchEvent(eventId);
}

void CDispBasicWindow::Refresh() {
    GuiLockGuard lock;
    Rebuild();
    RefreshContents();
    shown = 1;
}

void CDispBasicWindow::Update() {
    GuiLockGuard lock;
    CStdWindow::Update();
    // The flag is also set from construction on, so no values are drawn before the first rebuild.
    if (!rebuilding) DrawValues(true);
}

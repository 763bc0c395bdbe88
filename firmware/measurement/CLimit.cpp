/*
 * Watches one channel against a limit, which may be a lower or upper set point, an analysis
 * quantity or a change over a time span, and reports when the violation begins and ends. Setup
 * fixes the type, levels, delay and texts; Check then runs the matching test in each cycle of a
 * tenth of a second, drives the relay and compares the result with that of the previous cycle to
 * post an ON or OFF once. The last result, the unconfirmed mark and the time over the limit live
 * in a memory block handed in from outside, not in the object. Separately, AccumulateAnalysis and
 * ClearAnalysis keep the limit's counters in the analysis data.
 */
#include "firmware/measurement/CLimit.hpp"

#include <bit>
#include <cstring>

#include "firmware/core/IChannel.hpp"
#include "firmware/core/IRelais.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/SRAMField.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/MeasStatus.hpp"
#include "firmware/measurement/detail/FormatBlock.hpp"

namespace {
// All bits set is a NaN pattern, and a NaN never equals itself, so the marker has to be recognised
// by its bits and not with ==.
constexpr std::uint64_t kInvalidSampleBits = ~std::uint64_t{0};
const double kInvalidSample = std::bit_cast<double>(kInvalidSampleBits);
bool IsValidSample(double sample) { return std::bit_cast<std::uint64_t>(sample) != kInvalidSampleBits; }

constexpr std::uint32_t kLimitEventClass = 1;
constexpr std::uint32_t kDetailOff = 2;
constexpr std::uint32_t kDetailOn = 3;
constexpr std::uint32_t kMessageClass = 3;
// The invalid flag is tested in the high byte of the status word, hence the shift. The four
// violation bits below are used unshifted, in the low byte.
constexpr std::uint16_t kInvalidValue = std::uint16_t{meas::kInvalid} << 8;
constexpr std::uint8_t kLowerBit = 0x08;
constexpr std::uint8_t kUpperBit = 0x10;
constexpr std::uint8_t kRiseBit = 0x20;
constexpr std::uint8_t kFallBit = 0x40;
constexpr std::uint32_t kMaxShownSeconds = 3600000;  // 1000 hours

// Fields of a limit's analysis entry.
constexpr std::size_t kEntryFlag = 0;
constexpr std::size_t kEntryCount = 4;
constexpr std::size_t kEntryTotalCount = 8;
constexpr std::size_t kEntryViolationTime = 12;
constexpr std::size_t kEntryFlag2 = 20;
constexpr std::uint32_t kViolationStep = 2;  // per second of violation

void CopyText(char16_t* dest, const char16_t* src) {
    dest[0] = 0;
    if (src != nullptr) WStrNCopy(dest, src, CLimit::kTextLength);
}

// Appends the time over the limit as " hhhh:mm:ss" (" >1000h" beyond).
void AppendDuration(char16_t* text, std::size_t capacity, std::uint32_t seconds) {
    const std::size_t used = WStrLen(text);
    // Exactly 1000 hours is still written out; the short form starts one second later.
    if (seconds > kMaxShownSeconds) {
        WStrCat(text, capacity, u" >1000h");
        return;
    }
    // For 3725 seconds this gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, written as 1h02:05
    // with the hours padded to three places.
    WStrPrintf(text + used, capacity - used, u" %3dh%02d:%02d", static_cast<int>(seconds / 3600),
               static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
}
}  // namespace

// Each limit takes one byte in the unconfirmed area, one in the state area and four in the time
// area: limit 3 has its time at kTimeOffset + 12. The constructor keeps pointers and leaves the
// contents alone, so the block must outlive the limit, and Check continues from whatever state the
// block holds.
CLimit::CLimit(std::uint16_t index, std::uint8_t* block, CAnalysisData* analysisData)
    : unconfirmed(block + kUnconfirmedOffset + index),
      stateByte(block + kStateOffset + index),
      index(index),
      timeOverLimit(block + kTimeOffset + 4 * index),
      itsCAnalysisData(analysisData) {
    ring.fill(kInvalidSample);
}

CLimit::~CLimit() { ClearLinks(); }

// The links are dropped without deleting anything, as the limit does not own these objects. The
// checks treat a null channel as not violated.
void CLimit::ClearLinks() {
    itsCAnalysisData = nullptr;
    itsIChannel = nullptr;
    itsIRelais = nullptr;
}

std::uint32_t CLimit::GetTimeOverLimit() const { return SRAMField::LoadU32(timeOverLimit); }
void CLimit::SetTimeOverLimit(std::uint32_t tenths) { SRAMField::StoreU32(timeOverLimit, tenths); }

void CLimit::BuildDefaultText(char16_t* text, std::uint8_t durationFlag, bool on) const {
    constexpr std::size_t kCapacity = kTextLength;  // the text is cut at 39 units
    text[0] = 0;
    if (type == kOff) return;
    WStrCat(text, kCapacity, channelName);
    // The ON text shows the violated condition and the OFF text its opposite. For a gradient the
    // sign of the set point decides too: with -2 the ON text has the less-than sign and the OFF
    // text the greater-than sign.
    const char16_t* comparison = u" <> ";
    if (type == kLower)
        comparison = on ? u" < " : u" > ";
    else if (type >= kUpper && type <= kAnalysis4)
        comparison = on ? u" > " : u" < ";
    else if (type == kGradient)
        comparison = (setPoint >= 0.0) == on ? u" > " : u" < ";
    WStrCat(text, kCapacity, comparison);
    WStrCat(text, kCapacity, u" ");
    char16_t number[48];
    if (durationFlag != 0) {
        WFormatDurationHMS(number, std::size(number), setPoint);
    } else {
        // The cap matters because the cast to eight bits would turn 256 decimals into 0.
        FormatWDouble(number, std::size(number), setPoint, static_cast<std::uint8_t>(decimals > 255 ? 255 : decimals),
                      meas::DecimalSign(formatBlock), 0);
    }
    WStrCat(text, kCapacity, number);
    WStrCat(text, kCapacity, u" ");
    // The unit is left out when the set point was written as a duration.
    if (durationFlag == 0) WStrCat(text, kCapacity, channelUnit);
}

void CLimit::BuildDefaultTexts() {
    // Texts supplied by the setup are never overwritten here. Both defaults contain the set point,
    // so they must be rebuilt whenever it changes.
    if (defaultOnText) BuildDefaultText(onText, onDurationFlag, true);
    if (defaultOffText) BuildDefaultText(offText, 0, false);
}

// Changes the levels of a limit already set up, without touching the sample ring, the delay
// counter or the hysteresis latch, so a running observation continues with the new level.
void CLimit::TakeLevels(float level, double counterLevel, std::uint16_t span) {
    if (type == kOff) return;
    if (type == kLower || type == kUpper) {
        setPoint = level;
    } else if (type >= kAnalysis1 && type <= kAnalysis4) {
        setPoint = counterLevel;
    } else if (type == kGradient) {
        setPoint = level;
        timeSpan = static_cast<std::int16_t>(span > kMaxTimeSpan ? kMaxTimeSpan : span);
    }
    BuildDefaultTexts();
}

std::uint8_t CLimit::Setup(const TLimitSetup& setup) {
    type = setup.type;
    // With the counter at 0, a value that is already beyond the limit at the first check is
    // reported without delay; the delay is loaded once a value within the limit has been seen.
    delayCounter = 0;
    acknowledgeLatch = setup.relayAfterAcknowledge != 0 ? 1 : 0;
    offText[0] = 0;
    onText[0] = 0;
    CopyText(channelName, setup.channelName);
    CopyText(channelUnit, setup.channelUnit);
    decimals = setup.decimals;
    formatBlock = setup.formatBlock;
    onDurationFlag = 0;
    defaultOnText = false;
    defaultOffText = false;
    IChannel* channel = nullptr;
    const auto given = [](const char16_t* text) { return text != nullptr && text[0] != 0; };
    if (type == kLower || type == kUpper) {
        setPoint = setup.setPoint;
        channel = setup.channel;
        timeSpan = 0;
        // Kind 1 gives the hysteresis in the channel's unit, anything else as a percentage of the
        // range: 5 percent of a range from 0 to 200 is 0.01 * 200 * 5 = 10.
        hysteresis = setup.hysteresisKind == 1
                         ? static_cast<double>(setup.hysteresis)
                         : 0.01 * (static_cast<double>(setup.rangeEnd) - setup.rangeStart) * setup.hysteresisPercent;
    } else if (type >= kAnalysis1 && type <= kAnalysis4) {
        channel = setup.channel;
        setPoint = setup.counterSetPoint;
        hysteresis = 0.0;
        timeSpan = 0;
    } else if (type == kGradient) {
        channel = setup.channel;
        setPoint = setup.setPoint;
        hysteresis = 0.0;
        // The ring holds the samples of the last 60 seconds; a longer span would
        // compare with samples it does not hold.
        timeSpan = static_cast<std::int16_t>(setup.timeSpan > kMaxTimeSpan ? kMaxTimeSpan : setup.timeSpan);
        // Old samples must not be compared with new ones, so the gradient stays silent until a
        // full time span of fresh samples has arrived.
        ring.fill(kInvalidSample);
        ringIndex = 0;
    } else {
        type = kOff;
        timeSpan = 0;
        acknowledgeLatch = 0;
    }
    // Analysis limits have an ON text only, on a duration when the channel
    // counts one.
    if (type != kOff) {
        const bool analysis = type >= kAnalysis1 && type <= kAnalysis4;
        if (analysis) onDurationFlag = setup.durationFlag;
        defaultOnText = !given(setup.onText);
        defaultOffText = !analysis && !given(setup.offText);
        if (!defaultOnText) CopyText(onText, setup.onText);
        if (!analysis && !defaultOffText) CopyText(offText, setup.offText);
        // This has to follow the assignments above, because the default texts are built from the
        // name, unit, decimals and set point.
        BuildDefaultTexts();
    }
    itsIChannel = channel;
    // Without a channel the limit is switched off, so Check returns before it reaches the channel
    // pointer.
    if (channel == nullptr) {
        type = kOff;
        delay = 0;
        relay = -1;
        alarmFlag = 0;
        messageFlag = 0;
        recordDuration = 0;
    } else {
        // The delay is counted in calls of Check, ten to the second: 3 seconds become 30.
        delay = static_cast<std::int32_t>(setup.delaySeconds) * 10;
        // Setup numbers 1 to 12; anything else means no relay.
        relay =
            setup.relayNumber >= 1 && setup.relayNumber <= 12 ? static_cast<std::int8_t>(setup.relayNumber - 1) : -1;
        eventLog = setup.saveEvent;
        alarmFlag = setup.alarmCycle;
        messageFlag = static_cast<std::int16_t>(setup.acknowledge);
        recordDuration = setup.recordDuration;
    }
    return 1;
}

std::uint8_t CLimit::Check(std::uint8_t tenth, std::uint8_t enabled) {
    std::uint8_t result = 0;
    if (type == kLower || type == kUpper)
        result = CheckSetPoint(enabled);
    else if (type >= kAnalysis1 && type <= kAnalysis4)
        result = CheckAnalysisLimit(static_cast<std::uint16_t>(type - kAnalysis1), enabled);
    else if (type == kGradient)
        result = CheckGradient(tenth, enabled);
    else
        return 0;
    state = result;
    // The relay stays on after the violation has ended until Confirm clears the unconfirmed mark.
    if (relay >= 0 && itsIRelais != nullptr)
        itsIRelais->SwitchRelay(static_cast<std::uint8_t>(relay), (result != 0 || *unconfirmed != 0) ? 1 : 0);
    if (result != 0) {
        const std::uint32_t tenths = GetTimeOverLimit();
        // The counter stops at its highest value instead of wrapping to 0.
        if (tenths != UINT32_MAX) SetTimeOverLimit(tenths + 1);
        // The channel needs no null test here, since each of the checks returns 0 when it is
        // missing.
        if (alarmFlag != 0) itsIChannel->SetStatusBits(meas::kKindCurrent, meas::kAlarmBit);
    }
    // The state byte still holds the result of the previous cycle, so it may be overwritten only
    // after both comparisons. Analysis limits post no OFF because they have no text for it.
    if (result == 0 && *stateByte == 1 && (type == kLower || type == kUpper || type == kGradient)) PostOff();
    if (result == 1 && *stateByte == 0) PostOn();
    *stateByte = result;
    return result;
}

void CLimit::PostOff() {
    // The 16 extra units make room for the duration, whose longest form, 1000 hours with its
    // leading space, takes 11.
    char16_t text[kTextLength + 16];
    WStrCopy(text, std::size(text), offText);
    if (recordDuration != 0) AppendDuration(text, std::size(text), GetTimeOverLimit() / 10);
    if (eventLog != 0) PostEvent(0.0, 0, kLimitEventClass, text, nullptr, nullptr, 0, nullptr, kDetailOff);
    if (messageFlag != 0) PostDisplayMessage(0.0, kMessageClass, 1, 0, text, -1, 1, nullptr);
}

void CLimit::PostOn() {
    SetTimeOverLimit(0);  // counts from the next cycle on
    if (eventLog != 0) PostEvent(0.0, 0, kLimitEventClass, onText, nullptr, nullptr, 0, nullptr, kDetailOn);
    if (messageFlag != 0)
        PostDisplayMessage(0.0, kMessageClass, 1, 0, onText, static_cast<std::int16_t>(index), 1, nullptr);
    // From here on Check keeps the relay switched on, even when the value returns within the
    // limit, until Confirm is called.
    if (acknowledgeLatch != 0) *unconfirmed = 1;
}

void CLimit::Confirm() { *unconfirmed = 0; }

std::uint8_t CLimit::CheckSetPoint(std::uint8_t enabled) {
    if (itsIChannel == nullptr) return 0;
    double v = 0.0;
    std::uint16_t status = 0;
    itsIChannel->GetKindValue(meas::kKindCurrent, &v, &status);
    // An invalid value counts as not violated but leaves the latch and the delay counter as they
    // are, so a latched violation is reported again with the next valid value, unless that value
    // releases it.
    if (status & kInvalidValue) return 0;
    std::uint8_t result = 0;
    const bool lower = type == kLower;
    const bool beyond = lower ? v < setPoint : v > setPoint;
    // The latch holds the violation inside the hysteresis band. With an upper limit of 100 and a
    // hysteresis of 5, a value of 101 sets it, 97 keeps it and 95 releases it.
    if (beyond || hysteresisLatch != 0) {
        if (delayCounter < 1) {
            // The latch is set even while the limit is disabled, so enabling it later reports a
            // standing violation at once.
            hysteresisLatch = 1;
            if (enabled != 0) {
                result = 1;
                itsIChannel->SetStatusBits(meas::kKindCurrent, lower ? kLowerBit : kUpperBit);
            }
        } else {
            --delayCounter;
        }
    } else {
        // A single value back within the limit before the delay has run out starts the whole delay
        // again.
        delayCounter = delay;
    }
    const bool released = lower ? setPoint + hysteresis <= v : v <= setPoint - hysteresis;
    if (released) {
        hysteresisLatch = 0;
        delayCounter = delay;
        result = 0;
    }
    return enabled != 0 ? result : 0;
}

// The delay for the checks without hysteresis. With a delay of 30, thirty calls in a row beyond
// the limit count down and the thirty-first returns true, as do the following ones until a call is
// not beyond.
bool CLimit::DelayElapsed(bool beyond) {
    if (!beyond) {
        delayCounter = delay;
        return false;
    }
    if (delayCounter < 1) return true;
    --delayCounter;
    return false;
}

std::uint8_t CLimit::CheckAnalysisLimit(std::uint16_t analysis, std::uint8_t enabled) {
    if (itsIChannel == nullptr) return 0;
    const std::uint32_t kind = meas::kKindAnalysis1 + analysis;
    double v = 0.0;
    std::uint16_t status = 0;
    itsIChannel->GetKindValue(kind, &v, &status);
    // The result is read back from the status bit and not taken from this comparison, so a bit
    // that is already set counts as a violation even while the limit is disabled.
    if (DelayElapsed(v > setPoint) && enabled != 0) itsIChannel->SetStatusBits(kind, kUpperBit);
    // The bit stays until the analysis restarts, so the limit stays violated for the period.
    return (itsIChannel->GetKindStatus(kind) & kUpperBit) != 0 ? 1 : 0;
}

std::uint8_t CLimit::CheckGradient(std::uint8_t tenth, std::uint8_t enabled) {
    if (itsIChannel == nullptr) return 0;
    // A sample is stored once a second, but the comparison below runs in every call, so the delay
    // still counts in tenths.
    if (tenth == 0) {
        double v = 0.0;
        std::uint16_t status = 0;
        itsIChannel->GetKindValue(meas::kKindCurrent, &v, &status);
        ringIndex = static_cast<std::int16_t>(ringIndex >= kRingSize - 1 ? 0 : ringIndex + 1);
        // An invalid value is stored as a marker instead of being skipped, because the distance
        // between two ring places must equal the seconds between them.
        ring[ringIndex] = (status & kInvalidValue) ? kInvalidSample : v;
    }
    // Looks back by the time span and wraps at the start of the ring: from index 5 with a span of
    // 10, -5 becomes kRingSize - 5.
    int j = ringIndex - timeSpan;
    if (j < 0) j += kRingSize;
    std::uint8_t result = 0;
    if (IsValidSample(ring[ringIndex]) && IsValidSample(ring[j])) {
        const double d = ring[ringIndex] - ring[j];
        // The sign of the set point chooses the direction: 2 asks for a rise of more than 2 over
        // the span, -2 for a fall of more than 2.
        const bool rise = setPoint > 0.0;
        if (DelayElapsed(rise ? d > setPoint : d < setPoint) && enabled != 0) {
            result = 1;
            itsIChannel->SetStatusBits(meas::kKindCurrent, rise ? kRiseBit : kFallBit);
        }
    }
    return enabled != 0 ? result : 0;
}

void CLimit::AccumulateAnalysis(std::int16_t analysis) {
    if (type == kOff || analysis < 0 || itsCAnalysisData == nullptr) return;
    std::uint8_t* entry = itsCAnalysisData->GetLimitEntry(index, analysis, 0);
    if (entry == nullptr) return;
    // The state is that of the latest Check, so the whole step is added or left out according to
    // that one result.
    if (state == 1)
        SRAMField::StoreU32(entry + kEntryViolationTime,
                            SRAMField::LoadU32(entry + kEntryViolationTime) + kViolationStep);
    // The pending count goes into both counters and is then cleared, so it is added just once. If
    // an early return above was taken, it waits for a later call.
    if (pendingCount != 0) {
        SRAMField::StoreU32(entry + kEntryCount, SRAMField::LoadU32(entry + kEntryCount) + pendingCount);
        SRAMField::StoreU32(entry + kEntryTotalCount, SRAMField::LoadU32(entry + kEntryTotalCount) + pendingCount);
        pendingCount = 0;
    }
}

void CLimit::ClearAnalysis(std::uint16_t analysis) {
    if (itsCAnalysisData == nullptr) return;
    std::uint8_t* entry = itsCAnalysisData->GetLimitEntry(index, static_cast<std::int16_t>(analysis), 0);
    if (entry == nullptr) return;
    entry[kEntryFlag] = 0;
    entry[kEntryFlag2] = 0;
    // The total count is deliberately absent from the fields reset here: it keeps running when the
    // period count starts again.
    SRAMField::StoreU32(entry + kEntryCount, 0);
    SRAMField::StoreU32(entry + kEntryViolationTime, 0);
}

/*
 * Turns one digital card input into stored state, events, totals and analysis counters. Measure
 * reads state and pulse count, writes them into the channel's part of the persistent record and,
 * by the configured function, drives control actions or posts events. Process then books what
 * Measure left behind, one target per call, so it belongs after Measure in the same cycle, with
 * the analyses before the totals. The remaining methods read, restore or clear the shadows bound
 * to the record and to the analysis entries.
 */
#include "firmware/measurement/CDigitalCh.hpp"

#include <cmath>
#include <cstdint>

#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/core/KeyboardBlockedFlag.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/IDigitalControl.hpp"
#include "firmware/measurement/MeasStatus.hpp"
#include "firmware/measurement/detail/ChannelValues.hpp"

using meas::LoadField;
using meas::StoreField;

namespace {
// The time one Process call books for an input that is on; ten such cycles make one second.
constexpr double kCycleSeconds = 0.1;
constexpr std::uint32_t kStateEventClass = 2;
constexpr std::uint32_t kMessageClass = 3;
constexpr std::uint32_t kMaxShownSeconds = 3600000;  // 1000 hours
constexpr std::uint8_t kTimeCounterBit = 0x80;       // entry counts operating time
}  // namespace

VT_CONCRETE_LINK_END(I_HAL_Anybus, CDigitalCh, itsI_HAL_Anybus);

// The channels' records lie one after another in the block: channel 2 starts at 6056 + 2 * 48 =
// 6152. The block is not copied, so it must outlive the channel.
CDigitalCh::CDigitalCh(std::uint16_t channelIndex, std::uint8_t* persistentBlock, CAnalysisData* analysisData)
    : FieldbusLink(this),
      record(persistentBlock + kRecordOffset + kRecordSize * channelIndex),
      index(channelIndex),
      itsCAnalysisData(analysisData) {
    recordState.Bind(record + kRecState);
    onDuringInterval.Bind(record + kRecOnDuringInterval);
    // Ten state bytes, one per tenth of a second, fill the record offsets 3 to 12.
    for (int t = 0; t < 10; ++t) tenthState[t].Bind(record + kRecTenthState + t);
    status.Bind(record + kRecStatus);
    lastQuantity.Bind(record + kRecQuantity);
    totalCounter.Bind(record + kRecTotal);
    // Needs index and itsCAnalysisData, which the initializer list has set by now.
    CDigitalCh::ReloadAnalysis();
}

// Binds the shadows of counter A and status to the entries of the current period. Without analysis
// data or an entry they are bound to null. Counter B has no shadow and is accessed directly in the
// entry.
void CDigitalCh::ReloadAnalysis() {
    for (std::uint16_t k = 0; k < 4; ++k) {
        std::uint8_t* entry = AnalysisEntry(k);
        counterA[k].Bind(entry != nullptr ? entry + kEntryCounterA : nullptr);
        entryStatus[k].Bind(entry != nullptr ? entry + kEntryStatus : nullptr);
    }
}

CDigitalCh::~CDigitalCh() {
    record = nullptr;
    ClearLinks();
}

void CDigitalCh::ClearLinks() {
    itsI_HAL_Anybus.CleanUp();
    itsCAnalysisData = nullptr;
    itsI_HAL_IOCards = nullptr;
    itsIDigitalControl = nullptr;
}

std::uint8_t* CDigitalCh::AnalysisEntry(std::uint16_t analysis) const {
    return itsCAnalysisData != nullptr
               ? itsCAnalysisData->GetDigitalEntry(index, static_cast<std::int16_t>(analysis), 0)
               : nullptr;
}

// The setup is copied, so the caller's block may go away afterwards; null leaves the old setup in
// force.
void CDigitalCh::SetSetup(const TDigitalChannelSetup* block) {
    if (block == nullptr) return;
    // Another function takes the card's count over afresh: pulses counted
    // while the channel did something else are no quantity of its own.
    if (block->function != setup.function) firstCycle = 1;
    setup = *block;
}

float CDigitalCh::GetOnPhaseSeconds() const { return LoadField<float>(record + kRecOnPhase); }

std::int32_t CDigitalCh::Measure(std::uint16_t /*index*/, std::uint64_t /*time*/, std::uint8_t tenth) {
    // Leaves before anything is touched, so a channel that is off keeps its last state, count and
    // on-phase in the record.
    if (setup.function == TDigitalChannelSetup::kOff) return -1;
    previous = current;
    std::uint16_t count = 0;
    std::uint8_t input = 0;
    // Without a card link both values stay 0 and the channel measures as off.
    if (itsI_HAL_IOCards != nullptr) itsI_HAL_IOCards->GetDigitalInput(index, &count, &input);
    const std::uint8_t state = input != 0 ? 1 : 0;
    if (!onPhaseTakenOver) {
        // The stored length is a float; it is counted on in whole tenths, which
        // neither drift nor stop growing.
        const float stored = GetOnPhaseSeconds();
        // Taken over once per object: a stored 12.3 s becomes 123 tenths. NaN, infinity, zero and
        // negative lengths start at 0.
        onPhaseTenths =
            std::isfinite(stored) && stored > 0.0f ? static_cast<std::uint32_t>(std::lround(stored * 10.0)) : 0;
        onPhaseTakenOver = true;
    }
    if (firstCycle != 0) {
        // A state or count from before a restart is no change.
        StoreField<std::uint16_t>(record + kRecCount, count);
        StoreField<std::uint16_t>(record + kRecPreviousCount, count);
        // Must come before recordState is overwritten below. An input that was on before the
        // restart and still is gives no rising edge, so its on-phase goes on growing.
        previous = recordState.Get() != 0 ? 1 : 0;
        firstCycle = 0;
    }
    if (tenth < 10) tenthState[tenth].Set(state);
    recordState.Set(state);
    current = state;
    // Latched: one cycle with the input on marks the whole interval until ResetInterval clears it.
    if (state != 0) onDuringInterval.Set(1);
    // The length is cleared when a new phase begins, not when the old one ends, so the finished
    // length stays readable while the input is off.
    if (previous == 0 && state == 1) {
        onPhaseTenths = 0;
        StoreField<float>(record + kRecOnPhase, 0.0f);
    }

    switch (setup.function) {
        case TDigitalChannelSetup::kControlInput:
            HandleControlInput(state, previous);
            break;
        case TDigitalChannelSetup::kOnOffEvent:
        case TDigitalChannelSetup::kEventAndOperatingTime:
            // On the falling edge the counter below is not advanced, so the event text shows the
            // length of the phase just ended.
            if (state != previous) PostTransitionEvent(state);
            if (state != 0) {
                // Stops at the largest value instead of wrapping to 0.
                if (onPhaseTenths < UINT32_MAX) ++onPhaseTenths;
                StoreField<float>(record + kRecOnPhase, static_cast<float>(onPhaseTenths / 10.0));
            }
            break;
        case TDigitalChannelSetup::kPulseCounter:
            // The old count has to move to the previous field before the new one replaces it;
            // Process counts pulses as the difference. In a first cycle both fields already hold
            // the new count, which gives 0 pulses.
            StoreField<std::uint16_t>(record + kRecPreviousCount, LoadField<std::uint16_t>(record + kRecCount));
            StoreField<std::uint16_t>(record + kRecCount, count);
            break;
        default:
            break;
    }
    return 0;
}

// Blocking the keyboard and switching an analysis input follow the level and are passed on in each
// cycle. Setting the clock and changing the group react to the rising edge, or they would repeat
// for as long as the input is on. Keyboard blocking works without a control link.
void CDigitalCh::HandleControlInput(std::uint8_t state, std::uint8_t previousState) {
    const bool rising = previousState == 0 && state != 0;
    const std::uint32_t action = setup.controlAction;
    if (action == TDigitalChannelSetup::kBlockKeyboard) {
        SetKeyboardBlockedFlag(state);
    } else if (itsIDigitalControl == nullptr) {
        return;
    } else if (action == TDigitalChannelSetup::kTimeSynchronization) {
        if (rising) itsIDigitalControl->RoundClockToMinute();
    } else if (action == TDigitalChannelSetup::kChangeGroup) {
        if (rising) itsIDigitalControl->ChangeGroup(setup.group);
    } else if (action >= TDigitalChannelSetup::kAnalysis1 && action <= TDigitalChannelSetup::kAnalysis4) {
        itsIDigitalControl->SetAnalysisInput(static_cast<std::uint16_t>(action - TDigitalChannelSetup::kAnalysis1),
                                             state);
    }
}

void CDigitalCh::PostTransitionEvent(std::uint8_t on) {
    char16_t text[64];
    WStrNCopy(text, on != 0 ? setup.onText : setup.offText, 40);
    if (on == 0 && setup.recordDuration != 0) {
        // Rounds to whole seconds: 36754 tenths give 3675 s, shown as 1h01:15, while 36755 tenths
        // give 3676 s. Exactly 3600000 s still prints as 1000h00:00.
        const std::uint32_t seconds = onPhaseTenths / 10 + (onPhaseTenths % 10 >= 5 ? 1 : 0);
        const std::size_t used = WStrLen(text);
        if (seconds > kMaxShownSeconds)
            WStrCat(text, std::size(text), u" >1000h");
        else
            WStrPrintf(text + used, std::size(text) - used, u" %3dh%02d:%02d", static_cast<int>(seconds / 3600),
                       static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
    }
    if (setup.saveEvent != 0) PostEvent(0.0, 0, kStateEventClass, text, nullptr, nullptr, 0, nullptr, 0);
    if (setup.message != 0) PostDisplayMessage(0.0, kMessageClass, 1, 0, text, -1, 1, nullptr);
}

// Adds to both counters of the entry: A through its shadow, B in place. ResetAnalysis and
// PrepareAnalysis clear A but leave B running.
void CDigitalCh::AddToAnalysis(std::uint16_t analysis, double quantity) {
    std::uint8_t* entry = AnalysisEntry(analysis);
    if (entry == nullptr) return;
    counterA[analysis].Set(counterA[analysis].Get() + quantity);
    StoreField<double>(entry + kEntryCounterB, LoadField<double>(entry + kEntryCounterB) + quantity);
}

void CDigitalCh::Process(std::int16_t target, std::uint64_t /*time*/, std::uint8_t /*tenth*/) {
    if (target == meas::kTargetPublish || target < meas::kTargetTotals || target > 3) return;
    const bool totals = target == meas::kTargetTotals;
    // For the totals target -1 this becomes 65535, so it may be used as an index only in the
    // branches where totals is false.
    const auto analysis = static_cast<std::uint16_t>(target);
    switch (setup.function) {
        case TDigitalChannelSetup::kPulseCounter: {
            const std::uint16_t count = LoadField<std::uint16_t>(record + kRecCount);
            // The card counts in 16 bits: a wrap from 65535 to 0 is one pulse.
            const std::uint16_t pulses =
                static_cast<std::uint16_t>(count - LoadField<std::uint16_t>(record + kRecPreviousCount));
            // With a previous count of 65534 and a new count of 3 the difference is 5 pulses; a
            // weight of 0.5 makes that 2.5.
            const double quantity = pulses * static_cast<double>(setup.pulseWeight);
            if (totals) {
                totalCounter.Set(totalCounter.Get() + quantity);
                lastQuantity.Set(quantity);
                // Marks the pulses as booked. An analysis processed after this in the same cycle
                // would find a difference of 0 and lose them.
                StoreField<std::uint16_t>(record + kRecPreviousCount, count);
            } else {
                AddToAnalysis(analysis, quantity);
                entryStatus[analysis].Set(entryStatus[analysis].Get() & static_cast<std::uint8_t>(~kTimeCounterBit));
            }
            break;
        }
        case TDigitalChannelSetup::kOperatingTime:
        case TDigitalChannelSetup::kEventAndOperatingTime:
            if (totals) {
                if (current != 0) totalCounter.Set(totalCounter.Get() + kCycleSeconds);
                lastQuantity.Set(current != 0 ? kCycleSeconds : 0.0);
            } else {
                // Set even while the input is off, so the entry is marked as operating time before
                // the first tenth is added.
                entryStatus[analysis].Set(entryStatus[analysis].Get() | kTimeCounterBit);
                if (current != 0) AddToAnalysis(analysis, kCycleSeconds);
            }
            break;
        case TDigitalChannelSetup::kQuantityFromTime: {
            // The weight acts as a quantity per second: 5.0 gives 0.5 per cycle.
            const double quantity = current != 0 ? setup.pulseWeight * kCycleSeconds : 0.0;
            if (totals) {
                totalCounter.Set(totalCounter.Get() + quantity);
                lastQuantity.Set(quantity);
            } else {
                AddToAnalysis(analysis, quantity);
            }
            break;
        }
        default:
            break;
    }
}

void CDigitalCh::GetValue(double* value, std::uint16_t* statusWord) {
    *value = recordState.Get() != 0 ? 1.0 : 0.0;
    *statusWord = status.Get();
}

// Kinds not handled here read as 0 with status 0. The three interval kinds have no value of their
// own and deliver just the status.
void CDigitalCh::GetKindValue(std::uint32_t kind, double* value, std::uint16_t* statusWord) {
    *value = 0.0;
    *statusWord = 0;
    switch (kind) {
        case meas::kKindCurrent:
            GetValue(value, statusWord);
            break;
        case meas::kKindIntervalMin:
        case meas::kKindIntervalMax:
        case meas::kKindIntervalAvg:
            *statusWord = status.Get();
            break;
        case meas::kKindTotal:
            *value = totalCounter.Get();
            break;
        case meas::kKindLastQuantity:
            *value = lastQuantity.Get();
            *statusWord = status.Get();
            break;
        default:
            // Kinds 5 to 8 map to the analysis indices 0 to 3.
            if (IsAnalysisKind(kind)) {
                *value = counterA[kind - 5].Get();
                *statusWord = entryStatus[kind - 5].Get();
            }
            break;
    }
}

std::uint16_t CDigitalCh::GetKindStatus(std::uint32_t kind) {
    return IsAnalysisKind(kind) ? entryStatus[kind - 5].Get() : 0;
}

// The status is one byte, so mask bits 8 to 15 are dropped; kinds other than 5 to 8 are ignored.
void CDigitalCh::SetStatusBits(std::uint32_t kind, std::uint16_t mask) {
    if (IsAnalysisKind(kind)) entryStatus[kind - 5].Set(entryStatus[kind - 5].Get() | static_cast<std::uint8_t>(mask));
}

void CDigitalCh::ClearStatusBits(std::uint32_t kind, std::uint16_t mask) {
    if (IsAnalysisKind(kind)) entryStatus[kind - 5].Set(entryStatus[kind - 5].Get() & static_cast<std::uint8_t>(~mask));
}

// Reports whether the input was on at some time in the interval, not its present state.
void CDigitalCh::GetStorageValues(double* first, double* second, std::uint16_t* statusWord) {
    *first = onDuringInterval.Get() != 0 ? 1.0 : 0.0;
    *second = 0.0;
    *statusWord = status.Get();
}

void CDigitalCh::GetTenthValue(std::uint8_t tenth, float* value, std::uint16_t* statusWord) {
    *value = tenth < 10 && tenthState[tenth].Get() != 0 ? 1.0f : 0.0f;
    *statusWord = status.Get();
}

// An input that is still on sets the latch again at the next Measure.
void CDigitalCh::ResetInterval() {
    onDuringInterval.Set(0);
    status.Set(0);
    SetResetPending(0);
}

// Values come in as double; 0.5 and above count as on, and the upper status byte is dropped.
void CDigitalCh::SetValue(double value, std::uint16_t statusWord) {
    status.Set(static_cast<std::uint8_t>(statusWord));
    recordState.Set(value >= 0.5 ? 1 : 0);
}

void CDigitalCh::RestoreKindValue(std::uint32_t kind, double value, std::uint8_t statusByte) {
    switch (kind) {
        case meas::kKindCurrent:
            recordState.Set(value >= 0.5 ? 1 : 0);
            status.Set(statusByte);
            break;
        case meas::kKindIntervalMin:
        case meas::kKindIntervalMax:
        case meas::kKindIntervalAvg:
            status.Set(statusByte);
            break;
        case meas::kKindTotal:
            totalCounter.Set(value);
            status.Set(statusByte);
            break;
        case meas::kKindLastQuantity:
            lastQuantity.Set(value);
            status.Set(statusByte);
            break;
        default:
            if (IsAnalysisKind(kind)) {
                counterA[kind - 5].Set(value);
                entryStatus[kind - 5].Set(statusByte);
            }
            break;
    }
}

void CDigitalCh::ResetAnalysis(std::uint16_t analysis) {
    std::uint8_t* entry = analysis < 4 ? AnalysisEntry(analysis) : nullptr;
    if (entry == nullptr) return;
    entryStatus[analysis].Set(0);
    counterA[analysis].Set(0.0);
    const std::uint32_t f = setup.function;
    // Relies on the numeric order of the function codes: a code placed between these two makes the
    // entry active.
    entry[kEntryActive] = f >= TDigitalChannelSetup::kPulseCounter && f <= TDigitalChannelSetup::kQuantityFromTime;
}

void CDigitalCh::SetRunningCounter(double value) {
    meas::SetRunningCounters([this](std::uint16_t k) { return AnalysisEntry(k); }, kEntryCounterB, value);
}

// Clears like ResetAnalysis but leaves the entry inactive whatever the function is.
void CDigitalCh::PrepareAnalysis(std::uint16_t analysis) {
    std::uint8_t* entry = analysis < 4 ? AnalysisEntry(analysis) : nullptr;
    if (entry == nullptr) return;
    entryStatus[analysis].Set(0);
    counterA[analysis].Set(0.0);
    entry[kEntryActive] = 0;
}

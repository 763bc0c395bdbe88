// The engine's digital channels, limits, outputs and relays: their creation,
// setup, their steps of the measuring cycle and the control inputs.

#include <bitset>
#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/CLimit.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/COutput.hpp"
#include "firmware/measurement/CRelais.hpp"

using namespace meas;

namespace {
// Builds and runs the parts of the engine that react to values: digital channels, limits, outputs
// and relays. CreateLimitParts makes them and DeleteLimitParts removes them, while the setup
// methods look a part up by number and pass settings on. In each cycle the digital channels are
// measured first, then the limits are checked, and after them the outputs are updated. Digital
// inputs set up as control inputs steer the engine itself: they can stop storage, switch limit
// monitoring off, or be published as a bit mask that other threads read.
constexpr int kOutputs = 2;
constexpr std::uint16_t kFirstPanelDigital = 0;  // digital inputs 0 to 5 on the power supply card
constexpr std::uint16_t kFirstCardDigital = 6;   // digital inputs 6 to 13 on the digital card in slot 5
constexpr std::uint32_t kDigitalSlot = 5;

// Takes the pointer by reference so that it is null afterwards. Later null checks then skip the
// part, and a second call does nothing.
template <class T>
void Destroy(T*& object) {
    delete object;
    object = nullptr;
}
}  // namespace

void CMeasurement::CreateLimitParts(std::uint8_t tagFlag, I_HAL_IOCards* cards) {
    cRelais = TaggedNewObject<CRelais>("CMeasurement::cRelais", tagFlag, formatBlock);
    // The relays come first because the limits created below are handed itsIRelais. pVar,
    // itsCAnalysisData and formatBlock are passed to the new parts, so they have to be set before
    // this method runs.
    if (cRelais != nullptr) {
        cRelais->SetItsI_HAL_IOCards(cards);
        itsIRelais = cRelais;
    }
    for (std::uint16_t i = 0; i < kDigitalChannels; ++i) {
        CDigitalCh* channel =
            TaggedNewObject<CDigitalCh>("CMeasurement::cDigitalCh[i", tagFlag, i, pVar, itsCAnalysisData);
        cDigitalCh[i] = channel;
        // Digital channels follow the analog ones in the table, so digital channel 2 sits at
        // kAnalogChannels + 2. A failed creation leaves a null entry, which the loops over the
        // table skip.
        channelTable[kAnalogChannels + i] = channel;
        if (channel == nullptr) continue;
        channel->SetItsI_HAL_IOCards(cards);
        channel->AttachItsI_HAL_Anybus(GetItsI_HAL_Anybus());
        channel->SetItsCMeasurement(this);
        channel->SetItsIDigitalControl(this);
    }
    for (std::uint16_t j = 0; j < kOutputs; ++j) {
        cOutput[j] = TaggedNewObject<COutput>("CMeasurement::cOutput[i]", tagFlag, j);
        if (cOutput[j] != nullptr) cOutput[j]->SetItsI_HAL_IOCards(cards);
    }
    for (std::uint16_t l = 0; l < kLimits; ++l) {
        cLimit[l] = TaggedNewObject<CLimit>("CMeasurement::cLimit[i]", tagFlag, l, pVar, itsCAnalysisData);
        if (cLimit[l] != nullptr) cLimit[l]->SetItsIRelais(itsIRelais);
    }
}

void CMeasurement::DeleteLimitParts() {
    // Compared before Destroy sets cRelais to null. A relay interface that came from elsewhere is
    // left in place.
    if (itsIRelais == cRelais) itsIRelais = nullptr;
    Destroy(cRelais);
    for (std::uint16_t i = 0; i < kDigitalChannels; ++i) {
        // The table entry goes first, so the table never points to a deleted channel. The table
        // itself owns nothing; cDigitalCh does.
        channelTable[kAnalogChannels + i] = nullptr;
        Destroy(cDigitalCh[i]);
    }
    for (auto& output : cOutput) Destroy(output);
    for (auto& limit : cLimit) Destroy(limit);
}

// The cards must be set before this call, as the pointer is used unchecked. Channels are only
// marked as present here, never as absent: slot 5 with a digital card gives channels 6 to 13, a
// power supply with inputs gives 0 to 5.
void CMeasurement::MarkAvailableDigitalChannels() {
    const auto mark = [this](std::uint16_t first, std::uint16_t count) {
        for (std::uint16_t i = first; i < first + count; ++i)
            if (cDigitalCh[i] != nullptr) cDigitalCh[i]->SetHardwarePresent(1);
    };
    if (itsI_HAL_IOCards->GetCardType(kDigitalSlot) == kCardDigital) mark(kFirstCardDigital, 8);
    if (itsI_HAL_IOCards->GetCardType(0) == kCardPowerSupplyInputs) mark(kFirstPanelDigital, 6);
}

// A number out of range and a channel that was never created both give null, so callers need just
// one check. GetLimit and GetOutput follow the same rule.
CDigitalCh* CMeasurement::GetDigitalChannel(std::uint16_t index) const {
    return index < kDigitalChannels ? cDigitalCh[index] : nullptr;
}

CLimit* CMeasurement::GetLimit(std::uint16_t limit) const { return limit < kLimits ? cLimit[limit] : nullptr; }

COutput* CMeasurement::GetOutput(std::uint16_t output) const { return output < kOutputs ? cOutput[output] : nullptr; }

// ---- Setup (manager's thread, engine idle) ---------------------------------------------

bool CMeasurement::SetupDigitalChannel(std::uint16_t channel, const TDigitalChannelSetup* setup) {
    CDigitalCh* digital = GetDigitalChannel(channel);
    if (digital == nullptr || setup == nullptr) return false;
    digital->SetSetup(setup);
    return true;
}

bool CMeasurement::SetupLimit(std::uint16_t limit, const TLimitSetup& values, std::uint16_t channelNumber) {
    CLimit* target = GetLimit(limit);
    if (target == nullptr) return false;
    // The caller's values are copied because two fields are filled in here: the channel, looked up
    // by its number, and the format block. Whatever the caller put in them is replaced.
    TLimitSetup setup = values;
    setup.channel = GetChannel(channelNumber);
    setup.formatBlock = formatBlock;
    target->Setup(setup);
    return true;
}

bool CMeasurement::SetupOutput(std::uint16_t output, std::uint32_t signal, std::uint16_t channelNumber, float start,
                               float end, float filter, std::uint8_t namur, std::uint16_t errorBehaviour,
                               float errorValue, float measured1, float wanted1, float measured2, float wanted2) {
    COutput* target = GetOutput(output);
    if (target == nullptr) return false;
    target->SetupOutput(signal, GetChannel(channelNumber), start, end, filter, namur, errorBehaviour, errorValue,
                        measured1, wanted1, measured2, wanted2);
    return true;
}

bool CMeasurement::SetupPulseOutput(std::uint16_t output, std::uint32_t signal, std::uint16_t channelNumber,
                                    float pulseValue, std::uint16_t widthMode, float widthMs) {
    COutput* target = GetOutput(output);
    if (target == nullptr) return false;
    target->SetupPulseOutput(signal, GetChannel(channelNumber), pulseValue, widthMode, widthMs);
    return true;
}

void CMeasurement::SetMemoryWarning(std::uint16_t percent, std::int16_t relay) {
    if (cRelais == nullptr) return;
    cRelais->SetMemoryWarningRelay(relay);
    cRelais->SetMemoryWarningLevel(percent);
}

// ---- Control inputs (measurement thread) ------------------------------------------------

void CMeasurement::RoundClockToMinute() {
    if (IClock* clock = GetItsIClock()) clock->RoundToMinute();
}

void CMeasurement::ChangeGroup(std::uint16_t group) {
    // The graphic manager is reached through the measurement manager, so the request is dropped if
    // either is missing.
    IMeasurementSysMgr* manager = GetItsIMeasurementSysMgr();
    IGraphicSysMgr* graphic = manager != nullptr ? manager->GetItsIGraphicSysMgr() : nullptr;
    if (graphic == nullptr) return;
    auto* event = new (std::nothrow) evChangeGroup(group);
    if (event != nullptr && !static_cast<RtReactive*>(graphic)->GenerateDefaultEvent(event)) delete event;
}

bool CMeasurement::IsStorageStoppedByInput() const {
    // Storage stops only if at least one input is set up to start recording and all such inputs
    // are low. With none set up the result is false and storage runs; with one low and one high it
    // runs too.
    bool any = false;
    for (const CDigitalCh* channel : cDigitalCh) {
        if (channel == nullptr) continue;
        const TDigitalChannelSetup* setup = channel->GetSetupBlock();
        if (setup->function != TDigitalChannelSetup::kControlInput ||
            setup->controlAction != TDigitalChannelSetup::kStartRecording)
            continue;
        if (channel->GetState() != 0) return false;  // one high input is enough to store
        any = true;
    }
    return any;
}

// Any thread: the cycle publishes which control actions have a high input.
std::uint8_t CMeasurement::IsControlInputHigh(std::uint32_t action) const {
    // Bit n stands for action n: with action 2 high the mask holds 4, and 4 >> 2 gives 1. Actions
    // above kBlockKeyboard have no bit in the mask, so asking for one gives 0.
    return (highControlInputs.load(std::memory_order_relaxed) >> action) & 1u;
}

std::uint8_t CMeasurement::IsBlockSetupInputHigh() const {
    return IsControlInputHigh(TDigitalChannelSetup::kBlockSetup);
}

std::uint8_t CMeasurement::IsScreensaverInputHigh() const {
    return IsControlInputHigh(TDigitalChannelSetup::kScreensaverOn);
}

std::uint8_t CMeasurement::IsBlockKeysInputHigh() const {
    return IsControlInputHigh(TDigitalChannelSetup::kBlockKeyboard);
}

std::uint8_t CMeasurement::GetDigitalState(std::uint8_t channel) const {
    const CDigitalCh* digital = GetDigitalChannel(channel);
    return digital != nullptr ? digital->GetState() : 0;
}

std::uint8_t CMeasurement::IsDigitalHardwarePresent(std::uint16_t channel) const {
    const CDigitalCh* digital = GetDigitalChannel(channel);
    return digital != nullptr ? digital->IsHardwarePresent() : 0;
}

// ---- Cycle steps (measurement thread) ---------------------------------------------------

void CMeasurement::ProcessDigitalChannels(std::uint64_t time, std::uint8_t tick) {
    // The mask is collected in a local variable and stored once, so a reader on another thread
    // sees the result of a whole pass and never a half-built one.
    std::uint8_t high = 0;
    for (std::uint16_t i = 0; i < kDigitalChannels; ++i) {
        CDigitalCh* channel = cDigitalCh[i];
        if (channel == nullptr) continue;
        channel->Measure(i, time, tick);
        channel->Process(kTargetPublish, time, tick);
        const TDigitalChannelSetup* setup = channel->GetSetupBlock();
        if (setup->function == TDigitalChannelSetup::kControlInput &&
            setup->controlAction <= TDigitalChannelSetup::kBlockKeyboard && channel->GetState() != 0)
            high = static_cast<std::uint8_t>(high | (1u << setup->controlAction));
    }
    highControlInputs.store(high, std::memory_order_relaxed);
}

void CMeasurement::CheckLimits(std::uint8_t tick) {
    // One pass over the control inputs: monitoring off for all, or for single limits.
    bool allOff = false;
    std::bitset<kLimits> off;
    for (const CDigitalCh* channel : cDigitalCh) {
        // These inputs act when low, so high ones are passed over. One low input is enough to
        // switch monitoring off, unlike the storage inputs, where one high input is enough to
        // store.
        if (channel == nullptr || channel->GetState() != 0) continue;
        const TDigitalChannelSetup* setup = channel->GetSetupBlock();
        if (setup->function != TDigitalChannelSetup::kControlInput) continue;
        if (setup->controlAction == TDigitalChannelSetup::kLimitMonitoring) allOff = true;
        // The range is tested first because std::bitset::set throws for a position outside the
        // set.
        if (setup->controlAction == TDigitalChannelSetup::kSingleLimit && setup->limit >= 0 && setup->limit < kLimits)
            off.set(static_cast<std::size_t>(setup->limit));
    }
    bool violated = false;
    for (std::uint16_t l = 0; l < kLimits; ++l) {
        if (cLimit[l] == nullptr) continue;
        // The condition covers both ways of switching off. A limit that is off still gets its
        // Check call, with enabled 0, so it takes part in every cycle.
        const std::uint8_t enabled = allOff || off.test(l) ? 0 : 1;
        if (cLimit[l]->Check(tick, enabled) != 0) violated = true;
    }
    // With monitoring off for all limits the flag is forced to 0, whatever the single checks
    // returned.
    limitFlag.store(violated && !allOff ? 1 : 0, std::memory_order_relaxed);
}

void CMeasurement::ProcessOutputs() {
    for (COutput* output : cOutput)
        if (output != nullptr) output->Update();
}

// Called with an analysis number and also with kTargetTotals, in both cases only on tick 0.
void CMeasurement::AccumulateLimitAnalyses(std::int16_t analysis) {
    for (CLimit* limit : cLimit)
        if (limit != nullptr) limit->AccumulateAnalysis(analysis);
}

void CMeasurement::ClearLimitAnalyses(std::uint16_t analysis) {
    for (CLimit* limit : cLimit)
        if (limit != nullptr) limit->ClearAnalysis(analysis);
}

void CMeasurement::ConfirmLimitMessage(std::uint16_t limit) {
    // Only the low byte of the event's limit number counts.
    const std::uint8_t number = static_cast<std::uint8_t>(limit);
    // An event for limit 258, which is 0x0102, therefore confirms limit 2. A number without a
    // limit is ignored.
    if (number < kLimits && cLimit[number] != nullptr) cLimit[number]->Confirm();
}

// The engine's queries and commands for displays, menus, the service
// commands and the measurement manager: value queries, calibration, relay
// test and simulation, analysis resets and card reports.

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/measurement/CAnalogCh.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/CLimit.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/COutput.hpp"
#include "firmware/measurement/CRelais.hpp"
#include "firmware/measurement/detail/Field.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

using namespace meas;

namespace {

// Answers queries and carries out commands that come from outside the measuring cycle. Simple
// queries read channels, outputs, analysis data or card records directly. Commands that must not
// cut into a cycle are packed into request events; DispatchEvent hands these to TakeEngineRequest,
// so they run between cycles and in the order they were queued. Simulation relies on that order:
// the measurement is stopped first, then the simulated value is applied, and the end of the last
// simulation starts the measurement again. Calibration works through chart events and a flag that
// the caller waits for.
constexpr std::uint8_t kCodeFailed = 9;
// RelayTest takes an answer below this value as success.
constexpr std::uint32_t kCardAnswerLimit = 0x80;
// Together with the 10 ms pause this limits a wait for the calibration flag to about 200 ms.
constexpr int kCalibrationWaits = 20;
constexpr std::uint32_t kCalibrationWaitMs = 10;
constexpr std::uint16_t kStatusInvalid = 4;

// GUI texts of the measurement's messages and event-log entries.
constexpr std::uint16_t kTextSimulationStarted = 375;
constexpr std::uint16_t kTextSimulationEnded = 376;
constexpr std::uint16_t kTextAnalogCardFault = 382;
constexpr std::uint16_t kTextDigitalCardFault = 383;
constexpr std::uint16_t kTextPowerSupplyFault = 384;
constexpr std::uint16_t kTextNotCalibrated = 386;
constexpr std::uint32_t kSimulationEventClass = 6;

// Requests queued to the engine's thread.
constexpr std::uint8_t kRequestResetAnalysis = 1;
constexpr std::uint8_t kRequestOutputSimulation = 2;
constexpr std::uint8_t kRequestResetOutputSimulation = 3;
constexpr std::uint8_t kRequestDigitalCounter = 4;
constexpr std::uint8_t kRequestStartStorage = 5;
constexpr std::uint8_t kRequestAnalogCounter = 6;
constexpr std::uint8_t kRequestRelaySimulation = 7;
constexpr std::uint8_t kRequestEndRelaySimulation = 8;
// Lies outside the relay numbers 0 to 11, so it cannot be mistaken for a single relay.
constexpr std::uint16_t kAllRelays = 0xFFFF;
constexpr std::uint16_t kRelayCount = 12;

// One event class serves all the small requests; kind tells which fields count. It shares its id
// with LimitLevelsRequest, so the id alone does not tell the two apart and TakeEngineRequest tests
// the class.
class EngineRequest final : public RtEvent {
public:
    EngineRequest(std::uint8_t kind, std::uint16_t index, std::uint8_t flag, double value)
        : kind(kind), flag(flag), index(index), value(value) {
        SetId(CMeasurement::kEngineRequestId);
    }
    bool IsTypeOf(std::int16_t id) const override { return id == CMeasurement::kEngineRequestId; }
    std::uint8_t kind;
    std::uint8_t flag;
    std::uint16_t index;
    double value;
    // Not owned by the request. The memory has to exist until the engine's thread has taken the
    // event.
    IMemory* memory = nullptr;  // the memory whose storage a request starts
};

// The limits' new levels, in one event (the engine request's id).
class LimitLevelsRequest final : public RtEvent {
public:
    // The levels are copied into the event, so the caller's structure may go out of use as soon as
    // the request is queued.
    explicit LimitLevelsRequest(const CMeasurement::TLimitLevels& given) : levels(given) {
        SetId(CMeasurement::kEngineRequestId);
    }
    bool IsTypeOf(std::int16_t id) const override { return id == CMeasurement::kEngineRequestId; }
    CMeasurement::TLimitLevels levels;
};

// Card record: two texts of 26 bytes, the card state after them.
constexpr std::size_t kCardText1Offset = 12;
// The second text follows the first directly: 12 + 26 = 38.
constexpr std::size_t kCardText2Offset = 38;
constexpr std::size_t kCardTextField = 26;
constexpr std::size_t kCardStateOffset = 144;
constexpr std::uint32_t kCardDefective = 1;
constexpr std::uint32_t kCardNotCalibrated = 2;

std::u16string Text(vt::params::Language language, std::uint16_t id) {
    return std::u16string(vt::params::GuiText(vt::params::DisplayLanguage(language), id));
}

// The text id names a format into which the slot number is printed. The result is cut to the 128
// units of the buffer, terminator included.
void PostCardMessage(vt::params::Language language, std::uint16_t textId, int number, std::uint32_t msgClass,
                     std::uint32_t secondClass, std::uint32_t seconds, const char16_t* code) {
    const std::u16string format = Text(language, textId);
    char16_t text[128];
    WStrPrintf(text, std::size(text), format.c_str(), number);
    PostDisplayMessage(0.0, msgClass, secondClass, seconds, text, -1, 0, code);
}

vt::params::Language DisplayLanguage(const vt::params::ModuleFormat* format) {
    return format != nullptr ? vt::format::Load(format->language) : vt::params::kEnglish;
}

std::uint32_t CardState(const TCardInfo* record) {
    return LoadField<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(record) + kCardStateOffset);
}

}  // namespace

// ---- Value queries --------------------------------------------------------------------

void CMeasurement::GetActValue(std::uint32_t channelKind, std::uint16_t index, std::uint32_t valueKind, double* value,
                               std::uint16_t* status) const {
    *value = 0.0;
    *status = 0;
    Family family;
    // Kinds 2 and 3 both lead to the math channels. An unknown kind gives value 0 with status 0,
    // whereas a known kind without a channel gives kStatusInvalid.
    switch (channelKind) {
        case 0:
            family = kAnalog;
            break;
        case 1:
            family = kDigital;
            break;
        case 2:
        case 3:
            family = kMath;
            break;
        default:
            return;
    }
    CChannel* channel = const_cast<CChannel*>(FormulaChannel(family, index));
    if (channel == nullptr) {
        *status = kStatusInvalid;
        return;
    }
    channel->GetKindValue(valueKind, value, status);
}

// ---- Calibration ----------------------------------------------------------------------

bool CMeasurement::StartCalibration() {
    if (calibration.load(std::memory_order_relaxed) == 0) {
        auto* event = new evStartCalibration();
        if (!RtReactive::GenerateDefaultEvent(event)) delete event;
        for (int i = 0; i < kCalibrationWaits && calibration.load(std::memory_order_relaxed) == 0; ++i) {
            DelayMs(kCalibrationWaitMs);
        }
    }
    return calibration.load(std::memory_order_relaxed) != 0;
}

// The counterpart of StartCalibration, with the same wait and the same rule about threads. True
// means that the flag is cleared; the chart then still has to pass through waiting for the cards
// and ready before it measures again.
bool CMeasurement::StopCalibration() {
    if (calibration.load(std::memory_order_relaxed) != 0) {
        auto* event = new evStopCalibration();
        if (!RtReactive::GenerateDefaultEvent(event)) delete event;
        for (int i = 0; i < kCalibrationWaits && calibration.load(std::memory_order_relaxed) != 0; ++i) {
            DelayMs(kCalibrationWaitMs);
        }
    }
    return calibration.load(std::memory_order_relaxed) == 0;
}

bool CMeasurement::HasDigitalCard() const {
    return itsI_HAL_IOCards != nullptr && itsI_HAL_IOCards->GetCardType(5) == kCardDigital;
}

// The cards' relay test switches by card and mask: relays 1 to 6 are the
// power supply's (card 0), 7 to 12 the digital card's (card 5).
bool CMeasurement::RelayTest(std::uint32_t relay, bool on, std::uint8_t* code) {
    // Without permission or cards, code is left as it was. In all other cases it starts as failed
    // and becomes 0 as soon as one card answers below the limit.
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    *code = kCodeFailed;
    auto forward = [&](std::uint32_t card, std::uint8_t mask) {
        if (itsI_HAL_IOCards->Op33(card, mask, on ? mask : 0) < kCardAnswerLimit) *code = 0;
    };
    // Relay 0 stands for all: mask 0x3F covers the six relays of a card. With both cards present,
    // an answer from one of them is enough for success.
    if (relay == 0) {
        forward(0, 0x3F);
        if (HasDigitalCard()) forward(5, 0x3F);
    } else if (relay <= 6) {
        forward(0, static_cast<std::uint8_t>(1u << (relay - 1)));
    } else if (relay <= 12 && HasDigitalCard()) {
        // Relay 9 becomes bit 9 - 7 = 2 of the digital card, mask 4. A number above 12, or above 6
        // without a digital card, reaches no card and keeps the failure code.
        forward(5, static_cast<std::uint8_t>(1u << (relay - 7)));
    }
    return *code == 0;
}

bool CMeasurement::CalRelayOn(std::uint32_t relay, std::uint8_t* code) { return RelayTest(relay, true, code); }
bool CMeasurement::CalRelayOff(std::uint32_t relay, std::uint8_t* code) { return RelayTest(relay, false, code); }

// Bits 0 to 5 the power supply's inputs, 6 to 13 those of the digital card.
// Both words start at 0, so a card that writes none reports nothing unset.
bool CMeasurement::CalReadDigitalInputs(std::uint32_t* mask, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    std::uint32_t base = 0;
    std::uint32_t card = 0;
    *code = static_cast<std::uint8_t>(itsI_HAL_IOCards->Op12(0, &base, 0));
    // Only the power supply's answer decides the code and the result. With base 0x05 and card 0x81
    // the mask is 0x05 | 0x2040 = 0x2045, meaning inputs 0, 2, 6 and 13.
    if (HasDigitalCard()) itsI_HAL_IOCards->Op12(5, &card, 0);
    *mask = (base & 0x3F) | ((card & 0xFF) << 6);
    return *code == 0;
}

bool CMeasurement::CalSetAnalogOutput(std::uint16_t output, float current, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    *code = static_cast<std::uint8_t>(itsI_HAL_IOCards->SetAnalogOutput(5, output, current));
    return *code == 0;
}

bool CMeasurement::ServiceKSEEPROM(std::uint16_t selector, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    // Selector 3 becomes slot 1 and selector 7 slot 5. Selectors 0, 2 and those above 7 are
    // refused with kCodeFailed before a card is addressed.
    const bool known = selector == 1 || (selector >= 3 && selector <= 7);
    // Selector 1 is the power supply (card 0), 3 to 7 the slots 1 to 5.
    *code = known ? static_cast<std::uint8_t>(itsI_HAL_IOCards->Op26(selector == 1 ? 0 : selector - 2)) : kCodeFailed;
    return *code == 0;
}

// ---- Simulation -----------------------------------------------------------------------

void CMeasurement::PostSimulationEntry(std::uint16_t textId) {
    const vt::params::Language language =
        formatBlock != nullptr ? vt::format::Load(formatBlock->logLanguage) : vt::params::kEnglish;
    const std::u16string text = Text(language, textId);
    PostEvent(0.0, 0, kSimulationEventClass, text.c_str(), nullptr, nullptr, 0, nullptr, 0);
}

// The simulation's stop: only a running measurement is stopped, and only
// that stop is undone when the simulation ends.
void CMeasurement::StopForSimulation() {
    if (running.load(std::memory_order_relaxed) == 0) return;
    simulationActive.store(true);
    Stop();
    PostSimulationEntry(kTextSimulationStarted);
}

std::uint8_t CMeasurement::SetRelaySimulation(std::uint16_t relay, std::uint8_t on) {
    if (relay >= kRelayCount) return 0;
    // These checks come before the stop, so a relay without its card gives 1 and the measurement
    // goes on.
    if (relay >= 6 && !HasDigitalCard()) return 1;
    if (itsI_HAL_IOCards == nullptr) return 1;
    StopForSimulation();
    // Queued behind the stop: no cycle switches the relay back afterwards.
    PostEngineRequest(kRequestRelaySimulation, relay, on != 0 ? 1 : 0, 0.0);
    return 0;
}

// Passing kAllRelays ends the simulation of all relays at once. The work is done by
// ApplyEndRelaySimulation when the engine takes the request.
void CMeasurement::ResetRelaySimulation(std::uint16_t relay) {
    PostEngineRequest(kRequestEndRelaySimulation, relay, 0, 0.0);
}

// Relays 0 to 5 are the power supply's (card 0), 6 to 11 the digital card's (card 5).
void CMeasurement::SwitchRelayAtCards(std::uint16_t relay, std::uint8_t on) {
    if (itsI_HAL_IOCards == nullptr || relay >= kRelayCount) return;
    // Relays count from 0 here but from 1 in RelayTest. Relay 8 is bit 8 - 6 = 2 of card 5, mask
    // 4; Op33 gets the mask as the value to switch on and 0 to switch off.
    const std::uint32_t card = relay < 6 ? 0 : 5;
    const auto mask = static_cast<std::uint8_t>(1u << (relay < 6 ? relay : relay - 6));
    itsI_HAL_IOCards->Op33(card, mask, on != 0 ? mask : 0);
}

void CMeasurement::ApplyRelaySimulation(std::uint16_t relay, std::uint8_t on) {
    // The bit records that this relay is simulated, so that ApplyEndRelaySimulation knows which
    // relays to set back and when the last one has ended. SetRelaySimulation has already limited
    // the number to 0 to 11.
    simulatedRelays = static_cast<std::uint16_t>(simulatedRelays | 1u << relay);
    SwitchRelayAtCards(relay, on);
}

// A relay whose simulation ends takes the state the measurement last gave
// it; once no relay is simulated, a measurement that the simulation stopped
// starts again.
void CMeasurement::ApplyEndRelaySimulation(std::uint16_t relay) {
    // Only relays that are being simulated can end. With relays 0 and 2 simulated the set is 5;
    // ending relay 2 leaves 1 and the measurement stays stopped, and ending relay 0 then leaves 0
    // and resumes it. Ending a relay that is not simulated changes nothing.
    const std::uint16_t ending = relay == kAllRelays   ? simulatedRelays
                                 : relay < kRelayCount ? static_cast<std::uint16_t>(simulatedRelays & 1u << relay)
                                                       : 0;
    simulatedRelays = static_cast<std::uint16_t>(simulatedRelays & ~ending);
    for (std::uint16_t r = 0; r < kRelayCount; ++r) {
        if ((ending & 1u << r) != 0)
            SwitchRelayAtCards(r, cRelais != nullptr ? cRelais->GetOutputState(static_cast<std::uint8_t>(r)) : 0);
    }
    if (relay == kAllRelays || (ending != 0 && simulatedRelays == 0)) ResumeAfterSimulation();
}

void CMeasurement::ResumeAfterSimulation() {
    // The exchange tests and clears the flag in one step, so one stop leads to one start at most.
    // A measurement that was not running before the simulation is not started here.
    if (!simulationActive.exchange(false)) return;
    Start();
    PostSimulationEntry(kTextSimulationEnded);
}

// The output and its signal are checked before anything stops, so a request
// that cannot be simulated leaves the measurement running.
std::uint8_t CMeasurement::SetOutputSimulation(std::uint16_t output, float value) {
    COutput* target = GetOutput(output);
    if (target == nullptr) return 1;
    const std::uint32_t signal = target->GetSignal();
    // Only current and pulse outputs can be simulated. An unknown output or another signal returns
    // 1, an accepted request 0.
    if (signal != COutput::kCurrent4To20 && signal != COutput::kCurrent0To20 && signal != COutput::kPulses) return 1;
    StopForSimulation();
    // Queued behind the stop: the cycle has ended writing the output when the
    // engine drives the simulated value.
    PostEngineRequest(kRequestOutputSimulation, output, 0, value);
    return 0;
}

void CMeasurement::ResetOutputSimulation(std::uint16_t output) {
    PostEngineRequest(kRequestResetOutputSimulation, output, 0, 0.0f);
}

void CMeasurement::ApplyOutputSimulation(std::uint16_t output, float value) {
    COutput* target = GetOutput(output);
    if (target == nullptr) return;
    // The same value is a frequency for a pulse output and a current for the other signals.
    if (target->GetSignal() == COutput::kPulses) {
        target->TestFrequency(value);
    } else {
        target->TestCurrent(value);
    }
}

void CMeasurement::ApplyResetOutputSimulation(std::uint16_t output) {
    // A number without an output, such as one past the last, ends the test of all outputs.
    if (COutput* target = GetOutput(output)) {
        target->ResetTest();
    } else {
        for (COutput* each : cOutput) {
            if (each != nullptr) each->ResetTest();
        }
    }
    // As long as one output is still being tested the measurement stays stopped; only the end of
    // the last test resumes it.
    for (const COutput* each : cOutput) {
        if (each != nullptr && each->IsTesting()) return;
    }
    ResumeAfterSimulation();
}

// ---- Requests on the engine's thread --------------------------------------------------

bool CMeasurement::PostEngineRequest(std::uint8_t kind, std::uint16_t index, std::uint8_t flag, double value) {
    auto* event = new (std::nothrow) EngineRequest(kind, index, flag, value);
    if (event == nullptr) return false;
    if (RtReactive::GenerateDefaultEvent(event)) return true;
    delete event;
    return false;
}

// Runs on the engine's thread, called by DispatchEvent in any state. It returns false only if the
// event is neither of the two request classes; a request of unknown kind is taken and has no
// effect.
bool CMeasurement::TakeEngineRequest(RtEvent* event) {
    if (const auto* levels = dynamic_cast<const LimitLevelsRequest*>(event)) {
        for (int l = 0; l < meas::kLimits; ++l)
            if (cLimit[l] != nullptr)
                cLimit[l]->TakeLevels(levels->levels.level[l], levels->levels.counterLevel[l], levels->levels.span[l]);
        return true;
    }
    auto* request = dynamic_cast<EngineRequest*>(event);
    if (request == nullptr) return false;
    switch (request->kind) {
        case kRequestResetAnalysis:
            ResetAnalysis(request->index, request->flag);
            break;
        case kRequestOutputSimulation:
            // The value travelled as a double, which holds every float exactly, so converting it
            // back loses nothing.
            ApplyOutputSimulation(request->index, static_cast<float>(request->value));
            break;
        case kRequestResetOutputSimulation:
            ApplyResetOutputSimulation(request->index);
            break;
        case kRequestDigitalCounter:
            // The channel is looked up again here because the request carries only its number.
            if (CDigitalCh* channel = GetDigitalChannel(request->index)) channel->SetRunningCounter(request->value);
            break;
        case kRequestRelaySimulation:
            ApplyRelaySimulation(request->index, request->flag);
            break;
        case kRequestEndRelaySimulation:
            ApplyEndRelaySimulation(request->index);
            break;
        case kRequestAnalogCounter:
            if (CAnalogCh* channel = GetAnalogChannel(request->index)) channel->SetRunningCounter(request->value);
            break;
        case kRequestStartStorage:
            if (request->memory != nullptr) request->memory->StartStorage();
            break;
        default:
            break;
    }
    return true;
}

void CMeasurement::QueueResetAnalysis(std::uint16_t what, std::uint8_t bothSets) {
    PostEngineRequest(kRequestResetAnalysis, what, bothSets, 0.0);
}

// The start is queued so that it comes after everything already waiting for the engine. If no
// event can be made or queued, the storage is started directly on the caller's thread.
void CMeasurement::QueueStartStorage(IMemory* memory) {
    if (memory == nullptr) return;
    auto* event = new (std::nothrow) EngineRequest(kRequestStartStorage, 0, 0, 0.0);
    // Set before the event is queued, since afterwards the engine's thread may take it at any
    // moment.
    if (event != nullptr) event->memory = memory;
    if (event != nullptr && RtReactive::GenerateDefaultEvent(event)) return;
    delete event;
    memory->StartStorage();  // no queue to wait behind: at once
}

bool CMeasurement::QueueLimitLevels(const TLimitLevels& levels) {
    auto* event = new (std::nothrow) LimitLevelsRequest(levels);
    if (event == nullptr) return false;
    if (RtReactive::GenerateDefaultEvent(event)) return true;
    delete event;
    return false;
}

void CMeasurement::SetDigitalCounter(std::uint16_t channel, double value) {
    if (GetDigitalChannel(channel) != nullptr) PostEngineRequest(kRequestDigitalCounter, channel, 0, value);
}

void CMeasurement::SetAnalogCounter(std::uint16_t channel, double value) {
    if (GetAnalogChannel(channel) != nullptr) PostEngineRequest(kRequestAnalogCounter, channel, 0, value);
}

// ---- Batch texts ---------------------------------------------------------------------

namespace {
constexpr std::uint16_t kBatches = 4;
constexpr std::size_t kBatchTextUnits = IMeasurement::kBatchTextCapacity;  // 20 and the terminator
}  // namespace

void CMeasurement::SetBatchCount(std::uint32_t count) {
    // The limit is applied before the value is narrowed to 16 bits. The other way round, 65537
    // would become 1 instead of 4.
    batchCount.store(static_cast<std::uint16_t>(std::min<std::uint32_t>(count, kBatches)), std::memory_order_relaxed);
}

void CMeasurement::GetBatchText(int text, std::uint16_t batch, char16_t* out) const {
    if (out == nullptr) return;
    // The buffer is emptied first, so an unknown batch gives an empty text. Otherwise up to
    // kBatchTextUnits units are written, and the caller has to provide room for all of them.
    out[0] = 0;
    if (batch >= kBatches || pVar == nullptr) return;
    // Each batch has three texts of fixed size, stored one after another. Text 1 of batch 2 is
    // number 2 * 3 + 1 = 7, so with 21 units of 2 bytes it begins 294 bytes after
    // kBatchTextOffset. text must be 0 to 2, as it is not checked.
    const std::uint8_t* at = pVar + kBatchTextOffset + (batch * 3 + text) * kBatchTextUnits * 2;
    std::lock_guard<std::mutex> lock(batchTextMutex);
    std::size_t n = 0;
    for (; n + 1 < kBatchTextUnits; ++n) {
        out[n] = LoadField<char16_t>(at + 2 * n);
        if (out[n] == 0) return;
    }
    out[n] = 0;
}

void CMeasurement::SetBatchText(int text, std::uint16_t batch, const char16_t* in) {
    if (in == nullptr || batch >= kBatches || pVar == nullptr) return;
    std::uint8_t* at = pVar + kBatchTextOffset + (batch * 3 + text) * kBatchTextUnits * 2;
    std::lock_guard<std::mutex> lock(batchTextMutex);
    std::size_t n = 0;
    // A longer text is cut so that the terminator still fits. Units of an older, longer text may
    // remain behind the terminator; GetBatchText stops before them.
    for (; n + 1 < kBatchTextUnits && in[n] != 0; ++n) StoreField<char16_t>(at + 2 * n, in[n]);
    StoreField<char16_t>(at + 2 * n, 0);
}

bool CMeasurement::GetOutputCurrents(float (&currents)[2]) const {
    // An output that was not created reads as 0, and the result is true in every case.
    for (std::size_t o = 0; o < std::size(cOutput); ++o)
        currents[o] = cOutput[o] != nullptr ? cOutput[o]->GetOutputValue() : 0.0f;
    return true;
}

// ---- Analyses -------------------------------------------------------------------------

void CMeasurement::ResetAnalysisPeriod(std::uint16_t analysis, std::uint8_t age, bool clearCounters) {
    if (itsCAnalysisData == nullptr) return;
    const auto a = static_cast<std::int16_t>(analysis);
    std::uint8_t* header = itsCAnalysisData->GetPeriodHeader(a, age);
    if (header == nullptr) return;
    // With the blank header the period is neither active nor bounded, so for an analysis that runs
    // by time ProcessAnalyses opens a new one on the next tick 0 and computes its bounds.
    CAnalysisData::StoreHeader(header, TPeriodHeader{});
    using E = CAnalysisData;
    for (std::uint16_t c = 0; c < kAnalogChannels; ++c) {
        std::uint8_t* entry = itsCAnalysisData->GetAnalogEntry(c, a, age);
        if (entry == nullptr) continue;
        // The minimum starts far above and the maximum far below usual values, so that the first
        // measured value can replace both.
        StoreField<float>(entry + E::kEntryMin, 1e12f);
        StoreField<std::uint64_t>(entry + E::kEntryMinTime, 0);
        StoreField<float>(entry + E::kEntryMax, -1e12f);
        StoreField<std::uint64_t>(entry + E::kEntryMaxTime, 0);
        StoreField<float>(entry + E::kEntryAvg, 0.0f);
        StoreField<double>(entry + E::kEntrySum, 0.0);
        StoreField<std::uint32_t>(entry + E::kEntryCount, 0);
        StoreField<double>(entry + E::kEntryCounterA, 0.0);
        StoreField<std::uint8_t>(entry + E::kEntryStatus, kNoValueYet);
        StoreField<std::uint8_t>(entry + E::kEntryCounterStatus, kNoValueYet);
        if (clearCounters) StoreField<double>(entry + E::kEntryCounterB, 0.0);
    }
    // Digital entries: counter A at 8, counter B at 16, status at 24.
    for (std::uint16_t d = 0; d < kDigitalChannels; ++d) {
        std::uint8_t* entry = itsCAnalysisData->GetDigitalEntry(d, a, age);
        if (entry == nullptr) continue;
        StoreField<double>(entry + 8, 0.0);
        StoreField<std::uint8_t>(entry + 24, kNoValueYet);
        if (clearCounters) StoreField<double>(entry + 16, 0.0);
    }
    for (std::uint16_t m = 0; m < kMathChannels; ++m) {
        std::uint8_t* entry = itsCAnalysisData->GetMathEntry(m, a, age);
        if (entry == nullptr) continue;
        StoreField<double>(entry + E::kEntryCounterA, 0.0);
        StoreField<std::uint8_t>(entry + E::kEntryStatus, kNoValueYet);
        if (clearCounters) StoreField<double>(entry + E::kEntryCounterB, 0.0);
    }
}

void CMeasurement::ResetTotals() {
    for (CChannel* channel : channelTable) {
        if (channel != nullptr) channel->RestoreKindValue(9, 0.0, 0);
    }
}

void CMeasurement::ResetAnalysis(std::uint16_t what, std::uint8_t bothSets) {
    // The last completed period first, then the current one.
    auto eachSet = [&](auto&& reset) {
        if (bothSets != 0) reset(std::uint8_t{1});
        reset(std::uint8_t{0});
    };
    // A number below kAnalyses resets that analysis and keeps counter B. 4 resets the totals
    // alone; 5 resets the totals and all analyses with counter B. Any other number returns before
    // the channels are told to reload.
    if (what < kAnalyses) {
        eachSet([&](std::uint8_t age) { ResetAnalysisPeriod(what, age, false); });
    } else if (what == 4) {
        ResetTotals();
    } else if (what == 5) {
        ResetTotals();
        for (std::uint16_t a = 0; a < kAnalyses; ++a)
            eachSet([&](std::uint8_t age) { ResetAnalysisPeriod(a, age, true); });
    } else {
        return;
    }
    // The entries were changed in the analysis data itself, past the channels, so each channel is
    // told to load them again.
    for (CChannel* channel : channelTable) {
        if (channel != nullptr) channel->ReloadAnalysis();
    }
}

bool CMeasurement::GetAnalysis(std::uint32_t analysis, std::uint16_t index, std::uint8_t* destination) const {
    // The ranges are checked before the casts below. Without that, index 256 would be narrowed to
    // 0 and return the wrong block.
    if (itsCAnalysisData == nullptr || destination == nullptr || analysis > 3 || index > 0xFF) return false;
    const std::uint8_t* block =
        itsCAnalysisData->GetAnalysisBlock(static_cast<std::int16_t>(analysis), static_cast<std::uint8_t>(index));
    if (block == nullptr) return false;
    std::memcpy(destination, block, CAnalysisData::kResultSize);
    return true;
}

bool CMeasurement::GetAnalysisTimes(std::uint16_t analysis, std::uint8_t set, std::uint64_t* first,
                                    std::uint64_t* second) const {
    if (itsCAnalysisData == nullptr) return false;
    const std::uint8_t* header = itsCAnalysisData->GetPeriodHeader(static_cast<std::int16_t>(analysis), set);
    if (header == nullptr) return false;
    const TPeriodHeader h = CAnalysisData::LoadHeader(header);
    // A start of 0 marks a period that has no times yet. The caller's variables are left as they
    // were. For the current period, set 0, the second time is the last cycle counted, since its
    // end is still to come.
    if (h.start == 0) return false;
    *first = h.start;
    *second = set == 0 ? h.last : h.end;
    return true;
}

void CMeasurement::SetAnalysisModes(const TAnalysisSettings& settings, std::uint8_t restart) {
    const TAnalysisSettings old = analysisSettings;
    SetAnalysisSettings(settings);
    // The old settings are compared with those now in effect, so setting the same modes again does
    // not move the bounds of a running period.
    if (restart == 0 || std::memcmp(&old, &analysisSettings, sizeof old) == 0 || itsCAnalysisData == nullptr) return;
    std::uint64_t now = 0;
    if (IClock* clock = GetItsIClock()) clock->GetSeconds(now);
    for (int a = 0; a < kAnalyses; ++a) {
        const std::uint32_t mode = analysisSettings.mode[a];
        if (mode < 2) continue;
        std::uint8_t* at = itsCAnalysisData->GetPeriodHeader(static_cast<std::int16_t>(a), 0);
        if (at == nullptr) continue;
        TPeriodHeader h = CAnalysisData::LoadHeader(at);
        // Only the bounds change; count, first, last and active keep their values, so a running
        // analysis goes on under the new bounds. If none can be computed, the stored header stays
        // as it is.
        if (ComputeAnalysisPeriod(analysisSettings, mode, now, h.start, h.end)) CAnalysisData::StoreHeader(at, h);
    }
}

// ---- Cards ----------------------------------------------------------------------------

std::uint8_t CMeasurement::CountAnalogInputs() const {
    if (itsI_HAL_IOCards == nullptr) return 0;
    std::uint8_t count = 0;
    for (std::uint32_t slot = 1; slot <= 5; ++slot) {
        // Each analog card adds four inputs, so five cards give the maximum of 20.
        if (itsI_HAL_IOCards->GetCardType(slot) == kCardAnalog) count = static_cast<std::uint8_t>(count + 4);
    }
    return count;
}

void CMeasurement::Init(std::uint8_t start) {
    analogInputCount = CountAnalogInputs();
    // The power supply's 6 inputs are always counted, and a digital card adds 8.
    digitalInputCount = HasDigitalCard() ? 14 : 6;
    // With start 0 only the input counts are brought up to date. Otherwise the start event is
    // queued, which the chart uses only when it is idle.
    if (start == 0) return;
    if (itsI_HAL_IOCards != nullptr) itsI_HAL_IOCards->StartUpdate();
    auto* event = new evMeasurementStart();
    if (!RtReactive::GenerateDefaultEvent(event)) delete event;
}

void CMeasurement::ReportCardFaults() {
    if (itsI_HAL_IOCards == nullptr) return;
    const vt::params::Language language = DisplayLanguage(formatBlock);
    for (std::uint32_t position = 0; position <= 5; ++position) {
        const TCardInfo* record = itsI_HAL_IOCards->ReadCardInfo(position);
        if (record == nullptr) continue;
        const std::uint32_t state = CardState(record);
        const int number = static_cast<int>(position);
        if (state == kCardDefective) {
            if (position == 0) {
                // Slot 5 can hold a digital or an analog card, so the type in the record decides
                // which message is posted. An analog card there is reported like those in slots 1
                // to 4.
                PostCardMessage(language, kTextPowerSupplyFault, number, 0, 1, 0, u"F311");
            } else if (position == 5 && record->type == kCardDigital) {
                PostCardMessage(language, kTextDigitalCardFault, number, 0, 1, 0, u"F310");
            } else {
                PostCardMessage(language, kTextAnalogCardFault, number, 0, 1, 0, u"F309");
            }
        } else if (state == kCardNotCalibrated) {
            PostCardMessage(language, kTextNotCalibrated, number, 2, 1, 10, u"M432");
        }
    }
}

// The analog cards of slots 1 to 5, each asked through its card record.
void CMeasurement::CheckAnalogCardsCalibrated() {
    if (itsI_HAL_IOCards == nullptr) return;
    for (std::uint32_t slot = 1; slot <= 5; ++slot) {
        if (itsI_HAL_IOCards->GetCardType(slot) != kCardAnalog) continue;
        const TCardInfo* record = itsI_HAL_IOCards->ReadCardInfo(slot);
        // Posts the same text and code as ReportCardFaults, but with other message classes and no
        // display time, and looks at analog cards only.
        if (record != nullptr && CardState(record) == kCardNotCalibrated)
            PostCardMessage(DisplayLanguage(formatBlock), kTextNotCalibrated, static_cast<int>(slot), 0, 2, 0, u"M432");
    }
}

// Positions 0 to 4 are the slots 1 to 5, position 5 the power supply (slot 0);
// 6 has an empty text, 7 and above none. The text is cut to 25 characters,
// so the caller's 26 bytes always end in a terminator.
bool CMeasurement::CopyCardText(std::uint8_t position, std::size_t offset, char* text) {
    text[0] = 0;
    if (position > 6) return false;
    if (position == 6 || itsI_HAL_IOCards == nullptr) return true;
    // Position 0 reads slot 1, position 4 slot 5 and position 5 slot 0. A slot without a record
    // leaves the text empty and still returns true.
    const TCardInfo* record = itsI_HAL_IOCards->ReadCardInfo(position < 5 ? position + 1u : 0u);
    if (record == nullptr) return true;
    const auto* field = reinterpret_cast<const char*>(record) + offset;
    std::size_t n = 0;
    for (; n + 1 < kCardTextField && field[n] != 0; ++n) text[n] = field[n];
    text[n] = 0;
    return true;
}

bool CMeasurement::GetCardText1(std::uint8_t position, char* text) {
    return CopyCardText(position, kCardText1Offset, text);
}

// Positions above 8 leave the buffer as it is.
bool CMeasurement::GetCardText2(std::uint8_t position, char* text) {
    // Positions 7 and 8 pass this test and are refused in CopyCardText, which empties the text
    // first.
    if (position > 8) return false;
    return CopyCardText(position, kCardText2Offset, text);
}

/*
 * Turns front-panel inputs into measuring cycles and shows outputs on the panel. In live operation
 * a 100 ms timeout drives TakePicture, which scales the inputs into the shared atomic picture, and
 * SendCycle, which posts evMeasCycle to the linked measurement. A test-data run replaces that
 * timeout with self-posted slices and stores a numbered copy of the picture for each cycle,
 * because the measurement handles those events later. GetAnalogInput and GetDigitalInput then
 * choose between the copy and the live picture by the event in progress. LinkMeasurement must have
 * been called before cycles can reach anyone.
 */
#include "firmware/hal-pc/C_HAL_IOCards.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/osport.hpp"
#include "framework/rtthread.hpp"
#include "platform/FrontPanel.hpp"

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::uint8_t kStateValid = 0, kStateBelow = 1, kStateAbove = 4;
// Pictures kept beyond the measurement's queue bound: a generated cycle's
// picture is overwritten only long after the measurement has taken it.
constexpr std::size_t kTestPictureReserve = 64;

// The cards' own event: the next slice of a test-data run. It is sent only
// to the cards themselves.
class TestDataSlice final : public RtEvent {
public:
    // Has to differ from the id of any other event that can reach this chart, since DispatchEvent
    // tells events apart by id alone and then casts them.
    static constexpr std::int16_t kId = 14499;
    TestDataSlice() { SetId(kId); }
    bool IsTypeOf(std::int16_t id) const override { return id == kId; }
};
}  // namespace

C_HAL_IOCards::C_HAL_IOCards(RtThread* thread) : RtReactive(thread) {
    for (TCardInfo& card : cards) card.type = 4;
    StartBehaviour();
}

C_HAL_IOCards::~C_HAL_IOCards() {
    // Drops the cycle's timeout and a queued slice of a test-data run.
    if (RtThread* thread = GetThread()) thread->CancelEvents(this);
}

bool C_HAL_IOCards::StartBehaviour() { return RtReactive::StartBehaviour(); }

// The chart begins without an armed timeout, so no cycle runs until evSimuStartUpdate arrives.
void C_HAL_IOCards::EnterDefaultState() { state.store(State::Stopped); }

void C_HAL_IOCards::ArmCycle() {
    if (RtThread* thread = GetThread()) thread->ScheduleTimeout(kCycleMs, kCycleTimeoutId, this);
}

void C_HAL_IOCards::CancelCycle() {
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kCycleTimeoutId, this);
}

// Returns 1 when the event was consumed and 0 when the current state has no use for it. Test data
// can therefore be requested only while Updating: in Stopped, or during another run, evTestData is
// left unhandled and changes nothing.
int C_HAL_IOCards::DispatchEvent(std::int16_t eventId) {
    RtEvent* event = GetCurrentEvent();
    switch (state.load()) {
        case State::Stopped:
            if (eventId != evSimuStartUpdate::kId) return 0;
            ArmCycle();
            state.store(State::Updating);
            return 1;
        case State::Updating:
            if (eventId == kRtTimeoutEventId) {
                const auto* timeout = static_cast<const RtTimeout*>(event);
                // By its use here and in the slice branch, a true result of IsShutdownPending lets
                // the work go on and a false one ends it. Returning before ArmCycle leaves the
                // cycle unarmed.
                if (timeout == nullptr || timeout->GetTimeoutId() != kCycleTimeoutId || !IsShutdownPending()) return 0;
                // The next timeout is armed only after the cycle's work, so the 100 ms count from
                // the end of one cycle and slow cycles cannot pile up.
                CancelCycle();
                RunMeasuringCycle(0);
                ArmCycle();
                return 1;
            }
            if (eventId == evTestData::kId) {
                CancelCycle();
                if (BeginTestData(static_cast<const evTestData*>(event)->seconds)) {
                    // The state must change before the slice is posted: if posting fails,
                    // PostTestDataSlice itself goes back to Updating, and a later store here would
                    // leave the chart generating with no slice on its way.
                    state.store(State::GeneratingTestData);
                    PostTestDataSlice();
                } else {
                    ArmCycle();
                }
                return 1;
            }
            if (eventId == evSimuStopUpdate::kId) {
                CancelCycle();
                state.store(State::Stopped);
                return 1;
            }
            return 0;
        case State::GeneratingTestData:
            // The regular cycle stays off until the run is over.
            if (eventId == TestDataSlice::kId) {
                if (!IsShutdownPending()) {
                    // The system is going down: no more slices, no cycles.
                    state.store(State::Stopped);
                    return 1;
                }
                if (GenerateTestDataSlice()) {
                    PostTestDataSlice();
                    return 1;
                }
                EndTestData(true);
                ArmCycle();
                state.store(State::Updating);
                return 1;
            }
            if (eventId == evSimuStopUpdate::kId) {
                // A slice may still be queued at this point; it arrives in Stopped, where it is
                // ignored. The measurement still gets its restart event for the data generated so
                // far.
                EndTestData(true);
                state.store(State::Stopped);
                return 1;
            }
            return 0;
    }
    return 0;
}

void C_HAL_IOCards::TakePicture() {
    platform::PanelInputs inputs;
    if (platform::FrontPanel* panel = GetHalFrontPanel())
        panel->ReadInputs(inputs);
    else
        inputs.sliderPositions.fill(platform::kSliderZeroPercent);
    for (std::size_t k = 0; k < kSliders; ++k) {
        // The fraction is rounded to a 32-bit float before it is compared, as the
        // card does: -0.025 then lies just below -0.025.
        const float fraction = static_cast<float>((1000 - inputs.sliderPositions[k]) * 0.001);
        // Position 1000 is 0 % and position 0 is 100 %. Position -62 gives 1.062 and is still
        // valid, -63 gives 1.063 and is above; 1025 gives -0.025 and is below.
        const std::uint8_t code = fraction > 1.0625f ? kStateAbove : fraction < -0.025 ? kStateBelow : kStateValid;
        // Linear scaling: with a range of 4 to 20, position 500 gives 4 + 16 * 0.5 = 12. The value
        // is stored unclamped even when the state is not valid, and stays 0.0 until
        // SetAnalogInputConfig has set a range.
        const float start = ranges[k][0].load(kRelaxed), end = ranges[k][1].load(kRelaxed);
        picture.states[k].store(code, kRelaxed);
        picture.values[k].store(start + (end - start) * fraction, kRelaxed);
    }
    for (std::size_t i = 0; i < kDigitalInputs; ++i) {
        picture.digitalStates[i].store(inputs.digitalStates[i] != 0 ? 1 : 0, kRelaxed);
        picture.digitalCounts[i].store(static_cast<std::uint16_t>(inputs.digitalCounts[i]), kRelaxed);
    }
}

// Posts one evMeasCycle to the measurement; false means nobody is linked or the event was not
// accepted. With keepPicture the current picture is copied first, so TakePicture must have run for
// this very cycle.
bool C_HAL_IOCards::SendCycle(std::uint64_t time, std::uint8_t tick, bool keepPicture) {
    IIOCardsMeasurement* target = cycleTarget.load();
    RtReactive* measurement = target != nullptr ? target->GetMeasurementReactive() : nullptr;
    if (measurement == nullptr) return false;
    IClock* clock = GetItsIClock();
    const std::uint8_t repeatedHour = clock != nullptr ? clock->IsRepeatedHour() : 0;
    auto* event = new evMeasCycle(time, repeatedHour, tick);
    if (keepPicture) {
        // A generated cycle carries the number of its own picture; a live cycle
        // carries 0 and reads the live picture.
        std::lock_guard lock(testPictureMutex);
        // Number 0 marks a live cycle, so the counter skips it when it wraps.
        if (++lastTestCycle == 0) lastTestCycle = 1;
        // The pictures form a ring indexed by cycle number: with 96 slots, cycle 97 lands in slot
        // 1 and replaces cycle 1. The number stored in the slot lets a reader notice the
        // replacement.
        TestPicture& slot = testPictures[lastTestCycle % testPictures.size()];
        slot.cycle = lastTestCycle;
        for (std::size_t k = 0; k < kSliders; ++k) {
            slot.values[k] = picture.values[k].load(kRelaxed);
            slot.states[k] = picture.states[k].load(kRelaxed);
        }
        for (std::size_t i = 0; i < kDigitalInputs; ++i) {
            slot.digitalStates[i] = picture.digitalStates[i].load(kRelaxed);
            slot.digitalCounts[i] = picture.digitalCounts[i].load(kRelaxed);
        }
        // Set before the event is posted, as the measurement may begin handling it at once on its
        // own thread.
        event->SetUserWord(lastTestCycle);
        testPicturesInUse.store(true);
    }
    // An accepted event is no longer ours to delete; a refused one still is.
    if (!measurement->GenerateEvent(event, RtOSEventGenerationParams())) {
        delete event;
        return false;
    }
    return true;
}

void C_HAL_IOCards::RunMeasuringCycle(std::uint64_t time) {
    TakePicture();
    IClock* clock = GetItsIClock();
    std::uint8_t tick = 0;
    if (clock != nullptr) {
        // The signed comparison also treats values with the top bit set as "now". Without a clock
        // the given time is passed on unchanged with tick 0.
        if (static_cast<std::int64_t>(time) <= 0) clock->GetSeconds(time);
        tick = clock->GetTenths();
    }
    SendCycle(time, tick, false);
}

// Lets generation slow down to the measurement's pace. It gives 0, which means no waiting, when no
// measurement is linked, when it shares the cards' thread, or when its queue is of another type.
std::int32_t C_HAL_IOCards::MeasurementQueueLength() const {
    IIOCardsMeasurement* target = cycleTarget.load();
    RtReactive* measurement = target != nullptr ? target->GetMeasurementReactive() : nullptr;
    RtThread* thread = measurement != nullptr ? measurement->GetThread() : nullptr;
    if (thread == nullptr || thread == GetThread()) return 0;  // nobody else to wait for
    auto* queue = dynamic_cast<OsMessageQueue*>(thread->GetEventQueue()->GetOSQueue());
    return queue != nullptr ? queue->GetCount() : 0;
}

void C_HAL_IOCards::PostTestDataSlice() {
    auto* slice = new TestDataSlice();
    if (!GenerateEvent(slice, RtOSEventGenerationParams())) {
        delete slice;
        // Without a slice the run cannot go on: end it as if it were complete.
        EndTestData(true);
        ArmCycle();
        state.store(State::Updating);
    }
}

// Checks the request, clears the old measured data and sets up the run. On false the caller
// resumes the live cycle; a request that is too long is refused before anything has been deleted
// or stopped.
bool C_HAL_IOCards::BeginTestData(std::uint32_t seconds) {
    IClock* clock = GetItsIClock();
    if (clock != nullptr && seconds > testDataLimits.maxSeconds) {
        std::fprintf(stderr, "Test data for %u seconds refused: at most %u seconds\n", seconds,
                     testDataLimits.maxSeconds);
        return false;
    }
    if (clock == nullptr) {
        // The input simulation has not been stopped at this point, so it is not started again
        // either.
        EndTestData(false);
        return false;
    }
    if (IIOCardsMeasurement* target = cycleTarget.load()) target->DeleteAllMeasuredData();
    // From here on GenerateTestDataSlice steps the simulation itself, once per generated cycle;
    // EndTestData starts it again.
    if (IInputSimulation* simulation = GetHalInputSimulation()) simulation->StopInputSimulation();
    {
        std::lock_guard lock(testPictureMutex);
        const std::size_t size =
            static_cast<std::size_t>(std::max<std::int32_t>(testDataLimits.queueThreshold, 0)) + kTestPictureReserve;
        // The ring only grows. A new size moves cycle numbers to other slots, and an event left
        // over from an earlier run then fails the number check and reads the live picture.
        if (testPictures.size() < size) testPictures.resize(size);
    }
    std::uint64_t now = 0;
    clock->GetSeconds(now);
    // The run starts in the past and catches up: at now = 1000 with 60 seconds requested, t starts
    // at 940.
    testDataRun = TestDataRun{now - seconds, 0, seconds};
    return true;
}

// Whole generated seconds, ten cycles each followed by a step of the input
// simulation, until the generated time reaches the present. A slice ends
// early while the measurement's queue is above its bound, so memory stays
// bounded and the main thread is never held for long.
bool C_HAL_IOCards::GenerateTestDataSlice() {
    IClock* clock = GetItsIClock();
    if (clock == nullptr) return false;
    IInputSimulation* simulation = GetHalInputSimulation();
    TestDataRun& run = testDataRun;
    for (std::uint32_t second = 0; second < std::max<std::uint32_t>(testDataLimits.secondsPerSlice, 1); ++second) {
        if (MeasurementQueueLength() > testDataLimits.queueThreshold) {
            // Give the measurement a moment instead of spinning through the queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // True means the run is not finished, so the caller posts another slice, which
            // continues from the same second.
            return true;
        }
        for (std::uint8_t tenth = 0; tenth < 10; ++tenth) {
            TakePicture();
            // The ten cycles of a second share its time and differ in the tick, 0 to 9.
            SendCycle(run.t, tenth, true);
            if (simulation != nullptr) simulation->StepInputSimulation();
        }
        ++run.t;
        ++run.n;
        std::uint64_t now = 0;
        clock->GetSeconds(now);
        // The clock is read again because the present moves on while data is generated: a run
        // begun at 1000 that finishes at 1003 also covers 1000 to 1002. The second condition
        // bounds the chase if the clock jumps ahead: a request for 60 seconds ends after 161 at
        // the latest.
        if (!(run.t < now && run.n <= static_cast<std::uint64_t>(run.count) + 100)) return false;
    }
    return true;
}

// Posts evMeasurementRestart behind the cycles already sent and, on request, starts the input
// simulation again. It leaves the chart's state and the cycle timeout to the caller.
void C_HAL_IOCards::EndTestData(bool restartSimulation) {
    if (restartSimulation && GetItsIClock() != nullptr)
        if (IInputSimulation* simulation = GetHalInputSimulation()) simulation->StartInputSimulation();
    if (IIOCardsMeasurement* target = cycleTarget.load())
        if (RtReactive* measurement = target->GetMeasurementReactive()) {
            auto* restart = new evMeasurementRestart();
            if (!measurement->GenerateEvent(restart, RtOSEventGenerationParams())) delete restart;
        }
}

// Finds the picture belonging to the cycle the measurement is handling now, or null when the live
// picture applies. The caller must hold testPictureMutex and keep it while using the pointer,
// since the ring can be resized or its slots overwritten.
const C_HAL_IOCards::TestPicture* C_HAL_IOCards::CurrentTestPicture() const {
    if (!testPicturesInUse.load(kRelaxed) || testPictures.empty()) return nullptr;
    IIOCardsMeasurement* target = cycleTarget.load();
    RtReactive* measurement = target != nullptr ? target->GetMeasurementReactive() : nullptr;
    // The event being handled is read only on the measurement's own thread: a
    // reader on another thread (the test probe) reads the live picture, and
    // the measurement may end its event at any moment meanwhile.
    RtThread* thread = measurement != nullptr ? measurement->GetThread() : nullptr;
    if (thread == nullptr || !thread->IsCurrentThread()) return nullptr;
    const RtEvent* event = measurement->GetCurrentEvent();
    if (event == nullptr || !event->IsTypeOf(evMeasCycle::kId) || event->GetUserWord() == 0) return nullptr;
    const TestPicture& slot = testPictures[event->GetUserWord() % testPictures.size()];
    // A different number means the slot has been reused or the ring resized since the event was
    // sent.
    return slot.cycle == event->GetUserWord() ? &slot : nullptr;
}

std::uint8_t C_HAL_IOCards::GetAnalogInput(std::uint16_t input, float* value) {
    if (input >= kAnalogInputs) {
        if (value != nullptr) *value = 0.0f;
        return kStateAbove;
    }
    // The copies hold the sliders only. Nothing writes the live entries of inputs 20 to 39, so
    // those read 0.0 with state 0.
    if (input < kSliders) {
        std::lock_guard lock(testPictureMutex);
        if (const TestPicture* own = CurrentTestPicture()) {
            if (value != nullptr) *value = own->values[input];
            return own->states[input];
        }
    }
    if (value != nullptr) *value = picture.values[input].load(kRelaxed);
    return picture.states[input].load(kRelaxed);
}

// Takes effect with the next TakePicture; a picture already taken keeps the values scaled by the
// old range.
void C_HAL_IOCards::SetAnalogInputConfig(std::uint16_t input, const TAnalogInputConfig* config) {
    if (input >= kSliders || config == nullptr) return;
    ranges[input][0].store(config->rangeStart, kRelaxed);
    ranges[input][1].store(config->rangeEnd, kRelaxed);
}

// Both results are cleared first, so an index out of range gives zeros along with the return value
// 1. Either pointer may be null.
std::uint32_t C_HAL_IOCards::GetDigitalInput(std::uint16_t input, std::uint16_t* count, std::uint8_t* state) {
    if (count != nullptr) *count = 0;
    if (state != nullptr) *state = 0;
    if (input >= kDigitalInputs) return 1;
    {
        std::lock_guard lock(testPictureMutex);
        if (const TestPicture* own = CurrentTestPicture()) {
            if (count != nullptr) *count = own->digitalCounts[input];
            if (state != nullptr) *state = own->digitalStates[input];
            return 0;
        }
    }
    if (count != nullptr) *count = picture.digitalCounts[input].load(kRelaxed);
    if (state != nullptr) *state = picture.digitalStates[input].load(kRelaxed);
    return 0;
}

std::uint32_t C_HAL_IOCards::SetAnalogOutput(std::uint32_t, std::uint16_t output, float milliAmperes) {
    if (output >= kOutputs) return 0;
    char caption[64];
    std::snprintf(caption, sizeof caption, "%8.2f mA", static_cast<double>(milliAmperes));
    if (platform::FrontPanel* panel = GetHalFrontPanel()) panel->SetAnalogOutText(output, caption);
    return 0;
}

std::uint32_t C_HAL_IOCards::SetDisplayBrightness(std::uint8_t percent) {
    displayOn.store(percent != 0 ? 1 : 0, kRelaxed);
    return 0;
}

// Only records the state; the lamp follows at the next UpdateRelayLamps.
std::uint32_t C_HAL_IOCards::SetRelay(std::uint16_t relay, std::uint8_t state) {
    if (relay < kRelays) relayStates[relay].store(state, kRelaxed);
    return 0;
}

std::uint32_t C_HAL_IOCards::Op33(std::uint32_t card, std::uint8_t mask, std::uint8_t value) {
    if (card != 0 && card != 5) return 0;
    const std::size_t first = card == 0 ? 0 : kRelays / 2;
    for (std::size_t k = 0; k < kRelays / 2; ++k) {
        // Relays whose mask bit is 0 keep their state, and bits 6 and 7 are ignored. For card 5,
        // mask 5 with value 4 switches relay 6 off and relay 8 on.
        if ((mask >> k & 1u) != 0) relayStates[first + k].store(static_cast<std::uint8_t>(value >> k & 1u), kRelaxed);
    }
    UpdateRelayLamps();
    return 0;
}

void C_HAL_IOCards::UpdateRelayLamps() {
    platform::FrontPanel* panel = GetHalFrontPanel();
    if (panel == nullptr) return;
    for (std::size_t r = 0; r < kRelays; ++r) {
        const bool on = relayStates[r].load(kRelaxed) != 0;
        // Sets only lamps that differ from the relay. A lamp for which the panel gives no value
        // counts as matching and is left alone.
        if (panel->RelayLamp(r).value_or(on) != on) panel->SetRelayLamp(r, on);
    }
}

// Answers from the last ReadCardInfo of that slot; before the first one it is the type 4 set by
// the constructor.
std::uint32_t C_HAL_IOCards::GetCardType(std::uint32_t slot) { return slot < kSlots ? cards[slot].type : 0; }

// Builds the answer in one shared member, so the returned pointer stays valid but its contents
// change with the next call for whatever slot. A slot above 5 gives type 0 and is not remembered.
const TCardInfo* C_HAL_IOCards::ReadCardInfo(std::uint32_t slot) {
    std::memset(&builtCard, 0, sizeof builtCard);
    const platform::FrontPanel* panel = GetHalFrontPanel();
    const platform::HardwareOptions options = panel != nullptr ? panel->Options() : platform::HardwareOptions{};
    if (slot == 0) {
        builtCard.type = options.powerSupply != 0 ? 3 : 0;
    } else if (slot >= 1 && slot <= 4) {
        builtCard.type = options.slot[slot - 1] != 0 ? 1 : 0;
    } else if (slot == 5) {
        // The fifth option belongs to slot 5 and tells two kinds of card apart, whereas slots 1 to
        // 4 know only fitted or not.
        const std::int32_t option = options.slot[4];
        builtCard.type = option == 1 ? 1 : option == 2 ? 2 : 0;
    }
    if (slot < kSlots) cards[slot] = builtCard;
    return &builtCard;
}

std::uint32_t C_HAL_IOCards::ReadAllCardTypes() {
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) cardTypes[slot] = ReadCardInfo(slot)->type;
    return 1;
}

// Only posts the request; the state changes when the chart handles the event, so GetState may
// still report the old state on return.
void C_HAL_IOCards::StartUpdate() {
    auto* event = new evSimuStartUpdate();
    if (!GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void C_HAL_IOCards::StopUpdate() {
    auto* event = new evSimuStopUpdate();
    if (!GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void C_HAL_IOCards::Delay(std::uint32_t milliseconds) { DelayMs(milliseconds); }

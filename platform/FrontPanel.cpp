/*
 * Keeps the panel's state for the threads that share it: single values are atomics, while output
 * texts, simulation state and handlers each have their own mutex. Setters for lamps, media, inputs
 * and texts call Changed() only when the value differs; option and simulation setters call it
 * regardless. Handlers are copied under their lock and run after it is released. The simulation
 * moves sliders through SetSliderPosition, the same path a manual move takes.
 */
#include "platform/FrontPanel.hpp"

#include <algorithm>

namespace platform {
namespace {

// The one mapping from medium to array slot, shared by the inserted flags and the lamps so the two
// arrays agree.
constexpr std::size_t Index(Medium medium) { return medium == Medium::SDCard ? 0 : 1; }

}  // namespace

FrontPanel::FrontPanel() {
    for (auto& slider : sliders) slider.store(kSliderZeroPercent, std::memory_order_relaxed);
    for (auto& state : digitalStates) state.store(0, std::memory_order_relaxed);
    for (auto& count : digitalCounts) count.store(0, std::memory_order_relaxed);
    for (auto& lamp : relayLamps) lamp.store(0, std::memory_order_relaxed);
    for (auto& medium : mediaInserted) medium.store(0, std::memory_order_relaxed);
    for (auto& lamp : mediaLamps) lamp.store(0, std::memory_order_relaxed);
    // The sign multiplies kAnalogStep in StepLocked; inputs 0 and 2 flip theirs at the ends, the
    // others keep -1.
    simDirection.fill(-1);
    SetOptions(HardwareOptions{});
    analogOutTexts.fill("0.0 mA");
    // Stored last because SetOptions above calls Changed(); a new panel thus starts with this at
    // 0.
    changes.store(0, std::memory_order_release);
}

std::optional<std::int32_t> FrontPanel::SliderPosition(std::size_t input) const {
    if (input >= kAnalogInputCount) return std::nullopt;
    return sliders[input].load(std::memory_order_relaxed);
}

std::optional<bool> FrontPanel::DigitalInput(std::size_t input) const {
    if (input >= kDigitalInputCount) return std::nullopt;
    return digitalStates[input].load(std::memory_order_relaxed) != 0;
}

std::optional<std::uint32_t> FrontPanel::DigitalCount(std::size_t input) const {
    if (input >= kDigitalInputCount) return std::nullopt;
    return digitalCounts[input].load(std::memory_order_relaxed);
}

// Each value is loaded on its own, so the result is not a snapshot of one instant: a state may be
// newer than its count.
void FrontPanel::ReadInputs(PanelInputs& out) const {
    for (std::size_t i = 0; i < kAnalogInputCount; ++i)
        out.sliderPositions[i] = sliders[i].load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < kDigitalInputCount; ++i) {
        out.digitalStates[i] = digitalStates[i].load(std::memory_order_relaxed);
        out.digitalCounts[i] = digitalCounts[i].load(std::memory_order_relaxed);
    }
}

bool FrontPanel::SetRelayLamp(std::size_t relay, bool on) {
    if (relay >= kRelayCount) return false;
    // The exchange stores and returns the old value in one step, so when two threads set the same
    // new state only one of them reports a change.
    if (relayLamps[relay].exchange(on ? 1 : 0, std::memory_order_relaxed) != (on ? 1 : 0)) Changed();
    return true;
}

std::optional<bool> FrontPanel::RelayLamp(std::size_t relay) const {
    if (relay >= kRelayCount) return std::nullopt;
    return relayLamps[relay].load(std::memory_order_relaxed) != 0;
}

bool FrontPanel::SetAnalogOutText(std::size_t output, std::string_view caption) {
    if (output >= kAnalogOutputCount) return false;
    {
        // The lock covers both comparison and assignment, and is released before Changed() is
        // called.
        std::lock_guard lock(textMutex);
        if (analogOutTexts[output] == caption) return true;
        analogOutTexts[output].assign(caption);
    }
    Changed();
    return true;
}

std::optional<std::string> FrontPanel::AnalogOutText(std::size_t output) const {
    if (output >= kAnalogOutputCount) return std::nullopt;
    std::lock_guard lock(textMutex);
    return analogOutTexts[output];
}

bool FrontPanel::MediumInserted(Medium medium) const {
    return mediaInserted[Index(medium)].load(std::memory_order_relaxed) != 0;
}

void FrontPanel::SetMediumLamp(Medium medium, bool on) {
    if (mediaLamps[Index(medium)].exchange(on ? 1 : 0, std::memory_order_relaxed) != (on ? 1 : 0)) Changed();
}

bool FrontPanel::MediumLamp(Medium medium) const {
    return mediaLamps[Index(medium)].load(std::memory_order_relaxed) != 0;
}

// Fields are loaded one by one, so a read during SetOptions can mix old and new values.
HardwareOptions FrontPanel::Options() const {
    HardwareOptions options;
    for (std::size_t i = 0; i < kSlotCount; ++i) options.slot[i] = slots[i].load(std::memory_order_relaxed);
    options.powerSupply = powerSupply.load(std::memory_order_relaxed);
    options.anybus = anybus.load(std::memory_order_relaxed);
    options.comm = comm.load(std::memory_order_relaxed);
    options.application = application.load(std::memory_order_relaxed);
    return options;
}

// The handler runs on a copy with no lock held, so it may take its time or even replace itself
// through SetChooserHandler. With no handler installed the result is a default FileChoice.
FileChoice FrontPanel::ChooseParameterFile(const std::string& folder, const std::string& fileName) {
    ChooserHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = chooser;
    }
    if (!handler) return FileChoice{};
    return handler(folder, fileName);
}

void FrontPanel::RequestRestart() {
    RestartHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = restart;
    }
    if (handler) handler();
}

void FrontPanel::StartDeviceGui(const window::GuiStartArgs& args) {
    DeviceGuiHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = deviceGui;
    }
    if (handler) handler(args);
}

bool FrontPanel::SetSliderPosition(std::size_t input, std::int32_t position) {
    if (input >= kAnalogInputCount) return false;
    // Clamping precedes the comparison, so pushing a slider further past an end where it already
    // rests is no change. The call still returns true.
    position = std::clamp(position, kSliderMin, kSliderMax);
    if (sliders[input].exchange(position, std::memory_order_relaxed) != position) Changed();
    return true;
}

// Only a move from unchecked to checked counts: check, check, uncheck, check adds 2. A repeated
// state returns true without counting or reporting.
bool FrontPanel::ClickDigitalInput(std::size_t input, bool checked) {
    if (input >= kDigitalInputCount) return false;
    const std::uint8_t state = checked ? 1 : 0;
    if (digitalStates[input].exchange(state, std::memory_order_relaxed) == state) return true;
    // Only the shell thread clicks, so the count and the box move together
    // for that thread; readers may see one without the other for a moment.
    if (checked) digitalCounts[input].fetch_add(1, std::memory_order_relaxed);
    Changed();
    return true;
}

void FrontPanel::SetMediumInserted(Medium medium, bool inserted) {
    if (mediaInserted[Index(medium)].exchange(inserted ? 1 : 0, std::memory_order_relaxed) != (inserted ? 1 : 0))
        Changed();
}

void FrontPanel::SetOptions(const HardwareOptions& options) {
    for (std::size_t i = 0; i < kSlotCount; ++i) slots[i].store(options.slot[i], std::memory_order_relaxed);
    powerSupply.store(options.powerSupply, std::memory_order_relaxed);
    anybus.store(options.anybus, std::memory_order_relaxed);
    comm.store(options.comm, std::memory_order_relaxed);
    application.store(options.application, std::memory_order_relaxed);
    Changed();
}

// The caller must hold simMutex. A checked box locks the sliders, but the timer also needs a tag
// other than 1: checked with tag 1 leaves sliders disabled and the timer off.
SimulationView FrontPanel::ApplySimulationBoxLocked() {
    simulation.slidersEnabled = !simulation.boxChecked;
    simulation.timerOn = simulation.boxChecked && simulation.boxTag != 1;
    Changed();
    return simulation;
}

SimulationView FrontPanel::ApplySimulationBox() {
    std::lock_guard lock(simMutex);
    return ApplySimulationBoxLocked();
}

bool FrontPanel::ClickSimulationBox(bool checked) {
    std::lock_guard lock(simMutex);
    // A disabled box refuses the click before anything is written, so the derived fields stay as
    // they were.
    if (!simulation.boxEnabled) return false;
    simulation.boxChecked = checked;
    ApplySimulationBoxLocked();
    return true;
}

// Writes just the one field. Setting the box's check or tag this way leaves slidersEnabled and
// timerOn as they were until ApplySimulationBox derives them again.
template <class T>
void FrontPanel::SetSimulationField(T SimulationView::*field, T value) {
    std::lock_guard lock(simMutex);
    simulation.*field = value;
    Changed();
}

void FrontPanel::SetSimulationBoxChecked(bool checked) { SetSimulationField(&SimulationView::boxChecked, checked); }
void FrontPanel::SetSimulationBoxEnabled(bool enabled) { SetSimulationField(&SimulationView::boxEnabled, enabled); }
void FrontPanel::SetSimulationBoxTag(std::int32_t tag) { SetSimulationField(&SimulationView::boxTag, tag); }
void FrontPanel::SetSimulationTimer(bool on) { SetSimulationField(&SimulationView::timerOn, on); }

// Start values are percentages and positions run the other way: 0 gives 1000, 25 gives 750, 100
// gives 0. Holding simMutex here is fine because SetSliderPosition does not take it.
void FrontPanel::SetSlidersToStartValues() {
    std::lock_guard lock(simMutex);
    for (std::size_t i = 0; i < kAnalogInputCount; ++i)
        SetSliderPosition(i, static_cast<std::int32_t>(1000 - 10 * simStartValue[i]));
}

// Test and step share one lock, so the timer flag cannot be cleared between them.
bool FrontPanel::StepSimulationIfTimerOn() {
    std::lock_guard lock(simMutex);
    if (!simulation.timerOn) return false;
    StepLocked();
    return true;
}

void FrontPanel::StepSimulation() {
    std::lock_guard lock(simMutex);
    StepLocked();
}

// Advances every analog input by one step; the caller holds simMutex, which guards the directions
// and dividers. Since positions are clamped, the tests below 0 and above 1000 can fire only where
// kSliderMin and kSliderMax lie beyond those values.
void FrontPanel::StepLocked() {
    // Every position goes through the slider's own rule (clamped), as a
    // person's move would.
    const auto set = [this](std::size_t i, std::int32_t p) { SetSliderPosition(i, p); };
    for (std::size_t i = 0; i < kAnalogInputCount; ++i) {
        std::int32_t& direction = simDirection[i];
        const std::int32_t increment = kAnalogStep[i] * direction;
        // The step starts from the slider's present position, so it carries on from wherever a
        // start value or a manual move left it.
        std::int32_t p = sliders[i].load(std::memory_order_relaxed);
        switch (i) {
            case 0:  // a triangle between 100 % and 0 %
            case 2:  // the same in stairs, one every 101 steps
                // Input 0 short-circuits and moves on every step without touching the divider. For
                // input 2 the divider reaches 100 after 100 steps, and the next makes it 101,
                // which moves the slider and resets it.
                if (i == 0 || ++simDivider[0] > 100) {
                    if (i == 2) simDivider[0] = 0;
                    set(i, p + increment);
                    p = sliders[i].load(std::memory_order_relaxed);
                }
                // With a step of 10 and direction -1, position 5 becomes -5, is set to 0 and the
                // direction turns to +1, so the next step goes to 10. The test also runs on steps
                // where the divider held the slider still.
                if (p < 0) {
                    set(i, 0);
                    direction = -direction;
                } else if (p > 1000) {
                    set(i, 1000);
                    direction = -direction;
                }
                break;
            case 4:  // a rising staircase, one stair every 201 steps
                if (++simDivider[1] > 200) {
                    simDivider[1] = 0;
                    set(i, p + increment);
                    p = sliders[i].load(std::memory_order_relaxed);
                }
                // Wraps to 1000, which is 0 %, and keeps the direction, so the staircase starts
                // again instead of turning round.
                if (p < 0) set(i, 1000);
                break;
            default:  // a rising sawtooth
                set(i, p + increment);
                // Reads the slider back because the stored value may have been clamped. With a
                // step of 10, position 5 becomes -5 and jumps to 1000.
                if (sliders[i].load(std::memory_order_relaxed) < 0) set(i, 1000);
                break;
        }
    }
}

SimulationView FrontPanel::Simulation() const {
    std::lock_guard lock(simMutex);
    return simulation;
}

// The manual move, refused while the simulation box has the sliders locked; SetSliderPosition
// itself has no such check. Holding simMutex keeps the box from being applied between the test and
// the move.
bool FrontPanel::MoveSlider(std::size_t input, std::int32_t position) {
    std::lock_guard lock(simMutex);
    if (!simulation.slidersEnabled) return false;
    return SetSliderPosition(input, position);
}

std::array<std::int32_t, kAnalogInputCount> FrontPanel::SimulationDirections() const {
    std::lock_guard lock(simMutex);
    return simDirection;
}

std::array<std::int32_t, 2> FrontPanel::SimulationDividers() const {
    std::lock_guard lock(simMutex);
    return simDivider;
}

// Replacing a handler affects later calls only; a call already under way finishes on its own copy,
// so whatever the old handler uses must outlive that call.
void FrontPanel::SetChooserHandler(ChooserHandler handler) {
    std::lock_guard lock(handlerMutex);
    chooser = std::move(handler);
}

void FrontPanel::SetDeviceGuiHandler(DeviceGuiHandler handler) {
    std::lock_guard lock(handlerMutex);
    deviceGui = std::move(handler);
}

void FrontPanel::SetRestartHandler(RestartHandler handler) {
    std::lock_guard lock(handlerMutex);
    restart = std::move(handler);
}

}  // namespace platform

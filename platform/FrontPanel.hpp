#pragma once
// The front panel's controls that the recorder's hardware layer reads and
// writes: 20 input sliders, 14 digital-input boxes with their click
// counters, 12 relay lamps, 2 analog-output labels, the SD-card and USB-stick
// boxes and lamps, the hardware options, and the parameter-file chooser.
// Thread-safe by itself: firmware threads read and write at any time and
// never wait for the shell or the page (atomics; one short mutex for the two
// texts). Every change bumps a change counter that the page's publisher
// watches. Indexes are checked where they are used: an unknown input, relay
// or output gives no value and changes nothing.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/DeviceGui.hpp"

namespace platform {

inline constexpr std::size_t kAnalogInputCount = 20;
inline constexpr std::size_t kDigitalInputCount = 14;
inline constexpr std::size_t kRelayCount = 12;
inline constexpr std::size_t kAnalogOutputCount = 2;
inline constexpr std::size_t kSlotCount = 5;

// Slider positions: 1000 is 0 % of the input's range, 0 is 100 %.
inline constexpr std::int32_t kSliderMin = -100;
inline constexpr std::int32_t kSliderMax = 1100;
inline constexpr std::int32_t kSliderZeroPercent = 1000;

enum class Medium : std::uint8_t { SDCard, USBStick };

// The simulated hardware: slot i (slots 1..5): 0 none, 1 analog card,
// 2 digital card (slot 5 only); the rest as the options dialog offers.
struct HardwareOptions {
    std::array<std::int32_t, kSlotCount> slot{1, 1, 1, 1, 2};
    std::int32_t powerSupply = 1;
    std::int32_t anybus = 1;
    std::int32_t comm = 1;
    std::int32_t application = 0;
    friend bool operator==(const HardwareOptions&, const HardwareOptions&) = default;
};

// The automatic input simulation as the front panel shows it: the box
// "Simulation inputs" (ticked, enabled, its Tag), whether the sliders take a
// person's moves, and whether the 100 ms timer steps.
struct SimulationView {
    bool boxChecked = false;
    bool boxEnabled = true;
    std::int32_t boxTag = 0;
    bool slidersEnabled = true;
    bool timerOn = false;
};

// One picture of every input, read without a lock.
struct PanelInputs {
    std::array<std::int32_t, kAnalogInputCount> sliderPositions{};
    std::array<std::uint8_t, kDigitalInputCount> digitalStates{};
    std::array<std::uint32_t, kDigitalInputCount> digitalCounts{};
};

// The answer of the parameter-file chooser: chosen false means cancelled.
struct FileChoice {
    bool chosen = false;
    std::string fileName;
};

class FrontPanel {
public:
    FrontPanel();
    FrontPanel(const FrontPanel&) = delete;
    FrontPanel& operator=(const FrontPanel&) = delete;

    // ---- The hardware layer's side (any thread). ----
    std::optional<std::int32_t> SliderPosition(std::size_t input) const;
    std::optional<bool> DigitalInput(std::size_t input) const;
    // Times the box was ticked since start (the cards use the low 16 bits).
    std::optional<std::uint32_t> DigitalCount(std::size_t input) const;
    void ReadInputs(PanelInputs& out) const;

    // False for a relay that does not exist.
    bool SetRelayLamp(std::size_t relay, bool on);
    std::optional<bool> RelayLamp(std::size_t relay) const;
    bool SetAnalogOutText(std::size_t output, std::string_view caption);
    std::optional<std::string> AnalogOutText(std::size_t output) const;

    bool MediumInserted(Medium medium) const;
    void SetMediumLamp(Medium medium, bool on);
    bool MediumLamp(Medium medium) const;

    HardwareOptions Options() const;

    // Asks the person at the panel to pick a parameter file of the folder
    // (fileName is the preset). Blocks the calling thread until answered;
    // "cancelled" when nobody can answer. Never call it on the shell thread.
    FileChoice ChooseParameterFile(const std::string& folder, const std::string& fileName);
    // Asks for a restart of the simulation (does not wait).
    void RequestRestart();
    // Asks the shell to run the device GUI on its own thread (does not wait).
    void StartDeviceGui(const window::GuiStartArgs& args);

    // ---- The shell's side. ----
    // Clamped to kSliderMin..kSliderMax; false for an unknown input.
    bool SetSliderPosition(std::size_t input, std::int32_t position);
    // The box's new state after a click: a click that leaves it ticked adds
    // one to its counter; setting the state it already has counts nothing.
    bool ClickDigitalInput(std::size_t input, bool checked);
    void SetMediumInserted(Medium medium, bool inserted);
    void SetOptions(const HardwareOptions& options);

    // ---- The automatic input simulation (any thread; its own lock). ----
    // Slider units per step and channel (tenths of a percent).
    static constexpr std::array<std::int32_t, kAnalogInputCount> kAnalogStep{2, 3,  32, 1,  75, 4,  5,  55, 60, 65,
                                                                             8, 53, 18, 50, 80, 25, 65, 45, 74, 16};
    // The box's handler: the sliders take moves exactly while it is
    // unticked; ticked, the timer steps unless the Tag is 1. The new state.
    SimulationView ApplySimulationBox();
    // A person's click on the box: refused (false) while it is disabled;
    // otherwise the box takes the state and its handler runs.
    bool ClickSimulationBox(bool checked);
    // The program's own settings of the box and the timer.
    void SetSimulationBoxChecked(bool checked);
    void SetSimulationBoxEnabled(bool enabled);
    void SetSimulationBoxTag(std::int32_t tag);
    void SetSimulationTimer(bool on);
    // Every slider at its start value (1000 - 10 x start percent).
    void SetSlidersToStartValues();
    // One step of all 20 channels.
    void StepSimulation();
    // The timer's step: only while the timer flag is on (checked under the
    // same lock, so a tick that comes after the hold moves nothing).
    bool StepSimulationIfTimerOn();
    SimulationView Simulation() const;
    // A person's move: refused (false) while the sliders are disabled, or
    // for an unknown input; clamped like SetSliderPosition.
    bool MoveSlider(std::size_t input, std::int32_t position);
    // The waveforms' directions and the two step counters (channels 3 and 5).
    std::array<std::int32_t, kAnalogInputCount> SimulationDirections() const;
    std::array<std::int32_t, 2> SimulationDividers() const;

    using ChooserHandler = std::function<FileChoice(const std::string& folder, const std::string& fileName)>;
    using RestartHandler = std::function<void()>;
    using DeviceGuiHandler = std::function<void(const window::GuiStartArgs&)>;
    // Null handlers: the chooser answers "cancelled", the other requests are dropped.
    void SetChooserHandler(ChooserHandler handler);
    void SetRestartHandler(RestartHandler handler);
    void SetDeviceGuiHandler(DeviceGuiHandler handler);

    // Grows with every change of any control above.
    std::uint64_t ChangeCount() const { return changes.load(std::memory_order_acquire); }

private:
    void Changed() { changes.fetch_add(1, std::memory_order_acq_rel); }

    std::array<std::atomic<std::int32_t>, kAnalogInputCount> sliders;
    std::array<std::atomic<std::uint8_t>, kDigitalInputCount> digitalStates;
    std::array<std::atomic<std::uint32_t>, kDigitalInputCount> digitalCounts;
    std::array<std::atomic<std::uint8_t>, kRelayCount> relayLamps;
    std::array<std::atomic<std::uint8_t>, 2> mediaInserted;
    std::array<std::atomic<std::uint8_t>, 2> mediaLamps;
    std::array<std::atomic<std::int32_t>, kSlotCount> slots;
    std::atomic<std::int32_t> powerSupply, anybus, comm, application;
    std::atomic<std::uint64_t> changes{0};

    SimulationView ApplySimulationBoxLocked();
    template <class T>
    void SetSimulationField(T SimulationView::*field, T value);
    void StepLocked();

    // The simulation's state; the slider positions it moves stay atomics.
    mutable std::mutex simMutex;
    SimulationView simulation;                                    // guarded by simMutex
    std::array<std::int32_t, kAnalogInputCount> simDirection;     // guarded by simMutex
    std::array<std::int32_t, 2> simDivider{};                     // guarded by simMutex
    std::array<std::int32_t, kAnalogInputCount> simStartValue{};  // percent; guarded by simMutex

    mutable std::mutex textMutex;
    std::array<std::string, kAnalogOutputCount> analogOutTexts;  // guarded by textMutex

    mutable std::mutex handlerMutex;
    ChooserHandler chooser;      // guarded by handlerMutex
    RestartHandler restart;      // guarded by handlerMutex
    DeviceGuiHandler deviceGui;  // guarded by handlerMutex
};

}  // namespace platform

#pragma once
// Where the PC hardware layer finds the simulator's front panel: the
// thread-safe front-panel model that the shell owns, and the shell's
// automatic input simulation, which the I/O cards drive while they generate
// test data. Set by the shell (or a test) before the firmware starts and
// cleared after it has ended; read without a lock from firmware threads.
// With no panel the inputs read as at start (sliders at 0 %, boxes unticked),
// the SD card and USB stick are absent and outputs go nowhere.

namespace platform {
class FrontPanel;
}

// The shell's input simulation (its operations run synchronously on the
// caller's thread; only their display goes to the page).
class IInputSimulation {
public:
    virtual ~IInputSimulation() = default;
    // Holds the simulation and sets every slider to its start value.
    virtual void StopInputSimulation() = 0;
    // Moves the 20 sliders one step each.
    virtual void StepInputSimulation() = 0;
    // Lets the simulation run on.
    virtual void StartInputSimulation() = 0;
};

void SetHalFrontPanel(platform::FrontPanel* panel);
platform::FrontPanel* GetHalFrontPanel();
void SetHalInputSimulation(IInputSimulation* simulation);
IInputSimulation* GetHalInputSimulation();

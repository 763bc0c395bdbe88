/*
 * Keeps two pointers it does not own in atomics. The setter's release store pairs with the
 * getter's acquire load, so a reader sees the object as set up before publication.
 */
#include "firmware/hal-pc/HalPanel.hpp"

#include <atomic>

namespace {
std::atomic<platform::FrontPanel*> frontPanel{nullptr};
std::atomic<IInputSimulation*> inputSimulation{nullptr};
}  // namespace

void SetHalFrontPanel(platform::FrontPanel* panel) { frontPanel.store(panel, std::memory_order_release); }
platform::FrontPanel* GetHalFrontPanel() { return frontPanel.load(std::memory_order_acquire); }
void SetHalInputSimulation(IInputSimulation* simulation) {
    inputSimulation.store(simulation, std::memory_order_release);
}
IInputSimulation* GetHalInputSimulation() { return inputSimulation.load(std::memory_order_acquire); }

/*
 * Keeps one process-wide state object and one set of hooks; the mutex covers only swapping and
 * copying hooks, so callers run their copy unlocked.
 */
#include "platform/window/DeviceGui.hpp"

#include <mutex>

namespace platform::window {
namespace {

std::mutex hooksMutex;
DeviceGuiHooks hooks;  // guarded by hooksMutex

}  // namespace

DeviceGuiState& DeviceGui() {
    static DeviceGuiState state;
    return state;
}

void SetDeviceGuiHooks(DeviceGuiHooks newHooks) {
    std::lock_guard lock(hooksMutex);
    hooks = std::move(newHooks);
}

DeviceGuiHooks GetDeviceGuiHooks() {
    std::lock_guard lock(hooksMutex);
    return hooks;
}

}  // namespace platform::window

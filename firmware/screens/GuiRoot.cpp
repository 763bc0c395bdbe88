/*
 * Holds the process-wide pointer to the GUI's presentation manager, a ready flag and one hook to
 * run at the end.
 */
#include "firmware/screens/GuiRoot.hpp"

#include <atomic>

#include "gui-toolkit/GuiLock.hpp"

namespace {
std::atomic<GuiPresentationManager*> guiRoot{nullptr};
std::atomic<bool> guiReady{false};
// Guarded by the GUI lock, which every caller holds.
void (*endHook)(void*) = nullptr;
void* endHookContext = nullptr;
}  // namespace

void RegisterGuiRoot(GuiPresentationManager* root) {
    guiRoot.store(root, std::memory_order_release);
    // Set after the pointer, so a reader that sees the flag also sees the root.
    guiReady.store(true, std::memory_order_release);
}

GuiPresentationManager* GetGuiRoot() { return guiRoot.load(std::memory_order_acquire); }

bool IsGuiReady() { return guiReady.load(std::memory_order_acquire); }

void ClearGuiRoot() {
    {
        GuiLockGuard lock;
        // Runs while the root is still registered and the GUI lock is held.
        if (endHook != nullptr) endHook(endHookContext);
    }
    guiReady.store(false, std::memory_order_release);
    guiRoot.store(nullptr, std::memory_order_release);
}

void SetGuiRootEndHook(void (*hook)(void* context), void* context) {
    GuiLockGuard lock;
    endHook = hook;
    endHookContext = context;
}

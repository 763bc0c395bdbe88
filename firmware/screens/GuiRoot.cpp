#include "firmware/screens/GuiRoot.hpp"

#include <atomic>

namespace {
std::atomic<GuiPresentationManager*> guiRoot{nullptr};
std::atomic<bool> guiReady{false};
}  // namespace

void RegisterGuiRoot(GuiPresentationManager* root) {
    guiRoot.store(root, std::memory_order_release);
    guiReady.store(true, std::memory_order_release);
}

GuiPresentationManager* GetGuiRoot() { return guiRoot.load(std::memory_order_acquire); }

bool IsGuiReady() { return guiReady.load(std::memory_order_acquire); }

void ClearGuiRoot() {
    guiReady.store(false, std::memory_order_release);
    guiRoot.store(nullptr, std::memory_order_release);
}

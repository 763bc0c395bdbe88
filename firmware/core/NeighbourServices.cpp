#include "firmware/core/NeighbourServices.hpp"

#include <atomic>

namespace {
std::atomic<IFrontPanel*> frontPanel{nullptr};
std::atomic<IGuiTextTable*> guiTexts{nullptr};
std::atomic<ISetupAccess*> setupAccess{nullptr};
// An object registered while another thread reads the slot is seen whole:
// registration publishes it, every read acquires it.
constexpr auto kPublish = std::memory_order_release;
constexpr auto kRead = std::memory_order_acquire;
}  // namespace

void SetFrontPanel(IFrontPanel* panel) { frontPanel.store(panel, kPublish); }
IFrontPanel* GetFrontPanel() { return frontPanel.load(kRead); }
void SetGuiTextTable(IGuiTextTable* texts) { guiTexts.store(texts, kPublish); }
IGuiTextTable* GetGuiTextTable() { return guiTexts.load(kRead); }
void SetSetupAccess(ISetupAccess* setup) { setupAccess.store(setup, kPublish); }
ISetupAccess* GetSetupAccess() { return setupAccess.load(kRead); }

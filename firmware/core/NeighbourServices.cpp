#include "firmware/core/NeighbourServices.hpp"

#include <atomic>

namespace {
std::atomic<IFrontPanel*> frontPanel{nullptr};
std::atomic<IGuiTextTable*> guiTexts{nullptr};
std::atomic<ISetupAccess*> setupAccess{nullptr};
constexpr auto kRelaxed = std::memory_order_relaxed;
}  // namespace

void SetFrontPanel(IFrontPanel* panel) { frontPanel.store(panel, kRelaxed); }
IFrontPanel* GetFrontPanel() { return frontPanel.load(kRelaxed); }
void SetGuiTextTable(IGuiTextTable* texts) { guiTexts.store(texts, kRelaxed); }
IGuiTextTable* GetGuiTextTable() { return guiTexts.load(kRelaxed); }
void SetSetupAccess(ISetupAccess* setup) { setupAccess.store(setup, kRelaxed); }
ISetupAccess* GetSetupAccess() { return setupAccess.load(kRelaxed); }

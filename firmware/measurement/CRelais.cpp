/*
 * Gathers relay requests during a measuring cycle and passes them to the card outputs at its end.
 * SwitchRelay changes only the atomic requests; UpdateRelays adds the memory warning's own
 * request, copies them all into the block at pVar and drives the cards from that copy. ClearRelays
 * has to run before the next cycle's requests, or old ones carry over.
 */
#include "firmware/measurement/CRelais.hpp"

#include <cstring>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/IGuiTextTable.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/measurement/detail/FormatBlock.hpp"

namespace {
constexpr std::uint32_t kMessageClass = 3;
constexpr std::uint32_t kMemoryWarningEventClass = 7;
constexpr std::size_t kSdCard = 1;  // media: internal memory, SD card, USB stick
}  // namespace

CRelais::CRelais(const vt::params::ModuleFormat* formatBlock) : formatBlock(formatBlock) {
    CSRAMMgr* store = GetSRAMMgr();
    // A missing store counts as a failed allocation, so both cases fall back to the heap block,
    // which lives only as long as this object.
    const std::int32_t result = store != nullptr ? store->AllocSRAMVar(kVarKey, kVarSize, &pVar) : -1;
    if (result < 0 || pVar == nullptr) {
        heapVar.reset(CountedNew(kVarSize));  // "CRelais::pVar"; zero-filled
        pVar = heapVar.get();
    } else if (result == 1) {
        // The bytes are cleared only for result 1; another non-negative result keeps them, and
        // with them a warning already marked as shown.
        std::memset(pVar, 0, kVarSize);
    }
}

CRelais::~CRelais() { ClearLinks(); }

void CRelais::ClearLinks() {
    itsI_HAL_IOCards = nullptr;
    itsIFileSystem.CleanUp();
}

std::uint8_t CRelais::GetRelay(std::uint8_t relay) {
    return relay < kRelayCount ? requests[relay].load(std::memory_order_relaxed) : 0;
}

std::uint32_t CRelais::GetRelayMode(std::uint8_t relay) {
    return relay < kRelayCount ? modes[relay].load(std::memory_order_relaxed) : 2;
}

void CRelais::SwitchRelay(std::uint8_t relay, std::uint8_t on) {
    if (relay >= kRelayCount) return;
    // A collective relay stays requested once any user asked for it this cycle.
    if (on != 0)
        requests[relay].store(1, std::memory_order_relaxed);
    else if (collective[relay] == 0)
        requests[relay].store(0, std::memory_order_relaxed);
}

void CRelais::SetupRelay(std::uint8_t relay, const std::uint32_t* mode, std::uint8_t collectiveFlag) {
    if (relay >= kRelayCount) return;
    if (mode != nullptr) modes[relay].store(*mode, std::memory_order_relaxed);
    collective[relay] = collectiveFlag;
}

void CRelais::ClearRelays() {
    for (auto& request : requests) request.store(0, std::memory_order_relaxed);
}

void CRelais::SetMemoryWarningRelay(std::int16_t relay) {
    warningRelay = relay >= 0 && relay < kRelayCount ? relay : -1;
}

void CRelais::CheckMemoryWarning() {
    IFileSystem* sdCard = itsIFileSystem.Get(kSdCard);
    if (warningLevel == 0 || sdCard == nullptr) return;
    const std::int32_t percent = sdCard->GetUsedPercent();
    // Usage outside 0 to 100 is ignored. With a level of 90, a usage of 89 returns here and 90
    // goes on.
    if (percent < 0 || percent > 100 || percent < warningLevel) return;
    // Requested on each call while usage stays high, hence before the shown check; otherwise the
    // relay would drop at the next ClearRelays once the message is out.
    if (warningRelay >= 0) SwitchRelay(static_cast<std::uint8_t>(warningRelay), 1);
    if (pVar[kVarWarningShown] != 0) return;
    // Shown once for the life of the persistent block.
    const auto language = static_cast<std::uint8_t>(meas::EventTextLanguage(formatBlock));
    const IGuiTextTable* texts = GetGuiTextTable();
    const char16_t* pattern = texts != nullptr ? texts->GetGuiText(language, kMediaFullText) : u"%d%% media full";
    char16_t text[121];
    WStrPrintf(text, std::size(text), pattern, static_cast<int>(percent));
    pVar[kVarWarningShown] = 1;
    PostDisplayMessage(0.0, kMessageClass, 1, 0, text, -1, 0, nullptr);
    PostEvent(0.0, 0, kMemoryWarningEventClass, text, nullptr, nullptr, 0, nullptr, 0);
}

void CRelais::UpdateRelays() {
    CheckMemoryWarning();
    for (std::uint8_t r = 0; r < kRelayCount; ++r) {
        // Stored before the output is set, since GetOutputState reads the request from pVar; it is
        // stored even with no cards linked.
        pVar[r] = requests[r].load(std::memory_order_relaxed);
        if (itsI_HAL_IOCards != nullptr) itsI_HAL_IOCards->SetRelay(r, GetOutputState(r));
    }
}

std::uint8_t CRelais::GetOutputState(std::uint8_t relay) const {
    if (relay >= kRelayCount) return 0;
    const std::uint8_t request = pVar[relay];
    // Mode 1 inverts: request 1 gives 0 and request 0 gives 1. Other modes pass the request
    // through.
    return modes[relay].load(std::memory_order_relaxed) == 1 ? request == 0 : request;
}

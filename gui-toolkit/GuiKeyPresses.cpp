/*
 * Keeps the last few key presses in a ring, together with running totals, behind one mutex.
 * Messages before a press's end settle which window took it. The end, or a dropped end, then
 * writes one entry and clears that choice for the next press.
 */
#include "gui-toolkit/GuiKeyPresses.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include "gui-toolkit/GuiThing.hpp"
#include "gui-toolkit/GuiTypes.hpp"

namespace GuiKeyPresses {
namespace {

constexpr std::size_t kKept = 8;

struct Ledger {
    std::mutex mutex;  // a leaf lock: the GUI thread and the window thread note, the probe reads
    std::array<Press, kKept> presses{};
    uint32_t total = 0;
    uint32_t queued = 0;
    bool begun = false;
    const std::type_info* pendingTaker = nullptr;  // the running press's first receiver
};

Ledger& TheLedger() {
    static Ledger ledger;
    return ledger;
}

// The window of the front level that holds `thing`.
const std::type_info* WindowOf(GuiThing* thing) {
    if (thing == nullptr) return nullptr;
    GuiThing* root = GuiThing::Presentation();
    if (thing == root) return nullptr;
    while (thing->Parent() != nullptr && thing->Parent() != root) thing = thing->Parent();
    // The type is the object's dynamic class. A type_info lives until the program ends, so the
    // ledger may keep this pointer after the window is deleted.
    return &typeid(*thing);
}

// The caller must hold the mutex. The slot is the old total modulo 8, so press 9 lands in slot 0
// and overwrites press 1.
void Note(Ledger& ledger, uint16_t key, const std::type_info* taker) {
    Press& press = ledger.presses[ledger.total % kKept];
    press.number = ++ledger.total;
    press.key = key;
    press.taker = taker;
}

}  // namespace

void NoteQueued(bool end) {
    Ledger& ledger = TheLedger();
    std::lock_guard lock(ledger.mutex);
    if (end) ++ledger.queued;
    ledger.begun = !end;
}

// The window is found before the lock is taken, which keeps the tree walk outside the mutex. A
// receiver without a window leaves the choice open for a later message.
void NoteKeyDown(GuiThing* receiver) {
    const std::type_info* window = WindowOf(receiver);
    Ledger& ledger = TheLedger();
    std::lock_guard lock(ledger.mutex);
    if (ledger.pendingTaker == nullptr) ledger.pendingTaker = window;
}

void NoteEnd(uint16_t key, GuiThing* receiver) {
    const std::type_info* window = WindowOf(receiver);
    Ledger& ledger = TheLedger();
    std::lock_guard lock(ledger.mutex);
    Note(ledger, key, ledger.pendingTaker != nullptr ? ledger.pendingTaker : window);
    ledger.pendingTaker = nullptr;
}

void NoteDropped(uint16_t type, uint16_t param) {
    // A dropped key-down adds no entry, so a press is counted once, at its end.
    if (type != GuiMsg::KeyUp && type != GuiMsg::Wheel) return;
    const uint16_t key = type == GuiMsg::Wheel ? kWheel : param;
    Ledger& ledger = TheLedger();
    std::lock_guard lock(ledger.mutex);
    Note(ledger, key, ledger.pendingTaker);
    ledger.pendingTaker = nullptr;
}

std::vector<Press> Last(std::size_t count, Counts& counts) {
    Ledger& ledger = TheLedger();
    std::lock_guard lock(ledger.mutex);
    counts = Counts{ledger.total, ledger.queued, ledger.begun};
    const uint32_t kept =
        std::min<uint32_t>({ledger.total, static_cast<uint32_t>(kKept), static_cast<uint32_t>(count)});
    std::vector<Press> out;
    // With 10 presses noted and 3 asked for, n runs from 8 to 10 and reads slots 7, 0 and 1. With
    // none noted, n starts at 1, above the total, and the result is empty.
    for (uint32_t n = ledger.total - kept + 1; n <= ledger.total; ++n) out.push_back(ledger.presses[(n - 1) % kKept]);
    return out;
}

}  // namespace GuiKeyPresses

// IDispMemory: the interface through which the memory history view is linked
// with the measured-data memory (a two-way association: the memory keeps its
// display-memory link back) and with the clock. Link, replace and clean-up
// keep both ends consistent; destroying either side leaves the other holding
// no pointer to it.
#pragma once

#include <atomic>
#include <cstdint>

#include "firmware/core/Associations.hpp"
#include "firmware/core/IMemory.hpp"
#include "framework/rtreactive.hpp"

class IClock;

class IDispMemory : public virtual RtReactive {
public:
    IDispMemory();
    ~IDispMemory() override;

    void StoreClock(IClock* clock) { itsIClock.Store(clock); }
    IClock* GetClock() const { return itsIClock.Get(); }
    IMemory* GetMemory() const { return itsIMemory.Get(); }
    // Sets this side only.
    void StoreMemory(IMemory* memory) { itsIMemory.Store(memory); }
    // The former memory lets go of this side, then this side stores the new one.
    void ReplaceMemory(IMemory* memory) { itsIMemory.Replace(memory); }
    // Links both ways; null acts as ReplaceMemory (null).
    void LinkMemory(IMemory* memory) { itsIMemory.Link(memory); }
    void CleanUpRelations();
    // The time in seconds that the live chart shows (0: no limit): the
    // memory reads the newest data back no further than that span before
    // the group's newest record. Set before the request, read by the
    // memory's thread while it answers.
    void SetShownSpan(std::uint32_t seconds) { shownSpan.store(seconds, std::memory_order_release); }
    std::uint32_t GetShownSpan() const { return shownSpan.load(std::memory_order_acquire); }

    OneWayLink<IClock> itsIClock;
    TwoWayLink<IDispMemory, IMemory> itsIMemory{this, &IDispMemory::MemoryEnd};

private:
    std::atomic<std::uint32_t> shownSpan{0};
    static LinkEnd<IDispMemory>& MemoryEnd(IMemory& memory) { return memory.itsIDispMemory; }
};

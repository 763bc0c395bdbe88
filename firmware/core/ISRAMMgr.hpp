#pragma once
// The persistent variable store: keyed blocks in the battery-backed memory
// that owners find again after a restart.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class ISRAMMgr {
public:
    virtual ~ISRAMMgr() { CleanUpRelations(); }

    virtual bool WasCompacted() = 0;
    // Clears the whole memory and starts a new chain; every block pointer
    // handed out before is void afterwards.
    virtual void Format() = 0;
    virtual bool WasResized() = 0;
    // Finds or creates the block of `key` with `size` data bytes. Result:
    // 0 found (data kept), 1 new (owner clears it), -1 no room, -2 no room
    // after the block of that key was dropped for a new size. On -1 and -2
    // `*data` is null and the owner falls back to the heap.
    virtual std::int32_t AllocSRAMVar(std::uint32_t key, std::uint32_t size, std::uint8_t** data) = 0;
    virtual std::uint32_t GetBlockCount() = 0;
    // False and all outputs 0 when index >= GetBlockCount().
    virtual bool GetBlockInfo(std::uint32_t index, std::uint32_t* key, std::uint32_t* size, std::uint8_t** header) = 0;
    virtual bool IsHeaderValid() = 0;
    virtual void SetHeaderValid(std::uint8_t valid) = 0;

    VT_LINKS_ISRAMMgr
};

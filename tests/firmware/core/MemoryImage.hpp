#pragma once
// A battery-backed memory image in a buffer owned by the test, so that a
// store can be destroyed and built again on the same bytes (a restart).

#include <cstdint>
#include <memory>
#include <vector>

#include "firmware/core/I_HAL_SRAM_Mgr.hpp"

class MemoryImage : public I_HAL_SRAM_Mgr {
public:
    MemoryImage(std::vector<std::uint8_t>& bytes, bool withScratch = true) : bytes(bytes), withScratch(withScratch) {}

    std::uint8_t* GetLastAddress() override { return bytes.data() + bytes.size() - 1; }
    std::uint8_t* GetScratchBuffer() override {
        if (!withScratch) return nullptr;
        scratch.resize(bytes.size());
        return scratch.data();
    }
    std::uint32_t GetSize() override { return static_cast<std::uint32_t>(bytes.size()); }
    std::uint8_t* GetFirstAddress() override { return bytes.data(); }

private:
    std::vector<std::uint8_t>& bytes;
    bool withScratch;
    std::vector<std::uint8_t> scratch;
};

inline std::unique_ptr<I_HAL_SRAM_Mgr> ImageOf(std::vector<std::uint8_t>& bytes, bool withScratch = true) {
    return std::make_unique<MemoryImage>(bytes, withScratch);
}

#pragma once
// Battery-backed memory in a vector that the test (or benchmark) keeps, so a
// new persistent store over the same bytes sees what the last one left: a
// simulated restart.

#include <cstdint>
#include <vector>

#include "firmware/core/I_HAL_SRAM_Mgr.hpp"

class SRAMImage final : public I_HAL_SRAM_Mgr {
public:
    explicit SRAMImage(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint8_t* GetLastAddress() override { return bytes_.data() + bytes_.size() - 1; }
    std::uint8_t* GetScratchBuffer() override {
        scratch_.resize(bytes_.size());
        return scratch_.data();
    }
    std::uint32_t GetSize() override { return static_cast<std::uint32_t>(bytes_.size()); }
    std::uint8_t* GetFirstAddress() override { return bytes_.data(); }

private:
    std::vector<std::uint8_t>& bytes_;
    std::vector<std::uint8_t> scratch_;
};

#pragma once
// A ring writer over its own area, as the memory part sets one up.

#include <cstdint>
#include <memory>
#include <vector>

#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/CDataBlock.hpp"
#include "firmware/storage/StorageFormat.hpp"

namespace vt::storage::test {

struct Ring {
    explicit Ring(size_t size = kRingAreaSize, uint16_t configNumber = 0) : area(size) {
        config->SetNumber(configNumber);
        block->SetArea(area.data(), area.data() + size);
        block->NewBlock(0, 0, 0);
    }

    size_t Offset(const uint8_t* p) const { return static_cast<size_t>(p - area.data()); }

    int8_t AddGroup(uint64_t time, uint8_t status, unsigned group, float value) {
        block->BeginRecord();
        block->PutValue(0, value);
        block->SetPendingGroup(group);
        return block->AddDataRecord(time, status, static_cast<uint8_t>(kTagGroup + group), 0);
    }

    // A record of tag 64 whose payload is `payload` bytes of 0x5A.
    int8_t AddSized(uint64_t time, size_t payload, uint8_t status = 0) {
        std::vector<uint8_t> bytes(payload, 0x5A);
        return block->AddRecord(time, status, kTagGroup, bytes.data(), bytes.size(), 0);
    }

    std::vector<uint8_t> area;
    std::unique_ptr<CConfigBlock> config = std::make_unique<CConfigBlock>();
    std::unique_ptr<CDataBlock> block = std::make_unique<CDataBlock>(config.get(), false, 0);
};

// A reader over a copy of one block image.
struct Reader {
    explicit Reader(const uint8_t* image, size_t n = kBlockSize) : buffer(kBlockSize, 0) {
        std::copy(image, image + std::min(n, kBlockSize), buffer.begin());
        block->SetReadBuffer(buffer.data());
        located = block->LocateBlock();
    }
    std::vector<uint8_t> buffer;
    std::unique_ptr<CDataBlock> block = std::make_unique<CDataBlock>(nullptr, false, 0);
    bool located = false;
};

}  // namespace vt::storage::test

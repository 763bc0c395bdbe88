// Fuzz-style runs over random stored bytes: block images for the reader,
// ring areas for Recover and FindOldest, snapshot buffers for the record
// walk. Under AddressSanitizer any read outside the buffers fails the test.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "RingFixture.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage {
namespace {

using detail::StoreU16;

// Random bytes with a plausible block skeleton now and then, so the walks get
// past the first checks.
void FillImage(std::mt19937& rng, uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
    if (rng() % 2) {
        StoreU16(p, kBlockMarker);
        const uint16_t used = static_cast<uint16_t>(rng() % 2 ? 41 + rng() % 4056 : rng());
        StoreU16(p + kOffUsedLength, used);
        if (used >= 8 && used <= n) {
            StoreU16(p + used - 4, used);
            StoreU16(p + used - 2, kTrailerMarker);
        }
        if (rng() % 2) {
            // Small records: mostly 1-byte lengths, some 0 (three-byte form).
            for (size_t i = 33; i + 1 < n && i < used; i += 1 + rng() % 8) p[i] = static_cast<uint8_t>(rng() % 12);
        }
    }
}

TEST(StorageFuzz, RandomBlockImagesEndWithMinusOne) {
    std::mt19937 rng(4096);
    for (int round = 0; round < 3000; ++round) {
        // The image lies at the end of its own allocation: a read past it is caught.
        auto image = std::make_unique<uint8_t[]>(kBlockSize);
        FillImage(rng, image.get(), kBlockSize);
        CDataBlock reader(nullptr, false, 0);
        reader.SetReadBuffer(image.get());
        reader.LocateBlock();
        for (int16_t direction : {1, 0}) {
            direction == 1 ? reader.GoToFirstRecord() : reader.GoToEnd();
            int steps = 0;
            TRecordStep step;
            while (reader.StepRecord(direction, step) == 0) {
                ASSERT_LT(++steps, 4096);
                ASSERT_GE(step.payload, image.get());
                ASSERT_LE(step.payload + step.payloadLength, image.get() + kBlockSize);
            }
            EXPECT_EQ(reader.StepRecord(direction, step), -1);
        }
        reader.GoToFirstRecord();
        TStoredEvent event;
        int events = 0;
        while (reader.ReadEvent(1, event) == 0) ASSERT_LT(++events, 4096);
        char16_t id[9], name[21];
        reader.ReadUserSection(id, name);
        reader.GoToFirstRecord();
        uint64_t time;
        uint8_t tag;
        while (reader.SelectRecord(1, time, tag) == 0) {
            TAnalysisHead head;
            char16_t texts[CDataBlock::kResultTextUnits];
            if (reader.ReadAnalysisHead(head) == 0) reader.ReadAnalysisTexts(head.flags, texts);
            TAnalogAnalysis analog;
            while (reader.ReadAnalogAnalysis(rng() % 2, analog)) {
            }
            reader.ReadFloat();
            reader.ReadU16();
        }
    }
}

TEST(StorageFuzz, RecoverAndFindOldestStayInsideRandomAreas) {
    std::mt19937 rng(32768);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> area(kRingAreaSize);
        for (auto& b : area) b = static_cast<uint8_t>(rng());
        // A chain of plausible blocks from the start, with random damage.
        size_t at = 0;
        for (int k = 0; k < static_cast<int>(rng() % 12) && at + kBlockSize + 2 < area.size(); ++k) {
            const uint16_t used = static_cast<uint16_t>(41 + rng() % 4056);
            StoreU16(&area[at], kBlockMarker);
            StoreU16(&area[at + kOffNumber], static_cast<uint16_t>(k));
            StoreU16(&area[at + kOffUsedLength], used);
            StoreU16(&area[at + used - 4], used);
            StoreU16(&area[at + used - 2], kTrailerMarker);
            at += used;
        }
        for (int k = 0; k < 4; ++k) area[rng() % area.size()] = static_cast<uint8_t>(rng());
        // Trailer markers near the end, as after a wrap.
        for (int k = 0; k < 3; ++k) StoreU16(&area[area.size() - 2 - rng() % 5000], kTrailerMarker);

        auto block = std::make_unique<CDataBlock>(nullptr, false, 0);
        block->SetArea(area.data(), area.data() + area.size());
        block->Recover();
        block->FindOldest(static_cast<uint16_t>(rng() % 16));
        ASSERT_GE(block->GetOldestBlock(), area.data());
        ASSERT_LT(block->GetOldestBlock(), area.data() + area.size());
        // Writing on goes on inside the area.
        for (int k = 0; k < 50; ++k) {
            uint8_t payload[300];
            for (auto& b : payload) b = static_cast<uint8_t>(rng());
            block->AddRecord(3'900'000'000ull + k * (rng() % 3), 0, kTagGroup, payload, 1 + rng() % 300, 0);
            block->DropOldest();
            ASSERT_LE(block->GetWritePosition() + kTrailerSize + kEndMarkerSize, area.data() + area.size());
        }
    }
}

class OneSnapshot : public IConfigFamily {
public:
    int GetActualConfig(uint8_t*, uint32_t& length, uint16_t&) override {
        length = 0;
        return 0;
    }
    bool GetConfigByNumber(uint8_t* target, uint32_t& length, uint16_t) override {
        std::memcpy(target, bytes.data(), std::min(bytes.size(), CConfigBlock::kBufferSize));
        length = static_cast<uint32_t>(bytes.size());
        return true;
    }
    std::vector<uint8_t> bytes;
};

TEST(StorageFuzz, SnapshotRecordWalksEndOnBadLengths) {
    std::mt19937 rng(13584);
    OneSnapshot family;
    auto config = std::make_unique<CConfigBlock>();
    config->SetFileType(&family);
    for (int round = 0; round < 2000; ++round) {
        family.bytes.assign(6 + rng() % 400, 0);
        for (auto& b : family.bytes) b = static_cast<uint8_t>(rng());
        // Records of type 21 with lengths 0, 1, 2 and beyond the end among them.
        for (size_t at = 6; at + 3 <= family.bytes.size(); at += 3 + rng() % 6) {
            family.bytes[at] = rng() % 2 ? 21 : static_cast<uint8_t>(rng());
            StoreU16(&family.bytes[at + 1], static_cast<uint16_t>(rng() % 4 == 0 ? rng() % 3 : rng() % 12));
        }
        uint16_t list[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
        config->FindGroupChannelList(static_cast<uint16_t>(round), static_cast<uint16_t>(rng() % 3), list, 4);
        const uint8_t* data = nullptr;
        uint16_t length = 0;
        int walked = 0;
        for (int type = config->FirstRecord(data, length); type >= 0; type = config->NextRecord(data, length)) {
            ASSERT_GE(length, 3);
            ASSERT_LT(++walked, 200);
        }
    }
}

}  // namespace
}  // namespace vt::storage

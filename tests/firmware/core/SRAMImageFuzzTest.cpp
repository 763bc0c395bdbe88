// Runs the store's fuzz entry over a corpus of random and structured, mutated
// images, so the fuzz target's properties hold in every ordinary test run.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/SRAMField.hpp"
#include "firmware/core/SRAMImageFuzz.hpp"

using SRAMField::StoreU32;

namespace {

// A plausible chain: the store header, then blocks of known and unknown
// kinds, freed blocks and duplicates, up to `blocks` of them.
std::vector<std::uint8_t> StructuredImage(std::mt19937& random, int blocks) {
    std::vector<std::uint8_t> image(kFuzzImageSize, 0);
    static const std::uint32_t keys[] = {0x00240000, 0x00240001, 0x00050000, 0x00310000, 0x10050000,
                                         0x00090000, 0xFFFFFFFF, 0x00240000, 0x10060003, 0x7FFF0000};
    std::uint32_t position = 0;
    auto put = [&](std::uint32_t key, std::uint32_t size) {
        const std::uint64_t length = CSRAMMgr::BlockLength(size);
        if (position + length > image.size()) return false;
        StoreU32(&image[position], CSRAMMgr::kMagic);
        StoreU32(&image[position + 4], key);
        StoreU32(&image[position + 8], size);
        position += static_cast<std::uint32_t>(length);
        return true;
    };
    put(0x08150000, 16);
    for (int i = 0; i < blocks; ++i) {
        if (random() % 8 == 0 && position + 6444 <= image.size()) {
            // A log block with positions that may or may not belong to it.
            const std::uint32_t data = position + 12;
            put(0x00240000 + static_cast<std::uint32_t>(random() % 2), 6432);
            const std::uint32_t first = data + 8 + (random() % 3 == 0 ? static_cast<std::uint32_t>(random() % 256) : 0);
            StoreU32(&image[data + 6420], first);
            StoreU32(&image[data + 6424], first + 6336);
            for (const std::uint32_t field : {6408u, 6412u, 6416u})
                StoreU32(&image[data + field], random() % 4 == 0
                                                   ? static_cast<std::uint32_t>(random())
                                                   : first + 64 * static_cast<std::uint32_t>(random() % 102));
            continue;
        }
        if (!put(keys[random() % std::size(keys)], random() % 300)) break;
    }
    return image;
}

// Mutations that matter to a chain walk: sizes near 2^32, sizes running past
// the end, magics at odd or late places, random bytes.
void Mutate(std::mt19937& random, std::vector<std::uint8_t>& image) {
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t at = static_cast<std::uint32_t>(random() % (image.size() - 4)) & ~3u;
        switch (random() % 6) {
            case 0:
                StoreU32(&image[at], 0xFFFFFFF0u + static_cast<std::uint32_t>(random() % 16));
                break;
            case 1:
                StoreU32(&image[at], static_cast<std::uint32_t>(image.size() - at + random() % 64));
                break;
            case 2:
                StoreU32(&image[at], CSRAMMgr::kMagic);
                break;
            case 3:
                StoreU32(&image[image.size() - 4 - 4 * (random() % 4)], CSRAMMgr::kMagic);
                break;
            case 4:
                image[random() % image.size()] = static_cast<std::uint8_t>(random());
                break;
            default:
                StoreU32(&image[(at | 1) % (image.size() - 4)], CSRAMMgr::kMagic);
                break;
        }
    }
}

TEST(StoreFuzzCorpus, RandomImagesNeverHangOrCrash) {
    std::mt19937 random(20240517);
    for (int run = 0; run < 200; ++run) {
        std::vector<std::uint8_t> image(kFuzzImageSize);
        for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
        if (run % 2 == 0) {  // a valid store header in front of the noise
            StoreU32(&image[0], CSRAMMgr::kMagic);
            StoreU32(&image[4], 0x08150000);
            StoreU32(&image[8], 16);
            StoreU32(&image[20], 0);
        }
        LLVMFuzzerTestOneInput(image.data(), image.size());
    }
}

TEST(StoreFuzzCorpus, MutatedChainsNeverHangOrCrash) {
    std::mt19937 random(4711);
    for (int run = 0; run < 2000; ++run) {
        std::vector<std::uint8_t> image = StructuredImage(random, 1 + static_cast<int>(random() % 120));
        if (run % 5 != 0) Mutate(random, image);
        LLVMFuzzerTestOneInput(image.data(), image.size());
    }
}

TEST(StoreFuzzCorpus, ShortAndEmptyInputs) {
    const std::uint8_t few[] = {0x44, 0x49, 0x4C, 0x43, 0x00, 0x00, 0x15, 0x08, 0xF1, 0xFF, 0xFF, 0xFF};
    LLVMFuzzerTestOneInput(nullptr, 0);
    LLVMFuzzerTestOneInput(few, sizeof few);
}

}  // namespace

/*
 * Copies the input over a zeroed image, lets a CSRAMMgr build itself on those bytes, then checks
 * the chain, both log instances and a few block requests in turn. Each check goes through Require,
 * which aborts, so a broken property ends the process for a fuzzer and an ordinary test run alike.
 * All steps share one store and one buffer, so the block requests meet whatever the log writes
 * left behind.
 */
#include "firmware/core/SRAMImageFuzz.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "firmware/core/CLog.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/SRAMField.hpp"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "store fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(kFuzzImageSize, 0);
    if (size > 0) std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    // The lowest bit of the last input byte picks the path: an even byte gives the store a scratch
    // buffer, an odd byte or empty input gives none.
    const bool withScratch = size > 0 && (data[size - 1] & 1) == 0;

    CSRAMMgr store(ImageOf(bytes, withScratch));

    std::uint32_t freeBytes = 0;
    std::uint32_t used = 0;
    std::uint32_t freed = 0;
    store.ScanSRAM(&freeBytes, &used, &freed);
    // Summed in 64 bits, so counts that wrap around 2^32 cannot match the image size by accident.
    Require(std::uint64_t{freeBytes} + used + freed == bytes.size(), "chain left inconsistent");
    Require(SRAMField::LoadU32(bytes.data()) == CSRAMMgr::kMagic, "no store header");
    Require(GetGlobalSRAMVars() != nullptr, "no global block");
    if (!store.IsHeaderValid()) Require(store.GetBlockCount() == 2, "formatted memory holds foreign blocks");
    for (std::uint32_t i = 0; i < store.GetBlockCount(); ++i) {
        std::uint32_t key = 0;
        std::uint32_t blockSize = 0;
        std::uint8_t* header = nullptr;
        Require(store.GetBlockInfo(i, &key, &blockSize, &header), "listed block missing");
        Require(CSRAMMgr::IsKnownKey(key), "unknown kind kept");
        Require(header >= bytes.data() && header + CSRAMMgr::BlockLength(blockSize) <= bytes.data() + bytes.size(),
                "block outside the image");
    }

    // The logs on whatever positions their blocks hold: read whole, then written.
    for (std::uint32_t instance = 0; instance < 2; ++instance) {
        CLog log(instance, &store);
        char line[ILog::kLineCapacity];
        std::uint8_t more = 0;
        int lines = 0;
        if (log.ReadFirstLine(1, line, &more)) {
            ++lines;
            // The first line is already counted, so the 101st fails here instead of a closed ring
            // looping forever.
            while (more && log.ReadNextLine(1, line, &more))
                Require(++lines <= 100, "log ring longer than 100 entries");
        }
        log.Write("fuzz");
        Require(log.ReadFirstLine(0, line, &more), "log unreadable after a write");
    }

    // Owners asking for blocks on whatever was found.
    std::uint8_t* block = nullptr;
    for (const std::uint32_t key : {0x00240000u, 0x00240001u, 0x00050000u, 0x00310000u}) {
        const std::int32_t result = store.AllocSRAMVar(key, key == 0x00050000u ? 168 : 6432, &block);
        if (result >= 0) {
            Require(block >= bytes.data() && block + 168 <= bytes.data() + bytes.size(), "block handed out outside");
        } else {
            // The pointer still holds the previous key's result, so this passes only if a refused
            // request clears it.
            Require(block == nullptr, "pointer with no room");
        }
    }
    return 0;
}

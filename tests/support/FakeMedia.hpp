#pragma once
// A PC medium with failures a test can inject: the answer of Mount (2
// write-protected, 3 not usable), space figures that cannot be read or are
// given by the test, files that fail to open and writes cut short, and a
// step of the test at each step of a folder search. Every other operation
// is the real medium's on its folder. Set the injections
// before the medium's file system runs, or from the thread that uses it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "firmware/hal-pc/CMedia.hpp"

class FakeMedia : public CMedia {
public:
    struct Space {
        std::uint32_t total, freeBytes, used, reserved;
    };

    using CMedia::CMedia;

    std::atomic<int> mountAnswer{-1};          // -1: the real medium's
    std::atomic<bool> spaceFails{false};       // the space cannot be read
    std::optional<Space> space;                // figures in place of the folder's
    std::atomic<bool> openFails{false};        // every OpenFile fails
    std::atomic<bool> createFails{false};      // OpenFile "w+" (a new file) fails
    std::atomic<std::int64_t> writeLimit{-1};  // bytes each WriteFile writes at most (-1: all)
    std::atomic<int> spaceQueries{0};          // CheckMedium calls so far
    // Called on the searching thread before each FindFile that goes on to
    // the next file (mode 1) or ends the search (mode 2).
    std::function<void(std::uint16_t mode)> onFind;

    std::uint32_t Mount() override {
        const int answer = mountAnswer.load();
        if (answer < 0 || answer == 0) return CMedia::Mount();
        return static_cast<std::uint32_t>(answer);
    }
    bool CheckMedium(std::uint32_t* total, std::uint32_t* freeBytes, std::uint32_t* used,
                     std::uint32_t* reserved) override {
        ++spaceQueries;
        if (spaceFails || space) return CheckFolder(total, freeBytes, used, reserved) == 1;
        return CMedia::CheckMedium(total, freeBytes, used, reserved);
    }
    std::int32_t CheckFolder(std::uint32_t* total, std::uint32_t* freeBytes, std::uint32_t* used,
                             std::uint32_t* reserved) override {
        if (spaceFails) {
            if (total) *total = kCapacity;
            if (freeBytes) *freeBytes = 0;
            if (used) *used = 0;
            if (reserved) *reserved = 0;
            return -1;
        }
        if (!space) return CMedia::CheckFolder(total, freeBytes, used, reserved);
        if (total) *total = space->total;
        if (freeBytes) *freeBytes = space->freeBytes;
        if (used) *used = space->used;
        if (reserved) *reserved = space->reserved;
        return 1;
    }
    std::uint32_t FindFile(TFindContext* context, TFindEntry* entry, std::uint16_t mode, const char* folder) override {
        if (onFind && mode != 0) onFind(mode);
        return CMedia::FindFile(context, entry, mode, folder);
    }
    TMediaHandle OpenFile(const char* name, const char* mode, const char* folder) override {
        if (openFails || (createFails && mode != nullptr && std::string(mode) == "w+")) return kInvalidMediaHandle;
        return CMedia::OpenFile(name, mode, folder);
    }
    std::uint32_t WriteFile(TMediaHandle handle, const void* buffer, std::uint32_t count) override {
        const std::int64_t limit = writeLimit.load();
        if (limit >= 0 && count > limit) count = static_cast<std::uint32_t>(limit);
        return CMedia::WriteFile(handle, buffer, count);
    }
};

#pragma once
// One medium's file system for tests: the used percentage the test sets
// (-1: not mounted); events sent to it are kept.

#include <atomic>

#include "firmware/core/IFileSystem.hpp"
#include "support/RecordingReceiver.hpp"

class FakeFileSystem : public IFileSystem, public RecordingReceiver {
public:
    std::atomic<std::int32_t> usedPercent{-1};
    std::int32_t GetUsedPercent() override { return usedPercent; }
};

#pragma once
// One medium's file system for tests: the used percentage the test sets
// (-1: not mounted); events sent to it are kept. It holds no files.

#include <atomic>

#include "firmware/core/IFileSystem.hpp"
#include "support/RecordingReceiver.hpp"

class FakeFileSystem : public IFileSystem, public RecordingReceiver {
public:
    std::atomic<std::int32_t> usedPercent{-1};
    std::int32_t GetUsedPercent() override { return usedPercent; }

    std::int32_t CloseFile(Handle) override { return 0; }
    bool DeleteFile(const char*, const char*) override { return false; }
    bool FileExists(const char*, const char*) override { return false; }
    std::uint32_t GetFileSize(const char*, const char*) override { return 0; }
    Handle OpenFile(const char*, const char*, const char*) override { return IFileFunctions::kInvalidHandle; }
    std::int32_t ReadFile(Handle, void*, std::uint32_t) override { return -1; }
    std::int32_t ReservedFileOpA() override { return 0; }
    std::uint32_t SeekFile(Handle, std::int32_t, std::uint32_t) override { return 0; }
    std::int32_t ReservedFileOpB(const char*, std::uint32_t, const char*) override { return 0; }
    std::uint32_t WriteFile(Handle, const void*, std::uint32_t) override { return 0; }
    // What WriteCommandFile answers, and how often it was called.
    std::atomic<bool> commandFileResult{false};
    std::atomic<int> commandFileWrites{0};
    bool WriteCommandFile() override {
        ++commandFileWrites;
        return commandFileResult;
    }
    const char* GetRecDataPath() override { return ""; }
    void NoOperation() override {}
    std::uint32_t GetMaxDataFiles() override { return 0; }
    bool GetNextDataFileName(char*, bool, std::uint32_t*) override { return false; }
    bool GetSpace(std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*) override { return false; }
    bool UpdateSpace() override { return false; }
    const char* GetMediumPath() override { return ""; }
    bool IsFull() override { return false; }
    bool IsLocked() override { return false; }
    void SetLocked(bool) override {}
    bool AppendLogText(const char*) override { return false; }
    std::uint32_t GetInfo(std::uint32_t, std::uint32_t) override { return 0; }
    bool IsReady() override { return usedPercent >= 0; }
    bool RpdFilePresent(bool, bool) override { return setupSaved; }
    bool IsReadoutActive() override { return false; }
    void CancelReadout() override {}
    std::int32_t StartReadout(const char*) override { return -1; }
    std::uint32_t ReadoutNext(void*, std::uint32_t, bool* more) override {
        if (more != nullptr) *more = false;
        return 0;
    }
    std::uint64_t GetStoredTimeRange(std::uint32_t) override { return 0; }
    std::uint32_t TestWrite() override {
        ++testWrites;
        return testWriteResult;
    }
    // The medium test's answer: 0 not usable, 1 failed, else the medium's size.
    std::uint32_t testWriteResult = 0;
    int testWrites = 0;
    bool IdsFilePresent(bool, bool) override { return usersSaved; }
    // Whether a setup and a user administration were saved on the medium.
    bool setupSaved = false;
    bool usersSaved = false;
    void AddUsedBytes(std::int64_t) override {}
};

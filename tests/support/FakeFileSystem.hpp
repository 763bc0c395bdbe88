#pragma once
// One medium's file system for tests: the used percentage the test sets
// (-1: not mounted); events sent to it are kept. Its data files are the
// test's list of names and contents, read by the named readout; the figures
// of GetInfo, the time range and the space are the test's too.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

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
    // The data files, oldest first: name and contents.
    std::vector<std::pair<std::string, std::string>> dataFiles;
    bool GetNextDataFileName(char* name, bool first, std::uint32_t* size) override {
        listIndex = first ? 0 : listIndex + 1;
        if (listIndex >= dataFiles.size()) {
            listIndex = dataFiles.size();
            return false;
        }
        std::strcpy(name, dataFiles[listIndex].first.c_str());
        if (size != nullptr) *size = static_cast<std::uint32_t>(dataFiles[listIndex].second.size());
        return true;
    }
    // GetSpace's four figures; false while `spaceKnown` is.
    bool spaceKnown = false;
    std::uint32_t space[4] = {};
    bool GetSpace(std::uint32_t* total, std::uint32_t* freeBytes, std::uint32_t* used,
                  std::uint32_t* reserved) override {
        *total = space[0];
        *freeBytes = space[1];
        *used = space[2];
        *reserved = space[3];
        return spaceKnown;
    }
    bool UpdateSpace() override { return false; }
    const char* GetMediumPath() override { return ""; }
    bool IsFull() override { return false; }
    std::atomic<bool> locked{false};
    bool IsLocked() override { return locked; }
    void SetLocked(bool value) override { locked = value; }
    bool AppendLogText(const char*) override { return false; }
    // GetInfo by kind and index (0 for any other).
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> info;
    std::uint32_t GetInfo(std::uint32_t kind, std::uint32_t index) override {
        const auto found = info.find({kind, index});
        return found != info.end() ? found->second : 0;
    }
    bool IsReady() override { return usedPercent >= 0; }
    bool RpdFilePresent(bool, bool) override { return setupSaved; }
    // The named readout over dataFiles: the open file's index (-1 none), its
    // read position, and a position from which its reads fail (-1: never).
    int openFile = -1;
    std::size_t readPosition = 0;
    long failAt = -1;
    bool IsReadoutActive() override { return openFile >= 0; }
    void CancelReadout() override { openFile = -1; }
    std::int32_t StartReadout(const char* name) override {
        openFile = -1;
        for (std::size_t i = 0; i < dataFiles.size(); ++i)
            if (dataFiles[i].first == name) openFile = static_cast<int>(i);
        readPosition = 0;
        return openFile >= 0 ? 100 + openFile : -1;
    }
    std::int32_t ReadoutNext(void* buffer, std::uint32_t count, bool* more) override {
        if (more != nullptr) *more = false;
        if (openFile < 0) return 0;
        const std::string& bytes = dataFiles[static_cast<std::size_t>(openFile)].second;
        if (failAt >= 0 && readPosition >= static_cast<std::size_t>(failAt)) return -1;
        const std::size_t n = std::min<std::size_t>(count, bytes.size() - readPosition);
        std::memcpy(buffer, bytes.data() + readPosition, n);
        readPosition += n;
        if (more != nullptr) *more = readPosition < bytes.size();
        return static_cast<std::int32_t>(n);
    }
    bool SeekReadout(std::uint32_t position) override {
        if (openFile < 0 || position > dataFiles[static_cast<std::size_t>(openFile)].second.size()) return false;
        readPosition = position;
        return true;
    }
    std::uint64_t timeRange[2] = {};
    std::uint64_t GetStoredTimeRange(std::uint32_t which) override { return which < 2 ? timeRange[which] : 0; }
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

private:
    std::size_t listIndex = 0;
};

#pragma once
// Helpers of the file system and file family tests: a process working in a
// fresh temporary folder with a manual framework tick, a persistent store in
// memory that survives a simulated restart, the front panel, GUI texts, the
// receivers of display messages and event-log entries, a fake controller and
// memory, and file systems driven event by event on the test thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "platform/FrontPanel.hpp"
#include "support/FakeExtMediumCtrl.hpp"
#include "support/FakeMedia.hpp"
#include "support/FakeMemory.hpp"
#include "support/RecordingReceiver.hpp"

namespace fstest {

using vt::storage::AddResult;
using vt::storage::CFileSystem;
using vt::storage::CFileType;
using vt::storage::TFileEntry;

void ManualTick(int ticks = 1);
std::uint64_t Seconds(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi,
                      std::uint16_t s);
// A data block of `length` bytes (at least 41) with a valid header and trailer.
std::vector<std::uint8_t> MakeBlock(std::uint16_t number, std::uint64_t start, std::uint64_t last,
                                    std::uint8_t flag = 0, std::uint16_t length = 100);
// A configuration snapshot of `length` bytes with its markers and trailer.
std::vector<std::uint8_t> MakeSnapshot(std::uint16_t number, std::uint16_t length = 200);
// Writes `files` data files of `blocks` 100-byte blocks each into the data
// family under configuration 7 with `snapshot`, each file starting 100 s
// after the one before, each block 10 s after the one before; the bytes of
// each file. `number` is the last block number used.
std::vector<std::vector<std::uint8_t>> RecordDataFiles(CFileType* data, const std::vector<std::uint8_t>& snapshot,
                                                       std::uint64_t t0, int files, int blocks, std::uint16_t& number);
std::vector<std::uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::string> ListFolder(const std::string& folder);

class FileSystemTest : public ::testing::Test {
protected:
    FileSystemTest();
    ~FileSystemTest() override;

    // A file system on the medium (an injected one, or the PC's), linked with
    // the fake controller and memory, its chart in its default states.
    CFileSystem* Make(std::uint32_t medium, FakeMedia* injected = nullptr);
    void Drop(CFileSystem*& fileSystem);
    // Consumes every event queued to the file system.
    void Pump(CFileSystem* fileSystem);
    void Send(CFileSystem* fileSystem, RtEvent* event);
    // Ticks the framework and consumes what the ticks queued.
    void Tick(CFileSystem* fileSystem, int ticks);
    // The internal medium recognised as the storage manager does it, ready.
    CFileSystem* MakeInternalReady(const char* deviceId = nullptr, FakeMedia* injected = nullptr);
    // An SD card inserted, recognised through the chart and ready for saving.
    CFileSystem* MakeSDReady(FakeMedia* injected = nullptr);
    // A new store over the same memory: a restart keeps the persistent blocks.
    void RestartStore();
    // The internal medium dropped, the store restarted and the medium made
    // ready again, as the program's next start finds it.
    void RestartInternal(CFileSystem*& internal);
    std::string Root(std::uint32_t medium) const;

    std::vector<std::uint8_t> image;
    std::unique_ptr<CSRAMMgr> store;
    platform::FrontPanel panel;
    RecordingReceiver messages;
    RecordingReceiver events;
    FakeExtMediumCtrl controller;
    FakeMemory memory;
    vt::params::ModuleFormat format;  // English display and event log
};

}  // namespace fstest

#pragma once
// The device's memory on the test's working folder: its file systems on the
// PC's media, driven event by event on the test thread (or on their threads
// where a test starts them), a driver that sends the storage events, and
// the decoding of the recorded files.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "FileSystemFixture.hpp"
#include "firmware/core/EventRecords.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"
#include "support/FakeDispMemory.hpp"
#include "support/FakeSearchEngine.hpp"

namespace fstest {

// One record of a recorded file.
struct StoredRecord {
    std::uint8_t tag = 0;
    std::uint64_t time = 0;
    std::vector<std::uint8_t> payload;
};

// The blocks of a recorded file behind its snapshot (each the whole block);
// a block that does not parse ends the list and sets `torn`.
std::vector<std::vector<std::uint8_t>> BlocksOfFile(const std::string& path, bool* torn = nullptr);
// The names of the files of `folder` that begin with the family's name
// ("rec_data", "rec_events", "rec_analysis1" ...) and a space, in name order.
std::vector<std::string> FilesOfFamily(const std::string& folder, const std::string& family);
// The records of the blocks of every such file, oldest file first.
std::vector<StoredRecord> RecordsOfFamily(const std::string& folder, const std::string& family);

class MemoryTest : public FileSystemTest {
protected:
    MemoryTest();
    ~MemoryTest() override;

    // Creates the memory (file systems not started), initialises it, starts
    // the chart and processes evStart.
    void Create();
    // Deletes the memory (ends its thread and its file systems).
    void Destroy();
    // Recognises the internal medium as the storage manager does it.
    void RecogniseInternal();
    // Processes every event queued to the memory on the test thread.
    void PumpMemory();
    // Sends an event to the memory as another subsystem does (queued).
    void SendToMemory(RtEvent* event);
    void SendGroup(std::uint64_t time, std::uint16_t group, float value, std::uint8_t status = 0);
    void SendFastGroup(std::uint64_t time, std::uint16_t group, float first);
    void Configure();
    // Links the history view and the search engine with the memory.
    void LinkSearches();
    // Until `done`: asks the memory for group 0's values as the history view
    // does (answered newest first), and searches events and analysis records
    // as the search engine does, each time waiting for the answer.
    void SearchUntil(const std::atomic<bool>& done);

    vt::storage::CMemory* memory = nullptr;
    vt::storage::TStorageConfigImage* setup = nullptr;
    bool startThreads = false;
    // A medium for the internal file system of the next Create (owned by the
    // file system from then on); null: the PC's.
    FakeMedia* internalMedia = nullptr;
    // The same for the SD card's file system.
    FakeMedia* sdMedia = nullptr;
    // The memory lets go of the view as it goes, once its thread has ended:
    // both outlive the memory.
    FakeDispMemory view;
    FakeSearchEngine engine;
};

}  // namespace fstest

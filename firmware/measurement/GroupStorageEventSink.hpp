#pragma once
// Hands the group storages' records to the measured-data memory: each sink
// call becomes one evAddData or evAddDataHS event sent to the memory's
// reactive part, which queues it to the memory thread.

#include <cstdint>

#include "firmware/storage/IGroupStorageSink.hpp"

class RtReactive;

class GroupStorageEventSink final : public vt::storage::IGroupStorageSink {
public:
    explicit GroupStorageEventSink(RtReactive* memory = nullptr) : itsMemory(memory) {}

    void SetMemory(RtReactive* memory) { itsMemory = memory; }
    RtReactive* GetMemory() const { return itsMemory; }

    void AddData(std::uint64_t time, std::uint8_t status, std::uint16_t group,
                 const vt::storage::TGroupRecordValues& values) override;
    void AddDataHS(std::uint64_t time, std::uint8_t status, std::uint16_t group,
                   const vt::storage::TSampleBlock& samples) override;

private:
    RtReactive* itsMemory;
};

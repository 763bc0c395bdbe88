/*
 * Plays stored-data readouts from plain vectors that a test fills. A readout starts with
 * ReadRawFirst, goes on with ReadRawNext until that gives 0 bytes, and counts as taken only after
 * CommitReadout; without the commit the next ReadRawFirst gives the same bytes again.
 * Configuration snapshots are read in blocks the same way, but without a commit. Both kinds use
 * Copy to hand out a block and move the position.
 */
#pragma once
// The measured-data memory for tests: registers itself as the second receiver
// of event-log entries while it lives, keeps what it receives, and answers
// DeleteData as the memory does (kinds 0 to 5: 1, others 0).

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "firmware/core/IMemory.hpp"
#include "firmware/core/Posting.hpp"
#include "support/CallRecorder.hpp"
#include "support/RecordingReceiver.hpp"

class FakeMemory : public IMemory, public RecordingReceiver {
public:
    CallRecorder calls;

    FakeMemory() { RegisterMemory(this); }
    ~FakeMemory() override {
        // Only the memory still registered takes itself out: if a second one has registered since,
        // destroying the first must not remove it.
        if (GetRegisteredMemory() == this) RegisterMemory(nullptr);
    }
    std::uint8_t DeleteData(std::uint16_t kind) override {
        calls.Record("DeleteData(" + std::to_string(kind) + ")");
        return kind <= 5 ? 1 : 0;
    }
    void StartStorage() override { calls.Record("StartStorage"); }
    void StopStorage() override { calls.Record("StopStorage"); }
    void DeleteMemory() override { calls.Record("DeleteMemory"); }
    void ResumePendingBlocks() override { calls.Record("ResumePendingBlocks"); }
    // The file systems a test hands over (null: none).
    IFileSystem* fileSystems[3] = {nullptr, nullptr, nullptr};
    IFileSystem* GetCFileSystem(std::uint32_t medium) override { return medium < 3 ? fileSystems[medium] : nullptr; }
    void PassUserManagement() override { calls.Record("PassUserManagement"); }
    // Medium sizes and storage times the test sets.
    std::uint64_t sizes[2] = {0, 0};
    // Row 0 is the internal memory, row 1 the SD card, each as weeks, days, hours.
    std::int32_t storageTimes[2][3] = {};
    void GetMediaSizes(std::uint64_t* internal, std::uint64_t* sdCard) override {
        if (internal != nullptr) *internal = sizes[0];
        if (sdCard != nullptr) *sdCard = sizes[1];
    }
    std::int32_t CalcStorageTime(std::int32_t& internalWeeks, std::int32_t& internalDays, std::int32_t& internalHours,
                                 std::int32_t& sdWeeks, std::int32_t& sdDays, std::int32_t& sdHours) override {
        internalWeeks = storageTimes[0][0];
        internalDays = storageTimes[0][1];
        internalHours = storageTimes[0][2];
        sdWeeks = storageTimes[1][0];
        sdDays = storageTimes[1][1];
        sdHours = storageTimes[1][2];
        return 0;
    }

    // The stored-data readout as the memory keeps it: each family's byte
    // stream, each slot's committed and running position per family, a
    // family whose readout answers busy, the configuration snapshots by
    // number and the flash image (empty: no flash). Calls are recorded as
    // "ReadRawNext(slot,family)" and so on.
    static constexpr std::uint16_t kFamilies = 6, kSlots = 6;
    std::vector<std::uint8_t> stream[kFamilies];
    // The next ReadRawFirst begins at committed, the next ReadRawNext goes on at reading. With 10
    // bytes and max 4 the calls give 4, 4, 2 and 0 bytes; reading ends at 10, while committed
    // stays 0 until CommitReadout.
    std::size_t committed[kSlots][kFamilies] = {};
    std::size_t reading[kSlots][kFamilies] = {};
    bool started[kFamilies] = {};
    int busyFamily = -1;
    std::map<std::uint16_t, std::vector<std::uint8_t>> snapshots;
    std::uint16_t configNumber = 0;
    std::vector<std::uint8_t> flash;

    std::uint16_t ReadRawFirst(std::uint16_t slot, std::uint16_t family, std::uint16_t max,
                               std::uint8_t* buffer) override {
        calls.Record("ReadRawFirst(" + Pair(slot, family) + ")");
        if (family >= kFamilies || slot >= kSlots) return 0xFFFF;
        if (busyFamily == family) return 0xFFFE;
        reading[slot][family] = committed[slot][family];
        started[family] = true;
        return Copy(stream[family], reading[slot][family], max, buffer);
    }
    std::uint16_t ReadRawNext(std::uint16_t slot, std::uint16_t family, std::uint16_t max,
                              std::uint8_t* buffer) override {
        calls.Record("ReadRawNext(" + Pair(slot, family) + ")");
        if (family >= kFamilies || slot >= kSlots) return 0xFFFF;
        // Here 0xFFFE means that no readout of the family is open: ReadRawFirst has to come first,
        // and again after a commit.
        if (!started[family]) return 0xFFFE;
        return Copy(stream[family], reading[slot][family], max, buffer);
    }
    void CommitReadout(std::uint16_t slot, std::int16_t family) override {
        calls.Record("CommitReadout(" + Pair(slot, family) + ")");
        // The family is signed, so a negative one has to be refused before it is used as an index;
        // the call is recorded all the same.
        if (family < 0 || family >= kFamilies || slot >= kSlots) return;
        committed[slot][family] = reading[slot][family];
        started[family] = false;
    }
    void ResetReadout(std::uint16_t slot, std::int16_t family) override {
        calls.Record("ResetReadout(" + Pair(slot, family) + ")");
        // Only the committed position goes back to 0. A readout under way carries on from its own
        // position, and committing it afterwards moves the committed position forward again.
        if (family >= 0 && family < kFamilies && slot < kSlots) committed[slot][family] = 0;
    }
    std::uint8_t CancelReadouts(std::uint16_t slot, std::uint8_t kind) override {
        calls.Record("CancelReadouts(" + Pair(slot, kind) + ")");
        return 0;
    }
    bool HasUnreadData(std::uint16_t slot, std::int16_t family) override {
        calls.Record("HasUnreadData(" + Pair(slot, family) + ")");
        // Measured from the committed position, so the answer stays true after the last byte is
        // read, until the commit.
        return family >= 0 && family < kFamilies && slot < kSlots && committed[slot][family] < stream[family].size();
    }
    std::uint16_t ReadConfigFirst(std::uint16_t slot, std::uint16_t number, std::uint16_t max,
                                  std::uint8_t* buffer) override {
        calls.Record("ReadConfigFirst(" + Pair(slot, number) + ")");
        const auto found = snapshots.find(number);
        if (found == snapshots.end() || slot >= kSlots) return 0xFFFF;
        // A copy of the snapshot, so a test may change or erase the entry in snapshots while
        // ReadConfigNext is still reading.
        configRead[slot] = found->second;
        configPosition[slot] = 0;
        return Copy(configRead[slot], configPosition[slot], max, buffer);
    }
    std::int32_t ReadConfigNext(std::uint16_t slot, std::uint16_t max, std::uint8_t* buffer) override {
        calls.Record("ReadConfigNext(" + std::to_string(slot) + ")");
        if (slot >= kSlots) return 0;
        return Copy(configRead[slot], configPosition[slot], max, buffer);
    }
    std::uint16_t GetConfigNumber() override { return configNumber; }
    bool ReadFlash(std::uint8_t* buffer, std::uint32_t offset, std::uint32_t length) override {
        // Added in 64 bits, because offset 0xFFFFFFFF plus length 2 would wrap to 1 in 32 bits and
        // could pass the check. The range has to fit as a whole; nothing is copied in part.
        if (static_cast<std::uint64_t>(offset) + length > flash.size()) return false;
        std::memcpy(buffer, flash.data() + offset, length);
        return true;
    }

private:
    std::vector<std::uint8_t> configRead[kSlots];
    std::size_t configPosition[kSlots] = {};

    static std::string Pair(unsigned a, int b) { return std::to_string(a) + "," + std::to_string(b); }
    static std::uint16_t Copy(const std::vector<std::uint8_t>& from, std::size_t& position, std::uint16_t max,
                              std::uint8_t* buffer) {
        // Takes what is left, at most max: size 10, position 8 and max 4 give 2 bytes and position
        // 10, and the next call gives 0. As n never exceeds max, the cast to 16 bits loses
        // nothing.
        const std::size_t n = std::min<std::size_t>(max, from.size() - std::min(position, from.size()));
        std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(position), n, buffer);
        position += n;
        return static_cast<std::uint16_t>(n);
    }
};

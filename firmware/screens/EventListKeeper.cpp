/*
 * Writes one event record into a fixed table in persistent memory. The block is looked up by key
 * on each call, a slot is chosen, and its first byte serves as the in-use flag, raised only after
 * record and attachment are written.
 */
#include "firmware/screens/EventListKeeper.hpp"

#include <cstddef>
#include <cstring>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/SRAMField.hpp"
#include "firmware/screens/TVarDispEvents.hpp"

void EventListKeeper::Keep(const TEventEntry& record) {
    if (static_cast<std::int64_t>(record.time) <= 0) return;
    CSRAMMgr* memory = store != nullptr ? store : GetSRAMMgr();
    std::uint8_t* data = nullptr;
    const std::int32_t found =
        memory != nullptr ? memory->AllocSRAMVar(TVarDispEvents::kKey, sizeof(TVarDispEvents), &data) : -1;
    if (found < 0 || data == nullptr) return;
    // A result of 1 gets the block cleared, which leaves every slot free.
    if (found == 1) std::memset(data, 0, sizeof(TVarDispEvents));
    // Read and written by offsets: the block is only 4-byte aligned.
    constexpr std::size_t kEntry = sizeof(TVarDispEventEntry);
    constexpr std::size_t kRecord = offsetof(TVarDispEventEntry, record);
    constexpr std::size_t kAttachment = offsetof(TVarDispEventEntry, attachment);
    const auto timeOf = [&](int i) {
        std::int64_t time = 0;
        // Reads the first eight bytes of the record, so the time has to stay its first member.
        std::memcpy(&time, data + i * kEntry + kRecord, sizeof time);
        return time;
    };
    int target = -1;
    for (int i = 0; i < TVarDispEvents::kEntries && target < 0; ++i)
        if (data[i * kEntry] != 1) target = i;
    if (target < 0) {
        target = 0;
        // With equal times the lower index is replaced.
        for (int i = 1; i < TVarDispEvents::kEntries; ++i)
            if (timeOf(i) < timeOf(target)) target = i;
    }
    std::uint8_t* entry = data + target * kEntry;
    // Free while it is rewritten: a kill in between leaves no mixed entry.
    entry[0] = 0;
    SRAMField::CommitPoint();
    std::memcpy(entry + kRecord, &record, sizeof record);
    std::memset(entry + kAttachment, 0, sizeof(TEventAttachment));
    SRAMField::CommitPoint();
    entry[0] = 1;
}

/*
 * Puts a printer into the path of the measurement's records and turns group records into text
 * lines. RecordPrintingParts lets the build's parts link themselves first, then redirects the
 * measurement to the printer and gives the printer the real memory as its target. Take formats a
 * record, passes the event on and queues the lines, which TakeLines hands out from another thread
 * under the same mutex.
 */
#include "shell/HeadlessRecords.hpp"

#include <cstdio>
#include <cstring>
#include <utility>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/measurement/CMeasurement.hpp"

namespace shell {
namespace {

constexpr int kSlots = 8;
constexpr int kSamples = 10;

// A negative tenth means a record without tenths. Groups count from 0 in the record and from 1 in
// the text, so group 0 prints as "group 1".
std::string Head(std::uint64_t time, int tenth, std::uint16_t group, std::uint8_t status) {
    char when[32];
    FormatDateTimeSec(when, sizeof when, "YYYY.MM.DD HH:NN:SS", static_cast<std::int64_t>(time));
    char head[96];
    if (tenth < 0) {
        std::snprintf(head, sizeof head, "record: %s;group %u;status 0x%02X", when, group + 1u, status);
    } else {
        std::snprintf(head, sizeof head, "record: %s.%d;group %u;status 0x%02X", when, tenth, group + 1u, status);
    }
    return head;
}

void AppendSlot(std::string& line, float value, float second, std::uint8_t status) {
    char slot[64];
    // Zero stands for no second value, so a second value that really is 0 is not printed either.
    if (second != 0.0f) {
        std::snprintf(slot, sizeof slot, ";%g|%g/0x%02X", static_cast<double>(value), static_cast<double>(second),
                      status);
    } else {
        std::snprintf(slot, sizeof slot, ";%g/0x%02X", static_cast<double>(value), status);
    }
    line += slot;
}

}  // namespace

std::vector<std::string> GroupRecordPrinter::TakeLines() {
    std::lock_guard guard(lock);
    // The exchange leaves an empty list behind, so a line is handed out once.
    return std::exchange(lines, {});
}

// Takes over the event: for a non-null one the result is true even when the target refuses it, so
// the sender must not delete it. Events of other types pass on without a line.
bool GroupRecordPrinter::Take(RtEvent* event) {
    if (event == nullptr) return false;
    std::vector<std::string> taken;
    if (const auto* add = dynamic_cast<const evAddData*>(event)) {
        std::string line = Head(add->time, -1, add->group, add->recordStatus);
        for (const TGroupEntry& entry : add->record.entries)
            AppendSlot(line, entry.value, entry.secondValue, entry.status);
        taken.push_back(std::move(line));
    } else if (const auto* fast = dynamic_cast<const evAddDataHS*>(event)) {
        // Count, first sample index, two spare bytes, then the samples' slots of
        // 12 bytes each: value, second value, status.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(fast->record);
        // Limits the count byte to 10, which keeps the reads within 4 + 10 * 8 * 12 = 964 bytes.
        const int count = bytes[0] < kSamples ? bytes[0] : kSamples;
        for (int s = 0; s < count; ++s) {
            // The sample index wraps at 10: with first index 8 and count 4 the tenths are 8, 9, 0,
            // 1.
            std::string line = Head(fast->time, (bytes[1] + s) % kSamples, fast->group, fast->recordStatus);
            for (int k = 0; k < kSlots; ++k) {
                // Sample 1, slot 2 starts at 4 + 12 * (1 * 8 + 2) = byte 124.
                const std::uint8_t* at = bytes + 4 + 12 * (s * kSlots + k);
                float value = 0.0f;
                float second = 0.0f;
                std::memcpy(&value, at, 4);
                std::memcpy(&second, at + 4, 4);
                AppendSlot(line, value, second, at[8]);
            }
            taken.push_back(std::move(line));
        }
    }
    RtReactive* next = forward.load();
    // From here the event may be gone, which is why the text was made beforehand. Without a
    // target, or when it refuses, the event is deleted here. The mutex is not held during the
    // call.
    if (next == nullptr || !next->GenerateDefaultEvent(event)) delete event;
    if (!taken.empty()) {
        std::lock_guard guard(lock);
        for (std::string& line : taken) lines.push_back(std::move(line));
    }
    return true;
}

void RecordPrintingParts::LinkParts(const MainControlPartSet& parts) {
    inner.LinkParts(parts);
    // Checked after the inner linking, so a memory linked there takes precedence over the printer.
    if (parts.storage != nullptr && parts.storage->GetItsIMemory() == nullptr) parts.storage->LinkItsIMemory(&printer);
}

void RecordPrintingParts::LinkSubsystemObjects(const MainControlPartSet& parts) {
    inner.LinkSubsystemObjects(parts);
    IMemory* memory = parts.storage != nullptr ? parts.storage->GetItsIMemory() : nullptr;
    // The printer as its own target would pass events to itself without end.
    if (memory == nullptr || memory == &printer || parts.measurement == nullptr) return;
    // The measurement linked itself to the real memory: its records now pass
    // through the printer on their way there.
    auto* engine = dynamic_cast<CMeasurement*>(parts.measurement->GetItsIMeasurement());
    if (engine == nullptr) return;
    // The target is set before the measurement is relinked; otherwise a record arriving in between
    // would be deleted instead of stored.
    printer.SetForward(static_cast<RtReactive*>(memory));
    engine->StoreItsIMemory(&printer);
    engine->LinkItsIMemory();
}

}  // namespace shell

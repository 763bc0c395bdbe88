#include "firmware/core/CLog.hpp"

#include <cstdint>
#include <cstring>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/SRAMField.hpp"

namespace {

// Appends at most `count` characters of `text` to `out` at `length`, keeping
// the terminator inside `capacity`.
void Append(char* out, std::uint32_t capacity, std::uint32_t& length, const char* text, std::size_t count) {
    while (count-- > 0 && *text != '\0' && length + 1 < capacity) out[length++] = *text++;
    out[length] = '\0';
}

// "%04lX": upper-case hexadecimal, at least four digits.
std::uint32_t FormatNumber(std::uint32_t number, char* out) {
    char digits[8];
    std::uint32_t count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[number & 0xF];
        number >>= 4;
    } while (number != 0);
    while (count < 4) digits[count++] = '0';
    for (std::uint32_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    out[count] = '\0';
    return count;
}

}  // namespace

CLog::CLog(std::uint32_t instance, CSRAMMgr* store) {
    if (store == nullptr) store = GetSRAMMgr();
    const std::int32_t result = store != nullptr ? store->AllocSRAMVar(kKeyBase + instance, kBlockSize, &pVar) : -1;
    std::lock_guard guard(lock);
    if (result >= 0) {
        blockPosition = static_cast<std::uint32_t>(pVar - store->GetFirstAddress());
        if (result == 1) {
            std::memset(pVar, 0, kBlockSize);
            ClearLocked();
        }
    } else {
        heapBlock = AllocateHeapBlock(kBlockSize, "CLog::pVar");
        pVar = heapBlock.get();
        blockPosition = 0;
        ClearLocked();
    }
    CheckRing();
    readerCursor[0] = 0;
    readerCursor[1] = 0;
}

CLog::~CLog() = default;  // the block stays in the memory

std::uint32_t CLog::Load(std::uint32_t offset) const { return SRAMField::LoadU32(pVar + offset); }

void CLog::Store(std::uint32_t offset, std::uint32_t value) { SRAMField::StoreU32(pVar + offset, value); }

bool CLog::IsSlot(std::uint32_t position, std::uint32_t last) const {
    return position >= FirstSlot() && position <= last && (position - FirstSlot()) % kSlotSize == 0;
}

// Without a block (neither the memory nor the heap had room) the log keeps
// nothing: writes are dropped and reading finds no entry.
void CLog::ClearLocked() {
    if (pVar == nullptr) return;
    for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) {
        std::uint8_t* entry = pVar + kSlotsOffset + slot * kSlotSize;
        SRAMField::StoreU32(entry + kEntryNumber, kClearedNumber);
        SRAMField::StoreF64(entry + kEntryTime, 0.0);
        SRAMField::StoreU32(entry + kEntryTail, 0);
        std::memset(entry + kEntryText, 0, kEntryTextField);
    }
    firstSlot = blockPosition + kSlotsOffset;
    Store(kNextOffset, FirstSlot());
    Store(kNewestOffset, FirstSlot());
    Store(kOldestOffset, 0);
    Store(kFirstSlotOffset, FirstSlot());
    Store(kLastSlotOffset, LastSlot());
    readerCursor[0] = 0;
    readerCursor[1] = 0;
}

void CLog::Clear() {
    std::lock_guard guard(lock);
    ClearLocked();
}

// Takes the ring's coordinates from the stored first-slot position, so that a
// block that a compaction moved reads on as it is, without a store; clears
// the log when its positions cannot belong to it (the image comes from
// outside), and finishes a write that a kill stopped after the ring took its
// entry in.
void CLog::CheckRing() {
    if (pVar == nullptr) return;
    constexpr std::uint32_t kRingSpan = kLastSlot - kSlotsOffset;  // first to last slot
    const std::uint32_t storedFirst = Load(kFirstSlotOffset);
    if (storedFirst == 0 || storedFirst > UINT32_MAX - kRingSpan - kSlotSize ||
        Load(kLastSlotOffset) != storedFirst + kRingSpan) {
        ClearLocked();
        return;
    }
    firstSlot = storedFirst;
    const std::uint32_t last = LastSlot();
    const std::uint32_t oldest = Load(kOldestOffset);
    const std::uint32_t newest = Load(kNewestOffset);
    if (!IsSlot(Load(kNextOffset), last + kSlotSize) || !IsSlot(newest, last) ||
        (oldest != 0 && !IsSlot(oldest, last))) {
        ClearLocked();
        return;
    }
    // A write that a kill stopped between its stores of the newest and the
    // next position leaves next on the slot that the ring already shows as
    // its newest (next behind the last slot stands for the first): next goes
    // behind it, where the write puts it, so that the next write takes the
    // slot after it. One aligned store: a kill before it leaves the same
    // state to the next start.
    const std::uint32_t next = Load(kNextOffset);
    if (oldest != 0 && (next > last ? FirstSlot() : next) == newest) Store(kNextOffset, newest + kSlotSize);
}

void CLog::NextNumber() {
    const std::uint32_t number = Load(kRunningNumberOffset);
    Store(kRunningNumberOffset, number >= 0xFFFF ? 0 : number + 1);
}

void CLog::Write(const char* text) {
    IClock* clock = GetItsIClock();
    const double now = clock != nullptr ? clock->GetNow() : 0.0;
    if (text == nullptr) text = "";

    std::lock_guard guard(lock);
    if (pVar == nullptr) return;
    std::uint32_t next = Load(kNextOffset);
    if (next > LastSlot()) next = FirstSlot();
    // The block lives in the battery-backed memory, which a kill can leave
    // between any two stores: the slot being written leaves the ring first,
    // the entry is written, and only then does the ring take it in. Every
    // state between shows the other entries.
    const std::uint32_t oldest = Load(kOldestOffset);
    if (oldest != 0 && next == oldest) {  // the ring is full: the oldest entry goes
        const std::uint32_t following = oldest + kSlotSize;
        Store(kOldestOffset, following > LastSlot() ? FirstSlot() : following);
    }
    SRAMField::CommitPoint();
    std::uint8_t* entry = EntryAt(next);
    SRAMField::StoreU32(entry + kEntryNumber, Load(kRunningNumberOffset));
    SRAMField::StoreF64(entry + kEntryTime, now);
    std::memset(entry + kEntryText, 0, kEntryTextField);
    std::memcpy(entry + kEntryText, text, strnlen(text, kMaxText));
    SRAMField::StoreU32(entry + kEntryTail, 0);
    NextNumber();
    SRAMField::CommitPoint();
    Store(kNewestOffset, next);
    SRAMField::CommitPoint();
    if (oldest == 0) Store(kOldestOffset, next);
    Store(kNextOffset, next + kSlotSize);
}

void CLog::FormatDateTime(double time, char* out, std::uint32_t capacity) {
    if (!(time > 0.0)) {
        std::uint32_t length = 0;
        Append(out, capacity, length, "----", 4);
        return;
    }
    FormatDateDays(out, capacity, "YYYY.MM.DD ", time);
    const std::size_t length = std::strlen(out);
    FormatTimeDays(out + length, capacity - length, "HH:NN:SS", time);
}

void CLog::FormatEntry(const std::uint8_t* entry, char* line) {
    std::uint32_t length = FormatNumber(SRAMField::LoadU32(entry + kEntryNumber), line);
    Append(line, kLineCapacity, length, ";", 1);
    char stamp[kDateTimeCapacity];
    FormatDateTime(SRAMField::LoadF64(entry + kEntryTime), stamp, sizeof stamp);
    Append(line, kLineCapacity, length, stamp, sizeof stamp);
    Append(line, kLineCapacity, length, ";", 1);
    Append(line, kLineCapacity, length, reinterpret_cast<const char*>(entry + kEntryText), kMaxText);
}

void CLog::AdvanceCursor(std::uint32_t cursor, std::uint8_t* more) {
    std::uint32_t& position = readerCursor[cursor];
    if (position == Load(kNewestOffset)) {
        *more = 0;
        return;
    }
    position += kSlotSize;
    if (position > LastSlot()) position = FirstSlot();
    *more = 1;
}

bool CLog::StartReading(std::uint32_t cursor, std::uint8_t* more) {
    if (cursor >= kCursorCount || pVar == nullptr || Load(kOldestOffset) == 0 || Load(kNewestOffset) == 0) {
        *more = 0;
        return false;
    }
    readerCursor[cursor] = Load(kOldestOffset);
    return true;
}

// The entry under the cursor, moving the cursor on; null when the cursor has
// no position.
const std::uint8_t* CLog::TakeEntry(std::uint32_t cursor, std::uint8_t* more) {
    if (cursor >= kCursorCount || readerCursor[cursor] == 0) {
        *more = 0;
        return nullptr;
    }
    const std::uint8_t* entry = EntryAt(readerCursor[cursor]);
    AdvanceCursor(cursor, more);
    return entry;
}

bool CLog::NextLineLocked(std::uint32_t cursor, char* line, std::uint8_t* more) {
    const std::uint8_t* entry = TakeEntry(cursor, more);
    if (entry == nullptr) return false;
    FormatEntry(entry, line);
    return true;
}

bool CLog::NextFieldsLocked(std::uint32_t cursor, std::uint32_t* number, char* dateTime, char* text,
                            std::uint8_t* more) {
    const std::uint8_t* entry = TakeEntry(cursor, more);
    if (entry == nullptr) return false;
    *number = SRAMField::LoadU32(entry + kEntryNumber);
    FormatDateTime(SRAMField::LoadF64(entry + kEntryTime), dateTime, kDateTimeCapacity);
    std::uint32_t length = 0;
    Append(text, kTextCapacity, length, reinterpret_cast<const char*>(entry + kEntryText), kMaxText);
    return true;
}

bool CLog::ReadNextLine(std::uint32_t cursor, char* line, std::uint8_t* more) {
    std::lock_guard guard(lock);
    return NextLineLocked(cursor, line, more);
}

bool CLog::ReadNextFields(std::uint32_t cursor, std::uint32_t* number, char* dateTime, char* text, std::uint8_t* more) {
    std::lock_guard guard(lock);
    return NextFieldsLocked(cursor, number, dateTime, text, more);
}

bool CLog::ReadFirstLine(std::uint32_t cursor, char* line, std::uint8_t* more) {
    std::lock_guard guard(lock);
    return StartReading(cursor, more) && NextLineLocked(cursor, line, more);
}

bool CLog::ReadFirstFields(std::uint32_t cursor, std::uint32_t* number, char* dateTime, char* text,
                           std::uint8_t* more) {
    std::lock_guard guard(lock);
    return StartReading(cursor, more) && NextFieldsLocked(cursor, number, dateTime, text, more);
}

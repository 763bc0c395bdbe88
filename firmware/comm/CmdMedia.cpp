// The internal medium's data files one by one under the remote lock ("FILE"),
// the state and contents of the three media ("MEDIA") and the flash dump
// ("FLASHREAD"). The file system keeps the listing cursor, the named readout
// and the lock; the interpreter keeps the last file portion so that a lost
// answer is repeated from the copy.
//
// The lock flag is set and cleared at once beside the event that tells the
// file system's chart, so that the request after "LOCK" or "UNLOCK" sees it
// whatever the file system's thread has handled yet; the chart keeps the
// lock's timeout.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/StrLib.hpp"

namespace {

constexpr std::uint32_t kFirstPortion = 200;
constexpr std::uint32_t kMaxPortion = 750;
constexpr std::uint32_t kLastSeq = 0xFFFE;  // 0xFFFF marks "no portion"
constexpr std::uint32_t kNoSeq = 0xFFFF;
constexpr std::uint32_t kMaxFlashCount = 128;
constexpr std::uint32_t kDefaultFlashCount = 16;

template <class Event>
void Tell(IFileSystem* medium) {
    auto* event = new Event();
    if (!static_cast<RtReactive*>(medium)->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void Unlock(IFileSystem* medium) {
    medium->SetLocked(false);
    Tell<evUnlock>(medium);
}

// "FILE" sub-commands in matching order; `prefix`: its parameter follows
// the letters directly.
enum class FileOp { kName, kLock, kUnlock, kOpen, kRead, kClose, kSeek, kDelete, kVersion };
struct FileSub {
    const char* name;
    bool prefix;
    bool needsLock;
    FileOp op;
};
constexpr FileSub kFileSubs[] = {
    {"NAME", true, true, FileOp::kName},         {"LOCK", false, false, FileOp::kLock},
    {"UNLOCK", false, false, FileOp::kUnlock},   {"OPEN", true, true, FileOp::kOpen},
    {"READ", true, true, FileOp::kRead},         {"CLOSE", false, true, FileOp::kClose},
    {"SEEK", true, true, FileOp::kSeek},         {"DELETE", true, false, FileOp::kDelete},
    {"VERSION", false, false, FileOp::kVersion},
};

const FileSub* FindFileSub(const char* text) {
    for (const FileSub& sub : kFileSubs) {
        const std::size_t n = std::strlen(sub.name);
        if (std::strncmp(text, sub.name, n) == 0 && (sub.prefix || text[n] == '\0')) return &sub;
    }
    return nullptr;
}

// "MEDIA" sub-commands: the file system's figure kind, or a time or the
// real size; `last`: the highest n of a sub-command that takes one.
enum class MediaOp { kInfo, kStart, kEnd, kRealSize };
struct MediaSub {
    const char* name;
    MediaOp op;
    std::uint32_t kind;
    bool takesN;
};
constexpr MediaSub kMediaSubs[] = {
    {"SIZE", MediaOp::kInfo, 0, false},
    {"USED", MediaOp::kInfo, 1, false},
    {"FREE", MediaOp::kInfo, 2, false},
    {"BAD", MediaOp::kInfo, 3, false},
    {"COUNTDAT", MediaOp::kInfo, 4, false},
    {"COUNTEVENT", MediaOp::kInfo, 5, false},
    {"COUNTANALYSIS", MediaOp::kInfo, 6, true},
    {"CONFIGID", MediaOp::kInfo, 7, false},
    {"STARTTIME", MediaOp::kStart, 0, false},
    {"ENDTIME", MediaOp::kEnd, 0, false},
    {"COUNTCSVGROUP", MediaOp::kInfo, 8, true},
    {"COUNTCSVEVENT", MediaOp::kInfo, 9, false},
    {"COUNTCSVANALYSIS", MediaOp::kInfo, 10, true},
    {"REALSIZE", MediaOp::kRealSize, 0, false},
};

void PutTime(std::uint64_t seconds, AnswerWriter& out) {
    TDate date{};
    TTime time{};
    DecodeDateTimeSec(static_cast<std::int64_t>(seconds), date, time);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", unsigned{date.year}, unsigned{date.month},
                  unsigned{date.day}, unsigned{time.hour}, unsigned{time.minute}, unsigned{time.second});
    out.Put(text);
}

}  // namespace

void CCmdInterpreter::CmdFile(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IFileSystem* medium = GetItsIFileSystem(0);
    if (medium == nullptr) return;
    if (!medium->IsReady()) {
        out.Status('6');
        return;
    }
    if (*params == '\0') return;
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    const FileSub* sub = FindFileSub(fields[0]);
    if (sub == nullptr) return;
    const std::size_t allowed = sub->op == FileOp::kRead ? 2 : 1;
    if (sub->op != FileOp::kDelete && count > allowed) {
        out.Status('3');
        return;
    }
    if (sub->needsLock && !medium->IsLocked()) {
        out.Status('4');
        return;
    }
    if (sub->needsLock) Tell<evLockReset>(medium);
    char* argument = fields[0] + std::strlen(sub->name);
    switch (sub->op) {
        case FileOp::kName: {
            if (std::strcmp(argument, "F") != 0 && std::strcmp(argument, "N") != 0) {
                out.Status('3');
                return;
            }
            char name[260] = {};
            std::uint32_t size = 0;
            if (!medium->GetNextDataFileName(name, *argument == 'F', &size)) {
                out.Status('5');
                return;
            }
            name[sizeof name - 1] = '\0';
            out.Status('0');
            out.Put(name);
            out.Put(';');
            out.PutUnsigned(size);
            return;
        }
        case FileOp::kLock:
            if (medium->IsLocked()) {
                Tell<evLockReset>(medium);
            } else {
                medium->SetLocked(true);
                Tell<evLock>(medium);
            }
            out.Status('0');
            return;
        case FileOp::kUnlock:
            Unlock(medium);
            out.Status('0');
            return;
        case FileOp::kOpen:
            if (medium->IsReadoutActive()) {
                out.Status('4');
                return;
            }
            // The file system opens only a name of its data file list; the
            // newest file is read from its cache and has no handle.
            fileHandle = medium->StartReadout(argument);
            if (!medium->IsReadoutActive()) {
                fileHandle = -1;
                out.Status('5');
                return;
            }
            fileSeq = kNoSeq;
            out.Status('0');
            return;
        case FileOp::kRead:
            FileRead(medium, argument, count == 2 ? fields[1] : nullptr, out);
            return;
        case FileOp::kClose:
            medium->CancelReadout();
            fileHandle = -1;
            out.Status('0');
            return;
        case FileOp::kSeek: {
            std::uint32_t position = 0;
            out.Status('5');
            if (StrToUIntStrict(argument, 0x7FFFFFFF, position) && medium->SeekReadout(position)) {
                fileSeq = kNoSeq;
                out.Status('0');
            }
            return;
        }
        case FileOp::kDelete:
            // Files are removed by the device itself only.
            out.Status('0');
            return;
        case FileOp::kVersion:
            out.Status('0');
            out.Put('2');
            return;
    }
}

// "FILE" "READ" seq[;max]: the next portion of the open file, or the last one
// again when the digit repeats. A failed read releases the lock.
void CCmdInterpreter::FileRead(IFileSystem* medium, char* seqField, char* maxField, AnswerWriter& out) {
    out.Status('3');
    std::uint32_t seq = 0;
    std::uint32_t max = kFirstPortion;
    if (!StrToUIntStrict(seqField, kLastSeq, seq)) return;
    if (maxField != nullptr && (!StrToUIntStrict(maxField, 0xFFFFFFFFu, max) || max == 0)) return;
    max = std::min(max, kMaxPortion);
    if (seq != fileSeq) {
        fileSeq = seq;
        bool more = false;
        const std::int32_t n = medium->ReadoutNext(fileBuffer, max, &more);
        fileLength = n < 0 || static_cast<std::uint32_t>(n) > max ? -1 : n;
        fileMore = more;
    }
    if (fileLength < 0) {
        Unlock(medium);
        out.Status('6');
        return;
    }
    if (fileLength == 0) {
        out.Status('0');
        return;
    }
    out.Status(fileMore ? '1' : '0');
    out.Put(static_cast<char>('0' + (seq & 0xFF)));
    out.PutBytes(fileBuffer, static_cast<std::size_t>(fileLength));
}

void CCmdInterpreter::CmdMedia(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IFileSystem* internal = GetItsIFileSystem(0);
    if (*params == '\0' || internal == nullptr) return;
    if (!internal->IsReady()) {
        out.Status('6');
        return;
    }
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    const MediaSub* sub = nullptr;
    for (const MediaSub& s : kMediaSubs)
        if (std::strcmp(fields[0], s.name) == 0) sub = &s;
    std::uint32_t m = 0;
    if (sub == nullptr || (count >= 2 && !StrToUIntStrict(fields[1], 2, m))) return;
    IFileSystem* medium = GetItsIFileSystem(m);
    if (medium == nullptr) return;
    std::uint32_t n = 0;
    if (sub->takesN && (count != 3 || !StrToUIntStrict(fields[2], 0xFFFFFFFFu, n))) {
        out.Status('3');
        return;
    }
    switch (sub->op) {
        case MediaOp::kInfo:
            // The file system counts 0 for an n outside the families it has.
            out.Status('0');
            out.PutUnsigned(medium->GetInfo(sub->kind, n));
            return;
        case MediaOp::kStart:
        case MediaOp::kEnd:
            out.Status('0');
            PutTime(medium->GetStoredTimeRange(sub->op == MediaOp::kStart ? 0 : 1), out);
            return;
        case MediaOp::kRealSize: {
            std::uint32_t total = 0, freeBytes = 0, used = 0, reserved = 0;
            if (!medium->GetSpace(&total, &freeBytes, &used, &reserved)) return;
            char text[64];
            std::snprintf(text, sizeof text, "%d, %d, %d, %d", static_cast<int>(total), static_cast<int>(freeBytes),
                          static_cast<int>(used), static_cast<int>(reserved));
            out.Status('0');
            out.Put(text);
            return;
        }
    }
}

// "FLASHREAD" [address[;count]]: count bytes of the flash image at the
// address as hexadecimal; the next request without fields goes on behind
// them. A range outside the image moves nothing.
void CCmdInterpreter::CmdFlashRead(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IMemory* memory = GetItsIMemory();
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    std::uint32_t address = flashAddress;
    std::uint32_t bytesWanted = flashCount;
    if (memory == nullptr || count > 2) return;
    if (count >= 1 && !StrToUIntStrict(fields[0], 0xFFFFFFFFu, address)) return;
    if (count == 2 && (!StrToUIntStrict(fields[1], 0xFFFFFFFFu, bytesWanted) || bytesWanted == 0)) return;
    if (bytesWanted > kMaxFlashCount) bytesWanted = kDefaultFlashCount;
    std::uint8_t bytes[kMaxFlashCount];
    if (static_cast<std::uint64_t>(address) + bytesWanted > 0xFFFFFFFFull ||
        !memory->ReadFlash(bytes, address, bytesWanted))
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%08X: ", address);
    out.Status('0');
    out.Put(text);
    for (std::uint32_t i = 0; i < bytesWanted; ++i) {
        std::snprintf(text, sizeof text, "%02X ", unsigned{bytes[i]});
        out.Put(text);
    }
    flashAddress = address + bytesWanted;
    flashCount = bytesWanted;
}

// Stored data for PC software: the internal families' raw block streams and
// the configuration snapshots in portions for four readers, the readers'
// commit, cancel and unread-data questions, the configuration number and the
// deletion of stored data. The memory keeps the readers' positions; the
// interpreter only moves portions and keeps each reader's last one, so that
// a lost answer is repeated from the copy without touching the memory.
//
// Every number of a request is read strictly: a field that is not a number in
// its range answers the refusal and changes no readout state.

#include <algorithm>
#include <cstdint>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/StrLib.hpp"

namespace {

constexpr std::uint32_t kFirstPortion = 200;
constexpr std::uint32_t kMaxPortion = 750;
constexpr std::uint32_t kLastReader = 3;
constexpr std::uint32_t kLastKind = 5;
constexpr std::uint32_t kLastDeleteKind = 19;
constexpr std::uint16_t kBusy = 0xFFFE;
constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::uint16_t kNoSeq = 0xFFFF;  // no portion kept
constexpr std::uint32_t kLastSeq = 0xFFFE;
// The channels' reset of a deletion: the totals, with the last completed period.
constexpr std::uint16_t kResetTotals = 4;
constexpr std::uint8_t kBothSets = 1;

bool ReadField(const char* field, std::uint32_t max, std::uint32_t& value) {
    return field != nullptr && StrToUIntStrict(field, max, value);
}

// "r;k" of "DI" and "DD": exactly two fields, reader 0 to 3 and k up to `lastKind`.
bool ReadReaderAndKind(char* params, std::uint32_t lastKind, std::uint32_t& reader, std::uint32_t& kind) {
    char* fields[CCmdInterpreter::kMaxFields];
    return CCmdInterpreter::SplitParams(params, fields, CCmdInterpreter::kMaxFields) == 2 &&
           ReadField(fields[0], kLastReader, reader) && ReadField(fields[1], lastKind, kind);
}

}  // namespace

// "DA" r;k[;x], "DR" r;k[;x] and "DK" r;number[;x]: a readout of family k
// for reader r from its position or ("DR") from the oldest readable data, or
// the snapshot of the oldest data file that carries the configuration number.
void CCmdInterpreter::StartReadout(char* params, StartKind kind, AnswerWriter& out) {
    out.Status('9');
    IMemory* memory = GetItsIMemory();
    const bool config = kind == StartKind::kConfig;
    if (memory == nullptr) {
        if (config) out.Put("No memory");
        return;
    }
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    std::uint32_t reader = 0;
    std::uint32_t second = 0;
    if ((count != 2 && count != 3) || !ReadField(fields[0], kLastReader, reader) ||
        !ReadField(fields[1], config ? 0xFFFF : kLastKind, second))
        return;
    TReaderPortion& portion = readerPortion[reader];
    const auto r = static_cast<std::uint16_t>(reader);
    const auto k = static_cast<std::uint16_t>(second);
    if (kind == StartKind::kRestart) memory->ResetReadout(r, static_cast<std::int16_t>(k));
    std::uint8_t bytes[kMaxPortion];
    const std::uint16_t n =
        config ? memory->ReadConfigFirst(r, k, kFirstPortion, bytes) : memory->ReadRawFirst(r, k, kFirstPortion, bytes);
    // A failed start leaves no portion that a repeat could return.
    portion.seq = kNoSeq;
    if (n == kBusy || (config && n == kNone)) {
        out.Status(n == kBusy ? '7' : '8');
        return;
    }
    if (n > kFirstPortion) return;
    portion.seq = 0;
    portion.length = n;
    portion.status = n == kFirstPortion ? '1' : '0';
    std::copy(bytes, bytes + n, portion.bytes);
    out.Status(portion.status);
    out.Put('0');
    out.PutBytes(portion.bytes, n);
}

void CCmdInterpreter::CmdDA(char* params, std::size_t, AnswerWriter& out) {
    StartReadout(params, StartKind::kPosition, out);
}

void CCmdInterpreter::CmdDR(char* params, std::size_t, AnswerWriter& out) {
    StartReadout(params, StartKind::kRestart, out);
}

void CCmdInterpreter::CmdDK(char* params, std::size_t, AnswerWriter& out) {
    StartReadout(params, StartKind::kConfig, out);
}

// "DN" r;k;seq[;max] and "DM" r;seq[;max]: the next portion, or the reader's
// last one again when the digit repeats.
void CCmdInterpreter::ContinueReadout(char* params, bool config, AnswerWriter& out) {
    out.Status('9');
    IMemory* memory = GetItsIMemory();
    if (memory == nullptr) {
        out.Put("No memory");
        return;
    }
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    const std::size_t least = config ? 2 : 3;
    std::uint32_t reader = 0;
    std::uint32_t kind = 0;
    std::uint32_t seq = 0;
    std::uint32_t max = kFirstPortion;
    if (count < least || count > least + 1 || !ReadField(fields[0], kLastReader, reader)) return;
    if (!config && !ReadField(fields[1], kLastKind, kind)) return;
    if (!ReadField(fields[least - 1], kLastSeq, seq)) return;
    // A portion of no bytes would never end a readout.
    if (count == least + 1 && (!ReadField(fields[least], 0xFFFFFFFFu, max) || max == 0)) return;
    max = std::min(max, kMaxPortion);
    TReaderPortion& portion = readerPortion[reader];
    const char digit = static_cast<char>('0' + (seq & 0xFF));
    if (seq != portion.seq) {
        const auto r = static_cast<std::uint16_t>(reader);
        const auto m = static_cast<std::uint16_t>(max);
        std::uint8_t bytes[kMaxPortion];
        std::int32_t n = 0;
        if (config) {
            n = memory->ReadConfigNext(r, m, bytes);
        } else {
            n = memory->ReadRawNext(r, static_cast<std::uint16_t>(kind), m, bytes);
            if (n == kBusy) {
                // The next request reads anew, whatever its digit.
                portion.seq = kNoSeq;
                out.Status('7');
                return;
            }
        }
        if (n < 0 || static_cast<std::uint32_t>(n) > max) {
            portion.seq = kNoSeq;
            return;
        }
        portion.seq = static_cast<std::uint16_t>(seq);
        portion.length = static_cast<std::uint16_t>(n);
        portion.status = static_cast<std::uint32_t>(n) == max ? '1' : '0';
        std::copy(bytes, bytes + n, portion.bytes);
    }
    out.Status(portion.status);
    out.Put(digit);
    out.PutBytes(portion.bytes, portion.length);
}

void CCmdInterpreter::CmdDN(char* params, std::size_t, AnswerWriter& out) { ContinueReadout(params, false, out); }

void CCmdInterpreter::CmdDM(char* params, std::size_t, AnswerWriter& out) { ContinueReadout(params, true, out); }

void CCmdInterpreter::CmdDI(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IMemory* memory = GetItsIMemory();
    std::uint32_t reader = 0;
    std::uint32_t kind = 0;
    // The memory answers "nothing unread" for a family it does not keep.
    if (memory == nullptr || !ReadReaderAndKind(params, 0x7FFF, reader, kind)) return;
    const bool unread = memory->HasUnreadData(static_cast<std::uint16_t>(reader), static_cast<std::int16_t>(kind));
    out.Status(unread ? '1' : '0');
}

void CCmdInterpreter::CmdDD(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IMemory* memory = GetItsIMemory();
    std::uint32_t reader = 0;
    std::uint32_t kind = 0;
    if (memory == nullptr || !ReadReaderAndKind(params, kLastKind, reader, kind)) return;
    memory->CommitReadout(static_cast<std::uint16_t>(reader), static_cast<std::int16_t>(kind));
    out.Status('0');
}

void CCmdInterpreter::CmdDC(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IMemory* memory = GetItsIMemory();
    char* fields[kMaxFields];
    std::uint32_t reader = 0;
    if (memory == nullptr || SplitParams(params, fields, kMaxFields) != 1 || !ReadField(fields[0], kLastReader, reader))
        return;
    memory->CancelReadouts(static_cast<std::uint16_t>(reader), 1);
    out.Status('0');
}

void CCmdInterpreter::CmdDB(char*, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IMemory* memory = GetItsIMemory();
    if (memory == nullptr) return;
    out.Status('0');
    out.PutUnsigned(memory->GetConfigNumber());
}

// "DELDATA" n: the displays forget the kind, the channels' accumulated values
// start again, the memory deletes the kind's files (kinds above 5 have none)
// and the subsystems restart after this answer.
void CCmdInterpreter::CmdDelData(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IMemory* memory = GetItsIMemory();
    char* fields[kMaxFields];
    std::uint32_t kind = 0;
    if (memory == nullptr || SplitParams(params, fields, kMaxFields) != 1 ||
        !ReadField(fields[0], kLastDeleteKind, kind))
        return;
    const auto k = static_cast<std::uint16_t>(kind);
    if (IGraphicSysMgr* graphic = GetItsIGraphicSysMgr()) graphic->ClearDisplayedData(k);
    if (IMeasurement* measurement = GetItsIMeasurement()) measurement->QueueResetAnalysis(kResetTotals, kBothSets);
    memory->DeleteData(k);
    out.Status('0');
    if (IMainSysMgr* main = GetItsIMainSysMgr()) {
        auto* reset = new evReset(std::uint32_t{0});
        if (!static_cast<RtReactive*>(main)->GenerateEvent(reset, RtOSEventGenerationParams())) delete reset;
    }
}

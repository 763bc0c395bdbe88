// Service diagnostics of the battery-backed memory and the Ethernet PHY, the
// serial link's mode and the firmware update mode. The memory's addresses are
// shown as byte offsets in its image, so they read the same on every run.

#include <cstdio>
#include <cstring>
#include <mutex>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IBootLoader.hpp"
#include "firmware/core/ICommunication.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/I_HAL_Ethernet.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

namespace {

constexpr std::uint32_t kDumpBytes = 32;
constexpr std::uint32_t kSerialModes = 2;  // 0 to 2
constexpr std::uint16_t kPhyReset = 0x8000;
constexpr std::uint16_t kPhySpeed100 = 0x2000;
constexpr std::uint16_t kPhyAutoNegotiation = 0x1000;
constexpr std::uint16_t kPhyPowerDown = 0x0800;
constexpr std::uint32_t kEthernetLinkType = 1;

// The memory dump's cursor, shared by all interpreters: the offset in the
// image where the next portion starts and the bytes left of its block.
struct DumpCursor {
    std::mutex mutex;
    std::uint32_t offset = 0;
    std::int64_t remaining = 0;
};

DumpCursor& Cursor() {
    static DumpCursor cursor;
    return cursor;
}

void PutHex(AnswerWriter& out, std::uint32_t value, const char* format) {
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    out.Put(text);
}

// Block `index` (0 based) with its data's offset in the image.
bool BlockAt(CSRAMMgr& store, std::uint32_t index, std::uint32_t& key, std::uint32_t& size, std::uint32_t& offset) {
    std::uint8_t* header = nullptr;
    if (!store.GetBlockInfo(index, &key, &size, &header) || header == nullptr) return false;
    offset = static_cast<std::uint32_t>(header - store.GetFirstAddress());
    return true;
}

}  // namespace

// No field: the scan's sums. n: block count (0) or block n-1. n;m: a dump
// of block n-1, started again with m = 0, 32 bytes per request; a portion
// never reads past its block or the image.
void CCmdInterpreter::CmdSramInfo(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    CSRAMMgr* store = sramStore != nullptr ? sramStore : GetSRAMMgr();
    if (store == nullptr) return;
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    if (count == 0) {
        std::uint32_t freeBytes = 0, good = 0, bad = 0;
        store->ScanSRAM(&freeBytes, &good, &bad);
        out.Status('0');
        out.Put("Free:");
        out.PutUnsigned(freeBytes);
        out.Put(" Good:");
        out.PutUnsigned(good);
        out.Put(" Bad:");
        out.PutUnsigned(bad);
        return;
    }
    std::uint32_t n = 0;
    if (count > 2 || !StrToUIntStrict(fields[0], 0xFFFF, n)) return;
    if (count == 1) {
        out.Status('0');
        if (n == 0) {
            out.PutUnsigned(store->GetBlockCount());
            return;
        }
        std::uint32_t key = 0, size = 0, offset = 0;
        if (!BlockAt(*store, n - 1, key, size, offset)) {
            out.Status('9');
            return;
        }
        char text[64];
        std::snprintf(text, sizeof text, "CLID:%08X Size:%lu Ptr:%08X", static_cast<unsigned>(key),
                      static_cast<unsigned long>(size), static_cast<unsigned>(offset));
        out.Put(text);
        return;
    }
    std::uint32_t m = 0;
    if (n == 0 || !StrToUIntStrict(fields[1], 0xFFFF, m)) return;
    DumpCursor& cursor = Cursor();
    std::lock_guard lock(cursor.mutex);
    if (m == 0) {
        std::uint32_t key = 0, size = 0, offset = 0;
        if (!BlockAt(*store, n - 1, key, size, offset)) return;
        cursor.offset = offset;
        cursor.remaining = size;
    }
    const std::uint32_t imageSize = store->GetSize();
    if (cursor.remaining <= 0 || cursor.offset >= imageSize) return;
    std::uint32_t bytes = kDumpBytes;
    if (cursor.remaining < bytes) bytes = static_cast<std::uint32_t>(cursor.remaining);
    if (imageSize - cursor.offset < bytes) bytes = imageSize - cursor.offset;
    out.Status('0');
    PutHex(out, cursor.offset, "%08X: ");
    const std::uint8_t* data = store->GetFirstAddress() + cursor.offset;
    for (std::uint32_t i = 0; i < bytes; ++i) PutHex(out, data[i], "%02X ");
    cursor.offset += kDumpBytes;
    cursor.remaining -= kDumpBytes;
}

// The PHY of Ethernet link 0: a register read or written, or register 0
// changed by a read-modify-write.
void CCmdInterpreter::CmdPhy(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    ICommunication* links = GetItsICommunication();
    I_HAL_Ethernet* link = links != nullptr ? links->GetEthernetLink(0) : nullptr;
    if (link == nullptr || params[0] == '\0') return;
    auto change = [link](std::uint16_t set, std::uint16_t clear) {
        const std::uint16_t value = link->ReadPhyRegister(0);
        link->WritePhyRegister(0, static_cast<std::uint16_t>((value | set) & ~clear));
    };
    auto startsWith = [params](const char* word) { return StrNCmp(params, word, static_cast<int>(StrLen(word))) == 0; };
    if (startsWith("READ")) {
        char* fields[kMaxFields];
        std::uint32_t reg = 0;
        out.Status('0');
        if (SplitParams(params + 4, fields, kMaxFields) == 1 && StrToUIntStrict(fields[0], 31, reg))
            PutHex(out, link->ReadPhyRegister(static_cast<std::uint8_t>(reg)), "%04X: ");
    } else if (startsWith("WRITE")) {
        char* fields[kMaxFields];
        std::uint32_t reg = 0;
        out.Status('0');
        if (SplitParams(params + 5, fields, kMaxFields) == 2 && StrToUIntStrict(fields[0], 31, reg)) {
            unsigned value = 0;
            char rest = 0;
            if (std::sscanf(fields[1], "%04x%c", &value, &rest) == 1 && value <= 0xFFFF)
                link->WritePhyRegister(static_cast<std::uint8_t>(reg), static_cast<std::uint16_t>(value));
        }
    } else if (StrCmp(params, "RESET") == 0) {
        change(kPhyReset, 0);
        out.Status('0');
    } else if (StrCmp(params, "POWERDOWN") == 0) {
        change(kPhyPowerDown, 0);
        out.Status('0');
    } else if (StrCmp(params, "POWERON") == 0) {
        change(0, kPhyPowerDown);
        out.Status('0');
    } else if (StrCmp(params, "100MBIT") == 0) {
        change(0, kPhyAutoNegotiation);
        change(kPhySpeed100, 0);
        out.Status('0');
    } else if (StrCmp(params, "10MBIT") == 0) {
        change(0, kPhyAutoNegotiation);
        change(0, kPhySpeed100);
        out.Status('0');
    }
}

void CCmdInterpreter::CmdKrs(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    ICommunication* links = GetItsICommunication();
    char* fields[kMaxFields];
    std::uint32_t mode = 0;
    if (links == nullptr || SplitParams(params, fields, kMaxFields) != 1 ||
        !StrToUIntStrict(fields[0], kSerialModes, mode))
        return;
    links->SetSerialMode(static_cast<std::uint8_t>(mode));
    out.Status('0');
}

// The firmware update mode: the code as for "V" (the release code or a
// service code; none when the release code is 0). Never over Ethernet.
void CCmdInterpreter::CmdPx(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IBootLoader* bootLoader = GetItsIBootLoader();
    if (linkType == kEthernetLinkType || bootLoader == nullptr || GetItsIMainSysMgr() == nullptr) return;
    const std::uint16_t releaseCode = ReleaseCode();
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    if (count > 1) return;
    bool accepted = releaseCode == 0;
    if (count == 1) {
        std::uint32_t code = 0;
        if (!StrToUIntStrict(fields[0], 0xFFFF, code)) return;
        accepted = accepted || code == releaseCode || IsServiceCode(fields[0]);
    }
    if (!accepted) return;
    bootLoader->ResetBootMode();
    if (IGraphicSysMgr* graphic = GetItsIGraphicSysMgr()) {
        auto* event = new evFirmwareupdate(0);
        if (!graphic->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
    }
    out.Status('0');
}

/*
 * Keeps three boot settings in step with a small text file of KEY=value lines and starts the
 * boot-loader hardware on request. Reading goes from ReadBootCfg through ReadLine, which fetches
 * one line by file position, to ApplyLine, which splits it and sets the matching field. Writing
 * replaces the whole file from the fields, so the file has to be read before it is written, or its
 * values are lost. Without a file system, reading and writing do nothing.
 */
#include "firmware/core/CBootLoader.hpp"

#include <cstring>
#include <initializer_list>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_HAL_BootLoader.hpp"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A scan set "[^stops]": one or more characters up to a stop or the end.
// Copies at most capacity - 1 of them; answers the span's length (0: no match).
std::size_t ScanUntil(const char* text, const char* stops, char* out, std::size_t capacity) {
    // The full span is counted even when the copy is cut, so the caller can step over a long key
    // and see its real length. The capacity must be at least 1 for the terminator.
    std::size_t n = 0;
    while (text[n] != '\0' && std::strchr(stops, text[n]) == nullptr) {
        ++n;
    }
    const std::size_t copied = n < capacity ? n : capacity - 1;
    std::memcpy(out, text, copied);
    out[copied] = '\0';
    return n;
}

const char* SkipBlanks(const char* text) {
    while (IsBlank(*text)) {
        ++text;
    }
    return text;
}

// The three split patterns of a line, tried in order: a bare value up to ';'
// or '#', a value in single quotes, a value in double quotes. The key is all
// text before the first '='. False when none yields both fields.
bool SplitLine(const char* line, char* key, std::size_t keyCapacity, std::size_t& keyLength, char* value,
               std::size_t valueCapacity) {
    // Blanks before the '=' stay part of the key, so "BOOTMODE =1" yields a key that ApplyLine
    // does not recognise.
    keyLength = ScanUntil(line, "=", key, keyCapacity);
    if (keyLength == 0) {
        return false;
    }
    const char* rest = SkipBlanks(line + keyLength);
    if (*rest != '=') {
        return false;
    }
    rest = SkipBlanks(rest + 1);
    // A quoted value matches here too and keeps its quotes; ApplyLine removes double quotes
    // afterwards.
    if (ScanUntil(rest, ";#", value, valueCapacity) > 0) {
        return true;
    }
    for (const char* quote : {"'", "\""}) {
        if (*rest == quote[0] && ScanUntil(rest + 1, quote, value, valueCapacity) > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

CBootLoader::CBootLoader() {
    // This object owns the instance created here. The interface pointer beside it may be set to
    // other hardware later, which the destructor does not delete.
    cHAL_BootLoader = TaggedNewObject<C_HAL_BootLoader>("CBootLoader::cHAL_BootLoader", 1);
    itsI_HAL_BootLoader = cHAL_BootLoader;
}

CBootLoader::~CBootLoader() {
    itsIFileSystem = nullptr;
    itsI_HAL_BootLoader = nullptr;
    delete cHAL_BootLoader;
}

void CBootLoader::ResetBootMode() {
    // Reading first carries the stored source and time over into the new file; only the boot mode
    // is meant to change.
    ReadBootCfg();
    bootMode = 1;
    WriteBootCfg();
}

std::uint32_t CBootLoader::ReadLine(IFileFunctions::Handle handle, char* line, std::uint32_t* position) {
    line[0] = '\0';
    // SeekFile takes a signed 32-bit offset, so larger positions are refused before the cast.
    if (position == nullptr || *position > 0x7FFFFFFFu ||
        itsIFileSystem->SeekFile(handle, static_cast<std::int32_t>(*position), 0) != *position) {
        return 0;
    }
    // A read usually runs past the end of the line, which is why each call seeks to its own
    // position first.
    const std::int32_t got = itsIFileSystem->ReadFile(handle, line, kLineChunk);
    if (got <= 0) {
        return 0;
    }
    // Keeps the terminator at line[n] inside the 51-byte buffer.
    const auto n = static_cast<std::uint32_t>(got > static_cast<std::int32_t>(kLineChunk) ? kLineChunk : got);
    const void* cr = std::memchr(line, '\r', n);
    if (cr != nullptr) {
        const auto i = static_cast<std::uint32_t>(static_cast<const char*>(cr) - line);
        // "BOOTMODE=1" with CR LF gives i = 10: the caller gets 10, and the position moves on by
        // 12.
        line[i] = '\0';
        *position += i + 2;  // the CR and the LF behind it
        return i;
    }
    line[n] = '\0';
    *position += n;
    return n;
}

void CBootLoader::ApplyLine(const char* line) {
    if (line[0] == ';' || line[0] == '#') {
        return;
    }
    char key[kLineCapacity];
    char value[kLineCapacity];
    std::size_t keyLength = 0;
    // The length tested is that of the whole key, not of the copy.
    if (!SplitLine(line, key, sizeof key, keyLength, value, sizeof value) || keyLength > kMaxKey) {
        return;
    }
    const std::size_t valueLength = std::strlen(value);
    if (std::strcmp(value, "\"\"") == 0 || std::strcmp(value, "''") == 0) {
        value[0] = '\0';
    } else if (value[0] == '"') {
        // The quotes of a bare match: drop the first and the last character.
        const std::size_t inner = valueLength >= 2 ? valueLength - 2 : 0;
        // Source and target overlap, hence memmove. For "USB" in double quotes the length is 5,
        // and the inner 3 characters move to the front.
        std::memmove(value, value + 1, inner);
        value[inner] = '\0';
    }

    if (std::strcmp(key, "UPDATETIME") == 0) {
        // Cleared first, so a time that does not parse leaves 0 and not the earlier value.
        updateTime = 0;
        TDate date{};
        TTime time{};
        std::uint16_t ms = 0;
        // Both parsers get the same text and pattern, one for the date and one for the time of
        // day; both must succeed.
        if (value[0] != '\0' && ParseDatePattern(value, kTimePattern, date.year, date.month, date.day) &&
            ParseTimePattern(value, kTimePattern, time.hour, time.minute, time.second, ms)) {
            const std::int64_t seconds = EncodeDateTimeSec(date, time);
            updateTime = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
        }
    } else if (std::strcmp(key, "UPDATEFROM") == 0) {
        StrCopy(updateSource, sizeof updateSource, value);
    } else if (std::strcmp(key, "BOOTMODE") == 0) {
        bootMode = static_cast<std::uint32_t>(StrToLong(value));
    }
}

void CBootLoader::ReadBootCfg() {
    if (itsIFileSystem == nullptr) {
        return;
    }
    const IFileFunctions::Handle handle = itsIFileSystem->OpenFile(kFileName, "r", "");
    if (handle == IFileFunctions::kInvalidHandle) {
        return;
    }
    char line[kLineCapacity];
    std::uint32_t position = 0;
    // An empty line also returns 0 and ends the loop, so keys behind it are not read.
    while (ReadLine(handle, line, &position) != 0) {
        ApplyLine(line);
    }
    itsIFileSystem->CloseFile(handle);
}

void CBootLoader::WriteBootCfg() {
    if (itsIFileSystem == nullptr) {
        return;
    }
    // From here on the fields hold the only copy of the settings until the three lines are
    // written.
    itsIFileSystem->DeleteFile(kFileName, "");
    const IFileFunctions::Handle handle = itsIFileSystem->OpenFile(kFileName, "w+", "");
    if (handle == IFileFunctions::kInvalidHandle) {
        return;
    }
    // The longest line: UPDATEFROM= with 30 characters in quotes and CR LF.
    char line[64];
    char text[32];
    // Writes the text without its terminating null.
    const auto write = [&] { itsIFileSystem->WriteFile(handle, line, static_cast<std::uint32_t>(std::strlen(line))); };
    StrPrintf(text, sizeof text, "%u", static_cast<unsigned>(bootMode));
    StrPrintf(line, sizeof line, "BOOTMODE=%s\r\n", text);
    write();
    // The quotes let an empty source survive: ApplyLine turns a bare pair back into an empty text,
    // whereas a line ending at '=' would not split and would leave the field unchanged.
    StrPrintf(line, sizeof line, "UPDATEFROM=\"%s\"\r\n", updateSource);
    write();
    FormatDateTimeSec(text, sizeof text, kTimePattern, static_cast<std::int64_t>(updateTime));
    StrPrintf(line, sizeof line, "UPDATETIME=%s\r\n", text);
    write();
    itsIFileSystem->CloseFile(handle);
}

void CBootLoader::HandOver() {
    if (itsI_HAL_BootLoader != nullptr) {
        itsI_HAL_BootLoader->StartBootLoader();
    }
}

// Both arguments are ignored; updateTime and updateSource change only in ApplyLine.
void CBootLoader::SetUpdateInfo(std::uint64_t, const char*) {}

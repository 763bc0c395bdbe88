/*
 * Keeps the state a medium shares with its derived class: when it may be written, how full it is,
 * which configuration is loaded and how its files are named. UpdateCapacity turns the figures of
 * CheckFolder into usable space and a fill percentage, and re-arms the recognition delay when that
 * call fails. SetConfiguration marks the file families affected by new data, and the marks stay
 * until ClearFamilyChanged. ApplyIdentity stores the device id and rebuilds the names, which
 * contain that id and the configuration number.
 */
#include "firmware/storage/CMediaBaseFkts.hpp"

#include <cstdio>
#include <cstring>

#include "firmware/core/DateTime.hpp"

namespace {

// prefixLength counts the characters before the device id, blank included: "rec_day " gives 8. It
// must be changed together with the pattern.
struct TNameFamily {
    const char* pattern;
    const char* extension;
    std::uint32_t prefixLength;
};

// The index is the family number. Each pattern must take the device id, configuration number and
// six date and time fields in this order, because BuildFileName passes the same arguments to all.
constexpr TNameFamily kFamilyPatterns[CMediaBaseFkts::kNameFamilies] = {
    {"rec_data %s %04d %04d-%02d-%02d %02d-%02d-%02d.dat", ".dat", 9},
    {"rec_data %s %04d %04d-%02d-%02d %02d-%02d-%02d.csv", ".csv", 9},
    {"rec_events %s %04d %04d-%02d-%02d %02d-%02d-%02d.csv", ".csv", 11},
    {"rec_intermediate %s %04d %04d-%02d-%02d %02d-%02d-%02d.csv", ".csv", 17},
    {"rec_day %s %04d %04d-%02d-%02d %02d-%02d-%02d.csv", ".csv", 8},
    {"rec_month %s %04d %04d-%02d-%02d %02d-%02d-%02d.csv", ".csv", 10},
    {"rec_year %s %04d %04d-%02d-%02d %02d-%02d-%02d.csv", ".csv", 9},
};

// Families that a new configuration starts anew (the day files run on).
constexpr bool kMarkedByConfiguration[CMediaBaseFkts::kNameFamilies] = {true, true, true, true, false, true, true};

// Characters 13 before the end of a name: the blank between date and time.
constexpr std::size_t kDateTimeGapFromEnd = 13;

}  // namespace

CMediaBaseFkts::CMediaBaseFkts(std::uint32_t type) : mediumType(type) {}

// Returns true once, on the tick that finds the count at 0: from 300, ticks 1 to 300 count down
// and tick 301 reports the end. Suspension freezes the count.
bool CMediaBaseFkts::TickRecognitionDelay() {
    if (!recognitionDelayActive || suspended) return false;
    if (recognitionDelay == 0) {
        recognitionDelayActive = false;
        return true;
    }
    --recognitionDelay;
    return false;
}

// Only an SD card waits; for other types the delay is off at once, so TickRecognitionDelay reports
// no end for them.
void CMediaBaseFkts::ResetRecognitionDelay() {
    recognitionDelayActive = mediumType == kSDCard;
    recognitionDelay = mediumType == kSDCard ? kSDRecognitionTicks : 0;
}

bool CMediaBaseFkts::IsWritable() { return present && !full && !recognitionDelayActive && !busy && !suspended; }

void CMediaBaseFkts::SetBusy(bool value) {
    busy = value;
    SetMediumLed(0);
}

void CMediaBaseFkts::GetCapacityFigures(std::uint32_t figures[4]) const {
    figures[0] = totalBytes;
    figures[1] = freeBytes;
    figures[2] = usedBytes;
    figures[3] = reservedBytes;
}

// All in 64 bits: a medium whose reserved bytes and reserve exceed its total,
// or whose usable total is below 1,000 bytes, counts as full (100 %), and the
// percentage never leaves 0 to 100.
bool CMediaBaseFkts::UpdateCapacity() {
    SetMediumLed(0);
    std::uint32_t total = 0, freeSpace = 0, used = 0, reserved = 0;
    if (CheckFolder(&total, &freeSpace, &used, &reserved) == -1) {
        totalBytes = freeBytes = usedBytes = reservedBytes = 0;
        usableFreeBytes = usableTotalBytes = 0;
        fillPercent = -1;
        // Blocks IsWritable until the delay ends or is cleared. The count is left as it is; at 0,
        // the next tick without suspension ends the delay.
        recognitionDelayActive = true;
        SetMediumLed(1);
        return false;
    }
    totalBytes = total;
    freeBytes = freeSpace;
    usedBytes = used;
    reservedBytes = reserved;
    // Tested before subtracting, as the unsigned difference would wrap to a huge value.
    if (freeSpace < kReserveBytes) {
        usableFreeBytes = 0;
        full = identityWord == 0;
    } else {
        usableFreeBytes = freeSpace - kReserveBytes;
        full = false;
    }
    const std::int64_t usableTotal = std::int64_t{total} - reserved - kReserveBytes;
    if (total <= kReserveBytes || usableTotal <= 0) {
        usableTotalBytes = 0;
        fillPercent = 100;
    } else {
        usableTotalBytes = static_cast<std::uint32_t>(usableTotal);
        const std::int64_t thousandths = usableTotal / 1000;
        if (thousandths == 0) {
            fillPercent = 100;
        } else {
            // Rounds the free share to whole percent. With a usable total of 14,000,000 and
            // 4,700,000 usable free bytes: 4,700,000 / 14,000 = 335, (335 + 5) / 10 = 34, so 66 %
            // is filled.
            std::int64_t percent = 100 - (std::int64_t{usableFreeBytes} / thousandths + 5) / 10;
            // Free space is not reduced by the reserved bytes, so it can exceed the usable total
            // and push the result below 0.
            if (percent < 0) percent = 0;
            if (percent > 100) percent = 100;
            fillPercent = static_cast<std::int32_t>(percent);
        }
    }
    SetMediumLed(1);
    return true;
}

void CMediaBaseFkts::SetConfiguration(std::uint16_t number, const void* data, std::uint16_t length,
                                      std::int32_t family) {
    if (family == 0) {
        // The number alone decides: a different block under the known number is ignored.
        if (configKnown && number == configNumber) return;
        configKnown = true;
        // Null data keeps no bytes but still takes the new number and marks the families. A length
        // of 14,000 is cut to 13,584.
        const std::uint32_t kept = data == nullptr ? 0 : (length < kConfigBlockSize ? length : kConfigBlockSize);
        configLength = kept;
        configNumber = number;
        if (kept != 0) std::memcpy(configBlock, data, kept);
        for (std::size_t f = 0; f < kNameFamilies; ++f)
            if (kMarkedByConfiguration[f]) familyChanged[f] = true;
        return;
    }
    if (family < 1 || family >= static_cast<std::int32_t>(kNameFamilies)) return;
    // length is not used here, so the text must end with a zero.
    const std::string text = data != nullptr ? static_cast<const char*>(data) : "";
    // The first text has no stored one to match, so it marks its family.
    if (familyText[family] && *familyText[family] == text) return;
    familyText[family] = text;
    familyChanged[family] = true;
}

bool CMediaBaseFkts::ApplyIdentity(const TMediumIdentity& identity) {
    // The id must be set before the names are built from it. The result reports only a changed
    // identity word, not a changed id.
    SetDeviceId(identity.deviceId);
    BuildAllNames();
    const bool changed = identity.identityWord != identityWord;
    identityWord = identity.identityWord;
    return changed;
}

void CMediaBaseFkts::SetDeviceId(const char* text) {
    std::memset(deviceId, 0, sizeof deviceId);
    // Copies at most 12 characters into the cleared 13-byte array, so the last byte stays zero and
    // ends the text.
    if (text != nullptr) std::strncpy(deviceId, text, kMaxDeviceId);
}

void CMediaBaseFkts::BuildFileName(char* name, std::uint64_t time, bool joinDateTime, std::uint32_t family) {
    if (name == nullptr) return;
    name[0] = 0;
    if (family >= kNameFamilies) return;
    TDate date{};
    TTime clock{};
    // Times beyond the signed range are treated as 0 before the cast.
    DecodeDateTimeSec(static_cast<std::int64_t>(time > INT64_MAX ? 0 : time), date, clock);
    const TNameFamily& f = kFamilyPatterns[family];
    std::snprintf(name, kMaxName, f.pattern, deviceId, configNumber, date.year, date.month, date.day, clock.hour,
                  clock.minute, clock.second);
    // Each call also refreshes the family's extension, prefix length and tag, not just the name.
    // The extension array has room for four characters and the final zero.
    std::strcpy(familyExtension[family], f.extension);
    prefixLength[family] = f.prefixLength;
    // Skips "rec_" and takes three letters, so "rec_events" gives "eve".
    std::memcpy(familyTag[family], name + 4, 3);
    familyTag[family][3] = 0;
    const std::size_t length = std::strlen(name);
    if (nameLength[family] == 0) nameLength[family] = static_cast<std::uint16_t>(length);
    const std::size_t stored = nameLength[family];
    if (joinDateTime && stored >= kDateTimeGapFromEnd && stored - kDateTimeGapFromEnd < length)
        name[stored - kDateTimeGapFromEnd] = '_';
}

void CMediaBaseFkts::BuildParameterFileName(char* name) {
    if (name == nullptr) return;
    std::snprintf(name, kMaxName, "%s%s", "QTX003A", ".rpd");
    // Replaces the '3' at index 5.
    name[5] = 'x';
}

// The names themselves are dropped; the calls serve to fill the per-family fields. The extra last
// entry of nameLength holds the length of the parameter file name, 11.
void CMediaBaseFkts::BuildAllNames() {
    char name[kMaxName];
    for (std::uint32_t family = 0; family < kNameFamilies; ++family) BuildFileName(name, 0, false, family);
    BuildParameterFileName(name);
    nameLength[kNameFamilies] = static_cast<std::uint16_t>(std::strlen(name));
}

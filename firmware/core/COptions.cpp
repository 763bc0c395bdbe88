/*
 * Holds a recorder's identity as fixed-size texts plus a row of hexadecimal hardware digits, and
 * condenses them into one description line. LoadIdentity is the main path: it queries the
 * neighbouring objects, stores their answers, refreshes the application digits and then builds the
 * line. The setters change single items later; those whose data appears in the line rebuild it
 * themselves, except UpdateApplicationCode, which leaves that to its caller. textLock is not
 * recursive, so neighbours are called before it is taken or after it is released, and code already
 * holding it uses BuildDescriptionLineLocked.
 */
#include "firmware/core/COptions.hpp"

#include <cstring>

#include "firmware/core/Events.hpp"
#include "firmware/core/ICommunication.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IFrontPanel.hpp"
#include "firmware/core/IGraphic.hpp"
#include "firmware/core/IIOCards.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/core/TaggedAlloc.hpp"

namespace {

// `units` excludes the terminator: a source of `units` or more characters puts the closing 0 at
// dest[units], so the destination needs units + 1 elements. A null source gives an empty text.
void CopyWide(char16_t* dest, std::size_t units, const char16_t* src) {
    std::size_t n = 0;
    while (src != nullptr && n < units && src[n] != 0) {
        dest[n] = src[n];
        ++n;
    }
    dest[n] = 0;
}

// Needs units + 1 elements like CopyWide, but the source must not be null.
void CopyNarrowToWide(char16_t* dest, std::size_t units, const char* src) {
    std::size_t n = 0;
    while (n < units && src[n] != '\0') {
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9
        // becomes 0x00E9, not 0xFFE9.
        dest[n] = static_cast<unsigned char>(src[n]);
        ++n;
    }
    dest[n] = 0;
}

// The 16-byte header of the 300 x 32 logo at 8 bits per pixel.
constexpr std::uint16_t kLogoWidth = 300;
constexpr std::uint16_t kLogoHeight = 32;

}  // namespace

COptions::COptions() {
    pUnitData = CountedNew(kUnitDataSize);
    pStartScreen = CountedNew(kStartScreenSize);
    // Placeholder texts stand until LoadIdentity or a setter replaces them; an entry that neither
    // reaches keeps them.
    for (std::uint32_t e = 0; e < kEntries; ++e) {
        StrCopy(versions[e], kVersionSize, "00.00.00");
        StrCopy(serials[e], kSerialSize, "00000000000");
    }
    SetUnitName(u"Unit 1");
}

COptions::~COptions() {
    delete[] pUnitData;
    delete[] pStartScreen;
}

// Translates a card position into an index of versions and serials: 0 to 4 give 3 to 7, 5 gives 1,
// 6 gives 8 and 7 gives 2. Anything else falls back to entry 0, which holds the device's own
// texts, so code that writes through the result must stay within 0 to 7.
std::uint32_t COptions::MapCardIndex(std::uint8_t position) {
    if (position <= 4) return position + 3u;
    if (position == 5) return 1;
    if (position == 6) return 8;
    if (position == 7) return 2;
    return 0;
}

// Returns a pointer into the live array, whose text a later LoadIdentity rewrites in place;
// CopyCardTexts hands out a copy made under the lock instead.
const char* COptions::GetCardVersion(const std::uint32_t* entry) {
    return entry != nullptr && *entry < kEntries ? versions[*entry] : nullptr;
}

const char* COptions::GetCardSerial(const std::uint32_t* entry) {
    return entry != nullptr && *entry < kEntries ? serials[*entry] : nullptr;
}

const char* COptions::GetFirmwareId(const void*) { return kFirmwareId; }

const char* COptions::GetDescriptionLine(const void*) { return descriptionLine; }

std::string COptions::CopyDescriptionLine() {
    std::lock_guard<std::mutex> hold(textLock);
    return descriptionLine;
}

std::u16string COptions::CopyUnitName() {
    std::lock_guard<std::mutex> hold(textLock);
    return unitName;
}

// An entry out of range empties both strings and returns false, so the caller never keeps old
// contents.
bool COptions::CopyCardTexts(std::uint32_t entry, std::string& serial, std::string& version) {
    std::lock_guard<std::mutex> hold(textLock);
    serial = entry < kEntries ? serials[entry] : "";
    version = entry < kEntries ? versions[entry] : "";
    return entry < kEntries;
}

void COptions::SetUnitName(const char16_t* text) {
    std::lock_guard<std::mutex> hold(textLock);
    if (text != nullptr) CopyWide(unitName, kMaxUnitName, text);
}

void COptions::SetHardwareDigit(std::uint8_t position, std::uint8_t value) {
    std::lock_guard<std::mutex> hold(textLock);
    if (position < kDigits) {
        // A value that does not fit one hexadecimal digit is stored as 0, which IsPositionFitted
        // reports as not fitted.
        hardwareDigits[position] = value < 16 ? value : 0;
    }
    BuildDescriptionLineLocked();
}

std::uint16_t COptions::GetApplicationCode() {
    if (const IFrontPanel* panel = GetFrontPanel()) return panel->GetHardwareOptions().application;
    return applicationCode;
}

// Spreads the 16-bit code over digits 12 to 15, highest first: 0x1A2F is printed as "1A2F" and
// stored as 1, 10, 2, 15. The code is fetched before the lock is taken because it may come from
// the front panel. The description line is not rebuilt here.
void COptions::UpdateApplicationCode() {
    char hex[8];
    StrPrintf(hex, sizeof hex, "%04X", static_cast<unsigned>(GetApplicationCode()));
    std::lock_guard<std::mutex> hold(textLock);
    for (int i = 0; i < 4; ++i) {
        const char c = hex[i];
        // Relies on the upper-case output of %04X: 'C' gives 67 - 65 + 10 = 12.
        hardwareDigits[12 + i] = static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
}

void COptions::BuildDescriptionLine() {
    std::lock_guard<std::mutex> hold(textLock);
    BuildDescriptionLineLocked();
}

// The caller must hold textLock.
void COptions::BuildDescriptionLineLocked() {
    char digits[kDigits + 1];
    for (std::uint32_t i = 0; i < kDigits; ++i) {
        digits[i] = "0123456789ABCDEF"[hardwareDigits[i] & 0x0F];
    }
    digits[kDigits] = '\0';
    char format[32];
    // Doubled percent signs survive this first pass, so the result is the format "%-7s 4 %-14s
    // %-12s %s". The finished line takes 7 + 3 + 14 + 1 + 12 + 1 + 16 = 54 characters plus the
    // terminator, which fits kDescriptionSize of 56.
    StrPrintf(format, sizeof format, "%%-%ds 4 %%-%ds %%-%ds %%s", 7, 14, 12);
    // A serial number longer than its field would push the line past its
    // buffer: it is cut to the field, so the hardware code always shows.
    char serial[kDescriptionSerialWidth + 1];
    StrCopy(serial, sizeof serial, reinterpret_cast<const char*>(pUnitData + kUnitSerialOffset));
    StrPrintf(descriptionLine, sizeof descriptionLine, format, kFirmwareId, kFirmwareVersion, serial, digits);
}

// A neighbour that is not there leaves its digits and texts as they were, and a null name keeps
// the current one.
bool COptions::LoadIdentity(const char16_t* unitNameText) {
    // What the neighbours report is gathered first; the texts change in one
    // step under the lock.
    struct CardTexts {
        std::uint8_t digit = 0;
        char version[32] = {};
        char serial[32] = {};
    };
    CardTexts cardTexts[7];
    IIOCards* cards = GetItsIIOCards();
    if (cards != nullptr) {
        // Position 7 is not asked for, so entry 2 is left alone; digit 7 carries the Ethernet code
        // instead.
        for (std::uint8_t p = 0; p <= 6; ++p) {
            const std::uint32_t kind = cards->GetCardKind(p);
            cardTexts[p].digit = kind < 16 ? static_cast<std::uint8_t>(kind) : 0;
            cards->GetCardText1(p, cardTexts[p].version);
            cards->GetCardText2(p, cardTexts[p].serial);
        }
    }
    ICommunication* communication = GetItsICommunication();
    const std::uint8_t ethernet = communication != nullptr ? communication->GetEthernetCode() : 0;
    IGraphic* graphic = GetItsIGraphic();
    const std::uint8_t display = graphic != nullptr ? graphic->IsReady() : 0;
    {
        std::lock_guard<std::mutex> hold(textLock);
        if (unitNameText != nullptr) CopyWide(unitName, kMaxUnitName, unitNameText);
        if (cards != nullptr) {
            for (std::uint8_t p = 0; p <= 6; ++p) {
                hardwareDigits[p] = cardTexts[p].digit;
                const std::uint32_t e = MapCardIndex(p);
                StrCopy(versions[e], kVersionSize, cardTexts[p].version);
                StrCopy(serials[e], kSerialSize, cardTexts[p].serial);
            }
        }
        if (communication != nullptr) hardwareDigits[7] = ethernet < 16 ? ethernet : 0;
        if (graphic != nullptr) hardwareDigits[8] = display < 16 ? display : 0;
        StrCopy(versions[0], kVersionSize, kFirmwareVersion);
        StrCopy(serials[0], kSerialSize, reinterpret_cast<const char*>(pUnitData + kUnitSerialOffset));
    }
    // Comes after the locked block because it takes textLock itself, and before the line is built
    // so that the last four digits are current.
    UpdateApplicationCode();
    CopyNarrowToWide(deviceTypeName, kMaxName, "Graphic Data Recorder");
    CopyNarrowToWide(productName, kMaxName, "Varentide M");
    BuildDescriptionLine();
    return true;
}

// The full text has 17 characters, so 18 units hold it whole and a smaller buffer gets a shortened
// but terminated text.
char16_t* COptions::GetMacText(char16_t* buffer, std::uint16_t size) {
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    char text[24];
    if (pUnitData != nullptr) {
        const std::uint8_t* mac = pUnitData + kUnitMacOffset;
        StrPrintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    } else {
        StrCopy(text, sizeof text, "00-00-00-00-00-00");
    }
    // The terminator needs the last unit, hence size - 1; a size of 0, turned away above, would
    // wrap to a huge limit here.
    CopyNarrowToWide(buffer, size - 1u, text);
    return buffer;
}

bool COptions::GetLogoPlacement(std::uint16_t width, std::uint16_t height, std::uint8_t header[16], std::int16_t* x,
                                std::int16_t* y) {
    if (header != nullptr) {
        std::memset(header, 0, 16);
        header[0] = 1;
        header[1] = 8;
        std::memcpy(header + 2, &kLogoWidth, 2);
        std::memcpy(header + 4, &kLogoHeight, 2);
        // Bytes 12 to 15: the reference to the pixel data, which the screens resolve.
    }
    // Leaves 20 pixels to the right of the logo and 30 below it: an 800 x 480 screen gives x = 480
    // and y = 418. A screen narrower than 320 gives a negative x.
    if (x != nullptr) *x = static_cast<std::int16_t>(width - kLogoWidth - 20);
    if (y != nullptr) *y = static_cast<std::int16_t>(height - kLogoHeight - 30);
    return true;
}

// Flat numbers 0 to 3 belong to group 0, 4 to 39 to group 1 and the rest to group 2, so 39 becomes
// (1, 35) and 45 becomes (2, 5).
bool COptions::SplitChannelIndex(std::uint16_t flat, std::uint16_t* group, std::uint16_t* index) {
    std::uint16_t g = 0, i = flat;
    if (flat >= 40) {
        g = 2;
        i = static_cast<std::uint16_t>(flat - 40);
    } else if (flat >= 4) {
        g = 1;
        i = static_cast<std::uint16_t>(flat - 4);
    }
    if (group != nullptr) *group = g;
    if (index != nullptr) *index = i;
    return true;
}

// Reverses SplitChannelIndex as long as the index lies within its group, below 4 for group 0 and
// below 36 for group 1; the index is not checked. An unknown group gives -1.
std::int16_t COptions::JoinChannelIndex(std::uint16_t group, std::uint16_t index) {
    switch (group) {
        case 0:
            return static_cast<std::int16_t>(index);
        case 1:
            return static_cast<std::int16_t>(index + 4);
        case 2:
            return static_cast<std::int16_t>(index + 40);
        default:
            return -1;
    }
}

bool COptions::SetDeviceSerial(const char* serial) {
    if (serial == nullptr) serial = "";
    std::lock_guard<std::mutex> hold(textLock);
    StrCopy(serials[0], kSerialSize, serial);
    // The unit data's serial text ends before the MAC address at byte 13.
    StrCopy(reinterpret_cast<char*>(pUnitData + kUnitSerialOffset), kUnitMacOffset, serial);
    // The line takes its serial from the unit data, not from serials[0], so the rebuild has to
    // follow the write above.
    BuildDescriptionLineLocked();
    return true;
}

// True means the entry belongs to a card that takes serial commands. Entries 0, 2 and 8 are stored
// as well but return false.
bool COptions::SetCardSerial(const std::uint32_t* entry, const char* serial) {
    if (entry == nullptr || *entry >= kEntries) {
        return false;
    }
    char stored[kSerialSize];
    {
        std::lock_guard<std::mutex> hold(textLock);
        StrCopy(serials[*entry], kSerialSize, serial != nullptr ? serial : "");
        // A private copy lets the card command run after the lock is released, with the text as it
        // was stored.
        StrCopy(stored, kSerialSize, serials[*entry]);
    }
    const bool toCard = *entry == 1 || (*entry >= 3 && *entry <= 7);
    // The power supply (entry 1) is the cards' position 5, the slots' cards
    // (entries 3 to 7) positions 0 to 4.
    if (toCard) {
        if (IIOCards* cards = GetItsIIOCards())
            cards->ServiceCardCommand(static_cast<std::uint8_t>(*entry == 1 ? 5 : *entry - 3), stored);
    }
    return toCard;
}

// The code is only checked here; what gets saved is the setup block that the main manager holds at
// that moment.
std::uint8_t COptions::ApplyLanguage(std::uint8_t code) {
    if (code != 0 && code != 7 && code != 8 && code != 10 && code != 13) {
        return 2;
    }
    IMainSysMgr* main = GetItsIMainSysMgr();
    // The setup is saved before its change is announced.
    if (IConfigData* config = GetItsIConfigData(); config != nullptr && main != nullptr) {
        if (const std::uint8_t* setup = main->GetSetupBlock()) config->SaveSetup(setup, 0);
    }
    if (main != nullptr) {
        auto* event = new evSetupChanged();
        // A refused event still belongs to this method and is deleted here; an accepted one must
        // not be touched again.
        if (!main->GenerateEvent(event, RtOSEventGenerationParams())) {
            delete event;
        }
    }
    return 0;
}

// Fills bytes 40 to 60 of the unit data at most, terminator included; null clears the text. The
// description line does not contain it, so nothing is rebuilt.
bool COptions::SetUnitText(const char* text) {
    StrCopy(reinterpret_cast<char*>(pUnitData + kUnitTextOffset), kMaxUnitText + 1, text != nullptr ? text : "");
    return true;
}

// Identity and device information: production writes the serial and order
// numbers, the MAC address, the brand variant and the cards' serial texts;
// service reads them back with the fitted components, the unit name, the CPU
// id, the clock's faults and counters. Every write is stored at once.

#include <cstdint>
#include <cstring>
#include <string>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IGuiTextTable.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/StrLib.hpp"

namespace {

// The unit data's fields.
constexpr std::size_t kSerialOffset = 0;
// One byte more than the 11 characters of a serial, so a stored serial is followed by a zero
// within its field.
constexpr std::size_t kSerialField = 12;
constexpr std::size_t kSerialLength = 11;
constexpr std::size_t kMacOffset = 13;
constexpr std::size_t kMacBytes = 6;
constexpr std::size_t kOrderOffset = 40;
constexpr std::size_t kOrderField = 20;
constexpr std::size_t kBrandOffset = 61;

// Component indexes: 0 the main board, 1 the power supply, 2 the
// communication card, 3 to 7 the cards of slots 1 to 5, 8 a serial only.
constexpr std::uint32_t kComponents = 9;

// The clock's counter block: three 32-bit counters, then a 28-byte area.
constexpr std::size_t kCounterBlock = 120;
// Starts behind the three counters, so it covers bytes 12 to 39 of the block; bytes 40 to 119 are
// changed only by a full clear.
constexpr std::size_t kCounterArea = 28;

// The leading 9 is the status digit itself: this text is put after Clear() and so has to supply
// the whole answer.
constexpr const char* kCalibrationOff = "9Calibration not active";

// Up to `width` bytes of a text field that need not end with a zero.
void PutField(const std::uint8_t* field, std::size_t width, AnswerWriter& out) {
    // The width is tested before the byte is read, so a completely filled field is not read past
    // its end.
    for (std::size_t i = 0; i < width && field[i] != 0; ++i) out.Put(static_cast<char>(field[i]));
}

// A device text in German, narrowed to 8 bits, with its "%d" places filled
// by `first` and `last` in turn; any other character is copied as it is.
void PutDeviceText(std::uint16_t id, std::uint32_t first, std::uint32_t last, AnswerWriter& out) {
    const IGuiTextTable* texts = GetGuiTextTable();
    const char16_t* text = texts != nullptr ? texts->GetGuiText(0, id) : nullptr;
    if (text == nullptr) return;
    const std::uint32_t numbers[2] = {first, last};
    std::size_t used = 0;
    for (; *text != u'\0'; ++text) {
        // Looking at text[1] stays inside the text, because text[0] is not the terminator here.
        // Once both numbers are used up, a further "%d" is copied literally.
        if (text[0] == u'%' && text[1] == u'd' && used < 2) {
            out.PutUnsigned(numbers[used++]);
            // Steps over the '%'; the loop's own increment then steps over the 'd'.
            ++text;
            continue;
        }
        // Keeps only the low byte: U+00FC becomes 0xFC, while a character above U+00FF loses its
        // high byte.
        out.Put(static_cast<char>(static_cast<std::uint8_t>(*text)));
    }
}

// One hexadecimal digit of either case; false for anything else.
bool HexDigit(char c, std::uint8_t& value) {
    if (c >= '0' && c <= '9')
        value = static_cast<std::uint8_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
        value = static_cast<std::uint8_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
        value = static_cast<std::uint8_t>(c - 'a' + 10);
    else
        return false;
    return true;
}

void PutHexByte(std::uint8_t byte, AnswerWriter& out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.Put(kDigits[byte >> 4]);
    out.Put(kDigits[byte & 0x0F]);
}

void SetCounter(std::uint8_t* block, std::size_t index, std::uint32_t value) {
    // Copied bytewise because a byte block need not be aligned for 32-bit access. Index 2 fills
    // bytes 8 to 11, in the processor's own byte order.
    std::memcpy(block + index * sizeof value, &value, sizeof value);
}

}  // namespace

// Gate for the calibration commands. On failure it replaces the whole answer, so missingText must
// begin with its own status digit, and the caller just returns. After true the caller may use the
// measurement and options pointers without another test; the configuration pointer is covered only
// when needsConfig is set, which every command ending in SaveIdentity needs.
bool CCmdInterpreter::CalibrationReady(bool needsConfig, const char* missingText, AnswerWriter& out) {
    IMeasurement* measurement = itsIMeasurement.Get();
    if (measurement == nullptr || itsIOptions.Get() == nullptr || (needsConfig && itsIConfigData.Get() == nullptr)) {
        out.Clear();
        out.Put(missingText);
        return false;
    }
    if (measurement->IsCalibrating() == 0) {
        out.Clear();
        out.Put(kCalibrationOff);
        return false;
    }
    return true;
}

void CCmdInterpreter::SaveIdentity(AnswerWriter& out) {
    // Neither pointer is tested here, so each caller must have checked both first. The callers
    // edit the bytes behind GetUnitData() in place; this step then hands the complete unit data
    // over for storage, not just the changed field.
    IOptions* options = itsIOptions.Get();
    IConfigData* config = itsIConfigData.Get();
    // The configuration data announce their own failure on the message list.
    const bool saved = config->SaveUnitData(options->GetUnitData(), options->GetStartScreen());
    out.Status(saved ? '0' : '8');
}

void CCmdInterpreter::CmdAhx(char*, std::size_t, AnswerWriter& out) {
    out.Status('0');
    out.PutUnsigned(kComponents);
}

void CCmdInterpreter::CmdCpuId(char*, std::size_t, AnswerWriter& out) { out.Put("04K75"); }

void CCmdInterpreter::CmdTag(char*, std::size_t, AnswerWriter& out) {
    IOptions* options = itsIOptions.Get();
    if (options == nullptr) {
        out.Status('9');
        return;
    }
    out.Status('0');
    for (const char16_t unit : options->CopyUnitName()) out.Put(static_cast<char>(static_cast<std::uint8_t>(unit)));
}

void CCmdInterpreter::CmdAhr(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IOptions* options = itsIOptions.Get();
    char* fields[kMaxFields];
    std::uint32_t index = 0;
    // The highest index accepted is 7: component 8 has a serial only and thus neither a name nor a
    // fitted state to report. CmdKhno accepts it.
    if (options == nullptr || SplitParams(params, fields, kMaxFields) != 1 ||
        !StrToUIntStrict(fields[0], kComponents - 2, index))
        return;
    // The card place that tells whether the component is fitted.
    static constexpr std::uint8_t kPlace[kComponents - 1] = {0, 5, 7, 0, 1, 2, 3, 4};
    // Index 0 skips the test because the main board is always present; its entry in kPlace is only
    // a filler. The 0 at index 3 is a real place.
    if (index != 0 && options->GetHardwareDigit(kPlace[index]) == 0) {
        out.Status('1');
        return;
    }
    out.Status('0');
    if (index == 0) {
        out.Put("CPU");
    } else if (index == 1) {
        PutDeviceText(66, 0, 0, out);
    } else if (index == 2) {
        PutDeviceText(65, 0, 0, out);
    } else if (index <= 6) {
        // Four numbers per slot: index 3 gives 1 to 4, index 4 gives 5 to 8 and index 6 gives 13
        // to 16.
        const std::uint32_t first = (index - 3) * 4 + 1;
        PutDeviceText(63, first, first + 3, out);
    } else {
        // The card in slot 5 comes in two kinds, each with its own text and number range. Zero was
        // already answered above as not fitted, so the last branch catches unknown kinds.
        const std::uint8_t kind = options->GetHardwareDigit(kPlace[index]);
        if (kind == 1) {
            PutDeviceText(63, 17, 20, out);
        } else if (kind == 2) {
            PutDeviceText(64, 7, 14, out);
        } else {
            // Takes back the '0' set above; no text has been put yet, so the answer is the bare
            // status.
            out.Status('9');
            return;
        }
    }
    std::string serial;
    std::string version;
    options->CopyCardTexts(index, serial, version);
    out.Put(';');
    out.Put(serial.c_str());
    out.Put(';');
    out.Put(version.c_str());
}

void CCmdInterpreter::CmdKhno(char* params, std::size_t, AnswerWriter& out) {
    // The configuration data are not required, since the serial goes to the options alone and
    // SaveIdentity is not called.
    if (!CalibrationReady(false, "9No measurement or options", out)) return;
    IOptions* options = itsIOptions.Get();
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    std::uint32_t index = 0;
    out.Status('9');
    if ((count != 1 && count != 2) || !StrToUIntStrict(fields[0], kComponents - 1, index)) return;
    if (count == 2) {
        // The field is passed on as received, with no check of length or content here.
        options->SetCardSerial(&index, fields[1]);
        out.Status('0');
        return;
    }
    std::string serial;
    std::string version;
    options->CopyCardTexts(index, serial, version);
    out.Status('0');
    out.Put(serial.c_str());
}

void CCmdInterpreter::CmdKsno(char* params, std::size_t, AnswerWriter& out) {
    if (!CalibrationReady(true, "9No measurement or options or configdata", out)) return;
    IOptions* options = itsIOptions.Get();
    // Points at the live unit data, so the writes below take effect before SaveIdentity stores
    // them.
    std::uint8_t* unit = options->GetUnitData();
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    if (count == 0) {
        out.Status('0');
        PutField(unit + kSerialOffset, kSerialField, out);
        return;
    }
    if (count != 1) {
        out.Status('9');
        return;
    }
    // The first 12 characters with their blanks trimmed hold the serial.
    const char* text = fields[0];
    // The cut to 12 characters comes before the trimming. One leading blank and 11 characters
    // pass; with two leading blanks the last character is cut off, 10 remain and the serial is
    // refused.
    std::size_t end = 0;
    while (end < kSerialField && text[end] != '\0') ++end;
    std::size_t begin = 0;
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    if (end - begin != kSerialLength) {
        out.Clear();
        out.Put("9Invalid serial no");
        return;
    }
    // Clearing all 12 bytes and copying 11 leaves the last one zero. This happens only after the
    // length check, so a refused serial leaves the old one intact.
    std::memset(unit + kSerialOffset, 0, kSerialField);
    std::memcpy(unit + kSerialOffset, text + begin, kSerialLength);
    // A zero-terminated copy for SetDeviceSerial, which takes the serial as text.
    char serial[kSerialField] = {};
    std::memcpy(serial, unit + kSerialOffset, kSerialLength);
    SaveIdentity(out);
    options->SetDeviceSerial(serial);
}

void CCmdInterpreter::CmdKord(char* params, std::size_t, AnswerWriter& out) {
    if (!CalibrationReady(true, "9No measurement or options or configdata", out)) return;
    std::uint8_t* unit = itsIOptions.Get()->GetUnitData();
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    if (count == 0) {
        out.Status('0');
        PutField(unit + kOrderOffset, kOrderField, out);
        return;
    }
    if (count != 1) {
        out.Status('9');
        return;
    }
    // Cleared first so that a shorter number keeps no tail of a longer one. A number of 20
    // characters or more fills the field without a terminator, which PutField allows for by its
    // width.
    std::memset(unit + kOrderOffset, 0, kOrderField);
    for (std::size_t i = 0; i < kOrderField && fields[0][i] != '\0'; ++i)
        unit[kOrderOffset + i] = static_cast<std::uint8_t>(fields[0][i]);
    SaveIdentity(out);
}

void CCmdInterpreter::CmdKmac(char* params, std::size_t, AnswerWriter& out) {
    if (!CalibrationReady(true, "9", out)) return;
    std::uint8_t* unit = itsIOptions.Get()->GetUnitData();
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    if (count == 0) {
        out.Status('0');
        for (std::size_t i = 0; i < kMacBytes; ++i) {
            if (i != 0) out.Put('-');
            PutHexByte(unit[kMacOffset + i], out);
        }
        return;
    }
    out.Status('9');
    // Six pairs and five separators make 17 characters. The exact length keeps the indexes below,
    // up to 16, inside the field; the separators themselves are not examined.
    if (count != 1 || std::strlen(fields[0]) != kMacBytes * 3 - 1) return;
    // Every pair is checked before a byte is changed.
    std::uint8_t mac[kMacBytes] = {};
    for (std::size_t i = 0; i < kMacBytes; ++i) {
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        if (!HexDigit(fields[0][i * 3], high) || !HexDigit(fields[0][i * 3 + 1], low)) return;
        // The pair "4B" gives 4 and 11, thus 0x4B.
        mac[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    std::memcpy(unit + kMacOffset, mac, sizeof mac);
    SaveIdentity(out);
}

void CCmdInterpreter::CmdAoem(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IOptions* options = itsIOptions.Get();
    // Tested here and not through CalibrationReady, because the brand can be read and written
    // without calibration being active. SaveIdentity still needs both pointers.
    if (options == nullptr || itsIConfigData.Get() == nullptr) return;
    std::uint8_t* unit = options->GetUnitData();
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    if (count == 0) {
        out.Status('0');
        out.PutUnsigned(unit[kBrandOffset]);
        return;
    }
    std::uint32_t code = 0;
    // The limit of 255 makes the code fit the single byte it is stored in.
    if (count != 1 || !StrToUIntStrict(fields[0], 255, code)) return;
    unit[kBrandOffset] = static_cast<std::uint8_t>(code);
    SaveIdentity(out);
}

void CCmdInterpreter::CmdKinfo(char* params, std::size_t, AnswerWriter& out) {
    IClock* clock = itsIClock.Get();
    if (clock == nullptr || *params != '\0') {
        out.Status('9');
        return;
    }
    // Read once, so both tests see the same state. With flags 3 both texts follow each other,
    // battery first; with neither flag the answer is just the '0'.
    const std::uint16_t faults = clock->GetFaultFlags();
    out.Status('0');
    if ((faults & 2) != 0) out.Put("Batterie ist kaputt, ");
    if ((faults & 1) != 0) out.Put("RTC laueft nicht, ");
}

void CCmdInterpreter::CmdKrt(char* params, std::size_t, AnswerWriter& out) {
    IMeasurement* measurement = itsIMeasurement.Get();
    IClock* clock = itsIClock.Get();
    IConfigData* config = itsIConfigData.Get();
    out.Status('9');
    if (measurement == nullptr || clock == nullptr || config == nullptr) return;
    // Repeats the calibration test of CalibrationReady, which would also demand the options that
    // this command does not use.
    if (measurement->IsCalibrating() == 0) {
        out.Clear();
        out.Put(kCalibrationOff);
        return;
    }
    char* fields[kMaxFields];
    std::uint32_t what = 0;
    if (SplitParams(params, fields, kMaxFields) != 1 || !StrToUIntStrict(fields[0], 10, what)) return;
    std::uint8_t block[kCounterBlock];
    // Works on a copy, so a command that changes one part writes the rest back as it was.
    // GetCounters() must supply at least kCounterBlock bytes.
    std::memcpy(block, clock->GetCounters(), sizeof block);
    switch (what) {
        case 0:
            std::memset(block, 0, sizeof block);
            break;
        case 1:
        case 2:
        case 3:
            // Values 1 to 3 select counters 0 to 2.
            SetCounter(block, what - 1, 0);
            break;
        case 4:
            std::memset(block + 3 * sizeof(std::uint32_t), 0, kCounterArea);
            break;
        case 10:
            // Presets the three counters and leaves everything from byte 12 on unchanged.
            SetCounter(block, 0, 201600);
            SetCounter(block, 1, 122400);
            SetCounter(block, 2, 43200);
            break;
        default:
            // Values 5 to 9 pass the range check but end here, with status 9 and nothing written.
            return;
    }
    // The running clock and the stored configuration receive the same block, so the two copies
    // agree.
    clock->SetCounters(block);
    config->SaveCounters(block);
    out.Status('0');
}

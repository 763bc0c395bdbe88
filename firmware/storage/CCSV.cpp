/*
 * Turns recorded storage blocks into CSV rows and hands them to the CSV file families of the file
 * system. SetConfiguration has to come first: it applies pending settings, reads channels and
 * groups from a snapshot and writes the families' headers. ConvertBlocks then walks the blocks,
 * keeps the running time in a member and passes the payloads of known tags to the event, analysis,
 * group or fast-group handler, which builds its text and gives it to Hand. Headers and rows are
 * built separately from the same channel lists, so a change to the columns of one needs the same
 * change in the other.
 */
#include "firmware/storage/CCSV.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/IGuiTextTable.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/storage/CDataSet.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage {

namespace {

using detail::LoadF32;
using detail::LoadF64;
using detail::LoadU16;
using detail::LoadU64;

constexpr vt::params::Language kCsvLanguage = 1;
constexpr std::uint8_t kRecordDevice = 16;

// Record fields behind the record's type byte and length (offsets from the record's start).
constexpr std::uint32_t kDeviceDimensions = 101, kDeviceApplication = 124, kDeviceLength = 126;
// The offsets follow from the field widths: 17 name units of 2 bytes take 34 bytes, so the unit
// starts at 7 + 34 = 41 and its 7 units end at 55, where the decimals start. The length is the
// least that next() accepts, which keeps reads at these offsets inside the record.
constexpr std::uint32_t kAnalogRange = 5, kAnalogMode = 6, kAnalogName = 7, kAnalogUnit = 41, kAnalogDecimals = 55,
                        kAnalogIntegral = 65, kAnalogIntegralUnit = 66, kAnalogLength = 82;
// Serves digital records and the front part of math records, which stateChannel reads alike.
constexpr std::uint32_t kStateFunction = 5, kStateName = 6, kStateUnit = 40, kStateDecimals = 54, kStateLow = 56,
                        kStateHigh = 70, kDigitalLength = 86;
// The math fields lie behind the digital layout; the integral unit ends at 93 + 14 = 107, within
// the 109 bytes asked for.
constexpr std::uint32_t kMathIntegral = 92, kMathIntegralUnit = 93, kMathLength = 109;
// Eight 16-bit slots from 47 on end at 47 + 16 = 63, exactly the required length.
constexpr std::uint32_t kGroupSlots = 47, kGroupLength = 63;

// 8-bit text: a unit up to U+00FF as that byte, others as '?'.
std::string Narrow8(const char16_t* text, std::size_t max = SIZE_MAX) {
    std::string out;
    // The bound is tested before the unit is read, so a pattern array filled to its last unit
    // needs no terminator. Null gives an empty string.
    for (std::size_t i = 0; text != nullptr && i < max && text[i] != 0; ++i)
        out.push_back(text[i] <= 0xFF ? static_cast<char>(text[i]) : '?');
    return out;
}
std::string Narrow8(std::u16string_view text) {
    std::string out;
    // The view carries its own length, so a zero unit is copied here and does not end the text.
    for (char16_t c : text) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

// A big-endian UTF-16 text of at most `units` units in a record.
std::string WideField(const std::uint8_t* p, std::uint32_t units) {
    std::string out;
    // A shorter text ends at its first zero unit, a full field by the count. The caller has to
    // make sure that 2 * units bytes are there.
    for (std::uint32_t i = 0; i < units; ++i) {
        const std::uint16_t c = LoadU16(p + 2 * i);
        if (c == 0) break;
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    return out;
}

std::string GuiText8(std::uint16_t id) {
    IGuiTextTable* texts = GetGuiTextTable();
    // With no text table the result is empty; callers add the separators themselves, so the
    // columns stay in place.
    return Narrow8(texts != nullptr ? texts->GetGuiText(kCsvLanguage, id) : nullptr);
}

std::string ListText8(const char* parameter, std::uint16_t item) {
    const auto& module = vt::params::SetupModule();
    const vt::params::Record* record = module.FindByName(parameter);
    const vt::params::ListDesc* list = record != nullptr ? module.ListOf(*record) : nullptr;
    // An unknown parameter, or one without a list, gives an empty text instead of an error.
    return list != nullptr ? Narrow8(list->EntryText(kCsvLanguage, item)) : std::string();
}

// Bounded reading of a record's payload: a read past its end marks it bad.
struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool bad = false;

    // p never passes end, so the difference stays non-negative for the unsigned compare. Once bad
    // is set, later reads return zero or an empty text without moving on, so a handler can read a
    // whole record and test bad once at the end.
    bool Has(std::size_t n) {
        if (bad || static_cast<std::size_t>(end - p) < n) bad = true;
        return !bad;
    }
    std::uint8_t U8() {
        if (!Has(1)) return 0;
        return *p++;
    }
    std::uint16_t U16() {
        if (!Has(2)) return 0;
        p += 2;
        return LoadU16(p - 2);
    }
    std::uint64_t U64() {
        if (!Has(8)) return 0;
        p += 8;
        return LoadU64(p - 8);
    }
    float F32() {
        if (!Has(4)) return 0;
        p += 4;
        return LoadF32(p - 4);
    }
    double F64() {
        if (!Has(8)) return 0;
        p += 8;
        return LoadF64(p - 8);
    }
    void Skip(std::size_t n) {
        if (Has(n)) p += n;
    }
    std::string Bytes8(std::size_t n) {
        if (!Has(n)) return {};
        std::string out(reinterpret_cast<const char*>(p), n);
        p += n;
        return out;
    }
    std::string Wide8(std::size_t units) {
        // The length counts 16-bit units: 20 units need 40 bytes. Zero units are kept, because the
        // length and not a terminator ends this text.
        if (!Has(2 * units)) return {};
        std::string out;
        for (std::size_t i = 0; i < units; ++i) {
            const std::uint16_t c = LoadU16(p + 2 * i);
            out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
        }
        p += 2 * units;
        return out;
    }
};

}  // namespace

// Only the pointer is kept, so a format passed in has to outlive this object.
CCSV::CCSV(const vt::params::ModuleFormat* moduleFormat) : format(moduleFormat != nullptr ? moduleFormat : &defaults) {
    // The row buffer is cleared and refilled for each row; the reserve spares it growing step by
    // step.
    row.reserve(5000);
    datePattern = Narrow8(format->datePattern, std::size(format->datePattern));
    timePattern = Narrow8(format->longTimePattern, std::size(format->longTimePattern));
}

// Takes back the file system's pointer to this object, which would dangle otherwise.
CCSV::~CCSV() { UnlinkFileSystem(); }

// The settings only wait here; the next SetConfiguration applies them, so separator and layout
// cannot change between a header and the rows below it. memoryFormat alone is set at once.
void CCSV::SetStorageSettings(const TStorageSettings& settings) {
    std::lock_guard guard(settingsLock);
    pendingSettings = settings;
    settingsPending = true;
    memoryFormat = settings.memoryFormat;
}

void CCSV::TakeSettings() {
    TStorageSettings settings;
    {
        std::lock_guard guard(settingsLock);
        // With nothing new pending, the settings in use stay as they are.
        if (!settingsPending) return;
        settings = pendingSettings;
        settingsPending = false;
    }
    separator = std::string(1, settings.separator);
    quote = settings.quote;
    durationMode = settings.formatOptions;
    dateTimeLayout = settings.csvDateTime;
    // Read again, because the object behind format can have changed since construction. The
    // pattern lengths also set the width of the date and time texts.
    datePattern = Narrow8(format->datePattern, std::size(format->datePattern));
    timePattern = Narrow8(format->longTimePattern, std::size(format->longTimePattern));
}

// Sets this side of the link only. The former system is released only while it still points here,
// so another converter linked to it in the meantime keeps its place.
void CCSV::SetFileSystem(CFileSystem* system) {
    if (fileSystem != nullptr && fileSystem != system && fileSystem->GetItsCCSV() == this)
        fileSystem->StoreItsCCSV(nullptr);
    fileSystem = system;
    // The cached pointers came from the former system and must not be used with the new one.
    families.fill(nullptr);
}

// Sets both sides of the link; null only detaches the present system.
void CCSV::LinkFileSystem(CFileSystem* system) {
    if (system != nullptr) system->SetItsCCSV(this);
    SetFileSystem(system);
}

void CCSV::UnlinkFileSystem() {
    if (fileSystem != nullptr && fileSystem->GetItsCCSV() == this) fileSystem->StoreItsCCSV(nullptr);
    fileSystem = nullptr;
    families.fill(nullptr);
}

// Index 0 is the event family, 1 to 4 are the analysis families and 5 onwards the groups, so group
// 2 has index 7. A family is fetched at its first use; a null answer is not remembered and is
// asked for again next time.
CFileType* CCSV::Family(std::uint32_t index) {
    if (index >= kCsvFamilies || fileSystem == nullptr) return nullptr;
    if (families[index] == nullptr) {
        if (index == 0)
            families[index] = fileSystem->GetCsvEventFile();
        else if (index <= 4)
            families[index] = fileSystem->GetCsvAnalysisFile(index - 1);
        else
            families[index] = fileSystem->GetCsvGroupFile(index - 5);
    }
    return families[index];
}

// Analog, digital and math channels share one number range in that order. A channel whose record
// was not read gives null. The pointer leads into the channel lists and holds only until the next
// SetConfiguration refills them.
const CCSV::Channel* CCSV::ChannelOf(std::uint16_t channel) const {
    if (channel < kFirstDigitalChannel) return channel < analog.size() ? &analog[channel] : nullptr;
    if (channel < kFirstMathChannel) {
        const std::size_t i = channel - kFirstDigitalChannel;
        return i < digital.size() ? &digital[i] : nullptr;
    }
    const std::size_t i = channel - kFirstMathChannel;
    return channel < kFirstMathChannel + kMathChannels && i < math.size() ? &math[i] : nullptr;
}

// A slot's entry in the group records and its columns in the header. A column
// without a stored value (counter modes) gets an empty field in the rows, so
// every field stays under its title.
CCSV::Slot CCSV::SlotKind(std::uint16_t channel) const {
    const Channel* c = ChannelOf(channel);
    if (c == nullptr || !c->present) return Slot::kNone;
    if (channel < kFirstDigitalChannel) {
        // An analog channel with range 0 or below gets no column, but its bytes still stand in the
        // group record. The hidden kinds tell GroupRow to step over them; with kNone the later
        // slots would be read from the wrong place.
        const bool shown = c->range > 0;
        // Mode 5 has no bytes in the record, so a hidden channel of this mode has nothing to skip.
        if (c->mode == 5) return shown ? Slot::kEmpty : Slot::kNone;
        if (c->mode == 4) return shown ? Slot::kMinMax : Slot::kHiddenMinMax;
        if (c->mode <= 6) return shown ? Slot::kValue : Slot::kHiddenValue;
        return Slot::kNone;
    }
    if (channel < kFirstMathChannel) return c->mode == 1 || c->mode == 2 || c->mode == 5 ? Slot::kBit : Slot::kNone;
    if (c->mode >= 1 && c->mode <= 4) return Slot::kValue;
    if (c->mode == 5) return Slot::kMinMax;
    if (c->mode == 6) return Slot::kBit;
    if (c->mode == 7 || c->mode == 8) return Slot::kEmpty;
    return Slot::kNone;
}

// Returns 0 for a snapshot that is refused, with the channel and group lists already emptied, so
// group records give no rows until a valid one arrives. A snapshot cut off behind its device
// record still returns 1, with the records read so far.
std::uint8_t CCSV::SetConfiguration(const std::uint8_t* snapshot, std::uint32_t length) {
    // Taken before the headers are built, since these use the separator and the layout.
    TakeSettings();
    analog.clear();
    digital.clear();
    math.clear();
    groups.clear();
    application = 0;
    // The least size is 6 + 126 = 132 bytes. It is tested first, so the marker and the type byte
    // at offset 6 are read only when they exist.
    if (snapshot == nullptr || length < 6 + kDeviceLength || LoadU16(snapshot) != kSnapshotMarker ||
        snapshot[6] != kRecordDevice)
        return 0;
    configNumber = LoadU16(snapshot + 2);
    // The smaller of the given length and the length stated in the snapshot bounds the reading.
    const std::uint32_t total = std::min<std::uint32_t>(length, LoadU16(snapshot + 4));
    std::uint32_t at = 6;
    // The next record of at least `need` bytes, or null.
    const auto next = [&](std::uint32_t need) -> const std::uint8_t* {
        // Type byte and length take three bytes. The position moves on only when the whole record
        // fits, and by its stated length, so a record longer than the known fields is passed
        // correctly.
        if (at + 3 > total) return nullptr;
        const std::uint32_t recordLength = LoadU16(snapshot + at + 1);
        if (recordLength < need || at + recordLength > total) return nullptr;
        const std::uint8_t* record = snapshot + at;
        at += recordLength;
        return record;
    };
    const std::uint8_t* device = next(kDeviceLength);
    if (device == nullptr) return 0;
    // Five of the eight numbers are used: 0, 1 and 2 count the analog, digital and math records, 5
    // the groups and 6 the slots of a group.
    std::uint16_t dims[8];
    for (int i = 0; i < 8; ++i) dims[i] = LoadU16(device + kDeviceDimensions + 2 * i);
    application = device[kDeviceApplication];
    const auto count = [](std::uint16_t n, int max) { return std::min<int>(n, max); };
    for (int i = 0; i < count(dims[0], kAnalogChannels); ++i) {
        const std::uint8_t* r = next(kAnalogLength);
        if (r == nullptr) break;
        Channel c;
        c.present = true;
        // Read as signed: a byte of 255 becomes -1 and hides the channel, as 0 does.
        c.range = static_cast<std::int8_t>(r[kAnalogRange]);
        const std::uint8_t mode = r[kAnalogMode];
        // Stored modes 0 and 1 change places so that the mode can index the A_MODE list directly
        // in GroupHeader.
        c.mode = mode == 0 ? 1 : mode == 1 ? 0 : mode;
        c.name = WideField(r + kAnalogName, 17);
        c.unit = WideField(r + kAnalogUnit, 7);
        c.decimals = LoadU16(r + kAnalogDecimals);
        c.integral = r[kAnalogIntegral] != 0;
        c.integralUnit = WideField(r + kAnalogIntegralUnit, 7);
        analog.push_back(c);
    }
    const auto stateChannel = [&](const std::uint8_t* r) {
        Channel c;
        c.present = true;
        c.mode = r[kStateFunction];
        c.name = WideField(r + kStateName, 17);
        c.unit = WideField(r + kStateUnit, 7);
        c.decimals = LoadU16(r + kStateDecimals);
        c.lowText = WideField(r + kStateLow, 7);
        c.highText = WideField(r + kStateHigh, 7);
        return c;
    };
    // The records follow each other without an index, so a kind is read only if the one before it
    // was complete. After a missing analog record the next bytes could not be told to be digital
    // ones.
    if (analog.size() == static_cast<std::size_t>(count(dims[0], kAnalogChannels)))
        for (int i = 0; i < count(dims[1], kDigitalChannels); ++i) {
            const std::uint8_t* r = next(kDigitalLength);
            if (r == nullptr) break;
            digital.push_back(stateChannel(r));
        }
    if (digital.size() == static_cast<std::size_t>(count(dims[1], kDigitalChannels)))
        for (int i = 0; i < count(dims[2], kMathChannels); ++i) {
            const std::uint8_t* r = next(kMathLength);
            if (r == nullptr) break;
            Channel c = stateChannel(r);
            c.integral = r[kMathIntegral] != 0;
            c.integralUnit = WideField(r + kMathIntegralUnit, 7);
            math.push_back(c);
        }
    if (math.size() == static_cast<std::size_t>(count(dims[2], kMathChannels)))
        for (int g = 0; g < count(dims[5], kSignalGroups); ++g) {
            const std::uint8_t* r = next(kGroupLength);
            if (r == nullptr) break;
            std::array<std::uint16_t, 8> slots;
            // Slots beyond the stated count stay without a channel.
            slots.fill(kNoChannel);
            for (int s = 0; s < count(dims[6], 8); ++s) slots[s] = LoadU16(r + kGroupSlots + 2 * s);
            groups.push_back(slots);
        }

    // The headers come last because they describe the lists just read. All group families get one,
    // also those without a group in the snapshot; theirs has no channel columns.
    WriteHeader(0, EventHeader());
    const std::string analysisHeader = AnalysisHeader();
    for (std::uint32_t k = 1; k <= 4; ++k) WriteHeader(k, analysisHeader);
    for (std::uint32_t g = 0; g < kSignalGroups; ++g) WriteHeader(5 + g, GroupHeader(g));
    return 1;
}

void CCSV::WriteHeader(std::uint32_t index, const std::string& text) {
    CFileType* family = Family(index);
    if (family == nullptr) return;
    // The buffer, its length and its number belong together, so the lock is held until all three
    // agree.
    std::lock_guard guard(family->Lock());
    std::uint32_t* length = nullptr;
    std::uint16_t* number = nullptr;
    std::uint8_t* buffer = family->GetConfigBuffer(length, number);
    // Another configuration number means other columns. Rows still in the cache were made for the
    // old ones, so they are flushed before a new file is forced and before the old header is
    // overwritten. With the same number the header is only replaced.
    if (*number != configNumber) {
        family->CSVFlushCache();
        family->ForceNewFile();
    }
    *number = configNumber;
    // A longer header is cut at the size of the buffer.
    const std::size_t n = std::min<std::size_t>(text.size(), CFileType::kMaxConfigLength);
    std::memcpy(buffer, text.data(), n);
    *length = static_cast<std::uint32_t>(n);
}

std::string CCSV::EventHeader() const {
    const std::string& s = separator;
    if (dateTimeLayout == 0) return "Date/zeit" + s + "Status" + s + "Message\r\n";
    return "Date" + s + "Time" + s + "Status" + s + "Message\r\n";
}

std::string CCSV::GroupHeader(std::uint32_t g) const {
    const std::string& s = separator;
    // Number of separators that bring the lower lines under the first channel. With one date
    // column the names read "Date/zeit;Status;name", so the mode line starts with one separator
    // and each channel adds its own: ";;mode".
    const int lead = dateTimeLayout == 0 ? 1 : 2;
    std::string title = ListText8("D_GROUP", static_cast<std::uint16_t>(g + 1));
    const std::size_t mark = title.find("%d");
    // The list text may hold a placeholder for the group number, counted from 1; group index 0
    // gives "1".
    if (mark != std::string::npos) title.replace(mark, 2, std::to_string(g + 1));
    std::string names = dateTimeLayout == 0 ? "Date/zeit" : "Date" + s + "Time";
    names += s + "Status";
    std::string modes(static_cast<std::size_t>(lead), s[0]);
    std::string units = modes;
    if (g < groups.size())
        for (std::uint16_t channel : groups[g]) {
            const Slot kind = SlotKind(channel);
            // Hidden channels have bytes in the record but no field in the row, so they get no
            // title either.
            if (kind == Slot::kNone || kind == Slot::kHiddenValue || kind == Slot::kHiddenMinMax) continue;
            const Channel& c = *ChannelOf(channel);
            const bool isAnalog = channel < kFirstDigitalChannel, isMath = channel >= kFirstMathChannel;
            // Two columns under one name, in the order in which GroupRow writes them: minimum,
            // then maximum.
            if (kind == Slot::kMinMax) {
                names += s + c.name + s + c.name;
                modes += s + ListText8("A_MODE", 2) + s + ListText8("A_MODE", 3);
                units += s + c.unit + s + c.unit;
                continue;
            }
            names += s + c.name;
            std::string mode;
            if (isAnalog) {
                mode = ListText8("A_MODE", c.mode);
            } else if (isMath && c.mode >= 1 && c.mode <= 4) {
                // The math modes count differently from the list: modes 1, 2, 3 and 4 take items
                // 1, 0, 2 and 3. Index 0 is not reached.
                static const std::uint16_t kItems[5] = {0, 1, 0, 2, 3};
                mode = ListText8("A_MODE", kItems[c.mode]);
            }
            modes += s + mode;
            // A digital channel shows its state texts, so its unit field stays empty.
            units += s + (isAnalog || isMath ? c.unit : std::string());
        }
    return title + "\r\n" + names + "\r\n" + modes + "\r\n" + units + "\r\n";
}

std::string CCSV::AnalysisHeader() const {
    const std::string& s = separator;
    // As in GroupHeader, the separators that stand for the lead columns: start and end with one
    // column each, or with two each when date and time are apart.
    const int lead = dateTimeLayout == 0 ? 2 : 4;
    std::string names = dateTimeLayout == 0 ? "Start date/zeit" + s + "End data/zeit"
                                            : "Start date" + s + "Start zeit" + s + "End date" + s + "End zeit";
    names += s + "Status";
    std::string kinds(static_cast<std::size_t>(lead), s[0]);
    std::string units = kinds;
    // With application 0 the units line holds nothing but the lead separators.
    const bool withUnits = application != 0;
    const auto valueChannel = [&](const Channel& c) {
        // Five columns for each channel, in the order in which AnalysisRow writes them, which
        // differs from the order in the record.
        for (int i = 0; i < 5; ++i) names += s + c.name;
        for (const char* k : {"Average", "Minimum", "Min-Time", "Maximum", "Max-Time"}) kinds += s + k;
        // The two time columns have no unit, so their separators stand without a text.
        if (withUnits) units += s + c.unit + s + c.unit + s + s + c.unit + s;
        if (c.integral) {
            names += s + c.name + s + c.name;
            kinds += s + "Quantity" + s + "Total quantity";
            if (withUnits) units += s + c.integralUnit + s + c.integralUnit;
        }
    };
    const auto twoValues = [&](const Channel& c, bool time) {
        names += s + c.name + s + c.name;
        kinds += time ? s + "Operating zeit" + s + "Total operating zeit" : s + "Quantity" + s + "Total quantity";
        if (withUnits) units += s + c.unit + s + c.unit;
    };
    for (const Channel& c : analog)
        if (c.range > 0) valueChannel(c);
    // Only the modes for which AnalysisRow reads two values get columns; modes 4 and 5 hold
    // durations.
    for (const Channel& c : digital)
        if (c.mode >= 3 && c.mode <= 6) twoValues(c, c.mode == 4 || c.mode == 5);
    for (const Channel& c : math) {
        if (c.mode >= 1 && c.mode <= 5) valueChannel(c);
        if (c.mode == 7 || c.mode == 8) twoValues(c, false);
    }
    return names + "\r\n" + kinds + "\r\n" + units + "\r\n";
}

void CCSV::AppendDateTime(std::string& out, std::uint64_t t, bool separate) const {
    const std::string gap = separate ? separator : std::string(" ");
    // An unset time shows the placeholder for both date and time, so the number of fields is the
    // same as for a real one.
    if (t == 0) {
        const std::string none = GuiText8(44);
        out += none + gap + none;
        return;
    }
    // Pads or cuts the text to the length of its pattern, so the columns keep one width.
    const auto fit = [](const char* text, std::size_t width) {
        std::string value(text);
        value.resize(width, ' ');
        return value;
    };
    char date[64] = {}, clock[64] = {};
    // A time too large for the signed type is shown as time 0 instead of turning negative.
    const auto seconds = static_cast<std::int64_t>(t > INT64_MAX ? 0 : t);
    FormatDateSec(date, sizeof date, datePattern.c_str(), seconds);
    FormatTimeSec(clock, sizeof clock, timePattern.c_str(), seconds);
    out += fit(date, datePattern.size()) + gap + fit(clock, timePattern.size());
}

// The flag comes from the block header, so the rows of one block share the same status.
void CCSV::AppendStatus(std::string& out) const { out += separator + (blockStatus == 0 ? "OK" : "2"); }

void CCSV::AppendValue(std::string& out, std::uint8_t status, double value, std::uint16_t decimals) const {
    // The separator comes before the status is looked at, so a channel without a valid value still
    // fills its column.
    out += separator;
    // Only the low three bits count: status 10 gives 10 & 7 = 2 and so text 45, while status 8
    // gives 0 and shows the number.
    switch (status & 7) {
        case 0:
            break;
        case 1:
            out += GuiText8(44);
            return;
        case 2:
            out += GuiText8(45);
            return;
        case 3:
            out += GuiText8(46);
            return;
        default:
            out += GuiText8(47);
            return;
    }
    // The largest double has 309 digits before the point; with a sign, a one-character separator
    // and 15 decimals that makes 326 characters, so 400 are enough for fixed notation.
    char text[400];
    FormatDouble(text, sizeof text, value, static_cast<std::uint8_t>(std::min<std::uint16_t>(decimals, 15)),
                 format->decimalSeparator, 0);
    // Quotes keep a decimal comma inside its field when the separator is a comma as well.
    out += quote ? "\"" + std::string(text) + "\"" : std::string(text);
}

void CCSV::AppendQuantity(std::string& out, double value, std::uint16_t decimals) const {
    char text[400];
    FormatDouble(text, sizeof text, value, static_cast<std::uint8_t>(std::min<std::uint16_t>(decimals, 15)),
                 format->decimalSeparator, 0);
    out += separator + (quote ? "\"" + std::string(text) + "\"" : std::string(text));
}

void CCSV::AppendDuration(std::string& out, double seconds) const {
    char text[400];
    FormatDuration(text, sizeof text, seconds, static_cast<int>(durationMode), format->decimalSeparator);
    // Only duration modes 1 and 2 are quoted, and only when quoting is switched on.
    const bool quoted = quote && (durationMode == 1 || durationMode == 2);
    out += separator + (quoted ? "\"" + std::string(text) + "\"" : std::string(text));
}

void CCSV::AppendState(std::string& out, const Channel& channel, bool high) const {
    // State texts are free text from the configuration, so they are quoted whatever the quote
    // setting says.
    out += separator + "\"" + (high ? channel.highText : channel.lowText) + "\"";
}

// The text may hold several rows, and lines has to state how many. The family also gets the
// running record time. Without a family the text is dropped.
void CCSV::Hand(std::uint32_t index, const std::string& text, std::uint32_t lines) {
    if (CFileType* family = Family(index))
        family->AddCSVToFile(text.data(), static_cast<std::uint32_t>(text.size()), time, 0, lines);
}

bool CCSV::GroupRow(std::uint32_t g, const std::uint8_t* p, const std::uint8_t* end) {
    // The record has no description of its own: its layout follows from the slots of the group, so
    // it cannot be read without them.
    if (g >= groups.size()) return false;
    Reader in{p, end};
    row.clear();
    AppendDateTime(row, time, dateTimeLayout != 0);
    AppendStatus(row);
    for (std::uint16_t channel : groups[g]) {
        const Channel* c = ChannelOf(channel);
        switch (SlotKind(channel)) {
            case Slot::kValue: {
                // The status gets its own statement because the order in which arguments are
                // evaluated is not fixed, and it stands before the value in the record.
                const std::uint8_t status = in.U8();
                AppendValue(row, status, in.F32(), c->decimals);
                break;
            }
            case Slot::kMinMax: {
                const std::uint8_t status = in.U8();
                const float minimum = in.F32(), maximum = in.F32();
                AppendValue(row, status, minimum, c->decimals);
                AppendValue(row, status, maximum, c->decimals);
                break;
            }
            case Slot::kBit:
                AppendState(row, *c, in.U8() != 0);
                break;
            case Slot::kEmpty:
                row += separator;
                break;
            case Slot::kHiddenValue:
                // One status byte and a 4-byte value.
                in.Skip(5);
                break;
            case Slot::kHiddenMinMax:
                // One status byte and two 4-byte values.
                in.Skip(9);
                break;
            case Slot::kNone:
                break;
        }
    }
    // A record shorter than its slots need gives no row at all, rather than one with zeros at its
    // end.
    if (in.bad) return false;
    row += "\r\n";
    Hand(5 + g, row, 1);
    return true;
}

bool CCSV::FastGroupRows(std::uint32_t g, std::uint8_t first, const std::uint8_t* p, const std::uint8_t* end) {
    // The arrays hold ten samples. With first at 10 none would be left, and above that the
    // unsigned subtraction below would wrap round.
    if (g >= groups.size() || first > 9) return false;
    // The record starts at sample number first: 7 leaves the three samples 7, 8 and 9.
    const std::uint32_t samples = 10u - first;
    Reader in{p, end};
    struct SlotData {
        Slot kind;
        const Channel* channel;
        std::uint8_t status[10];
        float value[10];
        std::uint16_t mask;
    };
    // The record holds all samples of one slot before those of the next, while a row needs one
    // sample of each slot. So the whole record is read before the first row is built.
    std::vector<SlotData> slots;
    for (std::uint16_t channel : groups[g]) {
        SlotData d{SlotKind(channel), ChannelOf(channel), {}, {}, 0};
        if (d.kind == Slot::kValue || d.kind == Slot::kMinMax || d.kind == Slot::kHiddenValue ||
            d.kind == Slot::kHiddenMinMax) {
            for (std::uint32_t s = 0; s < samples; ++s) {
                d.status[s] = in.U8();
                d.value[s] = in.F32();
            }
        } else if (d.kind == Slot::kBit) {
            // One 16-bit mask holds the states of all samples of this slot.
            d.mask = in.U16();
        }
        slots.push_back(d);
    }
    if (in.bad) return false;
    std::string lines;
    for (std::uint32_t s = 0; s < samples; ++s) {
        row.clear();
        // The rows of one record share its time.
        AppendDateTime(row, time, dateTimeLayout != 0);
        AppendStatus(row);
        for (const SlotData& d : slots) {
            // A channel of two columns has one sample, so it stands under both titles.
            if (d.kind == Slot::kValue || d.kind == Slot::kMinMax)
                AppendValue(row, d.status[s], d.value[s], d.channel->decimals);
            if (d.kind == Slot::kMinMax) AppendValue(row, d.status[s], d.value[s], d.channel->decimals);
            if (d.kind == Slot::kEmpty) row += separator;
            // The mask counts from sample 0 and not from first: with first = 7 the first row takes
            // bit 7.
            if (d.kind == Slot::kBit) AppendState(row, *d.channel, (d.mask >> (first + s)) & 1);
        }
        row += "\r\n";
        lines += row;
    }
    Hand(5 + g, lines, samples);
    return true;
}

bool CCSV::EventRow(const std::uint8_t* p, const std::uint8_t* end) {
    Reader in{p, end};
    const std::uint8_t flags = in.U8();
    const std::uint64_t eventTime = in.U64();
    in.Skip(2);  // sequence and event type
    std::string userId, userName;
    if (flags & kEventFlagUser) {
        // Each text has a length byte in front. The inner read moves past it before the text is
        // taken.
        userId = in.Bytes8(in.U8());
        userName = in.Bytes8(in.U8());
    }
    // This text is not shown, but it has to be stepped over to reach the message; its length
    // counts 16-bit units.
    if (flags & kEventFlagTextA) in.Skip(2u * in.U8());
    const std::string text = in.Wide8(in.U8());
    // An event without a time of its own gives no row.
    if (in.bad || eventTime == 0) return false;
    row.clear();
    AppendDateTime(row, eventTime, dateTimeLayout != 0);
    AppendStatus(row);
    row += separator + "\"" + text;
    // The user stands inside the quotes of the message, as in "Start: Operator (op1)".
    if (flags & kEventFlagUser) row += ": " + userName + " (" + userId + ")";
    row += "\"\r\n";
    Hand(0, row, 1);
    return true;
}

bool CCSV::AnalysisRow(std::uint32_t k, const std::uint8_t* p, const std::uint8_t* end) {
    Reader in{p, end};
    const std::uint64_t start = in.U64(), stop = in.U64();
    in.Skip(4);
    const std::uint8_t flags = in.U8();
    // Three 16-bit texts, each behind a count of units, and below them two byte texts for flag 2.
    // None is shown, but the channel entries start only behind them.
    if (flags & 3)
        for (int i = 0; i < 3; ++i) in.Skip(2u * in.U8());
    if (flags & 2) {
        in.Skip(in.U8());
        in.Skip(in.U8());
    }
    if (in.bad) return false;
    row.clear();
    AppendDateTime(row, start, dateTimeLayout != 0);
    row += separator;
    AppendDateTime(row, stop, dateTimeLayout != 0);
    AppendStatus(row);
    // The record stores minimum, its time, maximum, its time, average and status: 4 + 8 + 4 + 8 +
    // 4 + 1 = 29 bytes. All are read first, because the row starts with the average.
    const auto valueEntry = [&](const Channel& c) {
        const float minimum = in.F32();
        const std::uint64_t minTime = in.U64();
        const float maximum = in.F32();
        const std::uint64_t maxTime = in.U64();
        const float average = in.F32();
        const std::uint8_t status = in.U8();
        AppendValue(row, status, average, c.decimals);
        AppendValue(row, status, minimum, c.decimals);
        row += separator;
        // Date and time share one field here even in the layout that separates them, as the header
        // has a single Min-Time column.
        AppendDateTime(row, minTime, false);
        AppendValue(row, status, maximum, c.decimals);
        row += separator;
        AppendDateTime(row, maxTime, false);
        // Adds 8 + 8 + 1 = 17 bytes to the entry. The flag from the configuration decides this, so
        // it has to match the one in force when the record was written.
        if (c.integral) {
            const double quantity = in.F64(), total = in.F64();
            in.Skip(1);
            AppendQuantity(row, quantity, c.decimals);
            AppendQuantity(row, total, c.decimals);
        }
    };
    const auto twoValues = [&](const Channel& c, bool durations) {
        const double first = in.F64(), second = in.F64();
        in.Skip(1);
        if (durations) {
            AppendDuration(row, first);
            AppendDuration(row, second);
        } else {
            AppendQuantity(row, first, c.decimals);
            AppendQuantity(row, second, c.decimals);
        }
    };
    while (in.p < in.end && !in.bad) {
        const std::uint8_t channel = in.U8();
        const Channel* c = ChannelOf(channel);
        // An entry does not state its size, so behind an unknown channel the next one cannot be
        // found. Reading stops, and the row goes out with the entries before it.
        if (c == nullptr || !c->present) break;
        if (channel < kFirstDigitalChannel) {
            if (c->range <= 0) break;
            valueEntry(*c);
        } else if (channel < kFirstMathChannel) {
            if (c->mode == 3 || c->mode == 6)
                twoValues(*c, false);
            else if (c->mode == 4 || c->mode == 5)
                twoValues(*c, true);
            else
                break;
        } else if (c->mode >= 1 && c->mode <= 5) {
            valueEntry(*c);
        } else if (c->mode == 7 || c->mode == 8) {
            twoValues(*c, c->mode == 8);
        } else {
            break;
        }
    }
    if (in.bad) return false;
    row += "\r\n";
    Hand(1 + k, row, 1);
    return true;
}

// Returns the number of bytes used up as whole blocks. With blocks of 300 and 500 bytes and 100
// bytes of a third that states 400, the result is 800, and the third can be offered again when it
// is complete.
std::uint32_t CCSV::ConvertBlocks(const std::uint8_t* data, std::uint32_t length) {
    if (data == nullptr) return 0;
    std::uint32_t at = 0;
    while (length - at >= 8) {
        const std::uint8_t* block = data + at;
        const std::uint32_t used = LoadU16(block + kOffUsedLength);
        // A wrong marker or an impossible length ends the conversion, since the stated length is
        // the only way to the next block.
        if (LoadU16(block) != kBlockMarker || used < kEmptyBlockLength || used > kBlockSize || used > length - at)
            return at;
        // Each block starts with its own absolute time; its records hold only differences to the
        // one before.
        time = LoadU64(block + kOffStartTime);
        blockStatus = block[kOffFlags] & kFlagRecordStatus;
        const std::uint8_t* cursor = block + kHeaderSize;
        const std::uint8_t* trailer = block + used - kTrailerSize;
        if (block[kOffFlags] & kFlagUserSection)
            for (int i = 0; i < 2 && cursor < trailer; ++i) cursor += 1 + *cursor;
        while (cursor < trailer) {
            std::uint32_t recordLength = cursor[0];
            std::uint32_t field = 1;
            // The length stands in front of and behind the record. Up to 255 it takes one byte, so
            // a record of 40 fills 1 + 40 + 1 = 42 bytes; a zero byte announces a 16-bit length,
            // and a record of 300 fills 3 + 300 + 3 = 306.
            if (recordLength == 0) {
                if (trailer - cursor < 3) break;
                recordLength = LoadU16(cursor + 1);
                field = 3;
            }
            const std::uint8_t* start = cursor + field;
            // At least one byte of time difference and the tag are needed, and the closing length
            // must fit before the trailer. A bad record ends this block only; the next one is
            // still converted.
            if (recordLength < 2 || static_cast<std::size_t>(trailer - start) < recordLength + field) break;
            const std::uint8_t* recordEnd = start + recordLength;
            std::uint32_t delta = 0;
            const std::size_t deltaSize = CDataSet::GetDelta(start, recordLength, delta);
            if (deltaSize == 0 || deltaSize >= recordLength) break;
            // Added before the tag is looked at, because records with an unknown tag also move the
            // time for those that follow.
            time += delta;
            const std::uint8_t tag = start[deltaSize];
            const std::uint8_t* payload = start + deltaSize + 1;
            std::uint8_t first = 0;
            // The extra byte is taken off for all tags that carry one, so the payload starts at
            // the right place; only FastGroupRows uses its value.
            if (HasExtraByte(tag)) {
                if (payload >= recordEnd) break;
                first = *payload++;
            }
            // A record is used as far as its handler reads; the rest of it is passed over.
            if (tag == 8 || tag == kTagEvent)
                EventRow(payload, recordEnd);
            else if (tag >= kTagAnalysis && tag < kTagAnalysis + 4)
                AnalysisRow(tag - kTagAnalysis, payload, recordEnd);
            else if (tag >= kTagGroup && tag < kTagGroup + kSignalGroups)
                GroupRow(tag - kTagGroup, payload, recordEnd);
            else if (tag >= kTagFastGroup && tag < kTagFastGroup + kSignalGroups)
                FastGroupRows(tag - kTagFastGroup, first, payload, recordEnd);
            // Steps over the closing length, whatever the handler read or returned.
            cursor = recordEnd + field;
        }
        at += used;
    }
    return at;
}

// Goes through Family, so families not used so far are fetched and flushed too. Without a file
// system nothing happens.
void CCSV::FlushAll() {
    for (std::uint32_t i = 0; i < kCsvFamilies; ++i)
        if (CFileType* family = Family(i)) family->CSVFlushCache();
}

}  // namespace vt::storage

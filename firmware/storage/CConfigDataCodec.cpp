// The parameter-file codec of the configuration data.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "firmware/core/Crc16.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/Scramble.hpp"
#include "firmware/storage/CConfigData.hpp"
#include "firmware/storage/detail/LittleEndian.hpp"

namespace vt::storage {

namespace {

using vt::params::Record;

// Values are copied from the value record as they lie in memory; files are
// little-endian, the byte order this system writes (mark 0).
static_assert(std::endian::native == std::endian::little);

// With swap set the high byte comes first: the bytes 12 34 (hex) give 0x1234, without it 0x3412.
// The bytes are combined one by one, so p needs no alignment inside a file buffer.
std::uint16_t Load16(const std::uint8_t* p, bool swap) {
    return swap ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : detail::LoadLE16(p);
}
std::uint32_t Load32(const std::uint8_t* p, bool swap) {
    return swap ? std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 24
                : detail::LoadLE32(p);
}
using detail::StoreLE16;
using detail::StoreLE32;
// Copies size bytes, reversed when the writer's order is not ours.
void LoadBytes(void* out, const std::uint8_t* p, std::size_t size, bool swap) {
    auto* o = static_cast<std::uint8_t*>(out);
    for (std::size_t k = 0; k < size; ++k) o[k] = p[swap ? size - 1 - k : k];
}

// These two types have no fixed size that the reader could look up by type alone, so their records
// carry an extra 16-bit element size behind the count. Writer, reader and size calculation all ask
// here and so agree on the header's length.
bool HasOwnElementSize(std::uint32_t type) { return type == vt::params::kText || type == vt::params::kFormula; }

// Counts only the mask characters that stand for an input position; the others are literals and
// take no room. A mask "99-cc" gives 4. The result is capped at kMaxTextLength, which also bounds
// the text buffers used below.
std::uint16_t MaskLength(const Record& r) {
    std::uint16_t n = 0;
    for (char c : r.Mask())
        if (c == 'c' || c == 's' || c == 'x' || c == 'v' || c == '9') ++n;
    return std::min<std::uint16_t>(n, CMenuFkts::kMaxTextLength);
}

}  // namespace

// Compares addresses, not contents: a copy of the user module's description would not count as the
// user module.
bool CConfigData::IsUserModule(const vt::params::ModuleDesc& module) {
    return &module == &vt::params::UserManagementModule();
}

std::uint16_t CConfigData::NameLengthOf(const vt::params::ModuleDesc& module) {
    return IsUserModule(module) ? kUserNameLength : kSetupNameLength;
}

// The one filter for what goes into a file. Records of valueKind 1 go into plain files only, those
// of valueKind 0 into both forms, and direct access values into neither. The size calculation and
// the build loops must use it with the same withHeader.
bool CConfigData::IsParameterStored(const Record& r, std::uint8_t withHeader) {
    if (!r.IsParameter() || r.type == vt::params::kDirectAccess) return false;
    return r.valueKind == 0 || (r.valueKind == 1 && withHeader == 0);
}

std::uint16_t CConfigData::GetInstanceCount(const Record& r) const {
    return static_cast<std::uint16_t>(cMenuFkts.GetInstanceCount(&r));
}

// Gives 0 for type numbers from 24 up, so BuildHeaderFile, which asks for 64 types, writes zeros
// for the last 40.
std::uint16_t CConfigData::GetTypeSize(std::uint16_t type) {
    static constexpr std::uint16_t kSizes[24] = {1, 2, 4, 8, 1, 2, 4, 8, 2, 0, 4, 8,
                                                 5, 9, 4, 8, 6, 4, 4, 4, 1, 0, 8, 0};
    return type < 24 ? kSizes[type] : 0;
}

// A text element holds 16-bit units with room for a closing zero: a mask of 4 positions gives 2 *
// (4 + 1) = 10 bytes. A formula holds single bytes, also with a closing zero.
std::uint16_t CConfigData::GetElementSize(const Record& r) {
    if (r.type == vt::params::kText) return static_cast<std::uint16_t>(2 * (MaskLength(r) + 1));
    if (r.type == vt::params::kFormula) return CMenuFkts::kMaxLongTextLength + 1;
    return GetTypeSize(r.type);
}

// The 4 covers the zero byte behind the name, the type byte and the 16-bit count. With a name
// length of 20, three 4-byte values take 20 + 4 + 12 = 36 bytes; text and formula records add 2
// for their element size.
std::uint32_t CConfigData::GetRecordSize(std::uint16_t count, std::uint16_t elementSize, std::uint32_t type) const {
    return nameLength + 4u + (HasOwnElementSize(type) ? 2u : 0u) + std::uint32_t{count} * elementSize;
}

// Sums the records that the build methods will write, before a byte of the buffer is touched. A
// change to the record layout must be made here and in WriteParameterRecord alike, because the
// file's length and the place of its checksum come from this sum.
std::uint32_t CConfigData::GetRecordsSize(const vt::params::ModuleDesc& module, std::uint8_t withHeader) const {
    std::uint32_t total = 0;
    for (std::uint16_t index : module.byName) {
        const Record& r = module.records[index];
        if (!IsParameterStored(r, withHeader)) continue;
        total += GetRecordSize(static_cast<std::uint16_t>(r.instances), GetElementSize(r), r.type);
    }
    return total;
}

// Calculates with nameLength as it stands at the call; it does not choose the name length of the
// setup module itself.
std::uint32_t CConfigData::GetSetupRecordsSize(std::uint8_t withHeader) const {
    return GetRecordsSize(vt::params::SetupModule(), withHeader);
}

std::uint32_t CConfigData::GetUserRecordsSize(std::uint8_t withHeader) const {
    return GetRecordsSize(vt::params::UserManagementModule(), withHeader);
}

// Binds the menu functions to the value record and sets the name length that sizing, writing and
// reading share, so it has to run before any of them. The cap keeps a name within the buffer of
// ApplyParameterRecord.
void CConfigData::Install(ValueRecord& values, std::uint16_t length) {
    nameLength = std::min(length, kMaxNameLength);
    cMenuFkts.Init(formatBlock, &values, nameLength);
}

void CConfigData::WriteParameterValue(const Record& r, std::uint16_t instance, std::uint16_t elementSize,
                                      std::uint8_t* destination) {
    using namespace vt::params;
    // Clearing the whole element first supplies the closing zero of texts and makes the unused
    // bytes the same in each file, which keeps the checksum reproducible.
    std::memset(destination, 0, elementSize);
    switch (r.type) {
        case kNumber: {
            TValueF32Dec v{};
            cMenuFkts.GetValueF32Dec(&r, instance, &v);
            std::memcpy(destination, &v.value, 4);
            // The number of decimals follows the 4-byte float as a fifth byte; ApplyParameterValue
            // reads it back from the same place.
            destination[4] = static_cast<std::uint8_t>(v.decimals);
            break;
        }
        case kNumber64: {
            TValueF64Dec v{};
            cMenuFkts.GetValueF64Dec(&r, instance, &v);
            std::memcpy(destination, &v.value, 8);
            destination[8] = static_cast<std::uint8_t>(v.decimals);
            break;
        }
        case kText: {
            char16_t text[CMenuFkts::kMaxTextLength + 1];
            // Room is counted in 16-bit units and includes the closing zero: an element of 10
            // bytes gives 5 units.
            const std::size_t room = std::min<std::size_t>(elementSize / 2, CMenuFkts::kMaxTextLength + 1);
            const std::uint16_t n = room == 0 ? 0 : cMenuFkts.FormatText(&r, instance, std::span(text, room));
            for (std::uint16_t k = 0; k < n; ++k) StoreLE16(destination + 2 * k, text[k]);
            break;
        }
        case kFormula: {
            char text[CMenuFkts::kMaxLongTextLength + 1];
            const std::uint16_t n = cMenuFkts.GetLongText(&r, instance, text);
            // At most elementSize - 1 bytes are copied, so the last byte keeps the zero from the
            // clearing above even when the text fills the element.
            std::memcpy(destination, text, std::min<std::size_t>(n, elementSize > 0 ? elementSize - 1u : 0u));
            break;
        }
        case kDirectAccess: {
            TValueDirectAccess v{};
            cMenuFkts.GetValueDirectAccess(&r, instance, &v);
            StoreLE32(destination, v.code);
            StoreLE16(destination + 4, v.instance);
            break;
        }
        // No value is fetched for this type; the element stays as cleared.
        case kTimeSeconds:
            break;
        default: {
            // Fixed-size values lie in the record as they go into the file.
            std::uint8_t bytes[8]{};
            cMenuFkts.GetValueU64(&r, instance, reinterpret_cast<std::uint64_t*>(bytes));
            // Three limits apply: the element in the file, the 8 bytes of the scratch buffer and
            // the width of the value in the record. Element bytes beyond the smallest of them stay
            // zero.
            std::memcpy(destination, bytes, std::min<std::size_t>(elementSize, std::min<std::size_t>(8, r.width)));
            break;
        }
    }
}

// Writes name, zero byte, type, count, the element size where the type needs one, and then the
// values without gaps. Returns the bytes used, by which the build loops advance to the next
// record.
std::uint32_t CConfigData::WriteParameterRecord(const Record& r, std::uint8_t* destination) {
    const std::uint16_t count = GetInstanceCount(r);
    const std::uint16_t elementSize = GetElementSize(r);
    std::uint8_t* p = destination;
    // One byte more than the name is cleared, because the copy below brings no terminator. A name
    // that fills or exceeds nameLength is cut there and still ends in a zero.
    std::memset(p, 0, nameLength + 1u);
    std::memcpy(p, r.name, std::min<std::size_t>(nameLength, std::strlen(r.name)));
    p += nameLength + 1;
    *p++ = r.type;
    StoreLE16(p, count);
    p += 2;
    if (HasOwnElementSize(r.type)) {
        StoreLE16(p, elementSize);
        p += 2;
    }
    for (std::uint16_t i = 0; i < count; ++i, p += elementSize) WriteParameterValue(r, i, elementSize, p);
    return static_cast<std::uint32_t>(p - destination);
}

// Reads at fixed offsets without checking the length; ApplyParameterRecord has already made sure
// that the values lie inside the data. Multi-byte fields are swapped one by one, never the element
// as a whole.
std::uint32_t CConfigData::ApplyParameterValue(const Record& r, std::uint16_t instance, std::uint16_t elementSize,
                                               const std::uint8_t* value, std::uint32_t order) {
    using namespace vt::params;
    const bool swap = order != byteOrder;
    switch (r.type) {
        case kI8:
        case kU8:
            cMenuFkts.SetValueU8(&r, instance, value[0]);
            break;
        case kI16:
        case kU16:
        case kListValue:
            cMenuFkts.SetValueU16(&r, instance, Load16(value, swap));
            break;
        case kI32:
        case kU32:
            cMenuFkts.SetValueU32(&r, instance, Load32(value, swap));
            break;
        case kI64:
        case kU64: {
            std::uint64_t v = 0;
            LoadBytes(&v, value, 8, swap);
            cMenuFkts.SetValueU64(&r, instance, v);
            break;
        }
        case kF32:
        case kF32Exp: {
            float v = 0;
            LoadBytes(&v, value, 4, swap);
            cMenuFkts.SetValueF32(&r, instance, v);
            break;
        }
        case kF64:
        case kF64Exp: {
            double v = 0;
            LoadBytes(&v, value, 8, swap);
            cMenuFkts.SetValueF64(&r, instance, v);
            break;
        }
        case kNumber: {
            float v = 0;
            LoadBytes(&v, value, 4, swap);
            // The decimals are a single signed byte behind the float, so the byte order does not
            // touch them.
            cMenuFkts.SetValueF32Dec(&r, instance, v, static_cast<std::int8_t>(value[4]));
            break;
        }
        case kNumber64: {
            double v = 0;
            LoadBytes(&v, value, 8, swap);
            cMenuFkts.SetValueF64Dec(&r, instance, v, static_cast<std::int8_t>(value[8]));
            break;
        }
        case kDate:
            cMenuFkts.SetValueDate(&r, instance,
                                   TValueDate{Load16(value, swap), Load16(value + 2, swap), Load16(value + 4, swap)});
            break;
        case kTime:
        case kTime2:
            cMenuFkts.SetValueTime(&r, instance, TValueTime{Load16(value, swap), Load16(value + 2, swap)});
            break;
        case kIpAddress: {
            // The four address bytes are a sequence, not a number, and are taken in file order
            // whatever the writer's byte order.
            const std::uint8_t address[4] = {value[0], value[1], value[2], value[3]};
            cMenuFkts.SetValueIP(&r, instance, address);
            break;
        }
        case kYesNo:
            // Any byte other than 1 is taken as 0, so the record receives only these two values.
            cMenuFkts.SetValueU8Changed(&r, instance, value[0] == 1 ? 1 : 0);
            break;
        case kText: {
            char16_t text[CMenuFkts::kMaxTextLength];
            // Leaves out the closing zero unit: 10 bytes give 4 units. The size must be at least
            // 2, which ApplyParameterRecord ensures before it calls.
            const std::size_t units = std::min<std::size_t>(elementSize / 2 - 1, CMenuFkts::kMaxTextLength);
            std::size_t n = 0;
            for (; n < units; ++n) {
                text[n] = Load16(value + 2 * n, swap);
                // The text ends at the first zero unit, or after all units when the writer left
                // none; n is then its length without terminator.
                if (text[n] == 0) break;
            }
            cMenuFkts.SetText(&r, instance, std::u16string_view(text, n), MaskLength(r));
            break;
        }
        case kFormula: {
            const std::size_t room = std::min<std::size_t>(elementSize - 1u, CMenuFkts::kMaxLongTextLength);
            std::size_t n = 0;
            while (n < room && value[n] != 0) ++n;
            cMenuFkts.SetLongTextAnsi(&r, instance, std::string_view(reinterpret_cast<const char*>(value), n),
                                      CMenuFkts::kMaxLongTextLength);
            break;
        }
        case kDirectAccess:
            cMenuFkts.SetValueDirectAccess(&r, instance, Load32(value, swap), Load16(value + 4, swap));
            break;
        default:  // type 23 carries no value bytes
            return 0;
    }
    return elementSize;
}

// Returns the full length of the record, or 0 when it is cut short or has an impossible element
// size. A parameter that is unknown here, or has another type, is no error: its values are skipped
// and its length is still returned, so files from a system with a different parameter set can be
// read.
std::uint32_t CConfigData::ApplyParameterRecord(const std::uint8_t* record, std::uint32_t remaining,
                                                std::uint32_t order) {
    const bool swap = order != byteOrder;
    const std::uint32_t fixed = nameLength + 4u;
    if (remaining < fixed) return 0;
    // One byte longer than the longest name and filled with zeros, so strlen below stops even when
    // the name uses all its bytes.
    char name[kMaxNameLength + 1]{};
    std::memcpy(name, record, nameLength);
    const std::uint8_t type = record[nameLength + 1];
    const std::uint16_t count = Load16(record + nameLength + 2, swap);
    std::uint32_t headerSize = fixed;
    std::uint16_t elementSize = GetTypeSize(type);
    if (HasOwnElementSize(type)) {
        headerSize += 2;
        if (remaining < headerSize) return 0;
        elementSize = Load16(record + fixed, swap);
        // No text slot of this system holds more; a larger one would run past
        // the values this reader copies into.
        if (type == vt::params::kText && (elementSize < 2 || elementSize > 62)) return 0;
        // The lower limit matters as much as the upper: ApplyParameterValue subtracts 1 for the
        // closing zero, and a size of 0 would wrap to a huge number and let it read beyond the
        // element.
        if (type == vt::params::kFormula && (elementSize < 1 || elementSize > 201)) return 0;
    }
    // Calculated in 32 bits, where it cannot overflow: even 65535 elements of 201 bytes come to
    // about 13 million. The check against remaining must come before any value is read.
    const std::uint32_t total = headerSize + std::uint32_t{count} * elementSize;
    if (total > remaining) return 0;
    const Record* r = cMenuFkts.FindParameter(std::string_view(name, std::strlen(name)));
    if (r != nullptr && r->type == type) {
        // With 8 values in the file and 4 instances here, the first 4 are applied and the rest
        // passed over; with fewer in the file, the remaining instances are not touched.
        const std::uint16_t applied = std::min(count, GetInstanceCount(*r));
        const std::uint8_t* value = record + headerSize;
        for (std::uint16_t i = 0; i < applied; ++i) {
            ApplyParameterValue(*r, i, elementSize, value, order);
            value += elementSize;
        }
    }
    return total;
}

// Walks the records from offset on; length counts the record bytes only, without what lies in
// front of them or the checksum. A malformed record ends the walk with false, but the records
// before it have already been applied. Data without a single record also gives false.
bool CConfigData::ApplyParameterRecords(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t offset,
                                        std::uint32_t order) {
    const std::uint8_t* p = buffer + offset;
    std::uint32_t remaining = length;
    std::uint32_t records = 0;
    // A remainder too short for any record ends the loop and is ignored.
    while (remaining >= kMinRecordSize) {
        const std::uint32_t used = ApplyParameterRecord(p, remaining, order);
        if (used == 0) return false;
        p += used;
        remaining -= used;
        ++records;
    }
    return records > 0;
}

// The smallest file has 6 bytes, a 4-byte length and a 2-byte checksum. The length in the file may
// be below bytesRead, and bytes behind it are then ignored. There is no byte order mark in this
// form, so both fields are read in this system's order.
bool CConfigData::CheckPlainFile(const std::uint8_t* data, std::uint32_t bytesRead, std::uint32_t limit,
                                 std::uint32_t* length) {
    if (data == nullptr || bytesRead < 6) return false;
    const std::uint32_t total = Load32(data, false);
    if (total < 6 || total > limit || total > bytesRead) return false;
    if (Load16(data + total - 2, false) != CalcCrc16(data, total - 2, 0xFFFF)) return false;
    if (length != nullptr) *length = total;
    return true;
}

bool CConfigData::CheckHeaderFile(const std::uint8_t* data, std::uint32_t bytesRead, std::uint32_t limit,
                                  THeader* header) const {
    if (data == nullptr || bytesRead < kHeaderSize + 2 || itsIOptions == nullptr) return false;
    // The order mark is a single byte and can therefore be read before the order is known; the
    // length and the checksum depend on it.
    const std::uint8_t order = data[2];
    const bool swap = order != byteOrder;
    const std::uint32_t total = Load32(data + 3, swap);
    const std::uint16_t names = data[109];
    if (names < 1 || names > kMaxNameLength) return false;
    const char* product = itsIOptions->GetFirmwareId();
    // Only the first five characters of the firmware id have to match the description line in the
    // header, so files pass between firmware whose ids differ further on.
    if (product == nullptr || std::strlen(product) < 5 || std::memcmp(data + kIdentOffset, product, 5) != 0)
        return false;
    if (total < kHeaderSize + 2 || total > limit || total > bytesRead) return false;
    if (Load16(data + total - 2, swap) != CalcCrc16(data, total - 2, 0xFFFF)) return false;
    if (header != nullptr) *header = THeader{order, total, names};
    return true;
}

// Returns the file's length, or 0 without touching the buffer when the file would exceed limit.
// The value record stays installed in either case.
std::uint32_t CConfigData::BuildPlainFile(ValueRecord& values, std::uint8_t* buffer, std::uint32_t limit) {
    const vt::params::ModuleDesc& module = values.Module();
    Install(values, NameLengthOf(module));
    const std::uint32_t total = 4 + GetRecordsSize(module, 0) + 2;
    if (total > limit) return 0;
    std::memset(buffer, 0, total);
    StoreLE32(buffer, total);
    std::uint8_t* p = buffer + 4;
    for (std::uint16_t index : module.byName) {
        const Record& r = module.records[index];
        if (IsParameterStored(r, 0)) p += WriteParameterRecord(r, p);
    }
    // Scrambling comes before the checksum, so CheckPlainFile can test a file as it was read. The
    // length and the checksum, 6 bytes together, stay in clear.
    if (IsUserModule(module)) ScrambleData(buffer + 4, buffer + 4, total - 6);
    StoreLE16(buffer + total - 2, CalcCrc16(buffer, total - 2, 0xFFFF));
    return total;
}

std::uint32_t CConfigData::BuildHeaderFile(ValueRecord& values, std::uint8_t* buffer, std::uint32_t limit) {
    const vt::params::ModuleDesc& module = values.Module();
    Install(values, NameLengthOf(module));
    const std::uint32_t total = kHeaderSize + GetRecordsSize(module, 1) + 2;
    if (total > limit) return 0;
    std::memset(buffer, 0, total);
    StoreLE16(buffer, IsUserModule(module) ? kUserFileWord : kSetupFileWord);
    buffer[2] = static_cast<std::uint8_t>(byteOrder);
    StoreLE32(buffer + 3, total);
    if (itsIOptions != nullptr) {
        // A copy: the options rewrite the line while the firmware restarts.
        const std::string ident = itsIOptions->CopyDescriptionLine();
        // One byte less than the field is copied at most, so the cleared buffer leaves a closing
        // zero behind a long line.
        std::memcpy(buffer + kIdentOffset, ident.data(), std::min<std::size_t>(ident.size(), kIdentSize - 1));
    }
    StoreLE16(buffer + 107, 0xFFFE);
    // The name length travels with the file; ApplyHeaderFile splits the records by it and not by
    // the module's own length.
    buffer[109] = static_cast<std::uint8_t>(nameLength);
    buffer[110] = 0;
    for (std::uint16_t type = 0; type < 64; ++type) StoreLE16(buffer + 111 + 2 * type, GetTypeSize(type));
    std::uint8_t* p = buffer + kHeaderSize;
    for (std::uint16_t index : module.byName) {
        const Record& r = module.records[index];
        if (IsParameterStored(r, 1)) p += WriteParameterRecord(r, p);
    }
    // The header stays in clear, because CheckHeaderFile needs its order mark, length and name
    // length before anything is descrambled.
    if (IsUserModule(module)) ScrambleData(buffer + kHeaderSize, buffer + kHeaderSize, total - kHeaderSize - 2);
    StoreLE16(buffer + total - 2, CalcCrc16(buffer, total - 2, 0xFFFF));
    return total;
}

// Checks first and changes values only afterwards. User data is descrambled in place, so the
// caller's buffer no longer holds the file as read. A false result can also come from a bad record
// halfway, with the values before it already set.
bool CConfigData::ApplyPlainFile(ValueRecord& values, std::uint8_t* data, std::uint32_t bytesRead,
                                 std::uint32_t limit) {
    std::uint32_t total = 0;
    if (!CheckPlainFile(data, bytesRead, limit, &total)) return false;
    const vt::params::ModuleDesc& module = values.Module();
    if (IsUserModule(module)) DescrambleData(data + 4, data + 4, total - 6);
    Install(values, NameLengthOf(module));
    return ApplyParameterRecords(data, total - 6, 4, byteOrder);
}

bool CConfigData::ApplyHeaderFile(ValueRecord& values, std::uint8_t* data, std::uint32_t bytesRead,
                                  std::uint32_t limit) {
    THeader header;
    if (!CheckHeaderFile(data, bytesRead, limit, &header)) return false;
    if (IsUserModule(values.Module()))
        DescrambleData(data + kHeaderSize, data + kHeaderSize, header.length - kHeaderSize - 2);
    // Must follow the check, which limits the name length to 1 through kMaxNameLength, and precede
    // the walk, which uses it to find each field of a record.
    Install(values, header.nameLength);
    return ApplyParameterRecords(data, header.length - kHeaderSize - 2, kHeaderSize, header.byteOrder);
}

}  // namespace vt::storage

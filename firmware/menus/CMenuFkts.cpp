/*
 * Reads and writes the values behind menu lines, and looks up parameters by name. Every value read
 * comes through Bytes, which yields an empty span when there is no record or no value store, so
 * readers fall back to zeros, empty text or a default. The setters first compare the new value
 * with the stored one, then pass a complete slot image to Store, which raises the changed flag and
 * writes the bytes. Init must supply the value store before values or names can be reached. No
 * lock is taken in this code, so the caller must already hold the setup lock that guards the
 * module's records.
 */
#include "firmware/menus/CMenuFkts.hpp"

#include <algorithm>
#include <cstring>

using vt::params::Record;

namespace {

// Entry names are NUL-padded to 12 characters; the given name ends at its size.
int CompareNames(const char (&entry)[12], std::string_view name, std::uint16_t length) {
    // Characters past the end of either name count as NUL, so a short name compares correctly
    // against a padded one. Names that agree over the first length characters count as equal: with
    // length 4, "TempA" matches "TempB". The comparison is signed, which puts bytes from 0x80 up
    // before the ASCII letters, and the byName index has to be sorted in that same order.
    for (std::uint16_t k = 0; k < length; ++k) {
        const char a = k < sizeof(entry) ? entry[k] : '\0';
        const char b = k < name.size() ? name[k] : '\0';
        if (a != b) return static_cast<signed char>(a) < static_cast<signed char>(b) ? -1 : 1;
        if (a == '\0') return 0;
    }
    return 0;
}

// Covers the space, the control characters below it and NUL, so the text setters also drop
// trailing line ends and padding.
bool IsTrimmed(std::uint32_t code) { return code <= 0x20; }

}  // namespace

CMenuFkts::CMenuFkts(const ModuleFormat* format, ValueRecord* values, std::uint16_t compareLength) {
    Init(format, values, compareLength);
}

// Only the pointers are kept, so the format block and the value store must outlive their use here.
// A null value store gives an index count of zero, and a compare length of zero selects the
// default.
void CMenuFkts::Init(const ModuleFormat* formatBlock, ValueRecord* valueRecord, std::uint16_t length) {
    format = formatBlock;
    values = valueRecord;
    indexCount = valueRecord != nullptr ? static_cast<std::uint16_t>(valueRecord->Module().byName.size()) : 0;
    compareLength = length == 0 ? kDefaultCompareLength : length;
}

// Binary search over byName, whose entries are positions in the records table. If compareLength is
// shorter than the names, several entries can match, and the one returned is whichever the search
// meets first, not necessarily the first in order.
const Record* CMenuFkts::FindParameter(std::string_view name) const {
    if (values == nullptr) return nullptr;
    const vt::params::ModuleDesc& module = values->Module();
    std::int32_t low = 0;
    std::int32_t high = indexCount;
    // The range is half open, with high excluded. With five entries the first probe is 2; if that
    // name sorts lower, low becomes 3 and the next probe is 4.
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const Record& entry = module.records[module.byName[static_cast<std::size_t>(middle)]];
        const int order = CompareNames(entry.name, name, compareLength);
        if (order == 0) return &entry;
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

// Multiplies the instance counts of all nodes above the record; the record's own nodeInstances
// does not enter. A parent with 4 instances under a node with 3 gives 12, and a record without a
// parent gives 1.
std::int16_t CMenuFkts::GetInstanceCount(const Record* r) const {
    if (r == nullptr || values == nullptr) return 1;
    const vt::params::ModuleDesc& module = values->Module();
    std::uint16_t count = 1;
    // A node's own parent is the next level up; a chain never loops, but a
    // damaged table must not hang the caller.
    std::size_t levels = 0;
    for (std::int16_t parent = r->parent; parent >= 0 && levels < module.records.size(); ++levels) {
        const Record& node = module.At(parent);
        count = static_cast<std::uint16_t>(count * static_cast<std::uint16_t>(node.nodeInstances & 0xFFFF));
        parent = node.parent;
    }
    return static_cast<std::int16_t>(count);
}

// Without a record or a value store the flag reads as unchanged; a null output pointer is ignored.
void CMenuFkts::GetChangedFlag(const Record* r, std::uint16_t instance, std::uint8_t* changed) const {
    if (changed == nullptr) return;
    *changed = (r != nullptr && values != nullptr) ? values->Changed(*r, instance) : 0;
}

// Returns -1 when no usable number of decimals is known. Source 1 takes the number from the record
// itself, source 2 reads it from another parameter at the same instance number.
std::int8_t CMenuFkts::GetDecimals(const Record* r, std::uint16_t instance) const {
    if (r == nullptr) return -1;
    std::int8_t decimals = -1;
    if (r->decimalsSource == 1) {
        decimals = static_cast<std::int8_t>(r->decimals);
    } else if (r->decimalsSource == 2 && r->decimalsParam >= 0 && values != nullptr) {
        const Record& source = values->Module().At(r->decimalsParam);
        switch (source.type) {
            case vt::params::kI8:
            case vt::params::kI16:
            case vt::params::kI32:
            case vt::params::kU8:
            case vt::params::kU16:
            case vt::params::kU32:
            case vt::params::kListValue: {
                const std::span<const std::byte> bytes = Bytes(&source, instance);
                // The first byte is enough for every integer width on a little-endian target,
                // since usable counts are small: a 16-bit 3 is stored as 03 00 and gives 3.
                if (!bytes.empty()) decimals = static_cast<std::int8_t>(bytes[0]);
                break;
            }
            default:
                break;
        }
    }
    // Counts above 10 are treated as unknown, so a stored 12 comes back as -1.
    return decimals > 10 ? std::int8_t{-1} : decimals;
}

// The language is read from the format block at each call, so a change made there applies to the
// next text fetched.
std::u16string_view CMenuFkts::GetGuiText(std::uint16_t id) const {
    if (format == nullptr) return {};
    return vt::params::GuiText(format->language, id);
}

std::span<const std::byte> CMenuFkts::Bytes(const Record* r, std::uint16_t instance) const {
    if (r == nullptr || values == nullptr) return {};
    return values->Read(*r, instance);
}

void CMenuFkts::Copy(const Record* r, std::uint16_t instance, void* value, std::size_t size) const {
    const std::span<const std::byte> bytes = Bytes(r, instance);
    // Clearing first gives the caller defined contents in every case: a missing value reads as
    // zero, and a stored value shorter than the target leaves the remaining bytes zero. A longer
    // one is cut at size.
    std::memset(value, 0, size);
    if (!bytes.empty()) std::memcpy(value, bytes.data(), std::min(size, bytes.size()));
}

// Writes only when size matches the slot exactly, so a setter of the wrong width changes nothing.
// The differs argument governs the changed flag alone; the bytes are written either way.
void CMenuFkts::Store(const Record* r, std::uint16_t instance, const void* value, std::size_t size, bool differs) {
    const std::span<const std::byte> bytes = Bytes(r, instance);
    if (bytes.size() != size) return;
    if (differs) values->MarkChanged(*r, instance);
    values->PresetBytes(*r, instance, std::span<const std::byte>(static_cast<const std::byte*>(value), size));
}

// Compares byte by byte, which suits integers, addresses and the date and time structs. The size
// check has to come before memcmp, which would otherwise read past a shorter slot.
template <typename T>
void CMenuFkts::SetPlain(const Record* r, std::uint16_t instance, const T& value) {
    const std::span<const std::byte> bytes = Bytes(r, instance);
    if (bytes.size() != sizeof(T)) return;
    Store(r, instance, &value, sizeof(T), std::memcmp(bytes.data(), &value, sizeof(T)) != 0);
}

// ---- getters

void CMenuFkts::GetValueI8(const Record* r, std::uint16_t i, std::int8_t* v) const { Get(r, i, v); }
void CMenuFkts::GetValueI16(const Record* r, std::uint16_t i, std::int16_t* v) const { Get(r, i, v); }
void CMenuFkts::GetValueI32(const Record* r, std::uint16_t i, std::int32_t* v) const { Get(r, i, v); }
void CMenuFkts::GetValueI64(const Record* r, std::uint16_t i, std::int64_t* v) const { Get(r, i, v); }
void CMenuFkts::GetValueU8b(const Record* r, std::uint16_t i, std::uint8_t* v) const { Get(r, i, v); }
void CMenuFkts::GetValueU16(const Record* r, std::uint16_t i, std::uint16_t* v) const { Get(r, i, v); }
void CMenuFkts::GetValueU32(const Record* r, std::uint16_t i, std::uint32_t* v) const { Get(r, i, v); }
void CMenuFkts::GetValueU64(const Record* r, std::uint16_t i, std::uint64_t* v) const { Get(r, i, v); }
void CMenuFkts::GetListValue(const Record* r, std::uint16_t i, std::uint16_t* v) const { Get(r, i, v); }
void CMenuFkts::GetValueF32(const Record* r, std::uint16_t i, float* v) const { Get(r, i, v); }
void CMenuFkts::GetValueF64(const Record* r, std::uint16_t i, double* v) const { Get(r, i, v); }
void CMenuFkts::GetValueF32Dec(const Record* r, std::uint16_t i, TValueF32Dec* v) const { Get(r, i, v); }
void CMenuFkts::GetValueF64Dec(const Record* r, std::uint16_t i, TValueF64Dec* v) const { Get(r, i, v); }
void CMenuFkts::GetValueDate(const Record* r, std::uint16_t i, TValueDate* v) const { Get(r, i, v); }
void CMenuFkts::GetValueTime(const Record* r, std::uint16_t i, TValueTime* v) const { Get(r, i, v); }
void CMenuFkts::GetValueU8(const Record* r, std::uint16_t i, std::uint8_t* v) const { Get(r, i, v); }
void CMenuFkts::GetValueDirectAccess(const Record* r, std::uint16_t i, TValueDirectAccess* v) const { Get(r, i, v); }
void CMenuFkts::GetValueTimeSec(const Record* r, std::uint16_t i, TValueTimeSec* v) const { Get(r, i, v); }
void CMenuFkts::GetValueIP(const Record* r, std::uint16_t i, std::uint8_t (*address)[4]) const {
    // Copy clears its target unconditionally, so a null address has to be caught here.
    if (address != nullptr) Copy(r, i, *address, 4);
}

std::uint16_t CMenuFkts::FormatText(const Record* r, std::uint16_t instance, std::span<char16_t> text) const {
    if (text.empty()) return 0;
    const std::span<const std::byte> bytes = Bytes(r, instance);
    // The slot is counted in 16-bit units, and its last unit is reserved for the terminator. If
    // kMaxTextLength does not limit it further, a 20-byte slot has 10 units and yields at most 9
    // characters; a caller's buffer of 6 lowers that to 5.
    const std::size_t slot = std::min<std::size_t>(bytes.size() / 2, kMaxTextLength + 1);
    const std::size_t room = std::min<std::size_t>(slot == 0 ? 0 : slot - 1, text.size() - 1);
    std::size_t n = 0;
    for (; n < room; ++n) {
        char16_t unit = 0;
        // Copied with memcpy because the byte span gives no guarantee of 16-bit alignment.
        std::memcpy(&unit, bytes.data() + 2 * n, 2);
        if (unit == 0) break;
        text[n] = unit;
    }
    text[n] = 0;
    return static_cast<std::uint16_t>(n);
}

// Long texts are stored one byte per character, with the last byte of the slot kept for the
// terminator. The result is always terminated unless the buffer is empty, and the returned length
// leaves the terminator out.
template <typename Char>
std::uint16_t CMenuFkts::CopyLongText(const Record* r, std::uint16_t instance, std::span<Char> text) const {
    if (text.empty()) return 0;
    const std::span<const std::byte> bytes = Bytes(r, instance);
    const std::size_t stored = bytes.empty() ? 0 : std::min<std::size_t>(bytes.size() - 1, kMaxLongTextLength);
    const std::size_t room = std::min(stored, text.size() - 1);
    std::size_t n = 0;
    // Going through unsigned char prevents sign extension: byte 0xE4 becomes the wide character
    // 0x00E4, not 0xFFE4.
    for (; n < room && bytes[n] != std::byte{0}; ++n) text[n] = static_cast<Char>(static_cast<unsigned char>(bytes[n]));
    text[n] = 0;
    return static_cast<std::uint16_t>(n);
}

std::uint16_t CMenuFkts::GetLongText(const Record* r, std::uint16_t instance, std::span<char> text) const {
    return CopyLongText(r, instance, text);
}

std::uint16_t CMenuFkts::GetLongTextW(const Record* r, std::uint16_t instance, std::span<char16_t> text) const {
    return CopyLongText(r, instance, text);
}

// ---- setters

void CMenuFkts::SetValueI8(const Record* r, std::uint16_t i, std::int8_t v) { SetPlain(r, i, v); }
// The width must match the parameter's slot: a 16-bit set on a four-byte slot is dropped without
// writing or marking anything.
void CMenuFkts::SetValueI16(const Record* r, std::uint16_t i, std::int16_t v) { SetPlain(r, i, v); }
void CMenuFkts::SetValueI32(const Record* r, std::uint16_t i, std::int32_t v) { SetPlain(r, i, v); }
void CMenuFkts::SetValueI64(const Record* r, std::uint16_t i, std::int64_t v) { SetPlain(r, i, v); }
void CMenuFkts::SetValueU8(const Record* r, std::uint16_t i, std::uint8_t v) { SetPlain(r, i, v); }
void CMenuFkts::SetValueU16(const Record* r, std::uint16_t i, std::uint16_t v) { SetPlain(r, i, v); }
void CMenuFkts::SetValueU32(const Record* r, std::uint16_t i, std::uint32_t v) { SetPlain(r, i, v); }
void CMenuFkts::SetValueU64(const Record* r, std::uint16_t i, std::uint64_t v) { SetPlain(r, i, v); }
void CMenuFkts::SetListValue(const Record* r, std::uint16_t i, std::uint16_t v) { SetPlain(r, i, v); }
// Follows the same path as SetValueU8, so despite its name it marks the parameter only when the
// byte differs.
void CMenuFkts::SetValueU8Changed(const Record* r, std::uint16_t i, std::uint8_t v) { SetPlain(r, i, v); }

void CMenuFkts::SetValueDate(const Record* r, std::uint16_t i, const TValueDate& v) { SetPlain(r, i, v); }
void CMenuFkts::SetValueTime(const Record* r, std::uint16_t i, const TValueTime& v) { SetPlain(r, i, v); }
void CMenuFkts::SetValueTimeSec(const Record* r, std::uint16_t i, const TValueTimeSec& v) { SetPlain(r, i, v); }
void CMenuFkts::SetValueIP(const Record* r, std::uint16_t i, const std::uint8_t (&address)[4]) {
    SetPlain(r, i, address);
}

void CMenuFkts::SetValueDirectAccess(const Record* r, std::uint16_t instance, std::uint32_t code,
                                     std::uint16_t target) {
    TValueDirectAccess old{};
    GetValueDirectAccess(r, instance, &old);
    const TValueDirectAccess value{code, target, 0};
    // The third member is written as zero and takes no part in the comparison; only code and
    // target decide whether the value has changed.
    Store(r, instance, &value, sizeof(value), old.code != code || old.instance != target);
}

void CMenuFkts::SetValueF32(const Record* r, std::uint16_t instance, float value) {
    float old = 0;
    GetValueF32(r, instance, &old);
    // Compared as numbers rather than bytes, so replacing 0.0 with -0.0 is no change, although the
    // new bytes are still stored.
    Store(r, instance, &value, sizeof(value), old < value || old > value);
}

void CMenuFkts::SetValueF64(const Record* r, std::uint16_t instance, double value) {
    double old = 0;
    GetValueF64(r, instance, &old);
    Store(r, instance, &value, sizeof(value), old < value || old > value);
}

void CMenuFkts::SetValueF32Dec(const Record* r, std::uint16_t instance, float value, std::int8_t decimals) {
    TValueF32Dec old{};
    GetValueF32Dec(r, instance, &old);
    const TValueF32Dec stored{value, decimals, {}};
    // A new number of decimals counts as a change even when the value stays equal: 1.5 with one
    // decimal replaced by 1.5 with two marks the parameter.
    const bool differs = old.value < value || old.value > value || (old.value == value && old.decimals != decimals);
    Store(r, instance, &stored, sizeof(stored), differs);
}

void CMenuFkts::SetValueF64Dec(const Record* r, std::uint16_t instance, double value, std::int8_t decimals) {
    TValueF64Dec old{};
    GetValueF64Dec(r, instance, &old);
    const TValueF64Dec stored{value, decimals, {}};
    const bool differs = old.value < value || old.value > value || (old.value == value && old.decimals != decimals);
    Store(r, instance, &stored, sizeof(stored), differs);
}

void CMenuFkts::SetText(const Record* r, std::uint16_t instance, std::u16string_view text, std::uint16_t maximum) {
    const std::span<const std::byte> bytes = Bytes(r, instance);
    // A slot under two bytes cannot hold even the terminator, and the subtraction in the limit
    // below would wrap around.
    if (bytes.size() < 2) return;
    // Never past the instance's own slot, whatever maximum the caller passes.
    const std::size_t n = std::min<std::size_t>({maximum, kMaxTextLength, bytes.size() / 2 - 1});
    bool differs = false;
    for (std::size_t k = 0; k < n; ++k) {
        const char16_t given = k < text.size() ? text[k] : u'\0';
        char16_t stored = 0;
        std::memcpy(&stored, bytes.data() + 2 * k, 2);
        if (given != stored) {
            differs = true;
            break;
        }
        // Both texts end here together. Whatever the slot holds behind its terminator is not
        // compared.
        if (given == 0) break;
    }
    std::size_t length = text.size();
    while (length > 0 && IsTrimmed(text[length - 1])) --length;
    length = std::min(length, n);
    // Store accepts only a full slot, so the text is laid into a zeroed image of it. This supplies
    // the terminator and clears the rest of a longer old text. A slot larger than the buffer is
    // left untouched.
    std::byte slot[2 * (kMaxTextLength + 1) + 2]{};
    const std::size_t size = bytes.size() <= sizeof(slot) ? bytes.size() : 0;
    if (size == 0) return;
    if (length > 0) std::memcpy(slot, text.data(), 2 * length);
    Store(r, instance, slot, size, differs);
}

// Shared end of both long-text setters; length must not exceed the characters available at text.
// Trailing blanks go before the comparison, so "AB " over a stored "AB" is no change.
void CMenuFkts::StoreLongText(const Record* r, std::uint16_t instance, const char* text, std::size_t length,
                              std::uint16_t maximum) {
    const std::span<const std::byte> bytes = Bytes(r, instance);
    if (bytes.empty()) return;
    // Leaves the slot's last byte for the terminator: a 16-byte slot takes at most 15 characters,
    // even when maximum is 40.
    const std::size_t n = std::min<std::size_t>({maximum, kMaxLongTextLength, bytes.size() - 1});
    while (length > 0 && IsTrimmed(static_cast<unsigned char>(text[length - 1]))) --length;
    bool differs = false;
    for (std::size_t k = 0; k < n; ++k) {
        const std::byte given = k < length ? static_cast<std::byte>(text[k]) : std::byte{0};
        if (given != bytes[k]) {
            differs = true;
            break;
        }
        if (given == std::byte{0}) break;
    }
    std::byte slot[kMaxLongTextLength + 1]{};
    if (bytes.size() > sizeof(slot)) return;
    // The length check also keeps memcpy away from the null pointer that an empty string view may
    // carry.
    if (length > 0 && n > 0) std::memcpy(slot, text, std::min(length, n));
    Store(r, instance, slot, bytes.size(), differs);
}

void CMenuFkts::SetLongTextAnsi(const Record* r, std::uint16_t instance, std::string_view text, std::uint16_t maximum) {
    const std::size_t length = std::min<std::size_t>(text.size(), kMaxLongTextLength);
    StoreLongText(r, instance, text.data(), length, maximum);
}

void CMenuFkts::SetLongText(const Record* r, std::uint16_t instance, std::u16string_view text, std::uint16_t maximum) {
    char narrow[kMaxLongTextLength];
    const std::size_t length = std::min<std::size_t>(text.size(), kMaxLongTextLength);
    // Keeps only the low byte of each unit, so characters up to 0xFF survive and can be read back
    // by GetLongTextW, while higher ones lose their upper half: 0x20AC becomes 0xAC.
    for (std::size_t k = 0; k < length; ++k) narrow[k] = static_cast<char>(text[k] & 0xFF);
    StoreLongText(r, instance, narrow, length, maximum);
}

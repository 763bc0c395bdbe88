/*
 * Looks up parameter records and list entries in constant tables and turns stored numbers into the
 * f64 form used by checks. Lookups by name or id run one binary search over an index of record
 * positions, so the records themselves can stay in menu order. The text getters share one scheme:
 * a language of 5 or above gives an empty text, while a null pointer from the help getters means
 * that no help exists. Nothing here changes state, so no order of calls is needed.
 */
#include "firmware/parameters/ParamModel.hpp"

#include <array>
#include <cstring>

namespace vt::params {
namespace {

// Compares a NUL-padded record name with a wanted name over n characters in
// byte order: <0, 0, >0.
int CompareName(const char* entry, std::size_t entrySize, std::string_view wanted, std::size_t n) {
    // Both sides read as NUL past their end, so a shorter name sorts first: "AB" against "ABC"
    // compares 0 with 'C' and gives -1.
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned bytes keep characters from 0x80 up sorted after ASCII; with a signed char they
        // would sort before it.
        const unsigned char a = i < entrySize ? static_cast<unsigned char>(entry[i]) : 0;
        const unsigned char b = i < wanted.size() ? static_cast<unsigned char>(wanted[i]) : 0;
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
    return 0;
}

// The index must be sorted in CompareName's order over the same n characters, or existing records
// are missed. When several keys agree in those n characters, whichever the halving meets first is
// returned.
template <typename Key>
const Record* Search(std::span<const Record> records, std::span<const std::uint16_t> index, std::string_view wanted,
                     std::size_t n, Key key) {
    std::size_t lower = 0, upper = index.size();
    // The candidates are [lower, upper), so an empty index skips the loop and gives null.
    while (lower < upper) {
        const std::size_t middle = lower + (upper - lower) / 2;
        const Record& r = records[index[middle]];
        const std::string_view k = key(r);
        const int c = CompareName(k.data(), k.size(), wanted, n);
        if (c == 0) return &r;
        if (c > 0)
            upper = middle;
        else
            lower = middle + 1;
    }
    return nullptr;
}

}  // namespace

// Values stand in display order, not sorted, hence the linear scan; a repeated value gives its
// first position.
std::int16_t ListDesc::IndexOf(std::uint16_t value) const {
    for (std::uint16_t i = 0; i < count; ++i)
        if (values[i] == value) return static_cast<std::int16_t>(i);
    return -1;
}

// The wider return type keeps -1 apart from a stored 65535.
std::int32_t ListDesc::ValueAt(std::uint16_t position) const { return position < count ? values[position] : -1; }

std::u16string_view ListDesc::EntryText(Language language, std::uint16_t position) const {
    if (language >= kLanguageCount || position >= count) return {};
    return text[language][position];
}

const char16_t* ListDesc::EntryHelp(Language language, std::uint16_t position) const {
    // The German row stands for the whole list, and is tested first so that a list without help
    // gives null even for an invalid language.
    if (help[0] == nullptr) return nullptr;
    if (language >= kLanguageCount || position >= count) return u"";
    return help[language][position];
}

// Names that agree in the first compareLength characters count as equal: with 8, "CHANNEL_A" also
// finds "CHANNEL_B".
const Record* ModuleDesc::FindByName(std::string_view wanted) const {
    return Search(records, byName, wanted, compareLength, [](const Record& r) { return r.Name(); });
}

const Record* ModuleDesc::FindById(std::string_view wanted) const {
    return Search(records, byId, wanted, sizeof(Record::id), [](const Record& r) { return r.Id(); });
}

std::u16string_view Title(const Record& r, Language language) {
    if (language >= kLanguageCount || r.kind == RecordKind::Separator) return {};
    const char16_t* t = r.title.text[language];
    // A string view must not be built from a null pointer, so a missing title becomes an empty
    // view.
    return t ? std::u16string_view(t) : std::u16string_view();
}

const char16_t* Help(const Record& r, Language language) {
    // The English text decides whether the record has help at all.
    if (r.help.text[kEnglish] == nullptr) return nullptr;
    if (language >= kLanguageCount) return u"";
    return r.help.text[language];
}

std::u16string_view UnitText(const Record& r, Language language) {
    if (language >= kLanguageCount || r.unitText == nullptr) return {};
    return r.unitText;
}

namespace {
constexpr std::array<const ModuleDesc*, 7> kModules{
    &generated::kSetupModule, &generated::kUMModule, &generated::kAMModule, &generated::kMMModule,
    &generated::kMEModule,    &generated::kCLModule, &generated::kCMModule};
}

std::span<const ModuleDesc* const> Modules() { return kModules; }

const ModuleDesc* FindModule(std::string_view name) {
    for (const ModuleDesc* m : kModules)
        if (m->name == name) return m;
    return nullptr;
}

// The gap between the two ranges leaves out kListValue (8) and kText (9).
bool IsNumberType(std::uint8_t type) { return type <= kU64 || (type >= kF32 && type <= kF64Exp); }

double ProposedNumber(const void* newValue) {
    double number = 0.0;
    // Copying bytes puts no alignment demand on the pointer, but eight bytes must be readable
    // there.
    if (newValue != nullptr) std::memcpy(&number, newValue, sizeof number);
    return number;
}

double StoredNumberAsProposed(std::uint8_t type, std::span<const std::byte> stored) {
    // The argument only selects T. Too few stored bytes give 0, and surplus bytes are ignored. On
    // a little-endian machine the bytes FE FF become -2.0 as kI16 but 65534.0 as kU16.
    const auto as = [&]<typename T>(T) {
        T value{};
        if (stored.size() >= sizeof value) std::memcpy(&value, stored.data(), sizeof value);
        return static_cast<double>(value);
    };
    switch (type) {
        case kI8:
            return as(std::int8_t{});
        case kI16:
            return as(std::int16_t{});
        case kI32:
            return as(std::int32_t{});
        // A double holds whole numbers exactly only up to 2^53, so larger 64-bit values are
        // rounded.
        case kI64:
            return as(std::int64_t{});
        case kU8:
            return as(std::uint8_t{});
        case kU16:
            return as(std::uint16_t{});
        case kU32:
            return as(std::uint32_t{});
        case kU64:
            return as(std::uint64_t{});
        case kF32:
        case kNumber:
        case kF32Exp:
            return as(float{});
        case kF64:
        case kNumber64:
        case kF64Exp:
            return as(double{});
        default:
            return 0.0;
    }
}

}  // namespace vt::params

// The parameter model: constant records of every menu module (generated from
// the data files under data/), their name and id indexes, selection lists and
// the value and changed-byte layout of each module's value record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vt::params {

// Language index of the device: 0 German, 1 Czech, 2 English, 3 Polish,
// 4 Russian; 5 and above select no language.
using Language = std::uint8_t;
inline constexpr Language kGerman = 0;
inline constexpr Language kCzech = 1;
inline constexpr Language kEnglish = 2;
inline constexpr Language kPolish = 3;
inline constexpr Language kRussian = 4;
inline constexpr Language kLanguageCount = 5;

enum class RecordKind : std::uint8_t { Parameter, Text, Separator, Node };

// Value types of a parameter record.
enum ValueType : std::uint8_t {
    kI8 = 0,
    kI16 = 1,
    kI32 = 2,
    kI64 = 3,
    kU8 = 4,
    kU16 = 5,
    kU32 = 6,
    kU64 = 7,
    kListValue = 8,
    kText = 9,
    kF32 = 10,
    kF64 = 11,
    kNumber = 12,
    kNumber64 = 13,
    kF32Exp = 14,
    kF64Exp = 15,
    kDate = 16,
    kTime = 17,
    kTime2 = 18,
    kIpAddress = 19,
    kYesNo = 20,
    kFormula = 21,
    kDirectAccess = 22,
    kTimeSeconds = 23,
};

// Texts of one record in the five languages, indexed by Language.
struct LanguageTexts {
    const char16_t* text[kLanguageCount];
};

// A selection list: entry values in display order and their texts.
struct ListDesc {
    std::uint16_t count;
    const std::uint16_t* values;
    const char16_t* const* text[kLanguageCount];  // one row per language
    const char16_t* const* help[kLanguageCount];  // entry help rows, null when the list has none

    // Position of a stored value, -1 when the value is not in the list.
    std::int16_t IndexOf(std::uint16_t value) const;
    // Value at a position, -1 past the end.
    std::int32_t ValueAt(std::uint16_t position) const;
    // Entry text; empty for a position past the end or a language >= 5.
    std::u16string_view EntryText(Language language, std::uint16_t position) const;
    // Entry help; null when the list has no entry help, empty past the end or for a language >= 5.
    const char16_t* EntryHelp(Language language, std::uint16_t position) const;
};

// One record of a module, in menu order: a parameter line, a text line, a
// separator line or a node. Fields follow the device's parameter and node
// records; pointers are indexes into the module's record array (-1 = none).
struct Record {
    char name[12];
    char id[8];
    RecordKind kind;
    std::uint8_t type;
    std::uint32_t instances;      // parameter: product of the enclosing nodes' counts
    std::uint32_t nodeInstances;  // node: how often it repeats
    std::uint8_t unitSource;      // 0 none, 1 unit text, 2 value of the unit parameter
    std::int16_t unitParam;
    const char16_t* unitText;
    char mask[32];
    std::uint8_t decimalsSource;  // 0 none, 1 fixed, 2 value of the decimals parameter
    std::uint8_t decimals;
    std::int16_t decimalsParam;
    std::uint8_t valueKind;
    std::uint8_t accessMode;
    std::uint8_t requiredLevel;
    std::uint8_t placeholder;
    std::uint16_t group;
    std::uint32_t offset;         // of the first value in the value record
    std::uint32_t width;          // bytes per instance
    std::uint32_t changedOffset;  // of the first changed byte
    std::int16_t list;            // index into the module's lists
    std::int16_t parent;
    std::uint8_t nodeKind;
    std::uint8_t nodeFlag;
    std::uint16_t firstChild;  // into the module's child table
    std::uint16_t childCount;
    const char16_t* defaultText;  // text parameters; "%d" stands for the instance number
    const char* defaultValue;     // other parameters, as written in the data file
    LanguageTexts title;
    LanguageTexts help;  // all null when the record has no help text

    bool IsParameter() const { return kind == RecordKind::Parameter; }
    std::string_view Name() const { return name; }
    std::string_view Id() const { return id; }
    std::string_view Mask() const { return mask; }
    // Characters of a text value (without terminator).
    std::uint32_t TextLength() const { return width / 2 - 1; }
};

struct ModuleDesc {
    std::string_view name;
    std::uint8_t compareLength;  // characters compared by the name lookup
    std::span<const Record> records;
    std::span<const std::uint16_t> byName;
    std::span<const std::uint16_t> byId;
    std::span<const std::uint16_t> roots;
    std::span<const std::uint16_t> children;
    std::span<const ListDesc* const> lists;
    std::uint32_t recordSize;
    std::uint32_t changedSize;
    // The value record with every parameter at its default (text defaults with
    // "%d" hold the instance number from 1); null for the modules whose values
    // are filled by their handlers only.
    const std::uint8_t* defaultImage;

    const Record* FindByName(std::string_view name) const;
    const Record* FindById(std::string_view id) const;
    const Record& At(std::int16_t index) const { return records[static_cast<std::size_t>(index)]; }
    const ListDesc* ListOf(const Record& r) const {
        return r.list < 0 ? nullptr : lists[static_cast<std::size_t>(r.list)];
    }
    std::span<const std::uint16_t> ChildrenOf(const Record& node) const {
        return children.subspan(node.firstChild, node.childCount);
    }
    std::size_t ParameterCount() const { return byName.size(); }
};

// Title, help and unit texts in a language: German as given, English, and
// English for the languages not translated yet; empty for a language >= 5.
std::u16string_view Title(const Record& r, Language language);
// Help text, or null when the record has none (empty for a language >= 5).
const char16_t* Help(const Record& r, Language language);
std::u16string_view UnitText(const Record& r, Language language);

namespace generated {
extern const ModuleDesc kSetupModule;
extern const ModuleDesc kUMModule;
extern const ModuleDesc kAMModule;
extern const ModuleDesc kMMModule;
extern const ModuleDesc kMEModule;
extern const ModuleDesc kCLModule;
extern const ModuleDesc kCMModule;
}  // namespace generated

// The modules held by the model: the setup, user management (its value
// record is the user table), the operating menu, the main menu, the math
// editor, calibration and the context menu (nodes only).
inline const ModuleDesc& SetupModule() { return generated::kSetupModule; }
inline const ModuleDesc& UserManagementModule() { return generated::kUMModule; }
inline const ModuleDesc& OperatingMenuModule() { return generated::kAMModule; }
inline const ModuleDesc& MainMenuModule() { return generated::kMMModule; }
inline const ModuleDesc& MathEditorModule() { return generated::kMEModule; }
inline const ModuleDesc& CalibrationModule() { return generated::kCLModule; }
inline const ModuleDesc& ContextMenuModule() { return generated::kCMModule; }
// Numbers (types 0-7 and 10-15) reach ValidateInput as one f64, whatever
// their stored width: the numeric editor offers what was typed (an integer
// with fixed decimals as its stored whole number), and a service write
// converts its parsed value before it asks.
bool IsNumberType(std::uint8_t type);
// The proposed number a check is handed (0 for none).
double ProposedNumber(const void* newValue);
// The stored bytes of a number of the type as the f64 a check is offered.
double StoredNumberAsProposed(std::uint8_t type, std::span<const std::byte> stored);

// A module by its name ("Setup", "UM", "AM", "MM", "ME", "CL", "CM"); null when unknown.
const ModuleDesc* FindModule(std::string_view name);
std::span<const ModuleDesc* const> Modules();

}  // namespace vt::params

#include "firmware/parameters/SetupValues.hpp"

#include <cstring>

#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"

namespace vt::params {

ValueRecord& LiveSetup() { return StateOf(SetupModule())->record; }

std::size_t EnteredTextLength(const void* newValue) {
    if (newValue == nullptr) return 0;
    const auto* text = static_cast<const char16_t*>(newValue);
    std::size_t n = 0;
    while (n + 1 < kEnteredTextUnits && text[n] != u'\0') ++n;
    return n;
}

std::uint16_t CheckNameInput(std::uint16_t, const void* newValue) { return EnteredTextLength(newValue) == 0 ? 174 : 1; }

const Record* ParamOf(const ValueRecord& record, std::string_view name) {
    const Record* r = nullptr;
    return record.Find(name, r) == ParamStatus::Ok ? r : nullptr;
}

std::uint32_t ReadValue(const ValueRecord& record, std::string_view name, std::uint32_t instance) {
    const Record* r = ParamOf(record, name);
    return r != nullptr ? record.ReadUnsigned(*r, instance) : 0;
}

void PresetValue(ValueRecord& record, std::string_view name, std::uint32_t instance, std::uint32_t value) {
    if (const Record* r = ParamOf(record, name)) record.Preset(*r, instance, value);
}

void PresetNumberValue(ValueRecord& record, std::string_view name, std::uint32_t instance, PresetNumber number) {
    const Record* r = ParamOf(record, name);
    if (r == nullptr || r->type != kNumber) return;
    std::byte bytes[8] = {};
    std::memcpy(bytes, &number.value, 4);
    std::memcpy(bytes + 4, &number.decimals, 1);
    record.PresetBytes(*r, instance, bytes);
}

void PresetTextValue(ValueRecord& record, std::string_view name, std::uint32_t instance, std::u16string_view text) {
    const Record* r = ParamOf(record, name);
    if (r == nullptr || r->type != kText) return;
    char16_t buffer[31] = {};
    const std::size_t n = std::min<std::size_t>(text.size(), r->TextLength());
    if (n != 0) std::memcpy(buffer, text.data(), n * 2);
    record.PresetBytes(*r, instance, std::as_bytes(std::span<const char16_t>(buffer, r->TextLength() + 1)));
}

void WriteValue(ValueRecord& record, std::string_view name, std::uint32_t instance, std::uint32_t value) {
    if (const Record* r = ParamOf(record, name)) record.WriteUnsigned(*r, instance, value);
}

void MarkChanged(ValueRecord& record, std::string_view name, std::uint32_t instance) {
    if (const Record* r = ParamOf(record, name)) record.MarkChanged(*r, instance);
}

bool ReadBytes(const ValueRecord& record, std::string_view name, std::uint32_t instance, std::span<std::byte> out) {
    const Record* r = ParamOf(record, name);
    if (r == nullptr) return false;
    const auto bytes = record.Read(*r, instance);
    if (bytes.size() != out.size()) return false;
    std::memcpy(out.data(), bytes.data(), out.size());
    return true;
}

void WriteBytes(ValueRecord& record, std::string_view name, std::uint32_t instance, std::span<const std::byte> value) {
    if (const Record* r = ParamOf(record, name)) record.Write(*r, instance, value);
}

void PresetBytesValue(ValueRecord& record, std::string_view name, std::uint32_t instance,
                      std::span<const std::byte> value) {
    if (const Record* r = ParamOf(record, name)) record.PresetBytes(*r, instance, value);
}

void CopyTextValue(ValueRecord& record, std::string_view from, std::string_view to) {
    const Record* source = ParamOf(record, from);
    const Record* target = ParamOf(record, to);
    if (source != nullptr && target != nullptr) record.WriteText(*target, 0, record.ReadText(*source, 0));
}

const char16_t* FormatListEntry(std::string_view param, std::uint16_t entry, std::uint32_t number,
                                std::uint16_t capacity, char16_t* buffer, std::u16string_view first,
                                std::u16string_view second) {
    const Record* r = SetupModule().FindByName(param);
    const ListDesc* list = r != nullptr ? SetupModule().ListOf(*r) : nullptr;
    const std::int16_t position = list != nullptr ? list->IndexOf(entry) : -1;
    if (position < 0) return nullptr;
    return FormatBounded(list->EntryText(SetupLanguage(), static_cast<std::uint16_t>(position)), number, buffer,
                         capacity, first, second);
}

ModuleFormat& SetupFormat() { return StateOf(SetupModule())->format; }
ModuleFormat& MathEditorFormat() { return StateOf(MathEditorModule())->format; }
Language SetupLanguage() { return DisplayLanguage(SetupFormat().language); }

}  // namespace vt::params

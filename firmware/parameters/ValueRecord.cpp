/*
 * Reads and writes a module's parameter values in two borrowed buffers, one for the value bytes
 * and one with a changed byte per instance. A descriptor, looked up by name or id, gives offset,
 * width and instance count; each access through it is checked against the buffers before an
 * address is formed. The Write functions mark an instance when its bytes really change, while the
 * Preset functions store without marking. Text, number and list access are built on these, and the
 * user-management defaults at the end combine an image load with presets.
 */
#include "firmware/parameters/ValueRecord.hpp"

#include <algorithm>
#include <cstring>

namespace vt::params {

std::string_view Describe(ParamStatus status) {
    switch (status) {
        case ParamStatus::Ok:
            return "ok";
        case ParamStatus::UnknownName:
            return "unknown parameter name";
        case ParamStatus::UnknownId:
            return "unknown parameter id";
        case ParamStatus::NotAParameter:
            return "not a parameter line";
        case ParamStatus::InstanceOutOfRange:
            return "instance beyond the parameter's count";
        case ParamStatus::WrongSize:
            return "value of the wrong size";
    }
    // Reached only by a value outside the enumerators above. Without a default case, compilers can
    // warn when a new status has no text.
    return "?";
}

// Cuts both spans to the sizes the module declares, so the tail of a larger buffer is not touched.
// A shorter buffer is accepted, and Valid then refuses the instances that do not fit. The module
// and both buffers are only referred to and must outlive this object.
ValueRecord::ValueRecord(const ModuleDesc& module, std::span<std::byte> values, std::span<std::uint8_t> changed)
    : module_(&module),
      values_(values.first(std::min<std::size_t>(values.size(), module.recordSize))),
      changed_(changed.first(std::min<std::size_t>(changed.size(), module.changedSize))) {}

// Checks the end of the instance, not just its start: offset 10, width 2 and instance 3 need 10 +
// 4 * 2 = 18 value bytes. The count is tested first, so instance + 1 cannot wrap around.
bool ValueRecord::Valid(const Record& r, std::uint32_t instance) const {
    return r.IsParameter() && instance < r.instances &&
           r.offset + std::size_t{instance + 1} * r.width <= values_.size() &&
           r.changedOffset + instance < changed_.size();
}

// Does no checking; call it only after Valid has accepted the same descriptor and instance.
std::byte* ValueRecord::Address(const Record& r, std::uint32_t instance) const {
    return values_.data() + r.offset + std::size_t{instance} * r.width;
}

// The span points into the record, so it shows later writes. An empty span means the instance is
// not valid.
std::span<const std::byte> ValueRecord::Read(const Record& r, std::uint32_t instance) const {
    if (!Valid(r, instance)) return {};
    return {Address(r, instance), r.width};
}

// An invalid instance gives 0 as well, the same as an unchanged one.
std::uint8_t ValueRecord::Changed(const Record& r, std::uint32_t instance) const {
    return Valid(r, instance) ? changed_[r.changedOffset + instance] : 0;
}

ParamStatus ValueRecord::Write(const Record& r, std::uint32_t instance, std::span<const std::byte> value) {
    if (!r.IsParameter()) return ParamStatus::NotAParameter;
    if (!Valid(r, instance)) return ParamStatus::InstanceOutOfRange;
    if (value.size() != r.width) return ParamStatus::WrongSize;
    std::byte* at = Address(r, instance);
    // Storing an equal value neither sets nor clears the mark. Going from 5 to 6 and back to 5
    // therefore leaves the instance marked.
    if (std::memcmp(at, value.data(), r.width) != 0) {
        std::memcpy(at, value.data(), r.width);
        changed_[r.changedOffset + instance] = 1;
    }
    return ParamStatus::Ok;
}

// Writes the whole column with zero padding, so the rest of a longer old text disappears and the
// comparison in Write covers the full field. A length of 12 gives 13 units or 26 bytes, which must
// equal the descriptor's width. The buffer limits TextLength to 30; longer input is cut.
ParamStatus ValueRecord::WriteText(const Record& r, std::uint32_t instance, std::u16string_view text) {
    if (!r.IsParameter()) return ParamStatus::NotAParameter;
    if (r.type != kText) return ParamStatus::WrongSize;
    char16_t buffer[31]{};
    const std::size_t n = std::min<std::size_t>(text.size(), r.TextLength());
    std::copy_n(text.data(), n, buffer);
    return Write(r, instance, std::as_bytes(std::span<const char16_t>(buffer, r.TextLength() + 1)));
}

// Stops at the first zero or at the column's length, so a text without a terminator is not read
// past its end. The view points into the record.
std::u16string_view ValueRecord::ReadText(const Record& r, std::uint32_t instance) const {
    if (r.type != kText || !Valid(r, instance)) return {};
    const auto* text = reinterpret_cast<const char16_t*>(Address(r, instance));
    std::size_t n = 0;
    while (n < r.TextLength() && text[n] != 0) ++n;
    return {text, n};
}

// Copies the bytes out with memcpy, so the value need not be aligned. An invalid instance and any
// width other than 1, 2 or 4 give 0, which callers cannot tell from a stored 0.
std::uint32_t ValueRecord::ReadUnsigned(const Record& r, std::uint32_t instance) const {
    auto bytes = Read(r, instance);
    switch (bytes.size()) {
        case 1: {
            std::uint8_t v;
            std::memcpy(&v, bytes.data(), 1);
            return v;
        }
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, bytes.data(), 2);
            return v;
        }
        case 4: {
            std::uint32_t v;
            std::memcpy(&v, bytes.data(), 4);
            return v;
        }
        default:
            return 0;
    }
}

// Picks the size from the descriptor and keeps only the low bits: 300 written to a one-byte
// parameter is stored as 44. Callers have to check the range beforehand.
ParamStatus ValueRecord::WriteUnsigned(const Record& r, std::uint32_t instance, std::uint32_t value) {
    if (!r.IsParameter()) return ParamStatus::NotAParameter;
    if (r.width == 1) {
        auto v = static_cast<std::uint8_t>(value);
        return Write(r, instance, std::as_bytes(std::span(&v, 1)));
    }
    if (r.width == 2) {
        auto v = static_cast<std::uint16_t>(value);
        return Write(r, instance, std::as_bytes(std::span(&v, 1)));
    }
    if (r.width == 4) return Write(r, instance, std::as_bytes(std::span(&value, 1)));
    return ParamStatus::WrongSize;
}

ParamStatus ValueRecord::Find(std::string_view name, const Record*& out) const {
    out = module_->FindByName(name);
    return out ? ParamStatus::Ok : ParamStatus::UnknownName;
}

ParamStatus ValueRecord::FindId(std::string_view id, const Record*& out) const {
    out = module_->FindById(id);
    return out ? ParamStatus::Ok : ParamStatus::UnknownId;
}

std::int16_t ValueRecord::ListPosition(const Record& r, std::uint32_t instance) const {
    const ListDesc* list = module_->ListOf(r);
    if (list == nullptr || !Valid(r, instance)) return -1;
    // Only the low 16 bits are looked up, so a four-byte value of 65537 is searched as 1.
    return list->IndexOf(static_cast<std::uint16_t>(ReadUnsigned(r, instance)));
}

std::u16string_view ValueRecord::ListValueText(const Record& r, std::uint32_t instance, Language language) const {
    const ListDesc* list = module_->ListOf(r);
    if (list == nullptr) return {};
    const std::int16_t position = ListPosition(r, instance);
    // A negative position, from an invalid instance or a value the list does not hold, falls back
    // to the text of entry 0.
    return list->EntryText(language, position < 0 ? 0 : static_cast<std::uint16_t>(position));
}

void ValueRecord::ClearChanged() { std::fill(changed_.begin(), changed_.end(), std::uint8_t{0}); }

// Copies as many bytes as the value span holds, so the image must be at least that long. The
// changed bytes stay as they are; without an image nothing is written.
bool ValueRecord::LoadDefaults() {
    if (module_->defaultImage == nullptr) return false;
    std::memcpy(values_.data(), module_->defaultImage, values_.size());
    return true;
}

// Makes the same checks and narrowing as WriteUnsigned but leaves the changed byte alone, so the
// stored value does not count as an edit.
ParamStatus ValueRecord::Preset(const Record& r, std::uint32_t instance, std::uint32_t value) {
    if (!r.IsParameter()) return ParamStatus::NotAParameter;
    if (!Valid(r, instance)) return ParamStatus::InstanceOutOfRange;
    std::byte* at = Address(r, instance);
    switch (r.width) {
        case 1: {
            const auto v = static_cast<std::uint8_t>(value);
            std::memcpy(at, &v, 1);
            return ParamStatus::Ok;
        }
        case 2: {
            const auto v = static_cast<std::uint16_t>(value);
            std::memcpy(at, &v, 2);
            return ParamStatus::Ok;
        }
        case 4:
            std::memcpy(at, &value, 4);
            return ParamStatus::Ok;
        default:
            return ParamStatus::WrongSize;
    }
}

// Takes raw bytes of any type as long as the size matches the width. A text stored this way may
// lack its terminator; TerminateTexts puts one in.
ParamStatus ValueRecord::PresetBytes(const Record& r, std::uint32_t instance, std::span<const std::byte> value) {
    if (!r.IsParameter()) return ParamStatus::NotAParameter;
    if (!Valid(r, instance)) return ParamStatus::InstanceOutOfRange;
    if (value.size() != r.width) return ParamStatus::WrongSize;
    std::memcpy(Address(r, instance), value.data(), r.width);
    return ParamStatus::Ok;
}

void ValueRecord::MarkChanged(const Record& r, std::uint32_t instance) {
    if (Valid(r, instance)) changed_[r.changedOffset + instance] = 1;
}

void ValueRecord::ClearChangedOf(const Record& r, std::uint32_t instance) {
    if (Valid(r, instance)) changed_[r.changedOffset + instance] = 0;
}

// Forces a zero at the end of each text and formula, whatever the bytes before it hold. With width
// 26, a text loses bytes 24 and 25 (one UTF-16 unit) and a formula only byte 25. Changed bytes are
// not touched.
void ValueRecord::TerminateTexts() {
    for (const Record& r : module_->records) {
        if (!r.IsParameter() || (r.type != kText && r.type != kFormula) || r.width == 0) continue;
        for (std::uint32_t i = 0; i < r.instances; ++i) {
            // Later instances lie further on in both buffers, so once one does not fit, the rest
            // cannot either.
            if (!Valid(r, i)) break;
            std::byte* last = Address(r, i) + r.width - (r.type == kText ? 2 : 1);
            std::memset(last, 0, r.type == kText ? 2 : 1);
        }
    }
}

// Accepts only a record of the user-management module, compared by address. The image is loaded
// first because it would otherwise overwrite the rights set afterwards.
bool LoadUserManagementDefaults(ValueRecord& record) {
    if (&record.Module() != &UserManagementModule() || !record.LoadDefaults()) return false;
    // Rights of the three user levels (instances 0..2): the main user holds all but "Change setup".
    constexpr struct {
        const char* name;
        std::uint8_t mainUser;
    } kRights[] = {{"UM_AR_SETUP", 0}, {"UM_AR_LIMIT", 1}, {"UM_AR_PROT", 1},
                   {"UM_AR_CFRM", 1},  {"UM_AR_BATCH", 1}, {"UM_AR_RMTE", 1}};
    for (const auto& right : kRights) {
        const Record* r = record.Module().FindByName(right.name);
        // A missing name stops here with the image and the earlier rights already stored, so false
        // does not mean the record is unchanged.
        if (r == nullptr) return false;
        record.Preset(*r, 0, right.mainUser);
        record.Preset(*r, 1, 0);
        record.Preset(*r, 2, 0);
    }
    return true;
}

}  // namespace vt::params

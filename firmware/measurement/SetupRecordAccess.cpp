/*
 * Translates a parameter name and instance into a place in the record and reads or writes the
 * value there. The accessors by name go through At for the lookup and the bounds check, then use
 * the width or type of the found entry. Getters that return the value itself answer 0 or empty on
 * failure, so a stored 0 looks the same; GetU16 and the setters report failure as false. Writes
 * change the caller's record directly, with no lock here.
 */
#include "firmware/measurement/SetupRecordAccess.hpp"

#include <algorithm>
#include <cstring>

#include "firmware/parameters/ParamModel.hpp"

namespace params = vt::params;

namespace {

// Copies the bytes because a field may lie at an unaligned address, where reading through a cast
// pointer would be undefined.
template <class T>
T Load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void Store(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

SetupRecordAccess::SetupRecordAccess(std::uint8_t* record) : record_(record) {}

// Finds the field of one instance: with offset 100 and width 4, instance 2 starts at byte 108.
// found is set only on success, so callers have to test the returned pointer before they use the
// entry.
const std::uint8_t* SetupRecordAccess::At(std::string_view name, std::uint16_t instance,
                                          const params::Record** found) const {
    if (record_ == nullptr) return nullptr;
    const params::ModuleDesc& module = params::SetupModule();
    const params::Record* r = module.FindByName(name);
    if (r == nullptr || !r->IsParameter() || instance >= r->instances) return nullptr;
    const std::size_t offset = r->offset + std::size_t{instance} * r->width;
    // Checks the end of the instance, not just its start, so an access of the full width stays
    // inside the record.
    if (offset + r->width > module.recordSize) return nullptr;
    *found = r;
    return record_ + offset;
}

// The width alone selects the load; the type is not looked at. A byte 0xFF gives 255 here and -1
// from Signed.
std::uint32_t SetupRecordAccess::Unsigned(std::string_view name, std::uint16_t instance) const {
    const params::Record* r = nullptr;
    const std::uint8_t* at = At(name, instance, &r);
    if (at == nullptr) return 0;
    switch (r->width) {
        case 1:
            return Load<std::uint8_t>(at);
        case 2:
            return Load<std::uint16_t>(at);
        case 4:
            return Load<std::uint32_t>(at);
        default:
            return 0;
    }
}

std::int32_t SetupRecordAccess::Signed(std::string_view name, std::uint16_t instance) const {
    const params::Record* r = nullptr;
    const std::uint8_t* at = At(name, instance, &r);
    if (at == nullptr) return 0;
    switch (r->width) {
        case 1:
            return Load<std::int8_t>(at);
        case 2:
            return Load<std::int16_t>(at);
        case 4:
            return Load<std::int32_t>(at);
        default:
            return 0;
    }
}

// Goes by type rather than width, since 4 bytes may hold an integer as well as a float; an integer
// field gives 0.0.
double SetupRecordAccess::Number(std::string_view name, std::uint16_t instance) const {
    const params::Record* r = nullptr;
    const std::uint8_t* at = At(name, instance, &r);
    if (at == nullptr) return 0.0;
    switch (r->type) {
        case params::kNumber:
        case params::kF32:
        case params::kF32Exp:
            return Load<float>(at);
        case params::kNumber64:
        case params::kF64:
        case params::kF64Exp:
            return Load<double>(at);
        default:
            return 0.0;
    }
}

// A failed lookup still leaves an empty text in out. With a capacity of 8 and a longer text, 7
// units are copied and the terminator goes to out[7]; a capacity of 0 would make the limit wrap.
std::size_t SetupRecordAccess::CopyText(std::string_view name, std::uint16_t instance, char16_t* out,
                                        std::size_t capacity) const {
    const params::Record* r = nullptr;
    const std::uint8_t* at = At(name, instance, &r);
    std::size_t n = 0;
    if (at != nullptr && r->type == params::kText) {
        // Unit by unit: the record gives a text no alignment.
        const std::size_t length = std::min<std::size_t>(r->TextLength(), capacity - 1);
        for (; n < length; ++n) {
            const auto unit = Load<char16_t>(at + 2 * n);
            if (unit == 0) break;
            out[n] = unit;
        }
    }
    out[n] = 0;
    return n;
}

// The view points into the record, so it shows later writes and must not outlive it. A text that
// fills the field has no terminator inside it.
std::string_view SetupRecordAccess::Ansi(std::string_view name, std::uint16_t instance) const {
    const params::Record* r = nullptr;
    const std::uint8_t* at = At(name, instance, &r);
    if (at == nullptr || r->type != params::kFormula) return {};
    const auto* text = reinterpret_cast<const char*>(at);
    return {text, static_cast<std::size_t>(std::find(text, text + r->width, '\0') - text)};
}

void SetupRecordAccess::Time(std::string_view name, std::uint16_t instance, std::uint16_t& hours,
                             std::uint16_t& minutes) const {
    const params::Record* r = nullptr;
    const std::uint8_t* at = At(name, instance, &r);
    hours = 0;
    minutes = 0;
    // Both values take 2 bytes, minutes behind hours, so a narrower field leaves the zeros set
    // above.
    if (at == nullptr || r->width < 4) return;
    hours = Load<std::uint16_t>(at);
    minutes = Load<std::uint16_t>(at + 2);
}

bool SetupRecordAccess::GetU16(std::string_view name, std::uint16_t instance, std::uint16_t& value) const {
    const params::Record* r = nullptr;
    const std::uint8_t* at = At(name, instance, &r);
    // 4-byte fields are refused here, though SetU16 writes them; value stays untouched on failure.
    if (at == nullptr || (r->width != 1 && r->width != 2)) return false;
    value = r->width == 1 ? Load<std::uint8_t>(at) : Load<std::uint16_t>(at);
    return true;
}

bool SetupRecordAccess::SetU16(std::string_view name, std::uint16_t instance, std::uint16_t value) {
    const params::Record* r = nullptr;
    auto* at = const_cast<std::uint8_t*>(At(name, instance, &r));
    if (at == nullptr) return false;
    switch (r->width) {
        case 1:
            // Only the low byte is kept: 300 is stored as 44.
            Store<std::uint8_t>(at, static_cast<std::uint8_t>(value));
            return true;
        case 2:
            Store<std::uint16_t>(at, value);
            return true;
        case 4:
            Store<std::uint32_t>(at, value);
            return true;
        default:
            return false;
    }
}

std::size_t SetupRecordAccess::GetBytes(std::string_view name, std::uint16_t instance, void* out,
                                        std::size_t size) const {
    const params::Record* r = nullptr;
    const std::uint8_t* at = At(name, instance, &r);
    if (at == nullptr) return 0;
    // Bytes of out behind the first n stay as they were, so callers need the returned count.
    const std::size_t n = std::min<std::size_t>(size, r->width);
    std::memcpy(out, at, n);
    return n;
}

bool SetupRecordAccess::SetBytes(std::string_view name, std::uint16_t instance, const void* data, std::size_t size) {
    const params::Record* r = nullptr;
    auto* at = const_cast<std::uint8_t*>(At(name, instance, &r));
    // Data longer than the field is refused whole, not cut; shorter data leaves the rest of the
    // field as it was.
    if (at == nullptr || size > r->width) return false;
    std::memcpy(at, data, size);
    return true;
}

bool SetupRecordAccess::SetNumber(std::string_view name, std::uint16_t instance, double value) {
    const params::Record* r = nullptr;
    auto* at = const_cast<std::uint8_t*>(At(name, instance, &r));
    if (at == nullptr) return false;
    switch (r->type) {
        case params::kNumber:
        case params::kF32:
        case params::kF32Exp:
            Store<float>(at, static_cast<float>(value));
            return true;
        case params::kNumber64:
        case params::kF64:
        case params::kF64Exp:
            Store<double>(at, value);
            return true;
        default:
            return false;
    }
}

bool SetupRecordAccess::SetText(std::string_view name, std::uint16_t instance, std::u16string_view text) {
    const params::Record* r = nullptr;
    auto* at = const_cast<std::uint8_t*>(At(name, instance, &r));
    if (at == nullptr || r->type != params::kText) return false;
    const std::size_t n = std::min<std::size_t>(text.size(), r->TextLength());
    // Clearing first removes the rest of a longer old text and ends a shorter new one with zeros.
    // A text of full length may leave no terminator, which CopyText covers by stopping at
    // TextLength.
    std::memset(at, 0, r->width);
    for (std::size_t i = 0; i < n; ++i) Store<char16_t>(at + 2 * i, text[i]);
    return true;
}

bool SetupRecordAccess::SetAnsi(std::string_view name, std::uint16_t instance, std::string_view text) {
    const params::Record* r = nullptr;
    auto* at = const_cast<std::uint8_t*>(At(name, instance, &r));
    if (at == nullptr || r->type != params::kFormula) return false;
    std::memset(at, 0, r->width);
    // The last byte stays 0: a width of 10 keeps 9 characters. text must not be a view of this
    // same field, as Ansi returns it, because the field has just been cleared.
    std::memcpy(at, text.data(), std::min<std::size_t>(text.size(), r->width - 1));
    return true;
}

void SetupRecordAccess::LoadDefaults() {
    const params::ModuleDesc& module = params::SetupModule();
    // Without a record or a default image nothing changes. The record must hold the module's full
    // recordSize bytes.
    if (record_ != nullptr && module.defaultImage != nullptr)
        std::memcpy(record_, module.defaultImage, module.recordSize);
}

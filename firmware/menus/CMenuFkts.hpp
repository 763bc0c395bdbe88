#pragma once
// The parameter value library: finds a module's parameters by name and reads
// and stores the value and changed byte of one instance, typed by the
// parameter's value type, in a module value record.
//
// It holds no lock and owns nothing: the caller holds the setup lock while it
// works on a live module record (menus, setup controller, configuration data),
// or gives it a record of its own (a scratch user table). An instance at or
// beyond the parameter's instance count reads as zeros and stores nothing, so
// no caller can reach past the parameter's values.

#include <cstdint>
#include <span>
#include <string_view>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"

// Fixed value layouts of the types whose instances are more than one number.
struct TValueF32Dec {
    float value;
    std::int8_t decimals;
    std::uint8_t fill[3];
};
struct TValueF64Dec {
    double value;
    std::int8_t decimals;
    std::uint8_t fill[7];
};
struct TValueDate {
    std::uint16_t year;
    std::uint16_t month;
    std::uint16_t day;  // all three 0: no date
};
struct TValueTime {
    std::uint16_t hour;
    std::uint16_t minute;
};
struct TValueTimeSec {
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
};
struct TValueDirectAccess {
    std::uint32_t code;
    std::uint16_t instance;
    std::uint16_t fill;
};
static_assert(sizeof(TValueF32Dec) == 8 && sizeof(TValueF64Dec) == 16 && sizeof(TValueDate) == 6 &&
              sizeof(TValueTime) == 4 && sizeof(TValueTimeSec) == 6 && sizeof(TValueDirectAccess) == 8);

class CMenuFkts {
public:
    using Record = vt::params::Record;
    using ModuleFormat = vt::params::ModuleFormat;
    using ValueRecord = vt::params::ValueRecord;

    static constexpr std::uint16_t kDefaultCompareLength = 8;
    static constexpr std::uint16_t kMaxTextLength = 30;
    static constexpr std::uint16_t kMaxLongTextLength = 200;

    // Bound to the format block (language, decimal sign, patterns) and to a
    // module's value record, whose module gives the sorted name index; a null
    // record leaves the library without an index. Compare length 0 means 8.
    CMenuFkts(const ModuleFormat* format, ValueRecord* values, std::uint16_t compareLength);
    void Init(const ModuleFormat* format, ValueRecord* values, std::uint16_t compareLength);

    const ModuleFormat* GetFormat() const { return format; }
    ValueRecord* GetValues() const { return values; }
    std::uint16_t GetIndexCount() const { return indexCount; }

    // The record of the name, compared over the compare length; null when
    // the index lacks it.
    const Record* FindParameter(std::string_view name) const;
    // Product of the instance counts of the nodes above the record (16-bit);
    // 1 directly under the root.
    std::int16_t GetInstanceCount(const Record* r) const;
    void GetChangedFlag(const Record* r, std::uint16_t instance, std::uint8_t* changed) const;
    // Decimals of the value, -1 when it has none or more than 10.
    std::int8_t GetDecimals(const Record* r, std::uint16_t instance) const;
    // A GUI text in the module's language; 999 the usage text; other ids empty.
    std::u16string_view GetGuiText(std::uint16_t id) const;

    // Getters copy the instance's bytes into the caller's value.
    void GetValueI8(const Record* r, std::uint16_t instance, std::int8_t* value) const;
    void GetValueI16(const Record* r, std::uint16_t instance, std::int16_t* value) const;
    void GetValueI32(const Record* r, std::uint16_t instance, std::int32_t* value) const;
    void GetValueI64(const Record* r, std::uint16_t instance, std::int64_t* value) const;
    void GetValueU8b(const Record* r, std::uint16_t instance, std::uint8_t* value) const;
    void GetValueU16(const Record* r, std::uint16_t instance, std::uint16_t* value) const;
    void GetValueU32(const Record* r, std::uint16_t instance, std::uint32_t* value) const;
    void GetValueU64(const Record* r, std::uint16_t instance, std::uint64_t* value) const;
    void GetListValue(const Record* r, std::uint16_t instance, std::uint16_t* value) const;
    // The text (at most its mask's characters) with a terminator, cut to the
    // buffer; returns its length.
    std::uint16_t FormatText(const Record* r, std::uint16_t instance, std::span<char16_t> text) const;
    void GetValueF32(const Record* r, std::uint16_t instance, float* value) const;
    void GetValueF64(const Record* r, std::uint16_t instance, double* value) const;
    void GetValueF32Dec(const Record* r, std::uint16_t instance, TValueF32Dec* value) const;
    void GetValueF64Dec(const Record* r, std::uint16_t instance, TValueF64Dec* value) const;
    void GetValueDate(const Record* r, std::uint16_t instance, TValueDate* value) const;
    void GetValueTime(const Record* r, std::uint16_t instance, TValueTime* value) const;
    void GetValueIP(const Record* r, std::uint16_t instance, std::uint8_t (*address)[4]) const;
    void GetValueU8(const Record* r, std::uint16_t instance, std::uint8_t* value) const;
    // At most 200 characters and a terminator, cut to the buffer; returns the length.
    std::uint16_t GetLongText(const Record* r, std::uint16_t instance, std::span<char> text) const;
    std::uint16_t GetLongTextW(const Record* r, std::uint16_t instance, std::span<char16_t> text) const;
    void GetValueDirectAccess(const Record* r, std::uint16_t instance, TValueDirectAccess* value) const;
    void GetValueTimeSec(const Record* r, std::uint16_t instance, TValueTimeSec* value) const;

    // Setters mark the instance changed when the new value differs from the
    // stored one (never clearing the mark), then store it.
    void SetValueI8(const Record* r, std::uint16_t instance, std::int8_t value);
    void SetValueI16(const Record* r, std::uint16_t instance, std::int16_t value);
    void SetValueI32(const Record* r, std::uint16_t instance, std::int32_t value);
    void SetValueI64(const Record* r, std::uint16_t instance, std::int64_t value);
    void SetValueU8(const Record* r, std::uint16_t instance, std::uint8_t value);
    void SetValueU16(const Record* r, std::uint16_t instance, std::uint16_t value);
    void SetValueU32(const Record* r, std::uint16_t instance, std::uint32_t value);
    void SetValueU64(const Record* r, std::uint16_t instance, std::uint64_t value);
    void SetListValue(const Record* r, std::uint16_t instance, std::uint16_t value);
    // Stores the text without its trailing blanks and control characters, cut
    // to maximum (at most 30) characters; the comparison sees the text as given.
    void SetText(const Record* r, std::uint16_t instance, std::u16string_view text, std::uint16_t maximum);
    // A NaN compares equal to anything: storing it marks nothing.
    void SetValueF32(const Record* r, std::uint16_t instance, float value);
    void SetValueF64(const Record* r, std::uint16_t instance, double value);
    void SetValueF32Dec(const Record* r, std::uint16_t instance, float value, std::int8_t decimals);
    void SetValueF64Dec(const Record* r, std::uint16_t instance, double value, std::int8_t decimals);
    void SetValueF32Exp(const Record* r, std::uint16_t instance, float value) { SetValueF32(r, instance, value); }
    void SetValueF64Exp(const Record* r, std::uint16_t instance, double value) { SetValueF64(r, instance, value); }
    void SetValueDate(const Record* r, std::uint16_t instance, const TValueDate& value);
    void SetValueTime(const Record* r, std::uint16_t instance, const TValueTime& value);
    void SetValueIP(const Record* r, std::uint16_t instance, const std::uint8_t (&address)[4]);
    void SetValueU8Changed(const Record* r, std::uint16_t instance, std::uint8_t value);
    // Stores at most maximum (at most 200) 8-bit characters without trailing
    // blanks and control characters; a wide text keeps each unit's low byte.
    void SetLongTextAnsi(const Record* r, std::uint16_t instance, std::string_view text, std::uint16_t maximum);
    void SetLongText(const Record* r, std::uint16_t instance, std::u16string_view text, std::uint16_t maximum);
    void SetValueDirectAccess(const Record* r, std::uint16_t instance, std::uint32_t code, std::uint16_t target);
    void SetValueTimeSec(const Record* r, std::uint16_t instance, const TValueTimeSec& value);

    // ---- value texts
    // A text operation on an instance not below GetInstanceCount reports it
    // (empty text, false, '3') rather than pretending to have done it. Every
    // formatter writes within the given capacity, terminator included.

    // Holds the interface text of any value (a real of 10 decimals near the
    // double range has fewer than 330 characters): never cut in it.
    static constexpr std::size_t kInterfaceTextCapacity = 336;

    // The display text of menu lines (zeroPad 0) and editors (zeroPad 1).
    // Returns the text's length, for lists and yes/no the stored value (a list
    // value outside its list as 0); 0 with the empty text when there is no value.
    std::uint16_t FormatValue(const Record* r, std::uint16_t instance, std::uint8_t zeroPad,
                              std::span<char16_t> text) const;
    std::uint16_t FormatValueAndChanged(const Record* r, std::uint16_t instance, std::uint8_t zeroPad,
                                        std::span<char16_t> text, std::uint8_t* changed) const;
    // The text PC software reads by name; fixedForm selects the fixed date and
    // time patterns and the decimals suffix of stored-decimals numbers.
    bool FormatValueForInterface(const Record* r, std::uint16_t instance, std::span<char16_t> text,
                                 bool fixedForm) const;
    // Parses and stores; answers '0' done, '3' no such value, '8' refused,
    // '9' bad date, 'A' bad time, 'B' not in the list. Stores nothing unless '0'.
    char SetValueFromText(const Record* r, std::uint16_t instance, std::u16string_view text, bool fixedForm);

private:
    // The instance's bytes; empty without a record or beyond the count.
    std::span<const std::byte> Bytes(const Record* r, std::uint16_t instance) const;
    // Copies the instance's bytes into value (zeros when there are none).
    void Copy(const Record* r, std::uint16_t instance, void* value, std::size_t size) const;
    template <typename T>
    void Get(const Record* r, std::uint16_t instance, T* value) const {
        if (value != nullptr) Copy(r, instance, value, sizeof(T));
    }
    // Stores bytes of the instance's width; marks it first when differs.
    void Store(const Record* r, std::uint16_t instance, const void* value, std::size_t size, bool differs);
    template <typename T>
    void SetPlain(const Record* r, std::uint16_t instance, const T& value);
    template <typename Char>
    std::uint16_t CopyLongText(const Record* r, std::uint16_t instance, std::span<Char> text) const;
    void StoreLongText(const Record* r, std::uint16_t instance, const char* text, std::size_t length,
                       std::uint16_t maximum);

    std::uint16_t indexCount = 0;
    std::uint16_t compareLength = kDefaultCompareLength;
    const ModuleFormat* format = nullptr;
    ValueRecord* values = nullptr;  // its module's byName is the name index
};

#pragma once
// The storage configuration image's view of a setup value record: values
// read by parameter name and instance. Unknown names and instances read as
// 0 and empty texts. The caller holds the setup lock while it reads a live
// record.

#include "firmware/parameters/ValueRecord.hpp"
#include "firmware/storage/IStorageSetupValues.hpp"

namespace vt::storage {

class SetupRecordValues : public IStorageSetupValues {
public:
    explicit SetupRecordValues(const vt::params::ValueRecord& setup) : record(setup) {}

    uint32_t GetNumber(const char* name, uint16_t instance) const override;
    float GetFloat(const char* name, uint16_t instance) const override;
    void GetText(const char* name, uint16_t instance, char16_t* target, size_t capacity) const override;

private:
    const vt::params::Record* Find(const char* name) const;

    const vt::params::ValueRecord& record;
};

}  // namespace vt::storage

#pragma once
// The setup values the storage configuration image is filled from, read by
// parameter name and instance (one value per instance). The parameter model
// implements it over the setup record.

#include <cstddef>
#include <cstdint>

namespace vt::storage {

class IStorageSetupValues {
public:
    virtual ~IStorageSetupValues() = default;
    virtual uint32_t GetNumber(const char* name, uint16_t instance) const = 0;
    virtual float GetFloat(const char* name, uint16_t instance) const = 0;
    // Copies at most capacity - 1 units and terminates.
    virtual void GetText(const char* name, uint16_t instance, char16_t* target, size_t capacity) const = 0;
};

// What the image takes from the device options.
struct TDeviceIdentity {
    const char* productCode = "";      // "QTX003A"
    const char* firmwareVersion = "";  // "00.01.06_BETA"
    const char* unitData = "";         // begins with the 11-digit serial number
    uint16_t application = 0;
};

}  // namespace vt::storage

#pragma once
// Fills the storage configuration image from the setup values and the device
// options (none: application 0, empty texts).

#include "firmware/storage/IStorageSetupValues.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"

namespace vt::storage {

void FillStorageConfigImage(const IStorageSetupValues& setup, const TDeviceIdentity* options,
                            TStorageConfigImage& image);

// Math kind from M_FKT, M_RESULT and M_MODE.
uint8_t MathKind(uint32_t function, uint32_t result, uint32_t mode);

}  // namespace vt::storage

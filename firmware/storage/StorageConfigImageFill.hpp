#pragma once
// Fills the storage configuration image from the setup values and the device
// options (none: application 0, empty texts).

#include "firmware/storage/IStorageSetupValues.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"
#include "firmware/storage/TStorageSettings.hpp"

namespace vt::storage {

void FillStorageConfigImage(const IStorageSetupValues& setup, const TDeviceIdentity* options,
                            TStorageConfigImage& image);

// The storage settings from MEM_MODE, MEM_FMT, FMT_OPT, SEPARATR (0 ',',
// any other value ';') and CSV_DT, with the device's serial-number text (cut
// to 12 characters); numbers are quoted when the separator is the decimal sign.
TStorageSettings FillStorageSettings(const IStorageSetupValues& setup, const char* serialNumber, char decimalSign);

// Math kind from M_FKT, M_RESULT and M_MODE.
uint8_t MathKind(uint32_t function, uint32_t result, uint32_t mode);

}  // namespace vt::storage

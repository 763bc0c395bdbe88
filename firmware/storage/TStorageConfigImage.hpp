#pragma once
// The storage configuration image: what the configuration snapshot is written
// from and what the channel questions are answered from. It is filled from
// the setup record and never stored as such (only the snapshot is), so it is
// a plain typed struct; each sub-block keeps its kind and nominal size.

#include <cstdint>

namespace vt::storage {

inline constexpr int kAnalogChannels = 40;
inline constexpr int kDigitalChannels = 14;
inline constexpr int kMathChannels = 8;
inline constexpr int kSignalGroups = 10;
inline constexpr int kLimits = 100;
inline constexpr int kAnalyses = 4;
inline constexpr uint16_t kFirstDigitalChannel = 40;
inline constexpr uint16_t kFirstMathChannel = 54;
inline constexpr uint16_t kNoChannel = 0xFFFF;

struct TDeviceSubBlock {
    uint32_t kind = 16;
    uint16_t size = 132;
    char productCode[8] = {};
    char firmwareVersion[15] = {};
    char serialNumber[13] = {};
    char16_t unitName[31] = {};
    uint16_t dimensions[8] = {};
    uint8_t textLengths[6] = {};
    uint8_t one = 0;
    uint8_t application = 0;
    uint8_t zero = 0;
};

struct TAnalogSubBlock {
    uint32_t kind = 17;
    uint16_t size = 100;
    uint16_t channel = 0;
    uint32_t signalRange = 0;  // A_SIGRNG, 0 switched off
    uint32_t storageMode = 0;  // A_MODE: 0 instantaneous ... 6 current value + counter
    char16_t name[17] = {};
    char16_t unit[7] = {};
    uint16_t decimals = 0;
    float lowerLimit = 0;
    float upperLimit = 0;
    uint8_t integralFlag = 0;
    char16_t integralUnit[7] = {};
    uint16_t reserved = 0;
};

struct TDigitalSubBlock {
    uint32_t kind = 18;
    uint16_t size = 96;
    uint16_t channel = 0;
    uint32_t function = 0;  // D_SIGNAL
    char16_t name[17] = {};
    char16_t unit[7] = {};
    uint16_t decimals = 0;
    char16_t lowText[7] = {};
    char16_t highText[7] = {};
    uint16_t reserved = 0;
};

struct TMathSubBlock {
    uint32_t kind = 17;
    uint16_t size = 120;
    uint16_t channel = 0;
    uint8_t mathKind = 0;  // 0 off, 1-5 values, 6 state, 7 counter, 8 operating time
    char16_t name[17] = {};
    char16_t unit[7] = {};
    uint16_t decimals = 0;
    char16_t lowText[7] = {};
    char16_t highText[7] = {};
    float lowerLimit = 0;
    float upperLimit = 0;
    uint8_t integralFlag = 0;
    char16_t integralUnit[7] = {};
    uint16_t reserved = 0;
};

struct TGroupSubBlock {
    uint32_t kind = 20;
    uint16_t size = 72;
    uint16_t group = 0;
    char16_t name[21] = {};
    uint16_t slotChannel[8] = {kNoChannel, kNoChannel, kNoChannel, kNoChannel,
                               kNoChannel, kNoChannel, kNoChannel, kNoChannel};
    uint16_t reserved = 0;
};

struct TLimitSubBlock {
    uint32_t kind = 23;
    uint16_t size = 64;
    uint16_t limit = 0;
    uint16_t type = 0;  // GW_TYPE
    char16_t name[17] = {};
    uint8_t zero[8] = {};
    uint16_t reserved = 0;
};

struct TAnalysisSubBlock {
    uint32_t kind = 22;
    uint16_t size = 24;
    uint16_t setting[kAnalyses] = {};  // ANALYSE1 to ANALYSE4
    // Each analysis's text flags (bit 0 or 1: three texts, bit 1: two more), which
    // the storage-time estimate sizes its records by; the setup gives none,
    // so they stay 0 and the snapshot carries 0.
    uint8_t flags[kAnalyses] = {};
    uint32_t reserved = 0;
};

struct TStorageConfigImage {
    TDeviceSubBlock device;
    TAnalogSubBlock analog[kAnalogChannels];
    TDigitalSubBlock digital[kDigitalChannels];
    TMathSubBlock math[kMathChannels];
    TGroupSubBlock group[kSignalGroups];
    TLimitSubBlock limit[kLimits];
    TAnalysisSubBlock analysis;
};

}  // namespace vt::storage

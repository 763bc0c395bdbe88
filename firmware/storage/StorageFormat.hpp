#pragma once
// Constants of the stored block format shared by writers, readers and the
// memory part: markers, tags, block geometry.

#include <cstddef>
#include <cstdint>

namespace vt::storage {

inline constexpr uint16_t kBlockMarker = 0xFE04;
inline constexpr uint16_t kEndMarker = 0xFE05;
inline constexpr uint16_t kTrailerMarker = 0xFE09;
inline constexpr uint16_t kSnapshotMarker = 0xFE01;

inline constexpr size_t kBlockSize = 4096;                                 // largest block, trailer included
inline constexpr size_t kHeaderSize = 33;                                  // offsets 0 to 32
inline constexpr size_t kTrailerSize = 8;                                  // header check, data check, length, 0xFE09
inline constexpr size_t kEndMarkerSize = 2;                                // 0xFE05 behind the newest block only
inline constexpr uint16_t kEmptyBlockLength = kHeaderSize + kTrailerSize;  // 41
inline constexpr size_t kRingAreaSize = 32 * 1024;

// A new block needs room for a full block and the end marker behind it.
inline constexpr size_t kWrapReserve = kTrailerSize + kBlockSize + kEndMarkerSize;  // 4106

// A delta above one leap year starts a new block.
inline constexpr int64_t kMaxDeltaInBlock = 31'622'400;

// Header field offsets.
inline constexpr size_t kOffNumber = 2;
inline constexpr size_t kOffUsedLength = 4;
inline constexpr size_t kOffConfigNumber = 6;
inline constexpr size_t kOffStartTime = 8;
inline constexpr size_t kOffLastTime = 16;
inline constexpr size_t kOffMaskLow = 24;
inline constexpr size_t kOffMaskHigh = 28;
inline constexpr size_t kOffFlags = 32;

inline constexpr uint8_t kFlagRecordStatus = 0x01;
inline constexpr uint8_t kFlagUserSection = 0x02;

// Record tags.
inline constexpr uint8_t kTagEvent = 9;
inline constexpr uint8_t kTagTextEvent = 12;
inline constexpr uint8_t kTagAnalysis = 16;   // + analysis 0 to 3
inline constexpr uint8_t kTagGroup = 64;      // + group 0 to 9
inline constexpr uint8_t kTagFastGroup = 96;  // + group 0 to 9

inline constexpr bool HasExtraByte(uint8_t tag) { return (tag & 0xF0) == 0x60; }

// Event record flags.
inline constexpr uint8_t kEventFlagTextA = 0x04;
inline constexpr uint8_t kEventFlagUser = 0x08;

// Bounds of stored user texts: longer counts read as empty.
inline constexpr uint8_t kMaxUserIdLength = 8;
inline constexpr uint8_t kMaxUserNameLength = 20;
inline constexpr uint8_t kMaxAnalysisTextLength = 20;

}  // namespace vt::storage

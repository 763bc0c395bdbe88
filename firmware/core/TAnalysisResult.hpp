#pragma once
// The analysis result as the measurement hands it over (evAddAnalysis) and as
// the memory reads it back (evSearchResultAnalysis): one 4,344-byte layout,
// plus the texts and the unused third area of a search answer. Machine byte
// order; every layout is pinned below because stored data and the screens
// rely on it.

#include <cstddef>
#include <cstdint>

// One analog or math channel's statistics over the period (80 bytes).
struct TAnalysisValueEntry {
    std::uint32_t active;
    float minimum;
    std::uint64_t minimumTime;
    float maximum;
    std::uint8_t reserved20[4];
    std::uint64_t maximumTime;
    float average;
    std::uint8_t status;
    std::uint8_t reserved37[3];
    double sum;           // kept by the measurement, not stored
    std::uint32_t count;  // kept by the measurement, not stored
    std::uint8_t reserved52[4];
    double quantity;  // a math counter keeps its two values and status here too
    double totalQuantity;
    std::uint8_t quantityStatus;
    std::uint8_t reserved73[7];
};

// One digital channel's value over the period (32 bytes).
struct TAnalysisTwoValueEntry {
    std::uint8_t reserved0[8];
    double value;
    double totalValue;
    std::uint8_t status;
    std::uint8_t reserved25[7];
};

inline constexpr std::size_t kAnalysisAnalogEntries = 40, kAnalysisDigitalEntries = 14, kAnalysisMathEntries = 8;

// The result of one analysis period (4,344 bytes).
struct TAnalysisResult {
    std::uint16_t copyState;  // the measurement's copy bookkeeping; 0 in a read-back result
    std::uint8_t flags;       // bits 0 and 1 announce stored texts
    std::uint8_t reserved3[5];
    // Period header (bytes 8 to 47).
    std::uint64_t kept8;   // the measurement's own; not stored
    std::uint64_t kept16;  // the measurement's own; not stored
    std::uint64_t periodStart;
    std::uint64_t periodEnd;
    std::uint32_t periodWord;
    std::uint8_t kept44;  // the measurement's own; not stored
    // Sent: the period's status. Read back: the daylight-saving flag of the
    // block that holds the record.
    std::uint8_t status;
    std::uint8_t reserved46[2];
    TAnalysisValueEntry analog[kAnalysisAnalogEntries];
    TAnalysisTwoValueEntry digital[kAnalysisDigitalEntries];
    TAnalysisValueEntry math[kAnalysisMathEntries];
    std::uint8_t reserved4336[8];
};

// The texts of a read-back analysis: 123 UTF-16 units, each field terminated.
struct TAnalysisResultTexts {
    static constexpr std::size_t kBlockUserId = 0, kBlockUserName = 9, kRecordUserId = 30, kRecordUserName = 39;
    static constexpr std::size_t kText[3] = {60, 81, 102};
    static constexpr std::size_t kUnits = 123;
    char16_t unit[kUnits];
};

// Set in evAddAnalysis's analysis number when the measurement's start sends
// a finished result again: the memory records it only behind an older period
// of its ring, never into a ring that holds no period (a deleted memory).
inline constexpr std::uint32_t kAnalysisRestated = 0x100;

// The third area of a search answer; the read leaves it zero.
inline constexpr std::size_t kAnalysisExtraSize = 2400;

static_assert(sizeof(TAnalysisValueEntry) == 80);
static_assert(offsetof(TAnalysisValueEntry, minimum) == 4);
static_assert(offsetof(TAnalysisValueEntry, minimumTime) == 8);
static_assert(offsetof(TAnalysisValueEntry, maximum) == 16);
static_assert(offsetof(TAnalysisValueEntry, maximumTime) == 24);
static_assert(offsetof(TAnalysisValueEntry, average) == 32);
static_assert(offsetof(TAnalysisValueEntry, status) == 36);
static_assert(offsetof(TAnalysisValueEntry, sum) == 40);
static_assert(offsetof(TAnalysisValueEntry, count) == 48);
static_assert(offsetof(TAnalysisValueEntry, quantity) == 56);
static_assert(offsetof(TAnalysisValueEntry, totalQuantity) == 64);
static_assert(offsetof(TAnalysisValueEntry, quantityStatus) == 72);
static_assert(sizeof(TAnalysisTwoValueEntry) == 32);
static_assert(offsetof(TAnalysisTwoValueEntry, value) == 8);
static_assert(offsetof(TAnalysisTwoValueEntry, totalValue) == 16);
static_assert(offsetof(TAnalysisTwoValueEntry, status) == 24);
static_assert(sizeof(TAnalysisResult) == 4344);
static_assert(offsetof(TAnalysisResult, flags) == 2);
static_assert(offsetof(TAnalysisResult, kept8) == 8);
static_assert(offsetof(TAnalysisResult, periodStart) == 24);
static_assert(offsetof(TAnalysisResult, periodEnd) == 32);
static_assert(offsetof(TAnalysisResult, periodWord) == 40);
static_assert(offsetof(TAnalysisResult, status) == 45);
static_assert(offsetof(TAnalysisResult, analog) == 48);
static_assert(offsetof(TAnalysisResult, digital) == 3248);
static_assert(offsetof(TAnalysisResult, math) == 3696);
static_assert(sizeof(TAnalysisResultTexts) == 246);

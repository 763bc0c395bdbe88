#pragma once
// Settings of the four signal analyses and the computation of an analysis
// period from its mode and the synchronisation time.

#include <cstdint>

struct TAnalysisSettings {
    // Per analysis: 0 off, 1 started and stopped by a control input, 2 to 16 a
    // fixed period, 17 daily, 18 weekly, 19 monthly, 20 yearly.
    std::uint32_t mode[4] = {};
    std::uint16_t syncHour = 0;
    std::uint16_t syncMinute = 0;
    std::uint8_t firstDayOfWeek = 0;  // 0 Sunday to 6 Saturday; 7 and above none
    std::uint8_t spare[3] = {};
};

inline constexpr std::uint32_t kAnalysisOff = 0;
inline constexpr std::uint32_t kAnalysisByInput = 1;
inline constexpr std::uint32_t kAnalysisDaily = 17;
inline constexpr std::uint32_t kAnalysisWeekly = 18;
inline constexpr std::uint32_t kAnalysisMonthly = 19;
inline constexpr std::uint32_t kAnalysisYearly = 20;

// The period of the mode that contains t (seconds since 1899-12-30), aligned
// to the synchronisation time. False (start and end unchanged) for modes
// without a computed period (0, 1, 21 and above).
bool ComputeAnalysisPeriod(const TAnalysisSettings& settings, std::uint32_t mode, std::uint64_t t, std::uint64_t& start,
                           std::uint64_t& end);

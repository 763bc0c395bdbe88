#pragma once
// The mix of 100 limits the measurement benchmarks check: 40 upper, 20 lower,
// 20 analysis-counter and 20 gradient limits with percent hysteresis, short
// delays and relays 1 to 12. `setPoint` is the level of the plain limits.

#include <cstdint>

#include "firmware/measurement/CLimit.hpp"

inline TLimitSetup BenchLimitSetup(std::uint16_t l, float setPoint) {
    TLimitSetup s;
    s.type = l < 40   ? CLimit::kUpper
             : l < 60 ? CLimit::kLower
             : l < 80 ? CLimit::kAnalysis1 + l % 4
                      : CLimit::kGradient;
    s.setPoint = l < 80 ? setPoint : (l % 2 ? 5.0f : -5.0f);
    s.counterSetPoint = 1000.0;
    s.timeSpan = static_cast<std::uint16_t>(5 + l % 50);
    s.hysteresisKind = 1;
    s.hysteresis = 2.0f;
    s.delaySeconds = static_cast<std::uint16_t>(l % 3);
    s.relayNumber = static_cast<std::uint8_t>(1 + l % 12);
    s.alarmCycle = 1;
    s.channelName = u"Channel";
    s.channelUnit = u"bar";
    return s;
}

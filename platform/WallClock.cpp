/*
 * Supplies the local date and time through a replaceable source. GetWallClock picks the source at
 * each call, so a replacement takes effect at the next one.
 */
#include "platform/WallClock.hpp"

#include <atomic>
#include <chrono>
#include <ctime>

namespace {
std::atomic<IWallClock*> replacement{nullptr};
}

TLocalDateTime SystemWallClock::Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // Before 1970 the remainder is negative; -1 becomes 999, which keeps the field within 0 to
    // 999.
    if (ms < 0) ms += 1000;
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return TLocalDateTime{1970, 1, 1, 0, 0, 0, 0};
    // tm counts years from 1900 and months from 0, hence the two additions.
    return TLocalDateTime{static_cast<std::uint16_t>(local.tm_year + 1900),
                          static_cast<std::uint16_t>(local.tm_mon + 1),
                          static_cast<std::uint16_t>(local.tm_mday),
                          static_cast<std::uint16_t>(local.tm_hour),
                          static_cast<std::uint16_t>(local.tm_min),
                          static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                          static_cast<std::uint16_t>(ms)};
}

IWallClock& GetWallClock() {
    // Built on first use and kept, so the returned reference stays valid between calls.
    static SystemWallClock system;
    IWallClock* clock = replacement.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : system;
}

void SetWallClock(IWallClock* clock) { replacement.store(clock, std::memory_order_release); }

/*
 * Provides one shared steady clock, constructed on the first call; function-local static
 * initialisation is thread-safe.
 */
#include "platform/Clock.hpp"

namespace platform {
namespace {

class RealSteadyClock final : public Clock {
public:
    time_point Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

Clock& SteadyClock() {
    static RealSteadyClock clock;
    return clock;
}

}  // namespace platform

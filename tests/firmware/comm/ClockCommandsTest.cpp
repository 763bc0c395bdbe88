// The device time over the service interpreter with the real clock, which
// takes a written time over only at its next second.

#include <gtest/gtest.h>

#include <string>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/ClockFixture.hpp"
#include "tests/firmware/comm/InterpreterCases.hpp"

namespace {

class ClockCommandsTest : public ClockFixture {
protected:
    ClockCommandsTest() {
        interpreter.itsIClock.Store(clock.get());
        interpreter.itsI_SPI.Store(&spi);
    }
    std::string Ask(const std::string& request) { return commtest::Ask(interpreter, request); }
    CCmdInterpreter interpreter{nullptr};
};

// "ATR" and the clock field of "TIMECHECK" (before "; ", the real-time
// clock's field after it) read alike.
TEST_F(ClockCommandsTest, AReadAfterAnAcknowledgedWriteReturnsWhatWasWritten) {
    SetNow(At(2026, 3, 4, 5, 6, 7));
    Ticks(3);  // within a second
    const auto clockField = [this] {
        const std::string answer = Ask("TIMECHECK");
        return answer.substr(0, answer.find("; "));
    };
    EXPECT_EQ(clockField(), "004.03.2026 05:06:07");
    EXPECT_EQ(Ask("ATW20241231235958"), "0");
    EXPECT_EQ(Ask("ATR"), "020241231235958") << "before the clock's next second";
    EXPECT_EQ(clockField(), "031.12.2024 23:59:58") << "before the clock's next second";
    Ticks(7);  // the clock takes the time over
    EXPECT_EQ(Ask("ATR"), "020241231235958");
    EXPECT_EQ(clockField(), "031.12.2024 23:59:58");
    Ticks(10);
    EXPECT_EQ(Ask("ATR"), "020241231235959") << "and goes on from it";
    EXPECT_EQ(clockField(), "031.12.2024 23:59:59");
}

}  // namespace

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
    ClockCommandsTest() { interpreter.itsIClock.Store(clock.get()); }
    std::string Ask(const std::string& request) { return commtest::Ask(interpreter, request); }
    CCmdInterpreter interpreter{nullptr};
};

TEST_F(ClockCommandsTest, AReadAfterAnAcknowledgedWriteReturnsWhatWasWritten) {
    SetNow(At(2026, 3, 4, 5, 6, 7));
    Ticks(3);  // within a second
    EXPECT_EQ(Ask("ATW20241231235958"), "0");
    EXPECT_EQ(Ask("ATR"), "020241231235958") << "before the clock's next second";
    Ticks(7);  // the clock takes the time over
    EXPECT_EQ(Ask("ATR"), "020241231235958");
    Ticks(10);
    EXPECT_EQ(Ask("ATR"), "020241231235959") << "and goes on from it";
}

}  // namespace

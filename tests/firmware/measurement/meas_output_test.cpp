// The two outputs: current output with correction, filter, NAMUR limits and
// error behaviour; pulse output with its timing, cap and refused pulses; the
// test operations.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MeasLimitFakes.hpp"
#include "firmware/measurement/COutput.hpp"

using namespace meastest;

namespace {

// A value with this status bit counts as a fault and gets the error behaviour. Status 0x0100 in
// the table below marks a substitute value, which is still driven like a good one.
constexpr std::uint16_t kInvalid = 0x0200;

// Output 1 of card 5, wired to a fake card set that writes each call as text. "I5 1 12.00" is card
// 5, output 1, 12 mA; "P5 1 2 45000 22500" is two pulses with their period and width in
// microseconds.
class OutputTest : public ::testing::Test {
protected:
    OutputTest() {
        cards.cardInfoPresent = true;
        output.SetItsI_HAL_IOCards(&cards);
    }
    // The 3.6 is the current for the error behaviours that drive a given value. The four zeros
    // after it are the correction points; both measured points are 0, so no correction applies.
    void Current(std::uint32_t signal, float filter = 0.0f, std::uint8_t namur = 0, std::uint16_t behaviour = 0,
                 float start = 0.0f, float end = 100.0f) {
        output.SetupOutput(signal, &channel, start, end, filter, namur, behaviour, 3.6f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    // One cycle. The log is emptied first, so an empty answer means that this update drove
    // nothing, not that an older entry was read.
    std::string Step(double value, std::uint16_t status = 0) {
        channel.Set(value, status);
        cards.log.clear();
        output.Update();
        return cards.Last();
    }

    FakeCards cards;
    ValueChannel channel;
    COutput output{1};
};

// With the 0.9 s filter each update covers a tenth of the way to the target.
TEST_F(OutputTest, CurrentOutputSettlesThroughTheFilter) {
    Current(COutput::kCurrent4To20);
    EXPECT_EQ(Step(50.0), "I5 1 12.00");
    EXPECT_FLOAT_EQ(output.GetOutputValue(), 12.0f);

    Current(COutput::kCurrent4To20, 0.9f);  // the setup restarts from 0 mA
    // The target for 0 is 4 mA, and a tenth of the way from 0 to 4 is 0.4.
    EXPECT_EQ(Step(0.0), "I5 1 0.40");
    // The test current also becomes the stored output value, so after the reset the filter goes on
    // from 4 mA: 4 + 0.1 * (12 - 4) = 4.8.
    output.TestCurrent(4.0f);
    output.ResetTest();
    // From 4 mA to a target of 12 mA, the first step with 0.9 s is 4.8 mA.
    EXPECT_EQ(Step(50.0), "I5 1 4.80");
    // The remaining distance shrinks by 0.9 per step; after 200 steps it is far below the
    // tolerance of 0.001 mA.
    for (int i = 0; i < 200; ++i) Step(50.0);
    EXPECT_NEAR(output.GetOutputValue(), 12.0f, 1e-3);
}

TEST_F(OutputTest, FirstOutputAfterConstructionTakesTheTargetAtOnce) {
    COutput fresh(0);
    fresh.SetItsI_HAL_IOCards(&cards);
    EXPECT_FLOAT_EQ(fresh.GetOutputValue(), -100.0f);
    fresh.Update();  // no setup: off, pulses stopped
    EXPECT_EQ(cards.Last(), "P5 0 0 0 0");
}

// The range is 0 to 100, so 4-20 mA gives 4 + 16 * value / 100: 25 gives 8, and -50 gives -4.
// NAMUR holds this to 3.8 to 20.5 mA, but leaves the 0-20 mA signal alone, where 150 gives 30.
TEST_F(OutputTest, NamurAndErrorBehaviourTable) {
    struct Row {
        const char* what;
        std::uint32_t signal;
        std::uint8_t namur;
        std::uint16_t behaviour;
        double value;
        std::uint16_t status;
        const char* driven;  // "" nothing driven
    };
    const Row rows[] = {
        {"4-20 below range with NAMUR", 1, 1, 0, -50.0, 0, "I5 1 3.80"},
        {"4-20 above range with NAMUR", 1, 1, 0, 150.0, 0, "I5 1 20.50"},
        {"4-20 below range without NAMUR", 1, 0, 0, -50.0, 0, "I5 1 -4.00"},
        {"0-20 is never limited", 2, 1, 0, 150.0, 0, "I5 1 30.00"},
        {"0-20 below range", 2, 1, 0, -10.0, 0, "I5 1 -2.00"},
        {"substitute values are driven", 1, 0, 0, 25.0, 0x0100, "I5 1 8.00"},
        {"invalid: keep last", 1, 0, 0, 50.0, kInvalid, ""},
        {"invalid: start value 4-20", 1, 0, 1, 50.0, kInvalid, "I5 1 4.00"},
        {"invalid: start value 0-20", 2, 0, 1, 50.0, kInvalid, "I5 1 0.00"},
        {"invalid: full scale", 1, 0, 2, 50.0, kInvalid, "I5 1 20.00"},
        {"invalid: error value", 1, 0, 3, 50.0, kInvalid, "I5 1 3.60"},
        {"invalid: 21 mA", 1, 0, 4, 50.0, kInvalid, "I5 1 21.00"},
        {"invalid: free value", 1, 0, 5, 50.0, kInvalid, "I5 1 3.60"},
        {"invalid: unknown behaviour keeps last", 1, 0, 9, 50.0, kInvalid, ""},
    };
    for (const Row& row : rows) {
        // The setup runs again for each row, so no row inherits the output value or the error
        // state of the one before.
        Current(row.signal, 0.0f, row.namur, row.behaviour);
        EXPECT_EQ(Step(row.value, row.status), row.driven) << row.what;
    }
}

// The 21 mA of the fault goes to the card only. The stored value stays at 12, so the filter
// resumes from there when the signal is valid again.
TEST_F(OutputTest, FaultKeepsTheFilterState) {
    Current(COutput::kCurrent4To20, 0.0f, 0, 4);
    Step(50.0);
    EXPECT_EQ(Step(0.0, kInvalid), "I5 1 21.00");
    EXPECT_FLOAT_EQ(output.GetOutputValue(), 12.0f);
}

TEST_F(OutputTest, ZeroSpanAndBadFilterAreSafe) {
    // A range of zero width is a fault (error behaviour), never a NaN current.
    Current(COutput::kCurrent4To20, 0.0f, 0, 2, 10.0f, 10.0f);
    // Behaviour 2 drives full scale. The stored value stays at the 0 that the setup left, because
    // a fault does not touch it.
    EXPECT_EQ(Step(10.0), "I5 1 20.00");
    EXPECT_EQ(Step(11.0), "I5 1 20.00");
    EXPECT_FLOAT_EQ(output.GetOutputValue(), 0.0f);
    Current(COutput::kCurrent4To20, 0.0f, 0, 0);
    // NaN is handled as a fault, and behaviour 0 then drives nothing. The next good value must
    // give 12.00 at once, which fails if NaN has entered the filter state.
    EXPECT_EQ(Step(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(Step(50.0), "I5 1 12.00");
    // A negative time constant counts as 0: the target at once.
    Current(COutput::kCurrent4To20, -0.1f);
    EXPECT_EQ(Step(50.0), "I5 1 12.00");
    Current(COutput::kCurrent4To20, -5.0f);
    EXPECT_EQ(Step(75.0), "I5 1 16.00");
}

// The points give wanted = 10 + 0.8 * value. So 50 stays 50 and drives 10 mA of 20, while 0
// becomes 10 and drives 2 mA.
TEST_F(OutputTest, TwoPointCorrection) {
    // Measured 0 -> wanted 10, measured 100 -> wanted 90.
    output.SetupOutput(COutput::kCurrent0To20, &channel, 0.0f, 100.0f, 0.0f, 0, 0, 0.0f, 0.0f, 10.0f, 100.0f, 90.0f);
    EXPECT_EQ(Step(50.0), "I5 1 10.00");
    EXPECT_EQ(Step(0.0), "I5 1 2.00");
    // Equal measured points: no correction.
    output.SetupOutput(COutput::kCurrent0To20, &channel, 0.0f, 100.0f, 0.0f, 0, 0, 0.0f, 5.0f, 10.0f, 5.0f, 90.0f);
    // The slope between two equal measured points would divide by zero, so the value must pass
    // uncorrected: 0 gives 0 mA.
    EXPECT_EQ(Step(0.0), "I5 1 0.00");
}

// The setup itself sends the stop, without an update, and only when the card is digital. On an
// analog card nothing is sent.
TEST_F(OutputTest, SignalOffStopsThePulsesOfADigitalCard) {
    cards.cardInfo[5].type = kCardDigital;
    cards.log.clear();
    output.SetupOutput(COutput::kOff, &channel, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(cards.log.size(), 1u);
    EXPECT_EQ(cards.log[0], "P5 1 0 0 0");
    cards.cardInfo[5].type = kCardAnalog;
    cards.log.clear();
    output.SetupOutput(COutput::kOff, &channel, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(cards.log.empty());
}

class PulseTest : public OutputTest {
protected:
    std::string Pulses(double quantity) {
        channel.quantity = quantity;
        cards.log.clear();
        output.Update();
        return cards.Last();
    }
};

// The accumulator holds quantity, not pulses: 1.2 at 0.5 per pulse sends two and keeps 0.2. With
// dynamic width (mode 1), several pulses share 90000 us and are high for half the period: 90000 /
// 2 = 45000 and 22500. A single pulse uses 95000 and 50000. A set width below 50 ms shares 95000
// us: 95000 / 3 = 31666. From 50 ms on, the period is twice the width. The cap takes 1800 * 0.5 =
// 900 of the 1000.
TEST_F(PulseTest, TimingTable) {
    struct Row {
        const char* what;
        std::uint16_t widthMode;
        float widthMs;
        double quantity;
        const char* pulses;
        double rest;
    };
    const Row rows[] = {
        {"1.2 at 0.5: two pulses", 1, 0.0f, 1.2, "P5 1 2 45000 22500", 0.2},
        {"one dynamic pulse", 1, 0.0f, 0.5, "P5 1 1 95000 50000", 0.0},
        {"less than one pulse", 1, 0.0f, 0.4, "", 0.4},
        {"set width below 50 ms", 0, 10.0f, 1.5, "P5 1 3 31666 10000", 0.0},
        {"set width of 50 ms or more", 0, 60.0f, 1.0, "P5 1 2 120000 60000", 0.0},
        {"width truncated to whole microseconds", 0, 0.0125f, 0.5, "P5 1 1 95000 12", 0.0},
        {"cap at 1800 pulses, the rest waits", 1, 0.0f, 1000.0, "P5 1 1800 50 25", 100.0},
        {"negative quantity gives nothing", 1, 0.0f, -3.0, "", -3.0},
    };
    for (const Row& row : rows) {
        // A new output per row, since the rest in the accumulator would otherwise add to the next
        // row's quantity.
        COutput fresh(1);
        fresh.SetItsI_HAL_IOCards(&cards);
        fresh.SetupPulseOutput(COutput::kPulses, &channel, 0.5f, row.widthMode, row.widthMs);
        EXPECT_EQ(cards.Last(), "P5 1 1 1 1") << row.what;  // ResetTest of a pulse output
        channel.quantity = row.quantity;
        // The setup has just logged its own pulse call; without clearing it, rows that expect no
        // pulses would read that one.
        cards.log.clear();
        fresh.Update();
        EXPECT_EQ(cards.Last(), row.pulses) << row.what;
        EXPECT_NEAR(fresh.GetPulseAccumulator(), row.rest, 1e-9) << row.what;
    }
}

TEST_F(PulseTest, RefusedPulsesAreOfferedAgain) {
    output.SetupPulseOutput(COutput::kPulses, &channel, 0.5f, 1, 0.0f);
    // A non-zero answer from the card is a refusal. The accumulator is then not reduced, so 1.2 +
    // 0.4 = 1.6 gives three pulses in the next cycle and leaves 0.1.
    cards.pulseAnswer = 1;
    EXPECT_EQ(Pulses(1.2), "P5 1 2 45000 22500");
    EXPECT_NEAR(output.GetPulseAccumulator(), 1.2, 1e-9);
    cards.pulseAnswer = 0;
    EXPECT_EQ(Pulses(0.4), "P5 1 3 30000 15000");
    EXPECT_NEAR(output.GetPulseAccumulator(), 0.1, 1e-9);
}

// Without a usable pulse value the quantity is not collected either, so no backlog bursts out once
// a valid pulse value is set.
TEST_F(PulseTest, ZeroOrNegativePulseValueGivesNoPulses) {
    for (float value : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        output.SetupPulseOutput(COutput::kPulses, &channel, value, 1, 0.0f);
        EXPECT_EQ(Pulses(5.0), "") << value;
        EXPECT_EQ(output.GetPulseAccumulator(), 0.0) << value;
    }
    output.SetupPulseOutput(COutput::kPulses, &channel, 1.0f, 1, 0.0f);
    // A NaN quantity must not reach the sum, because the sum would stay NaN from then on. The
    // following 1.0 therefore still gives its one pulse.
    EXPECT_EQ(Pulses(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(Pulses(1.0), "P5 1 1 95000 50000");
}

// Test pulses carry the count 0. The period is 1000000 / frequency, limited to 500 us at the top
// and 9999999 us at the bottom, where 0 and NaN also end up. The width is half the period, or the
// set width while twice that width fits: 2 * 100 fits in 500, 2 * 300 does not.
TEST_F(PulseTest, TestOperations) {
    output.SetupPulseOutput(COutput::kPulses, &channel, 0.5f, 1, 0.0f);
    output.TestFrequency(5000.0f);
    EXPECT_EQ(cards.Last(), "P5 1 0 500 250");  // held to 2000 Hz
    EXPECT_EQ(Pulses(10.0), "");                // the test holds the output
    output.TestFrequency(0.0f);
    EXPECT_EQ(cards.Last(), "P5 1 0 9999999 4999999");
    output.TestFrequency(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(cards.Last(), "P5 1 0 9999999 4999999");
    output.SetupPulseOutput(COutput::kPulses, &channel, 0.5f, 0, 0.1f);  // 100 us
    output.TestFrequency(1000.0f);
    EXPECT_EQ(cards.Last(), "P5 1 0 1000 100");
    output.TestFrequency(2000.0f);
    EXPECT_EQ(cards.Last(), "P5 1 0 500 100");
    output.SetupPulseOutput(COutput::kPulses, &channel, 0.5f, 0, 0.3f);
    output.TestFrequency(2000.0f);  // twice the width exceeds the period
    EXPECT_EQ(cards.Last(), "P5 1 0 500 250");
    output.ResetTest();
    EXPECT_EQ(cards.Last(), "P5 1 1 1 1");
}

// Test currents are held to 0 to 21 mA, and NaN gives 0. Updates drive nothing until ResetTest
// ends the test.
TEST_F(OutputTest, TestCurrentIsHeldToTheRange) {
    Current(COutput::kCurrent4To20);
    output.TestCurrent(25.0f);
    EXPECT_EQ(cards.Last(), "I5 1 21.00");
    output.TestCurrent(-1.0f);
    EXPECT_EQ(cards.Last(), "I5 1 0.00");
    output.TestCurrent(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(cards.Last(), "I5 1 0.00");
    output.TestCurrent(7.5f);
    EXPECT_FLOAT_EQ(output.GetOutputValue(), 7.5f);
    cards.log.clear();
    output.Update();  // held by the test
    EXPECT_TRUE(cards.log.empty());
    output.ResetTest();
    EXPECT_EQ(Step(50.0), "I5 1 12.00");
}

// The calls after ClearLinks have no expectations: the test passes if they return without using
// the removed channel and cards.
TEST_F(OutputTest, WithoutChannelOrCardsNothingHappens) {
    output.SetupOutput(COutput::kCurrent4To20, nullptr, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Step(50.0), "");
    Current(COutput::kCurrent4To20);
    output.ClearLinks();
    output.Update();
    output.TestFrequency(10.0f);
    output.TestCurrent(10.0f);
}

}  // namespace

// Math channel: setup and compile messages, the cycle with its error
// behaviours, state changes and relays, statistics and totals.

#include <gtest/gtest.h>

#include <cstring>

#include "FakeFormulaChannels.hpp"
#include "MathChannelFakes.hpp"
#include "TempWorkingFolder.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/detail/Field.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

namespace {

using F = IFormulaChannels;

// Drives one math channel through measurement cycles against fake inputs, relays and postings, and
// checks what it publishes, stores and reports. A test edits the shared setup, hands it over with
// Apply, where formula errors surface, and then runs Cycle, which feeds the analog input,
// calculates, publishes and adds to the totals. Results are read back through the channel's
// getters or from the raw bytes of the persistent block, which the channel and the analysis data
// share. Since the setup is handed over by Apply, the tests call it again after each change and
// before the next cycle.
class MathChannel : public ::testing::Test {
protected:
    MathChannel() : channel(1, block.data(), &analysis, &format) {
        parser.SetMeasurement(&inputs);
        channel.SetItsIFormelParser(&parser);
        channel.SetItsIRelais(&relays);
        setup.on = 1;
        std::strcpy(setup.formula, "AI(1;1)");
    }

    void Apply() { channel.SetSetup(&setup); }
    // One cycle: calculate, publish, then the totals.
    void Cycle(double input, std::uint8_t tick = 1, std::uint16_t status = 0) {
        inputs.Set(F::kAnalog, 1, input, status);
        // Cleared first, so that a test sees just this cycle's relay requests. Calculate has to
        // answer 0 here; a switched-off channel answers -1 and can't be run through this helper.
        relays.requests.clear();
        ASSERT_EQ(channel.Calculate(1, 0, tick), 0);
        channel.Process(-2, 0, tick);
        channel.Process(-1, 0, tick);
    }
    std::uint16_t Status() {
        double value;
        std::uint16_t status;
        channel.GetValue(&value, &status);
        return status;
    }
    double Value() {
        double value;
        std::uint16_t status;
        channel.GetValue(&value, &status);
        return value;
    }
    // A copy of the channel's record in the persistent block.
    TMathValueRecord Record() {
        TMathValueRecord record;
        // The channel is built with index 1, so its record lies one record size behind the start
        // of the table. The copy avoids reading a struct in place from a byte block that may not
        // be aligned for it.
        std::memcpy(&record, block.data() + CMathCh::kRecordOffset + CMathCh::kRecordSize, sizeof record);
        return record;
    }
    double CounterA(int analysisIndex) {
        return meas::LoadField<double>(analysis.GetMathEntry(1, static_cast<std::int16_t>(analysisIndex), 0) +
                                       CAnalysisData::kEntryCounterA);
    }

    PersistentBlock block;
    CAnalysisData analysis{block.data()};
    vt::params::ModuleFormat format;
    FakeFormulaChannels inputs;
    CFormelParser parser;
    RecordingRelays relays;
    RecordingPosting posting;
    TMathChannelSetup setup;
    // Declared last: the block, the analysis data and the format are then constructed before their
    // addresses go to the channel, and are destroyed after it.
    CMathCh channel;
};

TEST_F(MathChannel, StateResultReportsEachChangeOnceAndDrivesTheStateRelay) {
    setup.resultType = CMathCh::kState;
    setup.stateRelay = 4;
    setup.saveEvent = 1;
    setup.messageSetting = 1;
    std::u16string up = u"on", down = u"off";
    up.copy(setup.lowToHighText, 40);
    down.copy(setup.highToLowText, 40);
    Apply();
    channel.ResetInterval();

    // 0.2 counts as off, 0.7 as on and 0.3 as off again. Each change posts twice, an event and a
    // message, so the count goes 0, 2, 2, 4; the repeated 0.7 posts nothing. The relay is
    // requested in every cycle, while the latch stays 1 after the state has dropped.
    const double values[] = {0.2, 0.7, 0.7, 0.3};
    const std::uint8_t relayOn[] = {0, 1, 1, 0};
    const std::size_t postsAfter[] = {0, 2, 2, 4};
    const std::uint8_t latch[] = {0, 1, 1, 1};
    for (int cycle = 0; cycle < 4; ++cycle) {
        Cycle(values[cycle]);
        ASSERT_EQ(relays.requests.size(), 1u) << cycle;
        EXPECT_EQ(relays.requests[0].relay, 4);
        EXPECT_EQ(relays.requests[0].on, relayOn[cycle]) << cycle;
        EXPECT_EQ(posting.posts().size(), postsAfter[cycle]) << cycle;
        EXPECT_EQ(Record().stateLatch, latch[cycle]) << cycle;
    }
    ASSERT_EQ(posting.posts().size(), 4u);
    EXPECT_TRUE(posting.posts()[0].event);
    EXPECT_EQ(posting.posts()[0].msgClass, 2u);
    EXPECT_EQ(posting.posts()[0].text, u"on");
    EXPECT_FALSE(posting.posts()[1].event);
    EXPECT_EQ(posting.posts()[1].msgClass, 3u);
    EXPECT_EQ(posting.posts()[1].confirm, 1);
    EXPECT_EQ(posting.posts()[3].text, u"off");

    double first, second;
    std::uint16_t status;
    // The state is off by now, yet 1.0 goes to storage, in line with the latch that is still set
    // from the on state earlier in the interval.
    channel.GetStorageValues(&first, &second, &status);
    EXPECT_EQ(first, 1.0);
    channel.ResetInterval();
    EXPECT_EQ(Record().stateLatch, 0);
}

TEST_F(MathChannel, ErrorBehaviourLastValueHoldsAndSwitchesTheErrorRelay) {
    setup.errorRelay = 2;
    Apply();
    Cycle(12.5);
    EXPECT_EQ(Value(), 12.5);
    EXPECT_EQ(Status(), 0x0000);
    ASSERT_EQ(relays.requests.size(), 1u);
    EXPECT_EQ(relays.requests[0].on, 0);

    // Three failing cycles in a row show that 12.5 is held for as long as the error lasts, and
    // that 99.0 never gets through.
    for (int cycle = 0; cycle < 3; ++cycle) {
        Cycle(99.0, 1, 0x0200);  // the input is invalid: error 23
        EXPECT_EQ(Value(), 12.5);
        EXPECT_EQ(Status(), 0x0104);
        ASSERT_EQ(relays.requests.size(), 1u);
        EXPECT_EQ(relays.requests[0].relay, 2);
        EXPECT_EQ(relays.requests[0].on, 1);
    }
    Cycle(3.0);
    EXPECT_EQ(Value(), 3.0);
    EXPECT_EQ(Status(), 0x0000);
    EXPECT_EQ(relays.requests[0].on, 0);
}

struct BehaviourCase {
    std::uint32_t behaviour;
    double value;
    std::uint16_t status;
};

TEST_F(MathChannel, ErrorBehavioursChooseTheValue) {
    setup.zoomStart = -5;
    setup.zoomEnd = 50;
    setup.freeValue = 7.5;
    // 1 takes the zoom start, 2 the zoom end and 7 the free value. 6, 3 and the unknown 99 publish
    // 0.0, with 6 alone giving 0x02 in the upper status byte.
    const BehaviourCase cases[] = {{1, -5, 0x0104},  {2, 50, 0x0104},  {7, 7.5, 0x0104},
                                   {6, 0.0, 0x0204}, {3, 0.0, 0x0104}, {99, 0.0, 0x0104}};
    for (const auto& c : cases) {
        setup.errorBehaviour = c.behaviour;
        Apply();
        // A valid 1.0 comes first, so a behaviour that wrongly held the last value would show 1.0
        // instead of the expected one.
        Cycle(1.0);
        Cycle(1.0, 1, 0x0200);
        EXPECT_EQ(Value(), c.value) << c.behaviour;
        EXPECT_EQ(Status(), c.status) << c.behaviour;
    }
}

TEST_F(MathChannel, SubstituteInputGivesCode6AndKeepsTheValue) {
    setup.errorRelay = 0;
    Apply();
    // Unlike 0x0200, the input status 0x0100 doesn't make the calculation fail: 4.0 passes through
    // and only the published code tells of it.
    Cycle(4.0, 1, 0x0100);
    EXPECT_EQ(Value(), 4.0);
    EXPECT_EQ(Status(), 0x0106);
    EXPECT_EQ(relays.requests[0].on, 0);
}

TEST_F(MathChannel, OperatingTimeCountsTenthsOfASecond) {
    setup.resultType = CMathCh::kOperatingTime;
    Apply();
    // Each cycle passes one tick, a tenth of a second: ten cycles give 1.0 s and the cycle at 0.0
    // adds nothing. Kind 9 is the running total, kind 10 the quantity of the latest cycle.
    for (int cycle = 0; cycle < 10; ++cycle) Cycle(1.0);
    Cycle(0.0);
    double total;
    std::uint16_t status;
    channel.GetKindValue(9, &total, &status);
    EXPECT_DOUBLE_EQ(total, 1.0);
    channel.GetKindValue(10, &total, &status);
    EXPECT_EQ(total, 0.0);
    // 36000 cycles add 3600 s to the 1 s already counted. The input 2.0 counts time just as 1.0
    // did. The tolerance is for the rounding of many added tenths.
    for (int cycle = 0; cycle < 36000; ++cycle) Cycle(2.0);
    channel.GetKindValue(9, &total, &status);
    EXPECT_NEAR(total, 3601.0, 1e-6);
}

TEST_F(MathChannel, CounterAndTotalizer) {
    setup.resultType = CMathCh::kCounter;
    Apply();
    Cycle(2.0);
    Cycle(3.0);
    // Analysis 0 is processed once, after the second cycle, and so takes only the latest quantity,
    // 3.0. The total was fed in both cycles: 2.0 + 3.0 = 5.0.
    channel.Process(0, 0, 1);
    double value;
    std::uint16_t status;
    channel.GetKindValue(9, &value, &status);
    EXPECT_EQ(value, 5.0);
    EXPECT_EQ(CounterA(0), 3.0);

    setup.resultType = CMathCh::kInstantaneous;
    setup.totalizerTimeBase = 1;  // per second: 0.1 of the value each cycle
    setup.totalizerFactor = 2.0;
    setup.totalizerThreshold = 1.0;
    Apply();
    // 10.0 * 0.1 * factor 2.0 gives a quantity of 2.0.
    Cycle(10.0);
    channel.GetKindValue(10, &value, &status);
    EXPECT_NEAR(value, 2.0, 1e-12);
    Cycle(0.5);  // below the threshold: the last quantity stays
    channel.GetKindValue(10, &value, &status);
    EXPECT_NEAR(value, 2.0, 1e-12);
}

TEST_F(MathChannel, CompileErrorPostsOneMessagePerSetup) {
    std::strcpy(setup.formula, "1/0");
    Apply();
    ASSERT_EQ(posting.posts().size(), 1u);
    EXPECT_EQ(posting.posts()[0].text, u"Division by zero!");
    EXPECT_EQ(posting.posts()[0].seconds, 120u);
    EXPECT_FALSE(channel.HasFormula());
    // Without a formula the channel still takes part in the cycle: Calculate answers 0, which
    // Cycle asserts, and the error shows in the status.
    for (int cycle = 0; cycle < 5; ++cycle) Cycle(1.0);
    EXPECT_EQ(posting.posts().size(), 1u);  // failing cycles post nothing
    EXPECT_EQ(Status(), 0x0104);

    // The channel holds a pointer to the format, so the new language applies to the next message
    // without handing it over again.
    format.language = vt::params::kGerman;
    std::strcpy(setup.formula, "foo(1)");
    Apply();
    ASSERT_EQ(posting.posts().size(), 2u);
    EXPECT_EQ(posting.posts()[1].text, vt::params::GuiText(vt::params::kGerman, 328 + 2));

    std::strcpy(setup.formula, "AI(1;1)*2");
    Apply();
    EXPECT_EQ(posting.posts().size(), 2u);
    Cycle(2.0);
    EXPECT_EQ(Value(), 4.0);
}

TEST_F(MathChannel, OffChannelPublishesZeroWithCode4AndTakesNoPart) {
    setup.on = 0;
    Apply();
    EXPECT_EQ(channel.Calculate(1, 0, 0), -1);
    EXPECT_EQ(Value(), 0.0);
    EXPECT_EQ(Status(), 4);
    EXPECT_FALSE(channel.HasFormula());
}

TEST_F(MathChannel, IntervalStatisticsAndKindValues) {
    Apply();
    channel.ResetInterval();
    Cycle(2.0);
    channel.SetStatusBits(1, 0x08);  // a limit marks the next publication
    Cycle(6.0);
    double value;
    std::uint16_t status;
    // Kinds 2, 3 and 4 are the minimum, maximum and mean: 2.0, 6.0 and (2.0 + 6.0) / 2 = 4.0.
    channel.GetKindValue(2, &value, &status);
    EXPECT_EQ(value, 2.0);
    EXPECT_EQ(status, Record().intervalStatus);
    channel.GetKindValue(3, &value, &status);
    EXPECT_EQ(value, 6.0);
    channel.GetKindValue(4, &value, &status);
    EXPECT_EQ(value, 4.0);
    Cycle(1.0, 1, 0x0200);  // invalid input, error behaviour 0: quality 1 still counts
    EXPECT_EQ(Record().count, 3u);
    EXPECT_EQ(Record().intervalStatus & 0x07, 0);  // a valid value was seen
    EXPECT_EQ(Record().intervalStatus & 0x08, 0x08);
    float tenth;
    // The failed cycle held 6.0, so that is the value given here and not the input's 1.0.
    channel.GetTenthValue(1, &tenth, &status);
    EXPECT_EQ(tenth, 6.0f);
    EXPECT_EQ(status, 0x04);
}

TEST_F(MathChannel, RecursionIsAnError) {
    // The channel's index 1 counts from zero and the formula's channel number from one, so 2 names
    // this channel itself. The free value -1 tells the error apart from a plain 0.0.
    std::strcpy(setup.formula, "MI(1;2)+1");
    setup.errorBehaviour = 7;
    setup.freeValue = -1;
    Apply();
    Cycle(0.0);
    EXPECT_EQ(Value(), -1.0);
    EXPECT_EQ(Status(), 0x0104);
}

TEST_F(MathChannel, NewSetupResetsTheTotalSelector) {
    setup.resultType = CMathCh::kOperatingTime;
    Apply();
    EXPECT_EQ(parser.GetTotalSelector(), 3);
    // The total selector is kept in the parser and not in the channel; the 3 of the operating time
    // must not carry over into the next setup.
    parser.ResetConstants();  // the manager applies a new channel setup
    setup.resultType = CMathCh::kInstantaneous;
    Apply();
    EXPECT_EQ(parser.GetTotalSelector(), 1);
}

}  // namespace

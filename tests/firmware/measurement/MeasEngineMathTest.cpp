// The math channels inside the engine: the channel table, the cycle order in
// which formulas see the other channels, setups only while idle, totals and
// analyses, relays, compile messages and persistence.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MathChannelFakes.hpp"
#include "MeasTestSupport.hpp"
#include "TempWorkingFolder.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/CFormelParser.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/MeasStatus.hpp"

using namespace meastest;

namespace {

const std::uint64_t kT0 = static_cast<std::uint64_t>(EncodeDateTimeSec(TDate{2024, 3, 4}, TTime{10, 0, 0}));

class EngineMath : public EngineFixture {
protected:
    // Analog channel 0 is set up for every test here, as the formulas read it as AI(1;1).
    EngineMath() {
        const TAnalogChannelSetup analog = CurrentChannel();
        engine->SetupAnalogChannel(0, &analog);
    }
    static TMathChannelSetup Formula(const char* text, std::uint32_t resultType = CMathCh::kInstantaneous) {
        TMathChannelSetup setup;
        setup.on = 1;
        setup.resultType = resultType;
        // At most size - 1 characters are copied, so a longer formula would be cut.
        std::strncpy(setup.formula, text, sizeof setup.formula - 1);
        return setup;
    }
    void SetupMath(std::uint16_t channel, const TMathChannelSetup& setup) {
        // A failing ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(engine->SetupMathChannel(channel, &setup));
    }
    // Channel n's value and status word, read as a display does.
    std::pair<double, std::uint16_t> Read(std::uint16_t number, std::uint32_t kind = meas::kKindCurrent) {
        double value = -1;
        // Start values unlike a normal answer, so a call that fills in nothing shows up in the
        // comparison.
        std::uint16_t status = 0xFFFF;
        engine->GetChannel(number)->GetKindValue(kind, &value, &status);
        return {value, status};
    }
};

TEST_F(EngineMath, ChannelTableHoldsTheMathChannelsLinkedToTheEngine) {
    ASSERT_NE(engine->GetFormelParser(), nullptr);
    for (std::uint16_t i = 0; i < 8; ++i) {
        CMathCh* channel = engine->GetMathChannel(i);
        ASSERT_NE(channel, nullptr);
        // Math channel 0 has the number 55 and math channel 7 the number 62.
        EXPECT_EQ(engine->GetChannel(static_cast<std::uint16_t>(55 + i)), channel);
        EXPECT_EQ(channel->GetItsIFormelParser(), engine->GetFormelParser());
        EXPECT_EQ(channel->GetItsCMeasurement(), engine);
    }
    EXPECT_EQ(engine->GetMathChannel(8), nullptr);
    // The digital channels sit between the analog and the math channels.
    ASSERT_NE(engine->GetDigitalChannel(13), nullptr);
    EXPECT_EQ(engine->GetChannel(54), engine->GetDigitalChannel(13));
    EXPECT_FALSE(engine->SetupMathChannel(8, nullptr));
}

TEST_F(EngineMath, FormulasSeeThisCyclesAnalogAndLowerMathValues) {
    SetupMath(0, Formula("AI(1;1)*2"));
    SetupMath(1, Formula("MI(1;1)+1"));  // a lower math channel: this cycle's value
    SetupMath(2, Formula("MI(1;4)"));    // a higher one: the last cycle's value
    SetupMath(3, Formula("AI(1;1)"));
    cards.value[0] = 50.0f;
    StartRunning(kT0);
    EXPECT_EQ(Read(55), std::make_pair(100.0, std::uint16_t{0}));
    EXPECT_EQ(Read(56).first, 101.0);
    // Math channel 2 runs before channel 3, whose value it reads. In the first cycle it finds 0,
    // in the second the 50 that channel 3 computed in the first.
    EXPECT_EQ(Read(57).first, 0.0);
    EXPECT_EQ(Read(58).first, 50.0);
    cards.value[0] = 60.0f;
    Cycle(kT0, 1);
    EXPECT_EQ(Read(55).first, 120.0);
    EXPECT_EQ(Read(56).first, 121.0);
    EXPECT_EQ(Read(57).first, 50.0);
    EXPECT_EQ(Read(58).first, 60.0);
    float tenth = 0;
    std::uint16_t status = 0;
    // The second cycle ran at tenth 1, so that place holds its 120.
    engine->GetChannel(55)->GetTenthValue(1, &tenth, &status);
    EXPECT_EQ(tenth, 120.0f);
}

TEST_F(EngineMath, FormulasSeeThisCyclesDigitalValues) {
    TDigitalChannelSetup digital;
    digital.function = TDigitalChannelSetup::kOnOffEvent;
    ASSERT_TRUE(engine->SetupDigitalChannel(2, &digital));
    // DI(1;3) is the digital channel with index 2, since formulas count from 1. With the input on
    // the result is 1 * 10 + 1 = 11, with it off 1.
    SetupMath(0, Formula("DI(1;3)*10+AI(1;1)"));
    cards.value[0] = 1.0f;
    cards.digitalState[2] = 1;
    StartRunning(kT0);
    EXPECT_EQ(Read(55), std::make_pair(11.0, std::uint16_t{0}));
    cards.digitalState[2] = 0;
    Cycle(kT0, 1);
    EXPECT_EQ(Read(55).first, 1.0);
    cards.digitalState[2] = 1;
    Cycle(kT0, 2);
    EXPECT_EQ(Read(55).first, 11.0);
}

TEST_F(EngineMath, SetupsAndConstantsChangeOnlyWhileTheEngineIsIdle) {
    SetupMath(0, Formula("AI(1;1)"));
    cards.value[0] = 20.0f;
    StartRunning(kT0);
    const TMathChannelSetup other = Formula("AI(1;1)*3");
    // While running, both calls are refused and the old formula stays in force: the next cycle
    // still gives 20.
    EXPECT_FALSE(engine->SetupMathChannel(0, &other));
    EXPECT_FALSE(engine->ResetFormulaConstants());
    EXPECT_STREQ(engine->GetMathChannel(0)->GetSetup().formula, "AI(1;1)");
    Cycle(kT0, 1);
    EXPECT_EQ(Read(55).first, 20.0);

    Send(new evMeasurementStop());
    ASSERT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    EXPECT_TRUE(engine->ResetFormulaConstants());
    EXPECT_TRUE(engine->SetupMathChannel(0, &other));
    // The setup accepted while idle is used from the first cycle of the new run: 20 * 3 = 60.
    StartRunning(kT0 + 1);
    EXPECT_EQ(Read(55).first, 60.0);
}

TEST_F(EngineMath, MathChannelsFeedTotalsAndAnalyses) {
    // A counter result is added as it is in each cycle. The start and the nine ticks after it make
    // ten cycles, so total and analysis 1 both reach 10 * 2 = 20.
    SetupMath(0, Formula("2", CMathCh::kCounter));
    TAnalysisSettings settings;
    settings.mode[0] = 17;  // daily
    engine->SetAnalysisSettings(settings);
    std::uint64_t t = kT0;
    StartRunning(t);
    for (std::uint8_t tick = 1; tick < 10; ++tick) Cycle(t, tick);
    EXPECT_EQ(Read(55, meas::kKindTotal).first, 20.0);
    EXPECT_EQ(Read(55, meas::kKindAnalysis1).first, 20.0);
    EXPECT_EQ(Read(55, meas::kKindAnalysis1 + 1).first, 0.0);  // analysis 2 is off
}

TEST_F(EngineMath, ErrorRelayWithAndWithoutRelays) {
    // The input 49 gives 1 / (49 - 50) = -1, a good value, and 50 makes the divisor 0. The held -1
    // afterwards therefore comes from the cycle before.
    TMathChannelSetup setup = Formula("1/(AI(1;1)-50)");
    setup.errorRelay = 3;
    SetupMath(0, setup);
    cards.value[0] = 49.0f;
    StartRunning(kT0);
    EXPECT_EQ(Read(55), std::make_pair(-1.0, std::uint16_t{0}));
    EXPECT_FALSE(relais.relay[3]);
    cards.value[0] = 50.0f;  // division by zero: error behaviour 0 holds the value
    Cycle(kT0, 1);
    EXPECT_EQ(Read(55), std::make_pair(-1.0, std::uint16_t{0x0104}));
    EXPECT_TRUE(relais.relay[3]);

    // The relay link may be taken away while running. The channel then keeps its value and status
    // and only the switching is left out.
    engine->SetItsIRelais(nullptr);  // the relays may be missing
    Cycle(kT0, 2);
    EXPECT_EQ(Read(55), std::make_pair(-1.0, std::uint16_t{0x0104}));
}

TEST_F(EngineMath, CompileErrorIsPostedOnceAsADisplayMessage) {
    // The recorder must exist before the setups, because compiling happens in them and posts its
    // message there.
    RecordingPosting posting;
    SetupMath(0, Formula("1/0"));
    SetupMath(1, Formula("AI(1;1)"));
    ASSERT_EQ(posting.posts().size(), 1u);
    EXPECT_FALSE(posting.posts()[0].event);
    EXPECT_EQ(posting.posts()[0].text, u"Division by zero!");
    EXPECT_EQ(posting.posts()[0].seconds, 120u);
    StartRunning(kT0);
    // The running channel shows the error in its status word, but the cycle posts no second
    // message.
    EXPECT_EQ(Read(55).second, 0x0104);
    EXPECT_EQ(posting.posts().size(), 1u);
}

TEST_F(EngineMath, TotalsContinueAcrossARestart) {
    // Ten cycles of 0.5 make 5.0 before the restart.
    const TMathChannelSetup setup = Formula("0.5", CMathCh::kCounter);
    SetupMath(0, setup);
    std::uint64_t t = kT0;
    StartRunning(t);
    for (std::uint8_t tick = 1; tick < 10; ++tick) Cycle(t, tick);
    ASSERT_EQ(Read(55, meas::kKindTotal).first, 5.0);

    DropEngine();
    MakeEngine();  // the same battery-backed memory
    // The total is read before the formula is set up again, so it can only come from the kept
    // memory. The first cycle of the new run then adds 0.5 to it.
    EXPECT_EQ(Read(55, meas::kKindTotal).first, 5.0);
    SetupMath(0, setup);
    StartRunning(t + 1);
    EXPECT_EQ(Read(55, meas::kKindTotal).first, 5.5);
}

}  // namespace

// Formula evaluator: operators and functions, channel reads with their
// status checks, range functions and formulas that name no channel.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FormulaHarness.hpp"
#include "TempWorkingFolder.hpp"

namespace {

using F = IFormulaChannels;

// Evaluates formulas against fake channels and checks the value together with the error code,
// since many errors still come with a usable number. The table suites share a fixture whose
// channels differ in status; the single tests set up channels of their own, or bypass the harness
// to run without a measurement or with hand-made code. Throughout, the first error met is the one
// reported, and evaluation carries on with a substitute such as 0.
struct EvalCase {
    const char* text;
    double value;
    std::uint16_t error;
};
void PrintTo(const EvalCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

// Channels used by the table: AI1 = 1, AI2 = 2 (switched off: status 4),
// AI3 = 3, AI4 = 4 with a substitute value, AI5 = 5 invalid, DI3 = 1,
// MI3 = 30; totals of AI1: total 100, quantity 0.5.
class FormulaEval : public ::testing::TestWithParam<EvalCase> {
protected:
    void SetUp() override {
        // The fourth argument of Set is the status, left out for a channel without any. The first
        // argument of a read picks the signal: 1 for the value, 3 for the total or quantity set
        // below.
        harness.channels.Set(F::kAnalog, 1, 1);
        harness.channels.Set(F::kAnalog, 2, 0, 4);
        harness.channels.Set(F::kAnalog, 3, 3);
        harness.channels.Set(F::kAnalog, 4, 4, 0x0100);
        harness.channels.Set(F::kAnalog, 5, 5, 0x0200);
        harness.channels.Set(F::kDigital, 3, 1);
        harness.channels.Set(F::kMath, 3, 30);
        harness.channels.At(F::kAnalog, 1).total = 100;
        harness.channels.At(F::kAnalog, 1).quantity = 0.5;
    }
    FormulaHarness harness;
};

TEST_P(FormulaEval, GivesValueAndError) {
    // The channel index is zero-based, so 1 is MI2. Reading MI2 would make the formula depend on
    // itself, which gives error 22.
    const auto outcome = harness.Run(GetParam().text, 1);  // as math channel 2
    ASSERT_EQ(outcome.compileError, 0) << "at " << outcome.position;
    EXPECT_EQ(outcome.evalError, GetParam().error);
    // NaN equals nothing, not even itself, so EXPECT_NEAR could not accept an expected NaN.
    if (std::isnan(GetParam().value)) {
        EXPECT_TRUE(std::isnan(outcome.value)) << outcome.value;
    } else {
        EXPECT_NEAR(outcome.value, GetParam().value, 1e-12);
    }
}

const double kNaN = std::nan("");

// With operands of different signs % adds the divisor to the remainder: -7%3 is -1 + 3 = 2. && and
// || cut fractions off first, so 0.5 counts as 0, while and() and or() work on bits: 6 and 3 give
// 2. Values too large for 32 bits stop at the limit, as or(-1E20;0) shows. A NaN operand makes <,
// = and <= true and the other comparisons false. if() evaluates all its arguments, so an error in
// the branch not chosen is still reported.
INSTANTIATE_TEST_SUITE_P(
    Operators, FormulaEval,
    ::testing::Values(
        EvalCase{"-7%3", 2, 0}, EvalCase{"7%(-3)", -2, 0}, EvalCase{"-7%(-3)", -1, 0}, EvalCase{"-6%3", 3, 0},
        EvalCase{"5%0", 0, 0}, EvalCase{"mod(-7;3)", 2, 0}, EvalCase{"mod(7;-3)", -2, 0}, EvalCase{"mod(-7;-3)", -1, 0},
        EvalCase{"6&&3", 1, 0}, EvalCase{"0.5&&1", 0, 0}, EvalCase{"0||0.9", 0, 0}, EvalCase{"and(6;3)", 2, 0},
        EvalCase{"or(6;3)", 7, 0}, EvalCase{"not(0.5)", 1, 0}, EvalCase{"not(2)", 0, 0}, EvalCase{"and(1E20;1)", 1, 0},
        EvalCase{"or(-1E20;0)", -2147483648.0, 0}, EvalCase{"not(sqrt(AI(1;1)-2))", 1, 26},
        EvalCase{"(-8)^(1/3)", kNaN, 0}, EvalCase{"((-8)^(1/3))>1", 0, 0}, EvalCase{"((-8)^(1/3))<1", 1, 0},
        EvalCase{"((-8)^(1/3))=1", 1, 0}, EvalCase{"((-8)^(1/3))<=1", 1, 0}, EvalCase{"((-8)^(1/3))>=1", 0, 0},
        EvalCase{"((-8)^(1/3))<>1", 0, 0}, EvalCase{"gt((-8)^(1/3);1)", 0, 0}, EvalCase{"ls((-8)^(1/3);1)", 1, 0},
        EvalCase{"eq((-8)^(1/3);1)", 1, 0}, EvalCase{"ne((-8)^(1/3);1)", 0, 0}, EvalCase{"ge(2;2)", 1, 0},
        EvalCase{"le(3;2)", 0, 0}, EvalCase{"not((-8)^(1/3))", 1, 0}, EvalCase{"((-8)^(1/3))&&1", 0, 0},
        EvalCase{"rad(180)", 3.14159265358979, 0}, EvalCase{"grad(pi())", 180, 0}, EvalCase{"if(1;1;ln(0))", 1, 24},
        EvalCase{"if(0;1;2)", 2, 0}, EvalCase{"if((-8)^(1/3);1;2)", 2, 0}, EvalCase{"log(100)", 2, 0},
        EvalCase{"ln(AI(1;2))", 0, 24}, EvalCase{"asin(AI(1;1)+1)", 0, 25}, EvalCase{"acos(AI(1;1))", 0, 0},
        EvalCase{"exp(0)+abs(-2)+atan(0)+cos(0)+tan(0)+sin(0)", 4, 0}, EvalCase{"AI(1;1)/0", 0, 20},
        EvalCase{"AI(1;1)/0+ln(0)", 0, 20}));

// Signal and channel number are rounded: 2.5 reads channel 3, and 1.6 in MI(1;1.6) reads MI2, the
// channel itself. Whatever rounds to 0 reads channel 1, so -0.4 works and -0.6 does not. A
// substitute value is used but flagged with 28, whereas an invalid one counts as 0 with 23. In
// AI(1;5)+AI(1;4) the earlier 23 wins over the 28, and the sum is 0 + 4.
INSTANTIATE_TEST_SUITE_P(
    ChannelReads, FormulaEval,
    ::testing::Values(EvalCase{"AI(1;3)", 3, 0}, EvalCase{"AI(2;3)", 0, 23}, EvalCase{"DI(2;3)", 1, 0},
                      EvalCase{"MI(2;3)", 30, 0}, EvalCase{"AI(1;3.4)", 3, 0}, EvalCase{"AI(1;2.5)", 3, 0},
                      EvalCase{"AI(1;0)", 1, 0}, EvalCase{"AI(1;-0.4)", 1, 0}, EvalCase{"AI(0.6;1)", 1, 0},
                      EvalCase{"AI(3;1)", 100, 0}, EvalCase{"AI(4;1)", 0, 23}, EvalCase{"AI(1;4)", 4, 28},
                      EvalCase{"DI(1;4)", 0, 0}, EvalCase{"AI(1;5)", 0, 23}, EvalCase{"AI(1;5)+AI(1;4)", 4, 23},
                      EvalCase{"AI(1;-0.6)", 0, 23}, EvalCase{"AI(1;-5)", 0, 23}, EvalCase{"AI(1;41)", 0, 23},
                      EvalCase{"AI(1;40.4)", 0, 0}, EvalCase{"DI(1;15)", 0, 23}, EvalCase{"MI(1;9)", 0, 23},
                      EvalCase{"AI(1;1E300)", 0, 23}, EvalCase{"AI(1;-1E300)", 0, 23}, EvalCase{"AI(1;ln(0))", 1, 24},
                      EvalCase{"AI(1;(-8)^(1/3))", 0, 23}, EvalCase{"AI((-8)^(1/3);1)", 0, 23},
                      EvalCase{"AI(1E300;1)", 0, 23}, EvalCase{"AI(1;exp(1000))", 0, 23}, EvalCase{"MI(1;2)", 0, 22},
                      EvalCase{"MI(1;1.6)", 0, 22}));

// Finite bounds are clipped to the existing channels, and an infinite one or a NaN is refused.
// Unlike a single read, a bound loses its fraction: 2.9 starts at MI2, the formula's own channel,
// hence error 22. avgAI(1;1;3) divides by 3 because the average counts AI2 as 0, while minAI
// leaves AI2 out and gives 1. A range whose start lies above its end is empty and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Ranges, FormulaEval,
    ::testing::Values(EvalCase{"sumAI(1;1;3)", 4, 0}, EvalCase{"avgAI(1;1;3)", 4.0 / 3, 0},
                      EvalCase{"minAI(1;1;3)", 1, 0}, EvalCase{"maxAI(1;1;3)", 3, 0}, EvalCase{"avgAI(1;4;5)", 4, 0},
                      EvalCase{"maxAI(1;5;3)", 0, 0}, EvalCase{"sumAI(1;1;1E9)", 4, 0},
                      EvalCase{"sumAI(1;-1E300;1E300)", 4, 0}, EvalCase{"sumAI(99;1;3)", 4, 0},
                      // A bound that is not a number names no channel, as in a single read.
                      EvalCase{"sumAI(1;(-8)^(1/3);3)", 0, 23}, EvalCase{"sumAI(1;(-8)^(1/3);(-8)^(1/3))", 0, 23},
                      EvalCase{"maxDI(1;1;exp(1000))", 0, 23}, EvalCase{"avgMI(1;-exp(1000);3)", 0, 23},
                      EvalCase{"sumDI(1;1;14)", 1, 0}, EvalCase{"sumMI(1;3;8)", 30, 0}, EvalCase{"sumMI(1;1;8)", 0, 22},
                      EvalCase{"maxMI(1;2.9;3)", 0, 22}, EvalCase{"sumMI(1;3;1E9)", 30, 0}));

TEST(FormulaChannels, DigitalAndMathRangesTestStatusBits) {
    FormulaHarness harness;
    harness.channels.Set(F::kDigital, 1, 5, 0x0001);  // included: bits 0x02 and 0x04 clear
    harness.channels.Set(F::kDigital, 2, 7, 0x0002);  // left out
    harness.channels.Set(F::kDigital, 3, 9, 0x0200);  // included in min/max/sum, not in the average
    EXPECT_EQ(harness.Run("sumDI(1;1;3)").value, 14);
    // The average goes by another bit than the sum: it takes DI1 and DI2, (5 + 7) / 2 = 6, and
    // skips DI3 for 0x0200, while the sum takes DI1 and DI3, 5 + 9 = 14.
    EXPECT_EQ(harness.Run("avgDI(1;1;3)").value, 12.0 / 2);
    EXPECT_EQ(harness.Run("minDI(1;1;3)").value, 5);
    EXPECT_EQ(harness.Run("maxDI(1;1;3)").value, 9);
}

TEST(FormulaChannels, AbsentChannelsAreSkippedOrInvalid) {
    FormulaHarness harness;
    harness.channels.Set(F::kAnalog, 1, 2);
    harness.channels.At(F::kAnalog, 2).present = false;
    harness.channels.Set(F::kAnalog, 3, 6);
    // (2 + 6) / 2 = 4: an absent channel counts neither in the sum nor in the divisor. Read on its
    // own, it is an error instead.
    EXPECT_EQ(harness.Run("avgAI(1;1;3)").value, 4);
    const auto single = harness.Run("AI(1;2)");
    EXPECT_EQ(single.evalError, CFormelParser::kErrInvalidInput);
    EXPECT_EQ(single.value, 0);
}

TEST(FormulaChannels, RangeOverHugeNumbersReadsOnlyExistingChannels) {
    FormulaHarness harness;
    harness.channels.reads = 0;
    harness.Run("sumAI(1;1;1E9)+avgDI(1;-1E9;1E9)+maxMI(1;1;1E300)");
    // One read for each of the 40 analog, 14 digital and 8 math channels. The bounds have to be
    // clipped before the loop, or it would run through a thousand million numbers.
    EXPECT_EQ(harness.channels.reads.load(), 40 + 14 + 8);
}

TEST(FormulaChannels, TotalSelectorChoosesTheTotalOrTheLastQuantity) {
    FormulaHarness harness;
    harness.channels.At(F::kDigital, 2).total = 50;
    harness.channels.At(F::kDigital, 2).quantity = 2;
    EXPECT_EQ(harness.Run("DI(3;2)").value, 50);
    // From 2 on, signal 3 stands for the last quantity instead of the total. The selector only
    // rises, so the 0 on the next line has no effect, and ResetConstants is the way back to 1.
    harness.parser.RaiseTotalSelector(2);
    harness.parser.RaiseTotalSelector(0);  // never lowered
    EXPECT_EQ(harness.parser.GetTotalSelector(), 2);
    EXPECT_EQ(harness.Run("DI(3;2)").value, 2);
    harness.parser.ResetConstants();  // a new setup starts from 1 again
    EXPECT_EQ(harness.Run("DI(3;2)").value, 50);
}

TEST(FormulaChannels, NullCodeAndNoMeasurement) {
    CFormelParser parser;
    std::uint16_t error = 0;
    // A null code is reported both through the pointer and by GetError, and the value is 0.
    EXPECT_EQ(parser.EvaluateForChannel(TFormulaCode{}, 0, &error), 0);
    EXPECT_EQ(error, CFormelParser::kErrEmptyFunction);
    EXPECT_EQ(parser.GetError(), CFormelParser::kErrEmptyFunction);
    std::uint16_t length = 0;
    std::int16_t position = 0;
    TFormulaCode code = parser.Compile("AI(1;1)+sumAI(1;1;40)", "", length, position);
    EXPECT_EQ(parser.EvaluateForChannel(code, 0, &error), 0);
    // Without SetMeasurement a read has no source of channels; it gives 0 and an error and must
    // not follow a null pointer.
    EXPECT_EQ(error, CFormelParser::kErrInvalidInput);
    parser.Release(code);
    // The evaluation error above came back through the pointer alone; GetError stays at 0 after
    // the successful compile.
    EXPECT_EQ(parser.GetError(), 0);
}

TEST(FormulaChannels, DamagedCodeIsReportedNotRun) {
    FormulaHarness harness;
    // Code made by hand: 'C' with a two-byte index loads from this one-entry table, and a 0 in the
    // place of an operator ends the code. Index bytes may be 0 too, so the evaluator has to step
    // over them whole.
    const double table[1] = {1.0};
    std::uint8_t badOperator[] = {'C', 0, 0, '?', 0};
    std::uint8_t twoValues[] = {'C', 0, 0, 'C', 0, 0, 0};
    std::uint8_t missingOperand[] = {'+', 0};
    std::uint8_t badRow[] = {'F', 200, 0};
    EXPECT_EQ(harness.parser.Evaluate(TFormulaCode{badOperator, table}), 0);
    EXPECT_EQ(harness.parser.GetError(), CFormelParser::kErrInvalidOperator);
    // Two loads and no operator leave two values where one is expected. The damage is reported,
    // yet the value 1 is still returned, so a caller has to look at the error and not just at the
    // number.
    EXPECT_EQ(harness.parser.Evaluate(TFormulaCode{twoValues, table}), 1);
    EXPECT_EQ(harness.parser.GetError(), CFormelParser::kErrBufferDamaged);
    // The + finds no operands, so the evaluator has to check how many values it holds before
    // taking any.
    EXPECT_EQ(harness.parser.Evaluate(TFormulaCode{missingOperand, table}), 0);
    EXPECT_EQ(harness.parser.GetError(), CFormelParser::kErrBufferDamaged);
    // 200 lies outside the function table and has to be refused before it is used as an index.
    EXPECT_EQ(harness.parser.Evaluate(TFormulaCode{badRow, table}), 0);
    EXPECT_EQ(harness.parser.GetError(), CFormelParser::kErrInvalidOperator);
}

}  // namespace

// Formula compiler: operator order, numbers, error codes with their
// positions, folding, the constant table, the code size and the dump file.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "FormulaHarness.hpp"
#include "TempWorkingFolder.hpp"

namespace {

// Feeds formula texts to the compiler and checks the result, the error code with its position, the
// constant table and the dump. The table-driven suites go through FormulaHarness::Run, which
// compiles and evaluates in one step; the single tests call Compile themselves and pair it with
// Release, because constants outlive the code that uses them. SaveConstants and RestoreConstants
// bracket a trial compile, and ResetConstants empties the table. TempWorkingFolder has moved the
// program to a temporary folder before main, so the dump tests work on a file of their own.
struct ValueCase {
    const char* text;
    double value;
};

class FormulaValues : public ::testing::TestWithParam<ValueCase> {};

// A compile error ends the case at once, since the value of a formula that did not compile says
// nothing about operator order.
TEST_P(FormulaValues, EvaluatesAsTheLanguageOrdersIt) {
    FormulaHarness harness;
    const auto outcome = harness.Run(GetParam().text);
    ASSERT_EQ(outcome.compileError, 0) << "at " << outcome.position;
    EXPECT_EQ(outcome.evalError, 0);
    EXPECT_DOUBLE_EQ(outcome.value, GetParam().value);
}

// Several rows differ from common languages. Powers group from the left: 2^3^2 is (2^3)^2 = 64. A
// leading minus applies after the power, so -2^2 is -4. Comparisons bind tighter than addition:
// 1+3>2 is 1+(3>2) = 2, and only (1+3)>2 gives 1.
INSTANTIATE_TEST_SUITE_P(Precedence, FormulaValues,
                         ::testing::Values(ValueCase{"1+2*3", 7}, ValueCase{"2^3^2", 64}, ValueCase{"-2^2", -4},
                                           ValueCase{"1+3>2", 2}, ValueCase{"(1+3)>2", 1}, ValueCase{"3>2&&1", 1},
                                           ValueCase{"(3>2)&&(1>0)", 1}, ValueCase{"0||1&&0", 0},
                                           ValueCase{"2*(-3)", -6}, ValueCase{"10-4-3", 3}, ValueCase{"12/3/2", 2},
                                           ValueCase{"1<>2", 1}, ValueCase{"2<=2", 1}, ValueCase{"3>=4", 0},
                                           ValueCase{"2=2", 1}, ValueCase{" ( 1 + 2 ) * 3 ", 9},
                                           ValueCase{"sin (0)", 0}, ValueCase{"-(2+3)", -5}));

// Blanks may stand around operands, also before a leading minus.
INSTANTIATE_TEST_SUITE_P(BlanksBeforeALeadingMinus, FormulaValues,
                         ::testing::Values(ValueCase{" -3", -3}, ValueCase{"( -3)", -3}, ValueCase{"abs( -3)", 3},
                                           ValueCase{"2*( -3)", -6}, ValueCase{"1 - -3", 4}, ValueCase{"1 + -3", -2},
                                           ValueCase{"2* (-3)", -6}, ValueCase{"- 3", -3}, ValueCase{"1 -3", -2},
                                           ValueCase{" - 2^2", -4}));

// A comma is a decimal sign like the point, which is why arguments are separated by semicolons. A
// number too small for a double becomes 0 without an error, whereas 1E999 in the error table is
// refused.
INSTANTIATE_TEST_SUITE_P(Numbers, FormulaValues,
                         ::testing::Values(ValueCase{"1,5+1", 2.5}, ValueCase{"1E-3", 0.001}, ValueCase{"2.5E+2", 250},
                                           ValueCase{".5", 0.5}, ValueCase{"5.", 5}, ValueCase{"1E-400", 0},
                                           ValueCase{"007", 7}));

struct ErrorCase {
    const char* text;
    std::uint16_t error;
    std::int16_t position;
};
// GoogleTest finds PrintTo through the namespace of its argument, so it has to stand beside the
// struct. A failing case then shows its formula instead of the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }
void PrintTo(const ValueCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class FormulaErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FormulaErrors, FailsWithCodeAndPosition) {
    FormulaHarness harness;
    const auto outcome = harness.Run(GetParam().text);
    EXPECT_EQ(outcome.compileError, GetParam().error);
    EXPECT_EQ(outcome.position, GetParam().position);
    // A failed compile reports length 0, so no part of the code counts as usable.
    EXPECT_EQ(outcome.length, 0);
}

// Positions count from 0 and name the character where reading stopped, such as the surplus 4 at
// index 9 of if(1;2;3;4), or the place behind the end, as in "1+" with 2. Errors found after
// reading have position -1: 1/0 fails in folding. AI(1,3) has a single argument, 1.3, and so one
// too few. Names are case-sensitive, and the exponent needs a capital E.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormulaErrors,
    ::testing::Values(ErrorCase{"2*-3", 13, 2}, ErrorCase{"2^-1", 13, 2}, ErrorCase{"1e-3", 11, 1},
                      ErrorCase{"x+1", 11, 0}, ErrorCase{"AI(1,3)", 19, 5}, ErrorCase{"pi", 17, 2},
                      ErrorCase{"pi(1)", 18, 3}, ErrorCase{"sin()", 13, 4}, ErrorCase{"sin(1;2)", 18, 6},
                      ErrorCase{"AI(1)", 19, 3}, ErrorCase{"foo(1)", 2, 0}, ErrorCase{"Sin(1)", 2, 0},
                      ErrorCase{"(1+2", 14, 3}, ErrorCase{"1+2)", 14, 3}, ErrorCase{"", 13, 0}, ErrorCase{"   ", 16, 0},
                      ErrorCase{"1+", 13, 2}, ErrorCase{"+1", 13, 0}, ErrorCase{"1==2", 13, 2},
                      ErrorCase{"1/0", 20, -1}, ErrorCase{"1E999", 16, 0}, ErrorCase{"1.2.3", 16, 0},
                      ErrorCase{"AI(1;)", 13, 5}, ErrorCase{"if(1;2;3;4)", 18, 9}, ErrorCase{"sin 1", 17, 4},
                      ErrorCase{"AI(1;1)X", 17, 2}, ErrorCase{"AI(1;1)x", 11, 7}, ErrorCase{"1+\x80", 16, 2},
                      ErrorCase{"\xff", 16, 0}, ErrorCase{"sin\xe9(1)", 17, 3}, ErrorCase{"a\xe9", 11, 0},
                      ErrorCase{"_ab(1)", 2, 0}, ErrorCase{"_x(1)", 11, 1}, ErrorCase{"--1", 13, 1},
                      ErrorCase{"3*(1+)", 13, 5},
                      // A blank between "pi" and '(' is not counted as a call by the size
                      // estimate: two such constants overrun it.
                      ErrorCase{"pi ()&&pi ()", 12, -1}));

TEST(FormulaCompile, ConstantPiecesFoldToOneConstant) {
    FormulaHarness harness;
    std::uint16_t length = 0;
    std::int16_t position = 0;
    // Each text works on constants alone, including pi(), a call without arguments, so the
    // compiler computes it at once and one load remains: one byte for 'C' and two for the index.
    for (const char* text : {"pi()", "1+2*3", "-(4)", "2^0.5", "7%3", "1<2"}) {
        TFormulaCode code = harness.parser.Compile(text, "", length, position);
        ASSERT_NE(code.code, nullptr) << text;
        EXPECT_EQ(length, 3) << text;  // 'C' and its index
        EXPECT_EQ(code.code[0], 'C') << text;
        harness.parser.Release(code);
    }
    // Six formulas leave six entries: the inner numbers of a folded formula do not stay, and
    // Release does not give the final constant back.
    EXPECT_EQ(harness.parser.GetConstantCount(), 6);
    // Calls with arguments and the comparisons <>, <=, >=, &&, || stay.
    TFormulaCode code = harness.parser.Compile("1<=2", "", length, position);
    // Two loads of 3 bytes and one operator byte: 1<=2 is not folded although both sides are
    // constant.
    EXPECT_EQ(length, 3 + 3 + 1);
    harness.parser.Release(code);
    // Release takes the code by reference and clears both pointers, so the caller is not left with
    // a dangling one.
    EXPECT_EQ(code.code, nullptr);
    EXPECT_EQ(code.constants, nullptr);
}

TEST(FormulaCompile, DivisionByZeroFailsOnlyWhenConstant) {
    FormulaHarness harness;
    // The dividend comes from a channel, so nothing folds and the zero divisor is first noticed
    // during evaluation, which reports the error and gives 0. The constant 1/0 in the error table
    // already fails in the compiler.
    auto outcome = harness.Run("AI(1;1)/0");
    EXPECT_EQ(outcome.compileError, 0);
    EXPECT_EQ(outcome.evalError, CFormelParser::kErrDivisionByZero);
    EXPECT_EQ(outcome.value, 0.0);
}

TEST(FormulaCompile, OnlyTheFirst200CharactersCount) {
    FormulaHarness harness;
    std::string text = "1";
    while (text.size() < 199) text += "+1";  // 199 characters, value 100
    // Turns the last "+1" into "+10": 1 + 98 ones + 10 = 109. A limit one character shorter would
    // give 100, and reading further would meet the 50 plus signs and fail for want of an operand.
    text += "0";                             // 200th character: the last term reads 10
    const std::string longer = text + std::string(50, '+');
    ASSERT_EQ(longer.size(), 250u);
    const auto outcome = harness.Run(longer);
    EXPECT_EQ(outcome.compileError, 0);
    EXPECT_DOUBLE_EQ(outcome.value, 109);
}

TEST(FormulaCompile, TrialCompileGivesItsConstantsBack) {
    FormulaHarness harness;
    std::uint16_t length = 0;
    std::int16_t position = 0;
    TFormulaCode kept = harness.parser.Compile("AI(1;1)*2", "", length, position);
    const auto before = harness.parser.GetConstantCount();
    // The numbers 1, 1 and 2 take three entries, so equal constants are not shared.
    EXPECT_EQ(before, 3);
    harness.parser.SaveConstants();
    TFormulaCode trial = harness.parser.Compile("AI(1;2)+AI(1;3)+5", "", length, position);
    EXPECT_GT(harness.parser.GetConstantCount(), before);
    // The trial code is released before its constants are taken back, so no code remains that
    // points at entries about to be reused.
    harness.parser.Release(trial);
    harness.parser.RestoreConstants();
    EXPECT_EQ(harness.parser.GetConstantCount(), before);
    harness.channels.Set(IFormulaChannels::kAnalog, 1, 21);
    // 21 * 2 = 42 shows that the kept formula still finds its three constants after the table was
    // cut back to them.
    EXPECT_DOUBLE_EQ(harness.parser.Evaluate(kept), 42);
    harness.parser.Release(kept);
    harness.parser.ResetConstants();
    EXPECT_EQ(harness.parser.GetConstantCount(), 0);
}

// 300 constants over several formulas: indices above 255 address the right
// entries.
TEST(FormulaCompile, ThreeHundredConstantsEvaluateCorrectly) {
    FormulaHarness harness;
    std::uint16_t length = 0;
    std::int16_t position = 0;
    TFormulaCode codes[8];
    double expected[8];
    int number = 1;
    for (int f = 0; f < 8; ++f) {
        // 16 terms of three constants each; the channel reads keep them apart.
        std::string text = "0";
        // The leading 0 and 16 terms of three make 49 constants per formula, 392 in all. The sixth
        // formula covers indices 245 to 293 and so crosses 255, where one index byte would no
        // longer do.
        expected[f] = 0;
        for (int k = 0; k < 16; ++k, ++number) {
            text += "+" + std::to_string(number) + "*AI(1;1)";
            expected[f] += number;
        }
        // A longer text would be cut at 200 characters and give another sum. The longest, with
        // three-digit numbers, has 1 + 16 * 12 = 193.
        ASSERT_LE(text.size(), 200u);
        codes[f] = harness.parser.Compile(text.c_str(), "", length, position);
        ASSERT_NE(codes[f].code, nullptr) << f << " " << harness.parser.GetError() << " at " << position;
    }
    EXPECT_GE(harness.parser.GetConstantCount(), 300);
    harness.channels.Set(IFormulaChannels::kAnalog, 1, 1.0);
    // Evaluates after all eight are compiled, so constants added later must not have disturbed the
    // earlier formulas. With AI1 at 1 the first one gives 1 + 2 + ... + 16 = 136.
    for (int f = 0; f < 8; ++f) {
        EXPECT_DOUBLE_EQ(harness.parser.Evaluate(codes[f]), expected[f]) << f;
        harness.parser.Release(codes[f]);
    }
}

TEST(FormulaCompile, FullConstantTableIsError15) {
    FormulaHarness harness;
    std::uint16_t length = 0;
    std::int16_t position = 0;
    // Uses five constants, an odd number. Each AI(1;1) below adds two, so the count stays odd and
    // the loop can stop with exactly one entry free.
    TFormulaCode odd = harness.parser.Compile("if(AI(1;1);1;AI(1;1))", "", length, position);
    harness.parser.Release(odd);
    while (harness.parser.GetConstantCount() < CFormelParser::kConstantCapacity - 1) {
        TFormulaCode code = harness.parser.Compile("AI(1;1)", "", length, position);
        ASSERT_NE(code.code, nullptr);
        harness.parser.Release(code);
    }
    TFormulaCode code = harness.parser.Compile("AI(2;3)", "", length, position);
    EXPECT_EQ(code.code, nullptr);
    EXPECT_EQ(harness.parser.GetError(), CFormelParser::kErrTooManyConstants);
    // The 2 at index 3 still gets the last entry; the 3 at index 5 finds the table full.
    EXPECT_EQ(position, 5);
}

TEST(FormulaCompile, DeepParenthesesAndLongChains) {
    FormulaHarness harness;
    // 99 levels fill 199 characters; 100 levels need 201, and the cut at 200
    // leaves one ')' missing.
    EXPECT_EQ(harness.Run(std::string(99, '(') + "1" + std::string(99, ')')).value, 1);
    // 201 characters are cut to 200, which drops the last ')'. The error points at index 199, the
    // last character that was kept.
    const auto cut = harness.Run(std::string(100, '(') + "1" + std::string(100, ')'));
    EXPECT_EQ(cut.compileError, CFormelParser::kErrBrackets);
    EXPECT_EQ(cut.position, 199);
    EXPECT_EQ(harness.Run(std::string(200, '-')).compileError, CFormelParser::kErrMissingOperand);
}

TEST(FormulaCompile, DumpFileListsEveryCompiledFormula) {
    // Removes what earlier tests left behind, so the content compared below comes from this
    // harness alone.
    std::remove(TempWorkingFolder::DumpFile().c_str());
    FormulaHarness harness;  // construction deletes the dump
    EXPECT_STREQ(harness.parser.GetDumpPath(), TempWorkingFolder::DumpFile().c_str());
    harness.Run("1+2*AI(1;1)");
    harness.Run("1+");  // failed compiles are not listed
    harness.Run("(1<=2)&&(-AI(1;3)%2)");
    // The parser still exists while the file is read, so each listing has to be in the file by the
    // end of its compile.
    std::ifstream file(TempWorkingFolder::DumpFile());
    std::stringstream content;
    content << file.rdbuf();
    const std::string rule(67, '-');
    // The listing follows the order of evaluation, operands before their operator: in the first
    // formula the channel read comes before * and +. U is the leading minus; it stands before the
    // 2 and the %, so -AI(1;3)%2 negates first and then takes the remainder.
    EXPECT_EQ(content.str(), rule + "\n1+2*AI(1;1)\n" + rule + "\n\nStack\n-----\n" +
                                 "C  1.000\nC  2.000\nC  1.000\nC  1.000\nAI\n*\n+\n" + rule +
                                 "\n(1<=2)&&(-AI(1;3)%2)\n" + rule + "\n\nStack\n-----\n" +
                                 "C  1.000\nC  2.000\n<=\nC  1.000\nC  3.000\nAI\nU\nC  2.000\n%\n&&\n");
}

// Only the measurement's parser owns the dump: an editor's parser neither
// deletes it nor adds its trial compiles.
TEST(FormulaCompile, AnEditorParserLeavesTheDumpAlone) {
    std::remove(TempWorkingFolder::DumpFile().c_str());
    FormulaHarness harness;
    harness.Run("1+2");
    const auto dump = [] {
        std::ifstream file(TempWorkingFolder::DumpFile());
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    };
    const std::string before = dump();
    // An empty dump would make the comparison at the end pass without showing anything.
    ASSERT_FALSE(before.empty());
    CFormelParser editor(CFormelParser::Role::kEditor);
    EXPECT_STREQ(editor.GetDumpPath(), "");
    std::uint16_t length = 0;
    std::int16_t position = 0;
    TFormulaCode code = editor.Compile("3*4", "", length, position);
    EXPECT_EQ(editor.GetError(), 0);
    editor.Release(code);
    EXPECT_EQ(dump(), before);
}

}  // namespace

// Formula parser: the evaluator, the function table and the channel reads.

#include <cmath>
#include <cstring>

#include "firmware/measurement/CFormelParser.hpp"
#include "firmware/measurement/detail/FormulaContexts.hpp"

using namespace formula_detail;

namespace {

using Family = IFormulaChannels::Family;
using Context = CFormelParser::EvalContext;

// These two flags sit in the high byte of a channel's status word. A single read tests both of
// them, while in a range read only the averages look at the invalid flag by name.
constexpr std::uint16_t kStatusSubstitute = 0x0100;
constexpr std::uint16_t kStatusInvalid = 0x0200;

// A NaN operand counts as below and equal at once.
double Less(double a, double b) { return (std::isnan(a) || std::isnan(b) || a < b) ? 1.0 : 0.0; }
// This is the exact opposite of LessEqual, NaN included: a NaN operand gives 0 here and 1 there.
// Less and GreaterEqual, and Equal and NotEqual, pair up in the same way, so a change to one of a
// pair has to be mirrored in the other.
double Greater(double a, double b) { return (!std::isnan(a) && !std::isnan(b) && a > b) ? 1.0 : 0.0; }
double LessEqual(double a, double b) { return (std::isnan(a) || std::isnan(b) || a <= b) ? 1.0 : 0.0; }
double GreaterEqual(double a, double b) { return (!std::isnan(a) && !std::isnan(b) && a >= b) ? 1.0 : 0.0; }
double Equal(double a, double b) { return (std::isnan(a) || std::isnan(b) || a == b) ? 1.0 : 0.0; }
double NotEqual(double a, double b) { return (!std::isnan(a) && !std::isnan(b) && a != b) ? 1.0 : 0.0; }

// Remainder with the divisor's sign when the operands' signs differ.
double Modulo(double a, double b) {
    // A zero divisor yields a plain 0 and raises no error, unlike the '/' operator. Both the '%'
    // operator and the mod function come through here.
    if (b == 0.0) return 0.0;
    const double remainder = std::fmod(a, b);
    // std::fmod takes the sign of the dividend, so the divisor is added when the signs differ. For
    // -7 and 3 fmod gives -1 and the result is 2; for 7 and -3 it gives 1 and the result is -2.
    return ((a >= 0.0) == (b >= 0.0)) ? remainder : remainder + b;
}

double FnExp(Context&, const double* x) { return std::exp(x[0]); }
double FnLn(Context& c, const double* x) {
    // The negated comparison also catches NaN, for which x > 0 is false. The comma expression
    // records the error and hands back 0.0, and Run carries on with the rest of the formula using
    // that value.
    if (!(x[0] > 0.0)) return c.Fail(CFormelParser::kErrLogarithm), 0.0;
    return std::log(x[0]);
}
double FnLog(Context& c, const double* x) {
    if (!(x[0] > 0.0)) return c.Fail(CFormelParser::kErrLogarithm), 0.0;
    return std::log10(x[0]);
}
double FnSin(Context&, const double* x) { return std::sin(x[0]); }
double FnCos(Context&, const double* x) { return std::cos(x[0]); }
double FnTan(Context&, const double* x) { return std::tan(x[0]); }
double FnAsin(Context& c, const double* x) {
    // Written as a negated range test so that NaN fails it too and is reported instead of passing
    // through std::asin.
    if (!(x[0] >= -1.0 && x[0] <= 1.0)) return c.Fail(CFormelParser::kErrArcus), 0.0;
    return std::asin(x[0]);
}
double FnAcos(Context& c, const double* x) {
    if (!(x[0] >= -1.0 && x[0] <= 1.0)) return c.Fail(CFormelParser::kErrArcus), 0.0;
    return std::acos(x[0]);
}
double FnAtan(Context&, const double* x) { return std::atan(x[0]); }
double FnAbs(Context&, const double* x) { return std::fabs(x[0]); }
double FnSqrt(Context& c, const double* x) {
    if (x[0] < 0.0) return c.Fail(CFormelParser::kErrSquareRoot), 0.0;
    return std::sqrt(x[0]);
}
double FnPi(Context&, const double*) { return 3.141592653589793; }
// Run has computed all three arguments before this is called, so an error raised in the branch
// that is not chosen is still recorded. A NaN condition selects the third argument.
double FnIf(Context&, const double* x) { return (x[0] != 0.0 && !std::isnan(x[0])) ? x[1] : x[2]; }
// This works bit by bit on the integers: or(6, 1) is 7, whereas the '|' operator gives just 1 or
// 0. The and function differs from '&' likewise: and(6, 1) is 0, but 6 & 1 is 1.
double FnOr(Context&, const double* x) { return TruncToInt32(x[0]) | TruncToInt32(x[1]); }
double FnAnd(Context&, const double* x) { return TruncToInt32(x[0]) & TruncToInt32(x[1]); }
double FnNot(Context&, const double* x) { return TruncToInt32(x[0]) == 0 ? 1.0 : 0.0; }
double FnGt(Context&, const double* x) { return Greater(x[0], x[1]); }
double FnGe(Context&, const double* x) { return GreaterEqual(x[0], x[1]); }
double FnLs(Context&, const double* x) { return Less(x[0], x[1]); }
double FnLe(Context&, const double* x) { return LessEqual(x[0], x[1]); }
double FnEq(Context&, const double* x) { return Equal(x[0], x[1]); }
double FnNe(Context&, const double* x) { return NotEqual(x[0], x[1]); }
double FnMod(Context&, const double* x) { return Modulo(x[0], x[1]); }
double FnAI(Context& c, const double* x) { return c.ReadChannel(IFormulaChannels::kAnalog, x[0], x[1]); }
double FnDI(Context& c, const double* x) { return c.ReadChannel(IFormulaChannels::kDigital, x[0], x[1]); }
double FnMI(Context& c, const double* x) { return c.ReadChannel(IFormulaChannels::kMath, x[0], x[1]); }

// Range functions: what they make of the included values.
enum RangeKind { kSum = 0, kAverage = 1, kMinimum = 2, kMaximum = 3 };
// One template serves all twelve range rows of the table. The bounds are the second and third
// formula arguments, which is why x[1] and x[2] are passed on.
template <Family family, RangeKind kind>
double FnRange(Context& c, const double* x) {
    return c.ReadRange(family, kind, x[1], x[2]);
}
double FnRad(Context&, const double* x) { return x[0] * 3.14159265358979 * (1.0 / 180.0); }
double FnGrad(Context&, const double* x) { return x[0] * 180.0 * 0.318309886183791; }

constexpr Family kA = IFormulaChannels::kAnalog;
constexpr Family kD = IFormulaChannels::kDigital;
constexpr Family kM = IFormulaChannels::kMath;

}  // namespace

// The byte after an 'F' opcode is an index into this table, so compiled code is valid only for the
// order it was compiled with. The argument count must match what the handler reads from its array,
// and Run refuses a row with more than three. The table has to fill all kFunctionCount rows,
// because a missing one would be left with a null handler.
const CFormelParser::TFormulaFunction CFormelParser::kFunctions[kFunctionCount] = {
    {"exp", FnExp, 1},
    {"ln", FnLn, 1},
    {"log", FnLog, 1},
    {"sin", FnSin, 1},
    {"cos", FnCos, 1},
    {"tan", FnTan, 1},
    {"asin", FnAsin, 1},
    {"acos", FnAcos, 1},
    {"atan", FnAtan, 1},
    {"abs", FnAbs, 1},
    {"sqrt", FnSqrt, 1},
    {"pi", FnPi, 0},
    {"if", FnIf, 3},
    {"or", FnOr, 2},
    {"and", FnAnd, 2},
    {"not", FnNot, 1},
    {"gt", FnGt, 2},
    {"ge", FnGe, 2},
    {"ls", FnLs, 2},
    {"le", FnLe, 2},
    {"eq", FnEq, 2},
    {"ne", FnNe, 2},
    {"mod", FnMod, 2},
    {"AI", FnAI, 2},
    {"DI", FnDI, 2},
    {"MI", FnMI, 2},
    {"sumAI", FnRange<kA, kSum>, 3},
    {"avgAI", FnRange<kA, kAverage>, 3},
    {"minAI", FnRange<kA, kMinimum>, 3},
    {"maxAI", FnRange<kA, kMaximum>, 3},
    {"sumDI", FnRange<kD, kSum>, 3},
    {"avgDI", FnRange<kD, kAverage>, 3},
    {"minDI", FnRange<kD, kMinimum>, 3},
    {"maxDI", FnRange<kD, kMaximum>, 3},
    {"sumMI", FnRange<kM, kSum>, 3},
    {"avgMI", FnRange<kM, kAverage>, 3},
    {"minMI", FnRange<kM, kMinimum>, 3},
    {"maxMI", FnRange<kM, kMaximum>, 3},
    {"rad", FnRad, 1},
    {"grad", FnGrad, 1},
};

// A single read: kind k and channel number n (rounded to the nearest
// channel, halves upwards). A number that names no channel of the family
// (non-finite, or outside it) reads as an invalid input.
double CFormelParser::EvalContext::ReadChannel(IFormulaChannels::Family family, double kind, double number) {
    // Adding 0.5 before truncating rounds the kind: 1.4 becomes 1 and 2.5 becomes 3.
    const int readKind = TruncToInt32(kind + 0.5);
    if (!std::isfinite(number)) return Fail(kErrInvalidInput), 0.0;
    // Channel numbers in formulas start at 1 and indexes at 0, so subtracting 0.5 and truncating
    // rounds and shifts in one step: 3 becomes 2.5 and then index 2, while 3.5 becomes index 3,
    // which is channel 4.
    const int index = TruncToInt32(number - 0.5);
    // A math channel that read itself would depend on its own result. The test comes before the
    // look at the measurement, so the recursion is reported even when no measurement is attached.
    if (family == IFormulaChannels::kMath && ownChannel >= 0 && index == ownChannel) {
        return Fail(kErrRecursive), 0.0;
    }
    const IFormulaChannels* channels = parser.measurement;
    if (index < 0 || index >= IFormulaChannels::FamilySize(family) || channels == nullptr) {
        return Fail(kErrInvalidInput), 0.0;
    }

    double value = 0.0;
    std::uint16_t status = 0;
    bool present = false;
    // Kind 1 is accepted for every family, kind 2 only for digital and math channels; an analog
    // read of kind 2 ends in the invalid input error below.
    if (readKind == 1 || (readKind == 2 && family != IFormulaChannels::kAnalog)) {
        present = channels->GetValue(family, index, &value, &status);
    } else if (readKind == 3) {
        // The selector starts at 1, so value kind 9 is requested until RaiseTotalSelector has
        // lifted it to 2 or more.
        const std::uint32_t valueKind = parser.totalSelector <= 1 && parser.totalSelector >= 0 ? 9 : 10;
        present = channels->GetKindValue(family, index, valueKind, &value, &status);
    } else {
        return Fail(kErrInvalidInput), 0.0;
    }
    if (!present || (status & kStatusInvalid) != 0) return Fail(kErrInvalidInput), 0.0;
    // A substitute value is still returned, with the error recorded beside it. Digital channels
    // are exempt from this error.
    if (family != IFormulaChannels::kDigital && (status & kStatusSubstitute) != 0) Fail(kErrSubstitute);
    return value;
}

// A range read over channel numbers first to last, clamped to the family's
// channels before the loop; only existing channels are read. A bound that is
// not a number names no channel, as in a single read.
double CFormelParser::EvalContext::ReadRange(IFormulaChannels::Family family, int functionKind, double first,
                                             double last) {
    if (!std::isfinite(first) || !std::isfinite(last)) return Fail(kErrInvalidInput), 0.0;
    if (family == IFormulaChannels::kMath && ownChannel >= 0) {
        // The own channel is turned into a number starting at 1 to compare with the bounds. For
        // own index 2 the number is 3, so avgMI over 2 to 5 fails as a whole instead of leaving
        // out that one channel.
        const std::int64_t ownNumber = ownChannel + 1;
        if (TruncToInt32(first) <= ownNumber && ownNumber <= TruncToInt32(last)) return Fail(kErrRecursive), 0.0;
    }
    const IFormulaChannels* channels = parser.measurement;
    const int size = IFormulaChannels::FamilySize(family);
    int from = TruncToInt32(first - 0.5);
    int to = TruncToInt32(last - 0.5);
    // Clamping keeps a huge bound from running the loop over numbers without a channel. If the
    // first bound lies above the last, the loop does not run and the result is 0.0 without an
    // error.
    if (from < 0) from = 0;
    if (to > size - 1) to = size - 1;
    if (channels == nullptr) return 0.0;

    double sum = 0.0;
    double extreme = 0.0;
    int included = 0;
    for (int index = from; index <= to; ++index) {
        double value = 0.0;
        std::uint16_t status = 0;
        if (!channels->GetValue(family, index, &value, &status)) continue;
        bool include;
        // The test depends on the function as well as the family. An analog value with just the
        // substitute flag set is counted by avgAI but left out by sumAI, minAI and maxAI, which
        // demand a status of zero.
        if (functionKind == kAverage) {
            include = (status & kStatusInvalid) == 0;
        } else if (family == IFormulaChannels::kAnalog) {
            include = status == 0;
        } else {
            include = (status & 0x0006) == 0;
        }
        if (!include) continue;
        sum += value;
        // The first included value seeds the extreme. Starting the comparison from 0 instead would
        // make the maximum of -5 and -3 come out as 0, not -3.
        if (included == 0 || (functionKind == kMinimum && value < extreme) ||
            (functionKind == kMaximum && value > extreme)) {
            extreme = value;
        }
        ++included;
    }
    // Nothing included gives 0.0 without an error and keeps the average from dividing by zero.
    if (included == 0) return 0.0;
    switch (functionKind) {
        case kSum:
            return sum;
        case kAverage:
            return sum / included;
        default:
            return extreme;
    }
}

double CFormelParser::Evaluate(const TFormulaCode& formula) {
    EvalContext context(*this);
    // A formula without its own constants uses the parser's table, so its code works only as long
    // as the entries it points to stay in place.
    const double result = Run(formula.code, formula.constants != nullptr ? formula.constants : constants, context);
    error = context.error;
    return result;
}

double CFormelParser::EvaluateForChannel(const TFormulaCode& formula, int channelIndex, std::uint16_t* errorOut) {
    // Passing the channel index is what lets ReadChannel and ReadRange detect a formula that reads
    // its own channel.
    EvalContext context(*this, channelIndex);
    const double result = Run(formula.code, formula.constants != nullptr ? formula.constants : constants, context);
    error = context.error;
    if (errorOut != nullptr) *errorOut = context.error;
    return result;
}

// A stack machine: operands are pushed, and operators and functions replace their operands with
// one result. Errors from handlers or a division by zero are noted in the context and the run goes
// on; only code that cannot be executed ends it early.
double CFormelParser::Run(const std::uint8_t* code, const double* table, EvalContext& context) const {
    if (code == nullptr) return context.Fail(kErrEmptyFunction), 0.0;
    double stack[kStackSize];
    int top = 0;  // number of values on the stack
    // The code is the compiler's own; these checks only keep a damaged code
    // from reaching outside the stack.
    auto damaged = [&]() { return context.Fail(kErrBufferDamaged), 0.0; };

    for (const std::uint8_t* pc = code;; ++pc) {
        const std::uint8_t op = *pc;
        if (op == 0) {
            // Well-formed code leaves exactly one value. Code that consists of the end mark alone
            // has none, so it fails and returns 0.0.
            if (top != 1) context.Fail(kErrBufferDamaged);
            return top > 0 ? stack[0] : 0.0;
        }
        switch (op) {
            case 'C':
                if (top >= kStackSize) return damaged();
                // The low byte comes first: bytes 44 and 1 give 44 + 256 = entry 300. Skipping two
                // bytes here and one in the loop header lands on the next opcode.
                stack[top++] = table[pc[1] | (pc[2] << 8)];
                pc += 2;
                continue;
            case 'V':
                if (top >= kStackSize || !IsLower(static_cast<char>(pc[1]))) return damaged();
                stack[top++] = variables[pc[1] - 'a'];
                ++pc;
                continue;
            case 'U':
                if (top < 1) return damaged();
                stack[top - 1] = -stack[top - 1];
                continue;
            case 'F': {
                const std::uint8_t row = *++pc;
                if (row >= kFunctionCount) return context.Fail(kErrInvalidOperator), 0.0;
                const TFormulaFunction& function = kFunctions[row];
                if (function.argumentCount > 3) return context.Fail(kErrRowTooManyArgs), 0.0;
                if (top < function.argumentCount) return damaged();
                // A function without arguments, such as pi, makes the stack grow and therefore
                // needs a free place. The others reuse the place of their first argument.
                if (function.argumentCount == 0 && top >= kStackSize) return damaged();
                top -= function.argumentCount;
                // After the subtraction, stack + top points at the first argument, with the rest
                // following in the order they were pushed. The result then overwrites that first
                // argument.
                stack[top] = function.handler(context, stack + top);
                ++top;
                continue;
            }
            default:
                break;
        }

        // This separates an unknown opcode from a known operator that lacks operands, as the two
        // have different error codes. The end mark 0 was handled above; strchr would otherwise
        // find it as the string's terminator.
        if (top < 2) {
            if (std::strchr("+-*/%^<>LG=N&|", op) == nullptr) return context.Fail(kErrInvalidOperator), 0.0;
            return damaged();
        }
        // The right operand was pushed last, so it lies on top: for 7 - 2, a is 7 and b is 2.
        const double a = stack[top - 2];
        const double b = stack[top - 1];
        double result;
        switch (op) {
            case '+':
                result = a + b;
                break;
            case '-':
                result = a - b;
                break;
            case '*':
                result = a * b;
                break;
            case '/':
                if (b == 0.0) {
                    context.Fail(kErrDivisionByZero);
                    result = 0.0;
                } else {
                    result = a / b;
                }
                break;
            case '%':
                result = Modulo(a, b);
                break;
            case '^':
                result = std::pow(a, b);
                break;
            case '<':
                result = Less(a, b);
                break;
            case '>':
                result = Greater(a, b);
                break;
            case 'L':
                result = LessEqual(a, b);
                break;
            case 'G':
                result = GreaterEqual(a, b);
                break;
            case '=':
                result = Equal(a, b);
                break;
            case 'N':
                result = NotEqual(a, b);
                break;
            case '&':
                result = (TruncToInt32(a) != 0 && TruncToInt32(b) != 0) ? 1.0 : 0.0;
                break;
            case '|':
                result = (TruncToInt32(a) != 0 || TruncToInt32(b) != 0) ? 1.0 : 0.0;
                break;
            default:
                return context.Fail(kErrInvalidOperator), 0.0;
        }
        // Two operands leave and one result enters, so the stack shrinks by one and the result
        // takes the left operand's place.
        --top;
        stack[top - 1] = result;
    }
}

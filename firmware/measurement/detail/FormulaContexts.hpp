#pragma once
// The per-call state of the formula parser's compile and evaluation; private
// to the parser's sources.

#include <cstdint>

#include "firmware/measurement/CFormelParser.hpp"
#include "firmware/measurement/IFormulaChannels.hpp"

// One evaluation: its first error and the math channel being evaluated.
struct CFormelParser::EvalContext {
    explicit EvalContext(const CFormelParser& owner, int channel = -1) : parser(owner), ownChannel(channel) {}

    // The first error of the call wins.
    void Fail(std::uint16_t code) {
        if (error == 0) error = code;
    }
    double ReadChannel(IFormulaChannels::Family family, double kind, double number);
    double ReadRange(IFormulaChannels::Family family, int functionKind, double first, double last);

    const CFormelParser& parser;
    std::uint16_t error = 0;
    int ownChannel;
};

// One compile: the working text, the code as it grows and the first error.
struct CFormelParser::CompileContext {
    explicit CompileContext(const CFormelParser& owner) : eval(owner) {}

    bool Fail(std::uint16_t code, int position) {
        if (error == 0) {
            error = code;
            errorPosition = position;
        }
        return false;
    }
    bool Emit(std::uint8_t byte) {
        if (codeLength >= static_cast<int>(sizeof code)) return Fail(kErrCodeSize, -1);
        code[codeLength++] = byte;
        return true;
    }

    char text[kMaxFormulaLength + 1] = {};
    int length = 0;
    // Every source character yields at most three code bytes (a one-digit
    // number), so this holds the code of any formula.
    std::uint8_t code[3 * kMaxFormulaLength + 8] = {};
    int codeLength = 0;
    std::uint16_t error = 0;
    int errorPosition = -1;
    EvalContext eval;  // folding evaluates constant pieces
};

namespace formula_detail {

inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Truncation toward zero into the 32-bit range: saturates beyond it, NaN is 0.
inline std::int32_t TruncToInt32(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace formula_detail

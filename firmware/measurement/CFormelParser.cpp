// Formula parser: construction, the compiler and its dump file.

#include "firmware/measurement/CFormelParser.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

#include "firmware/core/PrintF.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/measurement/detail/FormulaContexts.hpp"

using namespace formula_detail;

namespace {

bool IsIdentifierChar(char c) { return IsLetter(c) || IsDigitChar(c) || c == '_'; }

// Digits with at most one '.', at least one digit, optionally 'E', a sign
// and digits; the whole range must be the number.
bool IsNumber(const char* text, int start, int end) {
    // Accepts "1.5E-3" and ".5", but not "." (no digit), "1E" (no exponent digits) or "1.2.3". A
    // leading sign is not part of a number here; SplitExpression compiles it as a unary minus.
    int i = start;
    int digits = 0;
    bool dot = false;
    for (; i < end; ++i) {
        if (IsDigitChar(text[i])) {
            ++digits;
        } else if (text[i] == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i == end) return true;
    if (text[i] != 'E') return false;
    ++i;
    if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
    int exponentDigits = 0;
    for (; i < end && IsDigitChar(text[i]); ++i) ++exponentDigits;
    return exponentDigits > 0 && i == end;
}

// The value of a range that IsNumber accepted; false when it overflows.
bool ReadNumber(const char* text, int start, int end, double& value) {
    // from_chars ignores the locale, so the decimal point is '.' everywhere; Compile has already
    // replaced commas.
    const auto result = std::from_chars(text + start, text + end, value, std::chars_format::general);
    if (result.ec == std::errc()) return true;
    if (result.ec != std::errc::result_out_of_range) return false;
    // Out of range: an underflow reads as 0, an overflow is refused. The
    // decimal exponent of the first significant digit tells them apart.
    int i = start;
    int integerDigits = 0;
    int fractionDigits = 0;
    long magnitude = 0;
    bool significant = false;
    bool afterPoint = false;
    for (; i < end && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            afterPoint = true;
            continue;
        }
        if (afterPoint) {
            ++fractionDigits;
        } else {
            ++integerDigits;
        }
        if (text[i] != '0' && !significant) {
            significant = true;
            // Positive marks a first significant digit before the point, negative one behind it.
            // "0.001" gives -3, the power of ten of its first significant digit.
            magnitude = afterPoint ? -fractionDigits : integerDigits;  // adjusted below
        }
    }
    if (!significant) {
        value = 0.0;
        return true;
    }
    // "123" stored 1 and has 3 integer digits, which gives 2, as in 1.23E2.
    if (magnitude > 0) magnitude = integerDigits - magnitude;  // digits after the first significant one
    long exponent = 0;
    if (i < end) {
        ++i;
        const bool negative = text[i] == '-';
        if (text[i] == '+' || text[i] == '-') ++i;
        // The limit ends the loop at 999999 at the latest, so a long row of exponent digits cannot
        // overflow the variable.
        for (; i < end && exponent < 100000; ++i) exponent = exponent * 10 + (text[i] - '0');
        if (negative) exponent = -exponent;
    }
    // Only out-of-range numbers get here, so the sign of the sum is enough. "0.001E-330" gives
    // -333 and reads as 0; "1E400" gives 400 and is refused.
    if (magnitude + exponent < 0) {
        value = 0.0;
        return true;
    }
    return false;
}

// Code bytes reserved for a formula, by the device's counting rules. It
// counts a constant entry as two bytes (opcode and a one-byte index); the
// compiler checks the code against it on those terms.
int EstimateCodeSize(const char* text, int length) {
    // For "2*x+1" this finds 2 numbers, 2 operators and 1 name: 18 + 2 + 2 + 1 = 23. The compiled
    // code counts 8 bytes plus the terminator, so it fits. The result is a limit to compare with,
    // not the size of a buffer.
    int numbers = 0;
    int operators = 0;
    int calls = 0;
    int names = 0;
    auto startsRun = [&](int i) {
        const char c = text[i];
        if (IsDigitChar(c) || c == '.' || c == 'A') return true;
        // An exponent sign counts with the digits after it. The 'E' itself ends a run, so "1E-3"
        // counts as two numbers.
        return (c == '+' || c == '-') && i > 0 && text[i - 1] == 'E';
    };
    for (int i = 0; i < length; ++i) {
        if (startsRun(i)) {
            ++numbers;
            while (i + 1 < length && startsRun(i + 1)) ++i;
            continue;
        }
    }
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (std::strchr("+-*/^<>=%", c) != nullptr && c != '\0' && (i == 0 || text[i - 1] != 'E')) ++operators;
        if (IsLetter(c) && c != 'E') {
            const char next = i + 1 < length ? text[i + 1] : '\0';
            if (next == '(') {
                ++calls;
            } else if (!IsLetter(next)) {
                ++names;
            }
        }
    }
    return 9 * numbers + operators + 9 * calls + 2 * names + 1;
}

// The Part's size of the code: every constant entry counted with a one-byte
// index.
int CountedCodeSize(const std::uint8_t* code, int length) {
    // Steps by the real width of each entry, because operand bytes can have the same values as
    // opcodes. The code "C 0 0 V x *" is 6 bytes long and counts as 5.
    int counted = 0;
    for (int i = 0; i < length;) {
        const std::uint8_t op = code[i];
        const int width = op == 'C' ? 3 : (op == 'V' || op == 'F') ? 2 : 1;
        counted += op == 'C' ? 2 : width;
        i += width;
    }
    return counted;
}

// Two-character comparisons (G, L, N) and the logical operators are not in the list and stay in
// the code even between constants. The test for 0 is needed because strchr also finds the
// terminator.
bool IsFoldable(std::uint8_t opcode) { return std::strchr("+-*/^<>=%U", opcode) != nullptr && opcode != 0; }

}  // namespace

CFormelParser::CFormelParser(Role role) {
    // Just the measurement's parser gets a dump path and removes the old dump, so its file starts
    // afresh with each such object.
    if (role != Role::kMeasurement) return;
    StrCopy(dumpPath, sizeof dumpPath, FindWorkingDirectory());
    StrCat(dumpPath, sizeof dumpPath, kDumpFileName);
    std::remove(dumpPath);
}

CFormelParser::~CFormelParser() { measurement = nullptr; }

// Frees the code but merely forgets the constants, which belong to the parser's common table. A
// second call on the same formula does nothing more, as delete[] accepts null.
void CFormelParser::Release(TFormulaCode& formula) {
    error = kOk;
    delete[] formula.code;
    formula.code = nullptr;
    formula.constants = nullptr;
}

// Compiled code refers to constants by table index. After this the slots are given out again, so
// formulas compiled earlier would read the numbers of later ones and must be compiled anew.
void CFormelParser::ResetConstants() {
    constantCount = 0;
    savedConstantCount = 0;
    totalSelector = 1;
}

// Checks the variable letters, compiles the text recursively into postfix code in the context and
// copies the result to the heap. The caller owns that buffer and gives it back through Release.
// The length excludes the terminating 0. On failure the returned formula is empty, the length is
// 0, and errorPosition is -1 when no place in the text can be named.
TFormulaCode CFormelParser::Compile(const char* text, const char* permittedLetters, std::uint16_t& length,
                                    std::int16_t& errorPosition) {
    error = kOk;
    length = 0;
    errorPosition = -1;
    if (text == nullptr) text = "";
    if (permittedLetters == nullptr) permittedLetters = "";

    CompileContext context(*this);
    int n = 0;
    // Text beyond kMaxFormulaLength is cut off. A comma becomes a point one for one, so error
    // positions fit the caller's text too.
    for (; n < kMaxFormulaLength && text[n] != '\0'; ++n) context.text[n] = text[n] == ',' ? '.' : text[n];
    context.text[n] = '\0';
    context.length = n;

    auto fail = [&]() {
        error = context.error;
        errorPosition = static_cast<std::int16_t>(context.errorPosition);
        return TFormulaCode{};
    };

    for (int i = 0; i < n; ++i) {
        const char c = context.text[i];
        if (!IsLower(c)) continue;
        const bool letterBefore = i > 0 && IsLetter(context.text[i - 1]);
        const bool letterAfter = i + 1 < n && IsLetter(context.text[i + 1]);
        // A lower-case letter standing alone is a variable and must be permitted. One next to
        // other letters passes here and is looked up as part of a function name in CompilePrimary.
        if (!letterBefore && !letterAfter && std::strchr(permittedLetters, c) == nullptr) {
            context.Fail(kErrUnknownLetter, i);
            return fail();
        }
    }

    const int estimate = EstimateCodeSize(context.text, n);
    if (!SplitExpression(context, 0, n)) return fail();
    // The + 1 is the terminator, which is appended only after the code has passed the limit.
    if (CountedCodeSize(context.code, context.codeLength) + 1 > estimate || !context.Emit(0)) {
        context.Fail(kErrCodeSize, -1);
        return fail();
    }
    auto* code = new (std::nothrow) std::uint8_t[context.codeLength];
    if (code == nullptr) {
        context.Fail(kErrNoMemory, -1);
        return fail();
    }
    std::memcpy(code, context.code, context.codeLength);
    length = static_cast<std::uint16_t>(context.codeLength - 1);
    AppendDump(text, code);
    return TFormulaCode{code, constants};
}

// Compiles a range by cutting it at its loosest operator and compiling both sides in the same way.
// The order of the searches is the precedence: + and - bind loosest, then * / %, the leading
// minus, the comparisons, '|', '&' and finally '^'. So "a+b>c" is compiled as a+(b>c). Taking the
// rightmost match makes equal operators group from the left: "a-b-c" is (a-b)-c.
bool CFormelParser::SplitExpression(CompileContext& context, int start, int end) {
    const char* text = context.text;
    // Reached when an operator has nothing beside it, as on the right of "2*".
    if (start >= end) return context.Fail(kErrMissingOperand, start);

    int depth = 0;
    int stop = start;
    for (; stop < end; ++stop) {
        if (text[stop] == '(') ++depth;
        // Stops at the first ')' without a partner so that the error points to it; a '(' left open
        // is reported at the end of the range. The search below depends on balanced brackets.
        if (text[stop] == ')' && --depth < 0) break;
    }
    if (depth < 0) return context.Fail(kErrBrackets, stop);
    if (depth > 0) return context.Fail(kErrBrackets, end - 1);

    // The rightmost character at depth 0 that the test accepts, or -1.
    auto rightmost = [&](auto accepts) {
        // Scans backwards, so ')' opens a level and '(' closes it.
        int level = 0;
        for (int i = end - 1; i >= start; --i) {
            const char c = text[i];
            if (c == ')') {
                ++level;
            } else if (c == '(') {
                --level;
            } else if (level == 0 && accepts(c, i)) {
                return i;
            }
        }
        return -1;
    };

    // Blanks may stand around operands, so a leading minus is found after
    // them: at the range's first character that is not a blank, or directly
    // (blanks aside) after another '+' or '-', which then has the operand.
    int first = start;
    while (first < end && IsBlank(text[first])) ++first;
    auto isLeadingMinus = [&](int i) {
        if (text[i] != '-') return false;
        if (i == first) return true;
        int before = i - 1;
        while (before > start && IsBlank(text[before])) --before;
        return before < i - 1 && (text[before] == '+' || text[before] == '-') &&
               !(before > start && text[before - 1] == 'E');
    };
    // In "a + -b" the '-' is skipped as a leading one and the '+' is chosen, leaving " -b" for the
    // right side. The sign in "2E-3" is skipped because it belongs to the number. After '*' a
    // minus is no leading one: "2*-3" is cut at the '-', leaving "2*" without its operand, so such
    // a factor needs brackets.
    int at = rightmost([&](char c, int i) {
        if (c != '+' && c != '-') return false;
        if (i > start && text[i - 1] == 'E') return false;
        return !(c == '-' && (i == start || isLeadingMinus(i)));
    });
    if (at >= 0) return CompileSplit(context, start, at, at + 1, end, static_cast<std::uint8_t>(text[at]));

    at = rightmost([](char c, int) { return c == '*' || c == '/' || c == '%'; });
    if (at >= 0) return CompileSplit(context, start, at, at + 1, end, static_cast<std::uint8_t>(text[at]));

    if (first < end && text[first] == '-') {
        const int pieceStart = context.codeLength;
        // The minus applies to the whole rest, so "-a^2" is -(a^2). A plain "-3" is folded into
        // the single constant -3.
        if (!SplitExpression(context, first + 1, end)) return false;
        return context.Emit('U') && Fold(context, pieceStart, 1);
    }

    at = rightmost([](char c, int) { return c == '=' || c == '>' || c == '<'; });
    if (at >= 0) {
        // The search stops at the second character of ">=", "<=" and "<>". The left side then has
        // to end before the first one, or it would keep a stray operator.
        const char before = at > start ? text[at - 1] : '\0';
        std::uint8_t opcode = static_cast<std::uint8_t>(text[at]);
        int opStart = at;
        if (text[at] == '=' && (before == '>' || before == '<')) {
            opcode = before == '>' ? 'G' : 'L';
            opStart = at - 1;
        } else if (text[at] == '>' && before == '<') {
            opcode = 'N';
            opStart = at - 1;
        }
        return CompileSplit(context, start, opStart, at + 1, end, opcode);
    }

    // '|' is tried first, so '&' binds tighter: "a||b&&c" is a||(b&&c).
    for (const char op : {'|', '&'}) {
        at = rightmost([op](char c, int) { return c == op; });
        if (at >= 0) {
            const int opStart = at > start && text[at - 1] == op ? at - 1 : at;
            const int rightStart = opStart + 2 < end ? opStart + 2 : end;
            return CompileSplit(context, start, opStart, rightStart, end, static_cast<std::uint8_t>(op));
        }
    }

    at = rightmost([](char c, int) { return c == '^'; });
    // '^' groups from the left as well: "2^3^2" is (2^3)^2.
    if (at >= 0) return CompileSplit(context, start, at, at + 1, end, '^');

    return CompilePrimary(context, start, end);
}

bool CFormelParser::CompileSplit(CompileContext& context, int start, int leftEnd, int rightStart, int end,
                                 std::uint8_t opcode) {
    // Where the code of the left operand begins; Fold looks from here to the operator to see
    // whether both sides came out as constants.
    const int pieceStart = context.codeLength;
    if (!SplitExpression(context, start, leftEnd)) return false;
    if (!SplitExpression(context, rightStart, end)) return false;
    if (!context.Emit(opcode)) return false;
    return !IsFoldable(opcode) || Fold(context, pieceStart, 2);
}

bool CFormelParser::CompilePrimary(CompileContext& context, int start, int end) {
    const char* text = context.text;
    int s = start;
    int e = end;
    while (s < e && IsBlank(text[s])) ++s;
    while (e > s && IsBlank(text[e - 1])) --e;
    if (s == e) return context.Fail(kErrSyntax, start);

    // No operator is left outside brackets at this point. In "(a)(b)" the inner range "a)(b" fails
    // the bracket check, so two groups side by side are refused.
    if (e - s >= 2 && text[s] == '(' && text[e - 1] == ')') return SplitExpression(context, s + 1, e - 1);

    if (e - s == 1 && IsLower(text[s])) return context.Emit('V') && context.Emit(static_cast<std::uint8_t>(text[s]));

    if (IsNumber(text, s, e)) {
        double value = 0.0;
        if (!ReadNumber(text, s, e, value)) return context.Fail(kErrSyntax, s);
        return AddConstant(context, value, s);
    }

    if (!IsLetter(text[s]) && text[s] != '_') return context.Fail(kErrSyntax, s);

    int nameEnd = s;
    while (nameEnd < e && IsIdentifierChar(text[nameEnd])) ++nameEnd;
    int row = -1;
    for (int r = 0; r < kFunctionCount; ++r) {
        const char* name = kFunctions[r].name;
        // The length is compared as well, so a name that merely begins like a function does not
        // match.
        if (static_cast<int>(std::strlen(name)) == nameEnd - s && std::memcmp(name, text + s, nameEnd - s) == 0) {
            row = r;
            break;
        }
    }
    if (row < 0) return context.Fail(kErrFunctionNotFound, s);

    int open = nameEnd;
    while (open < e && IsBlank(text[open])) ++open;
    // The call must fill the rest of the range, with its closing bracket as the last character.
    if (open >= e - 1 || text[open] != '(' || text[e - 1] != ')') return context.Fail(kErrFunction, open);
    return CompileCall(context, row, open, e - 1);
}

// Handles the text between the brackets at open and close. The code of the arguments comes first,
// left to right, followed by 'F' and the function's row in kFunctions. Reordering that table
// therefore changes the meaning of code already compiled.
bool CFormelParser::CompileCall(CompileContext& context, int row, int open, int close) {
    const char* text = context.text;
    const int argumentCount = kFunctions[row].argumentCount;
    if (argumentCount == 0) {
        for (int i = open + 1; i < close; ++i) {
            if (!IsBlank(text[i])) return context.Fail(kErrTooManyArgs, open + 1);
        }
        const int pieceStart = context.codeLength;
        // A function without arguments is evaluated now and enters the code as a constant. Calls
        // with arguments are not folded, even if their arguments are constants.
        return context.Emit('F') && context.Emit(static_cast<std::uint8_t>(row)) && Fold(context, pieceStart, 0);
    }

    // Cut the argument text at each ';' at depth 0.
    int pieceStarts[kMaxFormulaLength + 1];
    int pieceEnds[kMaxFormulaLength + 1];
    int pieces = 0;
    int depth = 0;
    pieceStarts[0] = open + 1;
    for (int i = open + 1; i < close; ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        // A ';' inside inner brackets belongs to the inner call, which cuts it when its own turn
        // comes.
        if (text[i] == ';' && depth == 0) {
            pieceEnds[pieces++] = i;
            pieceStarts[pieces] = i + 1;
        }
    }
    pieceEnds[pieces++] = close;

    if (pieces < argumentCount) return context.Fail(kErrTooFewArgs, close - 1);
    // Points to the first argument too many.
    if (pieces > argumentCount) return context.Fail(kErrTooManyArgs, pieceStarts[argumentCount]);
    for (int p = 0; p < pieces; ++p) {
        if (!SplitExpression(context, pieceStarts[p], pieceEnds[p])) return false;
    }
    return context.Emit('F') && context.Emit(static_cast<std::uint8_t>(row));
}

bool CFormelParser::AddConstant(CompileContext& context, double value, int position) {
    // The table is shared by the formulas compiled since ResetConstants, and equal numbers are not
    // merged, so many formulas together can fill it.
    if (constantCount >= kConstantCapacity) return context.Fail(kErrTooManyConstants, position);
    const int index = constantCount++;
    constants[index] = value;
    // The index goes out low byte first: 300 becomes 44 and 1. Readers of the code must combine it
    // in the same order.
    return context.Emit('C') && context.Emit(static_cast<std::uint8_t>(index & 0xFF)) &&
           context.Emit(static_cast<std::uint8_t>(index >> 8));
}

// Replaces a piece that holds only constants and its operator by the
// constant of its value.
bool CFormelParser::Fold(CompileContext& context, int pieceStart, int operandCount) {
    // Returning true without a change means that the piece is not constant and its code stays as
    // it is. For "2*3" the code C 0 0 C 1 0 * is run, gives 6, and is replaced by C 0 0 with 6 in
    // slot 0.
    const std::uint8_t* code = context.code;
    // A function call ends in two bytes, 'F' and its row; an operator is one byte.
    const int operatorAt = context.codeLength - (operandCount == 0 ? 2 : 1);
    int constantsSeen = 0;
    // Steps of 3 are valid as long as constants follow each other; the first other opcode ends the
    // check.
    for (int i = pieceStart; i < operatorAt; i += 3) {
        if (code[i] != 'C') return true;
        ++constantsSeen;
    }
    if (constantsSeen != operandCount || pieceStart + 3 * operandCount != operatorAt) return true;

    std::uint8_t piece[3 * 2 + 3];
    const int pieceLength = context.codeLength - pieceStart;
    std::memcpy(piece, code + pieceStart, pieceLength);
    // The copy needs its own terminator, because the code in the context is not terminated yet.
    // Two constants, the operator and the 0 take 8 of the 9 bytes.
    piece[pieceLength] = 0;
    const double value = Run(piece, constants, context.eval);
    // An evaluation error among constants thus already fails the compile, without a position.
    if (context.eval.error != kOk) return context.Fail(context.eval.error, -1);

    // The operands took the last slots of the table, so lowering the count frees exactly those. It
    // has to follow Run, which still reads them, and precede AddConstant, which reuses the first
    // of them.
    constantCount = static_cast<std::int16_t>(constantCount - operandCount);
    context.codeLength = pieceStart;
    return AddConstant(context, value, -1);
}

void CFormelParser::AppendDump(const char* text, const std::uint8_t* code) const {
    if (dumpPath[0] == 0) return;
    // Appends, so the formulas follow one another. If the file cannot be opened the dump is
    // dropped and the compile still succeeds.
    std::FILE* file = std::fopen(dumpPath, "a");
    if (file == nullptr) return;
    static constexpr char kRule[] = "-------------------------------------------------------------------";
    std::fprintf(file, "%s\n%s\n%s\n", kRule, text, kRule);
    std::fputs("\nStack\n-----\n", file);
    // The widest line is a constant near the largest double: 309 digits.
    char line[400];
    // Only a 0 in opcode position ends the loop. The index bytes of C 0 0 are skipped with their
    // opcode and do not end it early.
    for (int i = 0; code[i] != 0;) {
        const std::uint8_t op = code[i];
        const char* symbol = nullptr;
        switch (op) {
            case 'C':
                StrPrintf(line, sizeof line, "C  %.3f\n", constants[code[i + 1] | (code[i + 2] << 8)]);
                i += 3;
                break;
            case 'V':
                // Prints the value the variable has at compile time, not its letter.
                StrPrintf(line, sizeof line, "V  %.3f\n", variables[code[i + 1] - 'a']);
                i += 2;
                break;
            case 'F':
                StrPrintf(line, sizeof line, "%s\n", kFunctions[code[i + 1]].name);
                i += 2;
                break;
            default:
                switch (op) {
                    case 'L':
                        symbol = "<=";
                        break;
                    case 'G':
                        symbol = ">=";
                        break;
                    case '=':
                        symbol = "==";
                        break;
                    case 'N':
                        symbol = "!=";
                        break;
                    case '&':
                        symbol = "&&";
                        break;
                    case '|':
                        symbol = "||";
                        break;
                    default:
                        symbol = nullptr;
                        break;
                }
                if (symbol != nullptr) {
                    StrPrintf(line, sizeof line, "%s\n", symbol);
                } else {
                    // Opcodes without an entry above, such as '+' or 'U', are printed as their own
                    // character.
                    line[0] = static_cast<char>(op);
                    line[1] = '\n';
                    line[2] = '\0';
                }
                ++i;
                break;
        }
        std::fputs(line, file);
    }
    std::fclose(file);
}

#pragma once
// The formula parser of the math channels: compiles a formula text into a
// postfix byte code with a table of constants, and evaluates that code with
// the language's functions, reading channels through IFormulaChannels.
//
// Threads: one parser serves one caller at a time. The measurement's parser
// is used only by the measurement (its manager compiles while the engine is
// idle, the measuring thread evaluates); any other user (the formula editor)
// takes an editor parser of its own. The error code and the evaluated math
// channel live in the call, so two instances share nothing; only the
// measurement's parser owns and writes the dump file.
//
// Byte code (internal, never stored): one-byte opcodes in postfix order, ended
// by 0. 'C' is followed by a 16-bit little-endian constant index (the table
// has 512 entries), 'V' by a letter, 'F' by a function-table row.

#include <cstdint>

#include "firmware/measurement/IFormelParser.hpp"

class IFormulaChannels;

class CFormelParser : public IFormelParser {
public:
    static constexpr int kMaxFormulaLength = 200;
    static constexpr int kConstantCapacity = 512;
    static constexpr int kStackSize = 500;
    static constexpr int kFunctionCount = 40;
    static constexpr int kMaxDumpPath = 511;
    static constexpr const char* kDumpFileName = "formulastack.txt";

    // Error codes the parser raises.
    enum : std::uint16_t {
        kOk = 0,
        kErrFunctionNotFound = 2,
        kErrNoMemory = 6,
        kErrEmptyFunction = 7,
        kErrRowTooManyArgs = 8,
        kErrInvalidOperator = 9,
        kErrBufferDamaged = 10,
        kErrUnknownLetter = 11,
        kErrCodeSize = 12,
        kErrMissingOperand = 13,
        kErrBrackets = 14,
        kErrTooManyConstants = 15,
        kErrSyntax = 16,
        kErrFunction = 17,
        kErrTooManyArgs = 18,
        kErrTooFewArgs = 19,
        kErrDivisionByZero = 20,
        kErrRecursive = 22,
        kErrInvalidInput = 23,
        kErrLogarithm = 24,
        kErrArcus = 25,
        kErrSquareRoot = 26,
        kErrSubstitute = 28,
    };

    struct EvalContext;
    // One row of the function table: the opcode 'F' names it by its index.
    struct TFormulaFunction {
        const char* name;
        double (*handler)(EvalContext& context, const double* arguments);
        std::uint8_t argumentCount;
    };
    static const TFormulaFunction kFunctions[kFunctionCount];

    // The measurement's parser owns the dump: it chooses the working folder if
    // not yet done, deletes the old dump and appends every compiled formula.
    // An editor's parser (trial compiles) leaves the dump alone.
    enum class Role : std::uint8_t { kMeasurement, kEditor };
    explicit CFormelParser(Role role = Role::kMeasurement);
    ~CFormelParser() override;
    CFormelParser(const CFormelParser&) = delete;
    CFormelParser& operator=(const CFormelParser&) = delete;

    void Release(TFormulaCode& formula) override;
    std::uint16_t GetError() const override { return error; }
    void RestoreConstants() override { constantCount = savedConstantCount; }
    void SaveConstants() override { savedConstantCount = constantCount; }
    TFormulaCode Compile(const char* text, const char* permittedLetters, std::uint16_t& length,
                         std::int16_t& errorPosition) override;

    // Empties the constant table (a new channel setup is applied) and returns
    // the total selector to its start value, so that it follows the new setup.
    void ResetConstants();
    void SetMeasurement(IFormulaChannels* channels) { measurement = channels; }

    // Runs the code with no own math channel.
    double Evaluate(const TFormulaCode& formula);
    // Runs the code for math channel channelIndex (0 to 7); the error of this
    // evaluation is returned through errorOut and kept for GetError.
    double EvaluateForChannel(const TFormulaCode& formula, int channelIndex, std::uint16_t* errorOut = nullptr);
    // Never lowers the selector: a channel read of kind 3 returns the total
    // counter while it is 0 or 1, the quantity of the last cycle above.
    void RaiseTotalSelector(std::int32_t value) {
        if (value > totalSelector) totalSelector = value;
    }

    std::int16_t GetConstantCount() const { return constantCount; }
    std::int32_t GetTotalSelector() const { return totalSelector; }
    // Empty for an editor's parser.
    const char* GetDumpPath() const { return dumpPath; }

private:
    struct CompileContext;

    double Run(const std::uint8_t* code, const double* constants, EvalContext& context) const;
    bool SplitExpression(CompileContext& context, int start, int end);
    bool CompileSplit(CompileContext& context, int start, int leftEnd, int rightStart, int end, std::uint8_t opcode);
    bool CompilePrimary(CompileContext& context, int start, int end);
    bool CompileCall(CompileContext& context, int row, int open, int close);
    bool AddConstant(CompileContext& context, double value, int position);
    bool Fold(CompileContext& context, int pieceStart, int operandCount);
    void AppendDump(const char* text, const std::uint8_t* code) const;

    double variables[26] = {};
    double constants[kConstantCapacity] = {};
    std::uint16_t error = 0;
    std::int16_t constantCount = 0;
    std::int16_t savedConstantCount = 0;
    std::int32_t totalSelector = 1;
    char dumpPath[kMaxDumpPath + 1] = {};
    IFormulaChannels* measurement = nullptr;
};

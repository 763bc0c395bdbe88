// Fuzz-style run over a seeded corpus: formulas built from the grammar and
// byte-mutated formulas through Compile and Evaluate. The run is
// reproducible; a failing input is printed and stops the program.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "FormulaFuzz.hpp"
#include "TempWorkingFolder.hpp"

namespace {

// Throws generated formulas, mutated formulas and raw byte strings at FormulaFuzzOne, which does
// the checking, while the test itself only asserts how many grammar formulas compiled. Generate
// and Mutate draw from one generator passed by reference, so adding, removing or moving a draw
// changes the inputs that come after it. Feed is the single way in and adds to the shared counter
// compiled, whose difference around a call tells whether that one formula compiled.
const char* const kSeeds[] = {
    "1+2*AI(1;1)",
    "sumAI(1;1;40)/avgDI(1;1;14)",
    "if(AI(1;3)>2;MI(1;2);-DI(2;4))",
    "(1<=2)&&(3<>4)||0",
    "2^3^2%7",
    "sqrt(abs(AI(1;5)))+ln(2)-log(1E3)",
    "maxMI(1;1;8)-minAI(1;-5;1E9)",
    "rad(grad(pi()))",
    "and(1E20;1)+or(-3;5)+not(AI(1;1))",
    "1,5E-3*(AI(3;2)+AI(2;2))",
    "",
};

const char* const kFunctionNames[] = {"exp",   "ln",    "log",   "sin",   "cos",   "tan",   "asin",  "acos",  "atan",
                                      "abs",   "sqrt",  "pi",    "if",    "or",    "and",   "not",   "gt",    "ge",
                                      "ls",    "le",    "eq",    "ne",    "mod",   "AI",    "DI",    "MI",    "sumAI",
                                      "avgAI", "minAI", "maxAI", "sumDI", "avgDI", "minDI", "maxDI", "sumMI", "avgMI",
                                      "minMI", "maxMI", "rad",   "grad",  "foo",   "Sin"};
const char* const kOperators[] = {"+", "-",  "*",  "/",  "%",  "^", "=", "<>", "<",
                                  ">", "<=", ">=", "&&", "||", "&", "|", "=="};
const char* const kNumbers[] = {"0",  "1",      "2.5", "1E300", "1E-300", "1E999", ".5", "3,25",
                                "-1", "0.0001", "40",  "41",    "1E9",    "-1E9",  "7"};

// A random formula from the language's grammar, sometimes slightly wrong.
std::string Generate(std::mt19937& random, int depth) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Beyond depth 6 only cases 0 and 1 remain, both plain numbers, so the recursion ends at depth
    // 7 at the latest. Above that, draws 5 and 6 both land in the default branch, making a binary
    // operator twice as likely as any other form.
    const int choice = depth > 6 ? pick(2) : pick(7);
    switch (choice) {
        case 0:
            return kNumbers[pick(std::size(kNumbers))];
        case 1:
            return std::string(pick(4) == 0 ? " " : "") + kNumbers[pick(std::size(kNumbers))];
        case 2:
            return "(" + Generate(random, depth + 1) + ")";
        case 3:
            return "-" + Generate(random, depth + 1);
        case 4: {
            const char* name = kFunctionNames[pick(std::size(kFunctionNames))];
            std::string call = std::string(name) + "(";
            // The count, 0 to 4, is drawn without regard to the function, so calls with too few or
            // too many arguments occur as well.
            const int arguments = pick(5);
            for (int i = 0; i < arguments; ++i) call += (i ? ";" : "") + Generate(random, depth + 1);
            return call + ")";
        }
        default:
            return Generate(random, depth + 1) + kOperators[pick(std::size(kOperators))] + Generate(random, depth + 1);
    }
}

std::string Mutate(std::string text, std::mt19937& random) {
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits; ++i) {
        // The position may equal the length: an insertion then appends, while erasing and
        // overwriting have nothing to act on and are skipped.
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        const char byte = static_cast<char>(random() % 256);
        switch (random() % 4) {
            case 0:
                // A zero byte is swapped for a bracket, so a mutation never brings a NUL into the
                // text.
                text.insert(at, 1, byte == 0 ? '(' : byte);
                break;
            case 1:
                if (at < text.size()) text.erase(at, 1);
                break;
            case 2:
                if (at < text.size()) text[at] = byte == 0 ? ')' : byte;
                break;
            default:
                // Copies a random-length prefix of the text into itself. One such edit can double
                // the length, so four can make it sixteen times as long.
                text.insert(at, text.substr(0, random() % (text.size() + 1)));
                break;
        }
    }
    return text;
}

int compiled = 0;
void Feed(const std::string& text) {
    if (FormulaFuzzOne(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) ++compiled;
}

TEST(FormulaFuzz, SeedsGrammarAndMutationsHoldTheContract) {
    std::mt19937 random(20240613);
    for (const char* seed : kSeeds) Feed(seed);
    int grammarCompiled = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string formula = Generate(random, 0);
        const int before = compiled;
        Feed(formula);
        // Only the unmutated formula counts here; the two mutants fed below raise compiled but not
        // this sum.
        grammarCompiled += compiled - before;
        Feed(Mutate(formula, random));
        Feed(Mutate(kSeeds[random() % std::size(kSeeds)], random));
    }
    for (int i = 0; i < 2000; ++i) {  // raw bytes, up to 260 of them
        std::string bytes(random() % 261, '\0');
        // The range is 1 to 255, which keeps zero bytes out of the raw input too.
        for (char& byte : bytes) byte = static_cast<char>(1 + random() % 255);
        Feed(bytes);
    }
    // The grammar must reach the evaluator often enough to be worth running.
    EXPECT_GT(grammarCompiled, 5000);
    std::printf("compiled: %d of 20000 grammar formulas, %d in all\n", grammarCompiled, compiled);
}

}  // namespace

/*
 * Runs one formula text from compiling to release and returns everything it gave as one outcome.
 * The parser reads its channels from the fake ones, which a test sets beforehand. When compiling
 * fails, value and evaluation error stay 0.
 */
#pragma once
// Compiles and evaluates formulas on a parser with fake channels.

#include <cstdint>
#include <ostream>
#include <string>

#include "FakeFormulaChannels.hpp"
#include "firmware/measurement/CFormelParser.hpp"

struct FormulaOutcome {
    std::uint16_t compileError = 0;
    std::int16_t position = -1;
    std::uint16_t length = 0;
    double value = 0.0;
    std::uint16_t evalError = 0;
};

class FormulaHarness {
public:
    FormulaHarness() { parser.SetMeasurement(&channels); }

    // Compiles, evaluates for the given math channel (-1: none) and releases.
    FormulaOutcome Run(const std::string& text, int ownChannel = -1) {
        FormulaOutcome outcome;
        TFormulaCode code = parser.Compile(text.c_str(), "", outcome.length, outcome.position);
        outcome.compileError = parser.GetError();
        if (code.code != nullptr) {
            outcome.value = ownChannel >= 0 ? parser.EvaluateForChannel(code, ownChannel, &outcome.evalError)
                                            : parser.Evaluate(code);
            // Evaluate returns no error of its own, so it is fetched before Release resets it.
            if (ownChannel < 0) outcome.evalError = parser.GetError();
            parser.Release(code);
        }
        return outcome;
    }

    CFormelParser parser;
    FakeFormulaChannels channels;
};

// Fuzz entry of the formula parser; also a libFuzzer target (see
// formula.cmake).

#include "FormulaFuzz.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FakeFormulaChannels.hpp"
#include "firmware/measurement/CFormelParser.hpp"

namespace {

// Prints the formula and aborts, since a fuzzer recognises a failing input by the crash of the
// process.
void Check(bool condition, const char* what, const std::string& text) {
    if (condition) return;
    std::fprintf(stderr, "formula fuzz: %s for \"%s\"\n", what, text.c_str());
    std::abort();
}

// Channels get values that tell them apart, and some a status: analog 7 has 3.5 with 0x0100,
// digital 5 has 1 with 0x0200, math 3 has -3 with 0.
struct FuzzState {
    FuzzState() {
        parser.SetMeasurement(&channels);
        for (int n = 1; n <= 40; ++n) channels.Set(IFormulaChannels::kAnalog, n, n * 0.5, n % 7 == 0 ? 0x0100 : 0);
        for (int n = 1; n <= 14; ++n) channels.Set(IFormulaChannels::kDigital, n, n % 2, n % 5 == 0 ? 0x0200 : 0);
        for (int n = 1; n <= 8; ++n) channels.Set(IFormulaChannels::kMath, n, -n, 0);
    }
    CFormelParser parser;
    FakeFormulaChannels channels;
};

}  // namespace

bool FormulaFuzzOne(const std::uint8_t* data, std::size_t size) {
    static FuzzState state;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CFormelParser& parser = state.parser;
    // One parser serves all inputs and its constants add up, so they are reset once fewer than 64
    // places are left.
    if (parser.GetConstantCount() > CFormelParser::kConstantCapacity - 64) parser.ResetConstants();

    // Values no result should have, so that a Compile which leaves one unset fails the checks
    // below.
    std::uint16_t length = 1234;
    std::int16_t position = 1234;
    TFormulaCode code = parser.Compile(text.c_str(), "", length, position);
    const std::uint16_t error = parser.GetError();
    Check(parser.GetConstantCount() >= 0 && parser.GetConstantCount() <= CFormelParser::kConstantCapacity,
          "constant count out of range", text);
    if (code.code == nullptr) {
        Check(error != 0 && length == 0, "failure without an error", text);
        Check(position >= -1 && position <= CFormelParser::kMaxFormulaLength, "error position outside the text", text);
        return false;
    }
    Check(error == 0 && position == -1 && length > 0, "success with an error", text);
    std::uint16_t evalError = 0;
    // Runs for channels -1, 2 and 5: once without an own channel and twice with one.
    for (int channel = -1; channel < 8; channel += 3) {
        parser.EvaluateForChannel(code, channel, &evalError);
        // The codes 21 and 27 are absent from the list, so either of them stops the program.
        const bool known = evalError == 0 || evalError == 20 || evalError == 22 || evalError == 23 || evalError == 24 ||
                           evalError == 25 || evalError == 26 || evalError == 28;
        Check(known, "evaluation error no formula can raise", text);
    }
    parser.Release(code);
    Check(code.code == nullptr && parser.GetError() == 0, "release", text);
    return true;
}

#ifdef VT_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)FormulaFuzzOne(data, size);
    // libFuzzer expects 0 here; a text that does not compile is still a useful input.
    return 0;
}
#endif

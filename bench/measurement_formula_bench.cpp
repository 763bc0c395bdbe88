// Formula parser: compiling and evaluating a formula of 200 characters with
// ten channel reads (targets: evaluation at most 5 us, compile at most
// 200 us, the compile including its dump line). Runs in a temporary working
// folder, where the compile dump grows.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchLimit.hpp"
#include "bench/BenchTempFolder.hpp"
#include "firmware/measurement/CFormelParser.hpp"
#include "firmware/measurement/IFormulaChannels.hpp"

namespace {

// The parser chooses its working folder only when it is built: before main.
BenchTempFolder tempFolder("vt-formula-bench");

struct Channels : IFormulaChannels {
    bool GetValue(Family, int index, double* value, std::uint16_t* status) const override {
        *value = 1.5 + index;
        *status = 0;
        return true;
    }
    bool GetKindValue(Family, int index, std::uint32_t, double* value, std::uint16_t* status) const override {
        *value = index;
        *status = 0;
        return true;
    }
};

// 200 characters, ten channel reads.
const std::string kFormula =
    "(AI(1;1)*2.5+AI(1;2)/3.25-AI(1;3)*AI(1;4))^2+sqrt(abs(AI(1;5)))+sin(AI(1;6))*cos(AI(1;7))"
    "+if((AI(1;8)>1)&&(AI(1;9)<0.5);7.25*1.5;0)+log(AI(1;10)+1)-(12.5%7)*exp(0.25)+rad(45)-grad(0.125)/(3.7+4.5)*2.5";

void BM_FormulaEvaluate(benchmark::State& state) {
    if (kFormula.size() != 200) state.SkipWithError("the formula is not 200 characters long");
    Channels channels;
    CFormelParser parser;
    parser.SetMeasurement(&channels);
    std::uint16_t length = 0;
    std::int16_t position = 0;
    TFormulaCode code = parser.Compile(kFormula.c_str(), "", length, position);
    if (code.code == nullptr) state.SkipWithError("the formula does not compile");
    std::uint16_t error = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.EvaluateForChannel(code, 0, &error));
    }
    if (error != 0) state.SkipWithError("the evaluation failed");
    parser.Release(code);
    bench::LimitTime(state, 0.005);
}
BENCHMARK(BM_FormulaEvaluate);

void BM_FormulaCompile(benchmark::State& state) {
    Channels channels;
    CFormelParser parser;
    parser.SetMeasurement(&channels);
    std::uint16_t length = 0;
    std::int16_t position = 0;
    for (auto _ : state) {
        parser.SaveConstants();
        TFormulaCode code = parser.Compile(kFormula.c_str(), "", length, position);
        benchmark::DoNotOptimize(code.code);
        parser.Release(code);
        parser.RestoreConstants();
    }
    bench::LimitTime(state, 0.2);
}
BENCHMARK(BM_FormulaCompile);

}  // namespace

#pragma once
// The limits a benchmark states, kept as counters of its runs so that they
// show beside its figures. The benchmark programs' main (RunBenchmarks)
// checks them once the runs are reported: a run past a limit, or one that
// ended with an error, is named on standard error and the program ends with
// exit code 1, so that a run by hand fails visibly. A run with repetitions
// is checked by its median.

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

// The run's real time per iteration at most `milliseconds` ("limit_ms").
void LimitTime(benchmark::State& state, double milliseconds);
// The run's counter `name` at most ("NAME_max") or at least ("NAME_min") `limit`.
void LimitAtMost(benchmark::State& state, const std::string& name, double limit);
void LimitAtLeast(benchmark::State& state, const std::string& name, double limit);

// Takes the benchmark library's options from the command line, runs the
// benchmarks they select and checks their limits: 0, or 1 when a run passed
// one or ended with an error (2 for an unknown option).
int RunBenchmarks(int argc, char** argv);

}  // namespace bench

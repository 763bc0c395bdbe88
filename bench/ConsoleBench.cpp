// The command console of the test-functions window: "Alles starten" over
// 1,000 lines of "APSIZE" through a real interpreter (dispatch, formatting
// and the list update, as on the shell thread; limit 100 ms), and loading a
// list file of 1 MiB (limit 100 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "firmware/comm/AnswerWriter.hpp"
#include "firmware/comm/CCmdInterpreter.hpp"
#include "shell/CommandConsole.hpp"

namespace {

shell::CommandConsole RealConsole(CCmdInterpreter& interpreter) {
    return shell::CommandConsole([&interpreter](const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        interpreter.Dispatch(request.c_str(), request.size() + 1, answer, sizeof answer);
        return std::string(answer);
    });
}

void BM_RunAllOfAThousandLines(benchmark::State& state) {
    CCmdInterpreter interpreter{nullptr};
    shell::CommandConsole console = RealConsole(interpreter);
    std::string file;
    for (int i = 0; i < 1000; ++i) file += "APSIZE\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        console.Load(file);
        console.SetFocus(0);
        state.ResumeTiming();
        console.BeginRunAll();
        while (console.RunNextLine()) {
        }
        benchmark::DoNotOptimize(console.Lines().back().data());
    }
    state.counters["limit_ms"] = 100;
}
BENCHMARK(BM_RunAllOfAThousandLines)->Unit(benchmark::kMillisecond);

void BM_LoadAListFileOfOneMiB(benchmark::State& state) {
    shell::CommandConsole console([](const std::string&) { return std::string("0"); });
    std::string file;
    while (file.size() + 40 <= shell::CommandConsole::kMaxListFile)
        file += "APSIZE                         ;a comment\r\n";
    for (auto _ : state) {
        console.Load(file);
        benchmark::DoNotOptimize(console.Lines().data());
    }
    state.counters["lines"] = static_cast<double>(console.Lines().size());
    state.counters["limit_ms"] = 100;
}
BENCHMARK(BM_LoadAListFileOfOneMiB)->Unit(benchmark::kMillisecond);

}  // namespace

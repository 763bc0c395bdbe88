// The command console of the test-functions window: "Alles starten" over
// 1,000 lines of "APSIZE" through a real interpreter (dispatch, formatting
// and the list update, as on the shell thread; limit 100 ms), and loading a
// list file of 1 MiB (limit 100 ms).

#include <benchmark/benchmark.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/BenchLimit.hpp"
#include "firmware/comm/AnswerWriter.hpp"
#include "firmware/comm/CCmdInterpreter.hpp"
#include "shell/CommandConsole.hpp"
#include "shell/MainForm.hpp"
#include "shell/TestFkts.hpp"

namespace {

// The console's callback keeps a reference to the interpreter, so the interpreter must outlive the
// returned console; callers declare it first. The length passed to Dispatch includes the
// terminating zero, and the answer is copied up to its first zero before the local buffer goes.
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
        // Loading and focusing afresh gives each round the same starting list, and the paused
        // clock keeps this work out of the figure.
        console.Load(file);
        console.SetFocus(0);
        state.ResumeTiming();
        console.BeginRunAll();
        // The work happens in the condition: RunNextLine is called until it returns false.
        while (console.RunNextLine()) {
        }
        benchmark::DoNotOptimize(console.Lines().back().data());
    }
    // The limit covers a whole round, so 100 ms over 1,000 lines leaves 0.1 ms for a line.
    bench::LimitTime(state, 100);
}
BENCHMARK(BM_RunAllOfAThousandLines)->Unit(benchmark::kMillisecond);

// The same run from the page's click: each line a task of the queue, and the
// list published to the form after each line.
void BM_RunAllOfAThousandLinesFromThePage(benchmark::State& state) {
    CCmdInterpreter interpreter{nullptr};
    const auto folder = std::filesystem::temp_directory_path() / "vt-console-bench";
    std::filesystem::create_directories(folder);
    shell::Settings settings(folder);
    platform::ModalBroker modals;
    shell::Tdlg_TestFkts window([] { return nullptr; }, settings, modals);
    window.FormCreate();
    window.Show();
    std::deque<std::function<void()>> queue;
    // The request callback answers on the spot, as in RealConsole. The last callback only stores
    // the task, so nothing runs until the loop below takes it from the queue; interpreter and
    // queue are held by reference.
    window.SetConsoleLink({[] { return true; },
                           [&interpreter](const std::string& request) {
                               char answer[AnswerWriter::kBufferSize];
                               interpreter.Dispatch(request.c_str(), request.size() + 1, answer, sizeof answer);
                               return std::string(answer);
                           },
                           [&queue](std::function<void()> task) { queue.push_back(std::move(task)); }});
    window.OnPageCommand(shell::PageCommand{"change", "pctrl_Main", 2, {}});
    std::string file;
    for (int i = 0; i < 1000; ++i) file += "APSIZE\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        // The upload carries the file's size as well as its content. It is repeated in each round,
        // untimed, so that the click always meets a freshly loaded list.
        window.OnPageCommand(
            shell::PageCommand{"upload", "btn_Load", static_cast<std::int64_t>(file.size()), {}, file});
        window.OnPageCommand(shell::PageCommand{"change", "lst_Seriell", {}, {}, std::string("0;0")});
        state.ResumeTiming();
        window.OnPageCommand(shell::PageCommand{"click", "mi_Allesstarten", {}, {}});
        while (!queue.empty()) {
            // The task leaves the queue before it runs, so a task it posts is queued behind the
            // remaining ones. The round ends once a task has run and nothing is left waiting.
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
        benchmark::DoNotOptimize(window.Console().Lines().back().data());
    }
    bench::LimitTime(state, 100);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RunAllOfAThousandLinesFromThePage)->Unit(benchmark::kMillisecond);

void BM_LoadAListFileOfOneMiB(benchmark::State& state) {
    // The stub answer is there only because the console needs a callback; no line is run here.
    shell::CommandConsole console([](const std::string&) { return std::string("0"); });
    std::string file;
    // Whole lines are added until fewer than 40 bytes remain below the console's size limit.
    while (file.size() + 40 <= shell::CommandConsole::kMaxListFile)
        file += "APSIZE                         ;a comment\r\n";
    for (auto _ : state) {
        // From the second iteration on, the console already holds a list when Load is called, so
        // dealing with the old lines is timed too.
        console.Load(file);
        benchmark::DoNotOptimize(console.Lines().data());
    }
    state.counters["lines"] = static_cast<double>(console.Lines().size());
    bench::LimitTime(state, 100);
}
BENCHMARK(BM_LoadAListFileOfOneMiB)->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Carries pass/fail limits through the benchmark library as ordinary counters, with the rule
 * encoded in the counter's name. Benchmark bodies store limits through the Limit functions; a
 * reporter wrapped around the display reporter decodes them from the reported runs and collects
 * failures as text. RunBenchmarks joins the two and reads that list only after the runs have
 * finished.
 */
#include "bench/BenchLimit.hpp"

#include <cstdio>
#include <vector>

namespace bench {
namespace {

constexpr const char* kTimeLimit = "limit_ms";
constexpr std::string_view kMaxSuffix = "_max";
constexpr std::string_view kMinSuffix = "_min";

// A limit is the same on every thread of a run: not summed over them.
benchmark::Counter LimitCounter(double limit) { return benchmark::Counter(limit, benchmark::Counter::kAvgThreads); }

// The display reporter the options chose, with every run it reports
// checked against its limits on the way.
class CheckingReporter final : public benchmark::BenchmarkReporter {
public:
    explicit CheckingReporter(benchmark::BenchmarkReporter* display) : display(display) {}

    bool ReportContext(const Context& context) override { return display->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        display->ReportRuns(runs);
        for (const Run& run : runs) Check(run);
    }
    void Finalize() override { display->Finalize(); }

    const std::vector<std::string>& Failures() const { return failures; }

private:
    void Check(const Run& run) {
        // The figures of a run that ended with an error mean nothing, so its limits are left
        // unchecked.
        if (run.error_occurred) {
            failures.push_back(run.benchmark_name() + ": ended with an error: " + run.error_message);
            return;
        }
        // One figure per run: a single run's, or the median of repetitions.
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        // With five repetitions the five single runs and the mean are skipped and only the median
        // is checked. A limit that is the same in all repetitions is its own median, so it arrives
        // here unchanged.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (!single && !median) return;
        for (const auto& [name, counter] : run.counters) {
            const std::string_view key = name;
            if (name == kTimeLimit) {
                // The adjusted time is in the run's own unit and the multiplier is that unit's
                // count per second: 4200 us gives 4200 * 1e3 / 1e6 = 4.2 ms.
                const double ms = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                if (ms > counter.value) Fail(run, "time per iteration (ms)", ms, "at most", counter.value);
            } else if (key.ends_with(kMaxSuffix) || key.ends_with(kMinSuffix)) {
                const bool atMost = key.ends_with(kMaxSuffix);
                // Both suffixes have four characters, so one length cuts either: "slowest_ms_max"
                // gives "slowest_ms". A measured counter must not end in a suffix itself, or it is
                // taken for a limit.
                const std::string measured(key.substr(0, key.size() - kMaxSuffix.size()));
                const auto found = run.counters.find(measured);
                // An absent counter is a failure, so a misspelt name cannot pass unnoticed.
                if (found == run.counters.end()) {
                    failures.push_back(run.benchmark_name() + ": no counter \"" + measured + "\" for its limit");
                } else if (atMost ? found->second.value > counter.value : found->second.value < counter.value) {
                    Fail(run, measured, found->second.value, atMost ? "at most" : "at least", counter.value);
                }
            }
        }
    }

    void Fail(const Run& run, const std::string& what, double value, const char* relation, double limit) {
        char text[160];
        // The text is cut to fit the buffer; the benchmark's name is joined outside it and stays
        // whole.
        std::snprintf(text, sizeof text, ": %s %g, limit %s %g", what.c_str(), value, relation, limit);
        failures.push_back(run.benchmark_name() + text);
    }

    benchmark::BenchmarkReporter* display;
    std::vector<std::string> failures;
};

}  // namespace

void LimitTime(benchmark::State& state, double milliseconds) {
    state.counters[kTimeLimit] = LimitCounter(milliseconds);
}

void LimitAtMost(benchmark::State& state, const std::string& name, double limit) {
    state.counters[name + std::string(kMaxSuffix)] = LimitCounter(limit);
}

void LimitAtLeast(benchmark::State& state, const std::string& name, double limit) {
    state.counters[name + std::string(kMinSuffix)] = LimitCounter(limit);
}

int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // Initialize must come first: it parses the output format this reporter is created from.
    CheckingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& failure : reporter.Failures()) std::fprintf(stderr, "FAILED %s\n", failure.c_str());
    return reporter.Failures().empty() ? 0 : 1;
}

}  // namespace bench

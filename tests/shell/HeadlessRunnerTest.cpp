// A headless run whose measurement manager never answers ends at --run-for
// with a clear message. Framework time runs fast: a test thread ticks the
// framework's timer every millisecond.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "firmware/core/ILog.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/standins/StandInParts.hpp"
#include "framework/osport.hpp"
#include "framework/rtframework.hpp"
#include "shell/HeadlessRunner.hpp"
#include "support/FakeCommSysMgr.hpp"
#include "support/FakeMeasurementSysMgr.hpp"
#include "tests/shell/FastTimer.hpp"

namespace {

using shelltest::FastTicker;

// A communication manager that clears the boot log when it is started, so
// that the last line printed has left the log before the next poll.
class ClearingComm : public FakeCommSysMgr {
public:
    bool StartBehaviour() override {
        if (ILog* boot = GetRegisteredBootLog()) {
            boot->Clear();
            boot->Write("after the clear");
        }
        return FakeCommSysMgr::StartBehaviour();
    }
};

class SilentMeasurementParts : public standins::StandInParts {
public:
    IMeasurementSysMgr* NewMeasurementSysMgr(std::uint8_t, std::uint8_t) override {
        auto* measurement = new FakeMeasurementSysMgr;
        measurement->silent = true;
        return measurement;
    }
    ICommSysMgr* NewCommSysMgr(std::uint8_t, std::uint8_t) override { return new ClearingComm; }
};

// A communication manager that, once the measurement runs, asks for the
// restart that a compaction of the persistent memory needs.
class CompactingComm : public FakeCommSysMgr {
protected:
    void OnReceived(const RtEvent& event) override {
        FakeCommSysMgr::OnReceived(event);
        if (event.IsTypeOf(evMeasurementRunning::kId) && !asked.exchange(true)) {
            auto* reset = new evReset(2u);
            if (!static_cast<RtReactive*>(GetItsIMainSysMgr())->GenerateDefaultEvent(reset)) delete reset;
        }
    }
    std::atomic<bool> asked{false};
};

class CompactingParts : public standins::StandInParts {
public:
    ICommSysMgr* NewCommSysMgr(std::uint8_t, std::uint8_t) override { return new CompactingComm; }
};

std::string Slurp(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) text += buffer;
    return text;
}

// The framework comes up once per process: each test program runs one headless run.
#ifndef VT_HEADLESS_RESTART_TEST
TEST(HeadlessRunner, AManagerThatNeverAnswersEndsTheRunWithAClearMessage) {
    const auto dir = std::filesystem::temp_directory_path() / ("vt-headless-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    FastTicker ticker(shelltest::Factory());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    SilentMeasurementParts parts;
    // 300 s of firmware time pass in about 3 s here; the margin lets the
    // start steps (the storage manager's files among them) reach the silent
    // manager on a loaded machine and under ThreadSanitizer too.
    const int result = shell::RunHeadless(300, parts, out, err);
    ticker.Stop();

    EXPECT_EQ(result, shell::kExitNotStarted);
    const std::string errors = Slurp(err);
    EXPECT_NE(errors.find("the firmware has not started within 300 s of firmware time"), std::string::npos) << errors;
    // The lines written after the boot log was cleared are printed too.
    const std::string lines = Slurp(out);
    EXPECT_NE(lines.find(";after the clear\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Starting cMeasurementSysMgr"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("System started"), std::string::npos) << lines;
    // The run's values are in the file: counted once, ended in order (start
    // mode 1, the flag word's notification and shutdown bits).
    std::ifstream memory(dir / "sram.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(memory)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 2097152u);
    constexpr std::size_t kBlock = 448;  // the main control manager's block
    EXPECT_EQ(static_cast<unsigned char>(bytes[kBlock + 40]), 1u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[kBlock + 0]), 0x01u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[kBlock + 3]), 0x80u);
    std::fclose(out);
    std::fclose(err);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

#else
// Runs the headless mode in a fresh folder with a ticking framework timer.
struct RunResult {
    int result = 0;
    std::string out, err;
};

RunResult RunIn(const std::filesystem::path& dir, IMainControlParts& parts, unsigned seconds) {
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    FastTicker ticker(shelltest::Factory());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    RunResult run;
    run.result = shell::RunHeadless(seconds, parts, out, err);
    ticker.Stop();
    run.out = Slurp(out);
    run.err = Slurp(err);
    std::fclose(out);
    std::fclose(err);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    return run;
}

TEST(HeadlessRunner, ARestartRequestEndsTheRunInOrder) {
    const auto dir = std::filesystem::temp_directory_path() / ("vt-headless-restart-" + std::to_string(getpid()));
    CompactingParts parts;
    // The run ends at the restart request, long before this.
    const RunResult run = RunIn(dir, parts, 600);
    EXPECT_EQ(run.result, 0);
    EXPECT_NE(run.out.find("Please restart simulation!"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("ending after"), std::string::npos) << run.out;
    // Start mode 4 kept for the next start, the memory written back once.
    std::ifstream memory(dir / "sram.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(memory)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 2097152u);
    EXPECT_EQ(bytes[448 + 40], 4);
    std::filesystem::remove_all(dir);
}
#endif

}  // namespace

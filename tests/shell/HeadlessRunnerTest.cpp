// A headless run whose measurement manager never answers ends at --run-for
// with a clear message. Framework time runs fast: a test thread ticks the
// framework's timer every millisecond.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "firmware/standins/StandInParts.hpp"
#include "framework/osport.hpp"
#include "framework/rtframework.hpp"
#include "shell/HeadlessRunner.hpp"
#include "support/FakeMeasurementSysMgr.hpp"

namespace {

// The framework's timer, ticked by the test; it leaves the factory when the
// framework shuts down.
class FastTimerFactory final : public OsFactory {
 public:
  class FastTimer final : public RtOSTimer {
   public:
    FastTimer(FastTimerFactory& owner, RtTimerCallback callback, void* parameter)
        : owner(owner), callback(callback), parameter(parameter) {}
    ~FastTimer() override {
      std::lock_guard guard(owner.lock);
      owner.timer = nullptr;
    }
    void* GetOsHandle() override { return this; }
    void Fire() { callback(parameter); }

   private:
    FastTimerFactory& owner;
    RtTimerCallback callback;
    void* parameter;
  };

  RtOSTimer* CreateTimer(uint32_t, RtTimerCallback callback, void* parameter) override {
    std::lock_guard guard(lock);
    timer = new FastTimer(*this, callback, parameter);
    return timer;
  }
  void Tick() {
    std::lock_guard guard(lock);
    if (timer != nullptr) timer->Fire();
  }

 private:
  std::mutex lock;
  FastTimer* timer = nullptr;
};

FastTimerFactory factory;

class SilentMeasurementParts : public standins::StandInParts {
 public:
  IMeasurementSysMgr* NewMeasurementSysMgr(std::uint8_t, std::uint8_t) override {
    auto* measurement = new FakeMeasurementSysMgr;
    measurement->silent = true;
    return measurement;
  }
};

std::string Slurp(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) text += buffer;
  return text;
}

TEST(HeadlessRunner, AManagerThatNeverAnswersEndsTheRunWithAClearMessage) {
  const auto dir = std::filesystem::temp_directory_path() / ("vt-headless-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done) {
      factory.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  SilentMeasurementParts parts;
  const int result = shell::RunHeadless(5, parts, out, err);
  done = true;
  ticker.join();

  EXPECT_EQ(result, shell::kExitNotStarted);
  const std::string errors = Slurp(err);
  EXPECT_NE(errors.find("the firmware has not started within 5 s of firmware time"), std::string::npos) << errors;
  const std::string lines = Slurp(out);
  EXPECT_NE(lines.find("Starting cMeasurementSysMgr"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("System started"), std::string::npos) << lines;
  EXPECT_TRUE(std::filesystem::exists(dir / "sram.dat"));  // written back by the orderly end
  std::fclose(out);
  std::fclose(err);
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!RtSetOSFactoryHook(&factory)) return 2;
  return RUN_ALL_TESTS();
}

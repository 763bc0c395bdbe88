// The firmware ends while the framework main thread still has events and
// timeouts for its parts in flight: the graphic stand-in, the storage,
// communication and measurement managers, the I/O cards and the storage
// manager's real-time clock. The
// parts of that thread are deleted on it, so none of them goes while it
// dispatches to them (ThreadSanitizer checks the rest). Framework time runs
// fast: a test thread ticks the framework's timer every millisecond, so the
// clock's and the cards' timeouts keep coming until the very end.

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "firmware/comm/CCommSysMgr.hpp"
#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/measurement/CMeasurementSysMgr.hpp"
#include "firmware/standins/CGraphicSysMgr.hpp"
#include "firmware/standins/StandInParts.hpp"
#include "firmware/storage/CStorageSysMgr.hpp"
#include "framework/osport.hpp"
#include "framework/rtframework.hpp"
#include "shell/Firmware.hpp"
#include "tests/shell/FastTimer.hpp"

namespace {

using shelltest::FastTicker;

// The names of the threads on which the main thread's parts were deleted.
std::mutex deletionsLock;
std::vector<std::string> deletedOn;

void NoteDeletion(const char* part) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard guard(deletionsLock);
    deletedOn.push_back(std::string(part) + " on " + name);
}

struct NotedComm final : CCommSysMgr {
    NotedComm() : CCommSysMgr(0, 0, nullptr) {}
    ~NotedComm() override { NoteDeletion("comm"); }
};
struct NotedStorage final : vt::storage::CStorageSysMgr {
    NotedStorage() : vt::storage::CStorageSysMgr(0, 0, nullptr) {}
    ~NotedStorage() override { NoteDeletion("storage"); }
};
struct NotedGraphic final : standins::CGraphicSysMgr {
    NotedGraphic() : standins::CGraphicSysMgr(0, 0, 0) {}
    ~NotedGraphic() override { NoteDeletion("graphic"); }
};
struct NotedMeasurement final : CMeasurementSysMgr {
    NotedMeasurement() : CMeasurementSysMgr(0, 0, nullptr) {}
    ~NotedMeasurement() override { NoteDeletion("measurement"); }
};

// The build's parts, with managers that note where they are deleted.
class NotedParts final : public standins::StandInParts {
public:
    IGraphicSysMgr* NewGraphicSysMgr(std::uint32_t, std::uint8_t, std::uint8_t) override { return new NotedGraphic; }
    IStorageSysMgr* NewStorageSysMgr(std::uint8_t, std::uint8_t) override { return new NotedStorage; }
    ICommSysMgr* NewCommSysMgr(std::uint8_t, std::uint8_t) override { return new NotedComm; }
    IMeasurementSysMgr* NewMeasurementSysMgr(std::uint8_t, std::uint8_t) override { return new NotedMeasurement; }
};

// An event nobody handles: the stand-ins log it, the measurement manager ignores it.
constexpr std::int16_t kUnhandledId = 9999;
constexpr int kBacklog = 5000;

// The framework comes up once per process: this program runs one firmware.
TEST(FirmwareTeardown, EndsWhileMainThreadPartsHaveEventsAndTimeoutsInFlight) {
    const auto dir = std::filesystem::temp_directory_path() / ("vt-teardown-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    FastTicker ticker(shelltest::Factory());

    shell::Firmware firmware;
    ASSERT_TRUE(firmware.InitFramework());
    NotedParts parts;
    ASSERT_TRUE(firmware.Start(parts));
    CMainControlSysMgr* manager = firmware.Manager();
    // Started: every part of the main thread is created and its timeouts run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!manager->IsStarted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(manager->IsStarted());

    const MainControlPartSet set = manager->Parts();
    std::vector<RtReactive*> mainThreadParts = {
        dynamic_cast<RtReactive*>(set.graphic), dynamic_cast<RtReactive*>(set.storage),
        dynamic_cast<RtReactive*>(set.comm), dynamic_cast<RtReactive*>(set.measurement)};
    for (RtReactive* part : mainThreadParts) ASSERT_NE(part, nullptr);
    const auto send = [](RtReactive* part) {
        auto* event = new RtEvent(kUnhandledId);
        if (!part->GenerateDefaultEvent(event)) delete event;
    };
    for (int round = 0; round < 50; ++round)
        for (RtReactive* part : mainThreadParts) send(part);
    // A backlog for the measurement manager, which logs nothing.
    for (int round = 0; round < kBacklog; ++round) send(mainThreadParts.back());

    firmware.Stop();
    ticker.Stop();

    EXPECT_EQ(firmware.Manager(), nullptr);
    EXPECT_EQ(deletedOn, (std::vector<std::string>{"comm on mainThread", "measurement on mainThread",
                                                   "storage on mainThread", "graphic on mainThread"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "sram.dat"));  // written back by the orderly end
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

}  // namespace

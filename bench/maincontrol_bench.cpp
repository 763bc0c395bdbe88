// Start-up of the main control manager to "System started" with managers that
// answer at once, on a fresh memory image each time.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/I_HAL_SRAM_Mgr.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/standins/StandInSysMgr.hpp"
#include "framework/rtframework.hpp"

namespace {

// A manager that takes each event at the send, answers the start protocol
// at once and keeps nothing.
template <class Interface>
class Answering : public StandInSysMgr<Interface> {
public:
    // RtReactive can be named here only because it is a virtual base. A class derived further,
    // such as AnsweringGraphic, constructs that base itself, and this initialiser is then skipped.
    Answering() : RtReactive(nullptr) {}
    bool GenerateEvent(RtEvent* event, const IRtEventGenerationParams&) override { return Take(event); }
    bool GenerateDefaultEvent(RtEvent* event) override { return Take(event); }
    // Each instantiation keeps just the line for its own interface. The answer goes out before
    // this call returns. Storage starts in two steps: it first reports ready for evStorageInit2,
    // and Take reports it ready for start once that event arrives.
    bool StartBehaviour() override {
        if constexpr (std::is_same_v<Interface, IStorageSysMgr>) Answer(new evStorageReadyForInit2);
        if constexpr (std::is_same_v<Interface, IGraphicSysMgr>) Answer(new evGraphicReadyForStart);
        if constexpr (std::is_same_v<Interface, ICommSysMgr>) Answer(new evCommReadyForStart);
        if constexpr (std::is_same_v<Interface, IMeasurementSysMgr>) Answer(new evMeasurementReadyForStart);
        return true;
    }

    // Atomic because Take counts on the sender's thread while BM_RestartAfterSetupChange polls
    // from its own.
    std::atomic<int> restarts{0};  // evGraphicRestart: the measurement runs again

private:
    // Takes over the event: it is deleted here and the result is always true, so a sender must not
    // touch it afterwards. Answers are sent from inside the sender's call, with no queue on this
    // side.
    bool Take(RtEvent* event) {
        if (event->IsTypeOf(evStorageInit2::kId)) Answer(new evStorageReadyForStart);
        if (event->IsTypeOf(evMeasurementStart::kId) || event->IsTypeOf(evMeasurementRestart::kId))
            Answer(new evMeasurementRunning);
        if (event->IsTypeOf(evStorageStop::kId)) Answer(new evStorageStopped);
        if (event->IsTypeOf(evCommStop::kId)) Answer(new evCommStopped);
        if (event->IsTypeOf(evMeasurementStop::kId)) Answer(new evMeasurementStopped);
        if (event->IsTypeOf(evGraphicStop::kId)) Answer(new evGraphicStopped);
        // Gets no answer; the count is what ends the wait in BM_RestartAfterSetupChange.
        if (event->IsTypeOf(evGraphicRestart::kId)) ++restarts;
        delete event;
        return true;
    }
    void Answer(RtEvent* event) {
        auto* main = static_cast<RtReactive*>(this->GetItsIMainSysMgr());
        // The receiver owns the event once it returns true. With no main manager set, or when it
        // refuses the event, the event is deleted here so that it does not leak.
        if (main == nullptr || !main->GenerateDefaultEvent(event)) delete event;
    }
};

class AnsweringGraphic : public Answering<IGraphicSysMgr> {
public:
    std::uint8_t ClearDisplayedData(std::uint16_t) override { return 0; }
    void ShowLoggedInUser(const char16_t*, const char16_t*) override {}
    void ClearLoggedInUser() override {}
};

// A fresh all-zero memory of the device's size.
class Memory final : public I_HAL_SRAM_Mgr {
public:
    // The address of the last byte itself, not one past it: first address plus 2,097,151 for the 2
    // MiB.
    std::uint8_t* GetLastAddress() override { return bytes.data() + bytes.size() - 1; }
    std::uint8_t* GetScratchBuffer() override { return nullptr; }
    std::uint32_t GetSize() override { return static_cast<std::uint32_t>(bytes.size()); }
    std::uint8_t* GetFirstAddress() override { return bytes.data(); }

private:
    // Parentheses give a size and a fill value; braces would be read as a list of two elements.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(2 * 1024 * 1024, 0);
};

class FakeParts : public IMainControlParts {
public:
    // Null until the main manager asks for its graphic manager, then the one made last. FakeParts
    // never deletes it.
    AnsweringGraphic* graphic = nullptr;
    IGraphicSysMgr* NewGraphicSysMgr(std::uint32_t, std::uint8_t, std::uint8_t) override {
        graphic = new AnsweringGraphic;
        return graphic;
    }
    IStorageSysMgr* NewStorageSysMgr(std::uint8_t, std::uint8_t) override { return new Answering<IStorageSysMgr>; }
    ICommSysMgr* NewCommSysMgr(std::uint8_t, std::uint8_t) override { return new Answering<ICommSysMgr>; }
    IMeasurementSysMgr* NewMeasurementSysMgr(std::uint8_t, std::uint8_t) override {
        return new Answering<IMeasurementSysMgr>;
    }
};

void BM_StartUpToSystemStarted(benchmark::State& state) {
    // A static, so the framework is set up once even though the library may call this function
    // several times.
    static const bool initialised = RtInit(0, 0, 0, 0, 100, 100, true);
    if (!initialised) {
        state.SkipWithError("framework not initialised");
        return;
    }
    FakeParts parts;
    for (auto _ : state) {
        // Building the manager and zeroing its 2 MiB memory fall inside the measured time.
        auto* manager = TaggedNewObject<CMainControlSysMgr>("bench", 0, 0, &parts, std::make_unique<Memory>());
        // Start-up may go on after this call returns, hence the polling below. Its sleep of 100 us
        // also sets how finely the end of the start is seen.
        manager->StartBehaviour();
        while (!manager->IsStarted()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        state.PauseTiming();
        delete manager;
        state.ResumeTiming();
    }
}
// Real time, because this thread mostly sleeps while it waits and its CPU time would miss the
// start-up done elsewhere.
BENCHMARK(BM_StartUpToSystemStarted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// evSetupChanged to the measurement running again (evGraphicRestart), with
// managers that answer at once: the main control manager's own share of the
// restart (stop, setup checks and format blocks, restart).
void BM_RestartAfterSetupChange(benchmark::State& state) {
    static const bool initialised = RtInit(0, 0, 0, 0, 100, 100, true);
    if (!initialised) {
        state.SkipWithError("framework not initialised");
        return;
    }
    FakeParts parts;
    // One manager serves all iterations and is started before the loop, so that only the restarts
    // are timed.
    auto* manager = TaggedNewObject<CMainControlSysMgr>("bench", 0, 0, &parts, std::make_unique<Memory>());
    manager->StartBehaviour();
    while (!manager->IsStarted()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    for (auto _ : state) {
        // Read before the event is sent: a restart that finished before a later read would already
        // be in the count, and the loop below would wait for another that never comes.
        const int before = parts.graphic->restarts.load();
        manager->GenerateDefaultEvent(new evSetupChanged);
        while (parts.graphic->restarts.load() == before) std::this_thread::yield();
    }
    delete manager;
}
// The wait yields instead of sleeping, so a result in microseconds is not rounded up to a sleep
// interval.
BENCHMARK(BM_RestartAfterSetupChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

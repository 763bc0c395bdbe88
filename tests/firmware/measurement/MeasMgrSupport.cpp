/*
 * Runs the measurement manager together with its engine on the test thread. MakeManager builds the
 * store over the image, then the manager, and takes the engine from it. SendToManager and Cycle
 * queue an event and then pump, so its effects are in place on return unless the engine has its
 * own thread. DropManager empties the queues before it deletes the manager and lastly the store.
 */
#include "MeasMgrSupport.hpp"

#include "framework/rtthread.hpp"

namespace meastest {

ManagerFixture::ManagerFixture() : ManagerFixture(false) {}

ManagerFixture::ManagerFixture(bool ownEngineThread) : engineThread(ownEngineThread) {
    setup.LoadDefaults();
    MakeManager();
}

ManagerFixture::~ManagerFixture() { DropManager(); }

// The image outlives the store, so DropManager followed by MakeManager acts as a restart on the
// same memory.
void ManagerFixture::MakeManager() {
    store = std::make_unique<CSRAMMgr>(std::make_unique<VectorMemory>(image));
    SetSRAMMgr(store.get());
    CMeasurementSysMgr::Options options;
    options.cards = &cards;
    options.startEngineThread = engineThread;
    manager = new CMeasurementSysMgr(0, 0, nullptr, options);
    manager->SetPVar(record);
    manager->LinkItsIMainSysMgr(&main);
    engine = manager->GetMeasurement();
    engine->LinkItsIClock(&clock);
}

void ManagerFixture::DropManager() {
    if (manager == nullptr) return;
    if (!engineThread) {
        engine->RtThread::CancelTimeout(CMeasurement::kPollTimeoutId, static_cast<RtReactive*>(engine));
        while (RtEvent* event = engine->GetEventQueue()->Get()) event->Destroy();
    }
    // The main thread's queue outlives the manager, so leftover events are destroyed here,
    // undispatched.
    RtEventQueue* queue = manager->GetThread()->GetEventQueue();
    while (RtEvent* event = queue->Get()) event->Destroy();
    delete manager;
    manager = nullptr;
    engine = nullptr;
    SetSRAMMgr(nullptr);
    store.reset();
}

// Dispatching on one queue can fill the other, so the loop ends only after a pass that found
// nothing.
void ManagerFixture::Pump() {
    RtThread* thread = manager->GetThread();
    for (bool any = true; any;) {
        any = false;
        while (RtEvent* event = thread->GetEventQueue()->Get()) {
            thread->Dispatch(event);
            any = true;
        }
        if (engineThread) continue;
        while (RtEvent* event = engine->GetEventQueue()->Get()) {
            engine->Dispatch(event);
            any = true;
        }
    }
}

void ManagerFixture::SendToManager(RtEvent* event) {
    ASSERT_TRUE(manager->RtReactive::GenerateDefaultEvent(event));
    Pump();
}

void ManagerFixture::Cycle(std::uint8_t tick) {
    ASSERT_TRUE(engine->RtReactive::GenerateDefaultEvent(new evMeasCycle(time, 0, tick)));
    Pump();
    // Ticks 0 to 9 share one second; time moves on after the tenth.
    if (tick == 9) ++time;
}

void ManagerFixture::StartToRunning() {
    SendToManager(new evMeasurementStart());
    ManualTick(2);
    Pump();
    Cycle(0);
    ASSERT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    ASSERT_EQ(manager->GetState(), CMeasurementSysMgr::kIdle);
}

std::vector<std::int16_t> ManagerFixture::TakeMainEvents() {
    std::vector<std::int16_t> ids = main.ReceivedIds();
    main.ClearReceived();
    return ids;
}

}  // namespace meastest

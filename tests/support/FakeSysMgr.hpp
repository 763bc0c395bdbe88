#pragma once
// Common part of the fake system managers: records the ISysMgr operations and
// sends answers to the main control manager it is linked with.

#include <atomic>
#include <string>

#include "firmware/core/IMainSysMgr.hpp"
#include "framework/rtreactive.hpp"
#include "support/CallRecorder.hpp"
#include "support/RecordingReceiver.hpp"

template <class Interface>
class FakeSysMgr : public Interface, public RecordingReceiver {
public:
    CallRecorder calls;
    // Whether the fake answers a stop request (the restart tests hold answers
    // back and send them in an order of their own).
    std::atomic<bool> answerStop{true};
    // Shared by several fakes to see the order of their Shutdown calls.
    CallRecorder* shutdownOrder = nullptr;
    const char* name = "";

    bool CheckRestartResult() override {
        calls.Record("CheckRestartResult");
        this->restartResult = 0;
        return true;
    }
    void Init(std::uint8_t argument) override { calls.Record("Init(" + std::to_string(argument) + ")"); }
    void OnRestartCount(std::uint16_t counter) override {
        calls.Record("OnRestartCount(" + std::to_string(counter) + ")");
    }
    void InitRelations() override { calls.Record("InitRelations"); }
    void SystemStarted() override { calls.Record("SystemStarted"); }
    void Shutdown() override {
        calls.Record("Shutdown");
        if (shutdownOrder != nullptr) shutdownOrder->Record(name);
    }
    void StartWaiting() override { calls.Record("StartWaiting"); }
    void ClearWaiting() override { calls.Record("ClearWaiting"); }

protected:
    // A new event to the linked main control manager; false (and no event) without one.
    template <class Event>
    bool AnswerMain() {
        IMainSysMgr* main = this->GetItsIMainSysMgr();
        if (main == nullptr) return false;
        auto* event = new Event();
        if (!static_cast<RtReactive*>(main)->GenerateDefaultEvent(event)) delete event;
        return true;
    }
};

// A subsystem manager that speaks the start and stop protocol: Ready to the
// main control manager when it is started, Stopped after a Stop request
// (while answerStop holds).
template <class Interface, class Ready, class Stop, class Stopped>
class FakeSubsystemSysMgr : public FakeSysMgr<Interface> {
public:
    bool StartBehaviour() override {
        this->calls.Record("StartBehaviour");
        this->template AnswerMain<Ready>();
        return true;
    }

protected:
    void OnReceived(const RtEvent& event) override {
        if (event.IsTypeOf(Stop::kId) && this->answerStop) this->template AnswerMain<Stopped>();
    }
};

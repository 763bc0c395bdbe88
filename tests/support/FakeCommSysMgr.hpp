#pragma once
// The communication manager for tests: ready on start, stopped after
// evCommStop; records every call.

#include "firmware/core/Events.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "support/FakeSysMgr.hpp"

class FakeCommSysMgr : public FakeSysMgr<ICommSysMgr> {
 public:
  bool StartBehaviour() override {
    calls.Record("StartBehaviour");
    AnswerMain<evCommReadyForStart>();
    return true;
  }
  int Setup() {
    calls.Record("Setup");
    return 1;
  }

 protected:
  void OnReceived(const RtEvent& event) override {
    if (event.IsTypeOf(evCommStop::kId) && answerStop) AnswerMain<evCommStopped>();
  }
};

#pragma once
// The measurement manager for tests: ready for start whenever it is started
// (again), running after evMeasurementStart or evMeasurementRestart, stopped
// after evMeasurementStop; records every call. A silent one never answers.

#include <atomic>

#include "firmware/core/Events.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "support/FakeSysMgr.hpp"

class FakeMeasurementSysMgr : public FakeSysMgr<IMeasurementSysMgr> {
public:
    std::atomic<bool> silent{false};
    std::atomic<bool> answerRestart{true};  // evMeasurementRestart answered with evMeasurementRunning

    bool StartBehaviour() override {
        calls.Record("StartBehaviour");
        if (!silent) AnswerMain<evMeasurementReadyForStart>();
        return true;
    }

protected:
    void OnReceived(const RtEvent& event) override {
        if (silent) return;
        if (event.IsTypeOf(evMeasurementStart::kId) || (event.IsTypeOf(evMeasurementRestart::kId) && answerRestart))
            AnswerMain<evMeasurementRunning>();
        if (event.IsTypeOf(evMeasurementStop::kId) && answerStop) AnswerMain<evMeasurementStopped>();
    }
};

// The engine's state chart and its measuring cycle.

#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IRelais.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/measurement/CAnalogCh.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/storage/CGroupStorage.hpp"
#include "framework/RtTimeout.hpp"

using namespace meas;
using vt::storage::CGroupStorage;

// Runs the measuring engine as a state chart. Events reach DispatchEvent, which takes the engine
// from idle through waiting for the cards to ready and running, and from running into calibration
// and back. A cycle event in the ready or running state leads to MeasureCycle, one pass over
// channels, limits, outputs, analyses, relays and groups in a fixed order, because later steps use
// what earlier ones left. The manager hears of the start and stop of measuring through events.
// Here the reactive part starts first, and the thread only if that succeeded.
bool CMeasurement::StartBehaviour() {
    const bool started = RtReactive::StartBehaviour();
    if (started) RtThread::StartWithFlag(0);
    return started;
}

void CMeasurement::EnterDefaultState() {
    calibration.store(0, std::memory_order_relaxed);
    SetState(kIdle);
}

// The event belongs to the receiver once GenerateDefaultEvent returns true; on false it is still
// ours and is deleted. With no manager or no memory the message is dropped and the engine carries
// on.
template <class Event>
void CMeasurement::SendToManager() {
    IMeasurementSysMgr* manager = GetItsIMeasurementSysMgr();
    if (manager == nullptr) return;
    auto* event = new (std::nothrow) Event();
    if (event != nullptr && !static_cast<RtReactive*>(manager)->GenerateDefaultEvent(event)) delete event;
}

// LeaveWaitingForBoards undoes both the null transition and the timer. Each way out of this state
// has to call it, and so does a re-entry, or the count would grow by one with every poll.
void CMeasurement::EnterWaitingForBoards() {
    IncrementNullTransitions();
    RtThread::ScheduleTimeout(kPollMs, kPollTimeoutId, static_cast<RtReactive*>(this));
    SetState(kWaitingForBoards);
}

void CMeasurement::LeaveWaitingForBoards() {
    DecrementNullTransitions();
    RtThread::CancelTimeout(kPollTimeoutId, static_cast<RtReactive*>(this));
}

// Missing cards count as not ready. Once they are ready, the event is queued to the engine itself
// and taken by a later DispatchEvent. If queuing fails, the timer that is armed again after the
// poll leads to another try.
bool CMeasurement::PollBoards() {
    if (itsI_HAL_IOCards == nullptr || !itsI_HAL_IOCards->AreAllBoardsReady()) {
        ++boardWaitCount;
        return false;
    }
    auto* event = new (std::nothrow) evAllBoardsReady();
    if (event != nullptr && !RtReactive::GenerateDefaultEvent(event)) delete event;
    return true;
}

// Tries up to three times and stops at the first call that succeeds. A third failure goes
// unreported and the caller carries on.
void CMeasurement::SetMeasuringActive(std::uint8_t on) {
    if (itsI_HAL_IOCards == nullptr) return;
    for (int i = 0; i < 3; ++i) {
        if (itsI_HAL_IOCards->SetMeasuringActive(on)) return;
    }
}

void CMeasurement::OnFirstCycle() {
    SetMeasuringActive(1);
    running.store(1, std::memory_order_relaxed);
    SendToManager<evMeasurementRunning>();
}

// The engine is idle before the manager hears of the stop: the manager, on
// its own thread, sets the parts up as soon as it does.
void CMeasurement::OnMeasurementStopped(ChartState next) {
    SetMeasuringActive(0);
    SetState(next);
    SendToManager<evMeasurementStopped>();
}

int CMeasurement::DispatchEvent(std::int16_t id) {
    // The result is 1 when the event was used and 0 when the current state has no use for it. The
    // tests before the switch apply whatever the state is.
    RtEvent* event = GetCurrentEvent();
    const ChartState state = static_cast<ChartState>(GetChartState());
    if (id == kEngineRequestId && TakeEngineRequest(event)) return 1;
    // Clearing a limit's unconfirmed message is safe in every state, so a
    // confirmation during a restart or calibration is never lost.
    if (id == evLimitMsgConfirmed::kId) {
        ConfirmLimitMessage(static_cast<evLimitMsgConfirmed*>(event)->limit);
        return 1;
    }
    // A stop is answered in every state, so the manager never waits in vain.
    if (id == evMeasurementStop::kId && state != kRunning) {
        // Only this state holds a poll timer and a null transition, so they are released before
        // the chart goes idle.
        if (state == kWaitingForBoards) LeaveWaitingForBoards();
        calibration.store(0, std::memory_order_relaxed);
        SetState(kIdle);
        SendToManager<evMeasurementStopped>();
        return 1;
    }
    switch (state) {
        case kIdle:
            if (id == evMeasurementStart::kId) {
                boardWaitCount = 0;
                EnterWaitingForBoards();
                return 1;
            }
            return 0;
        case kWaitingForBoards:
            if (id == kRtTimeoutEventId) {
                if (static_cast<RtTimeout*>(event)->GetTimeoutId() != kPollTimeoutId) return 0;
                LeaveWaitingForBoards();
                PollBoards();
                EnterWaitingForBoards();
                return 1;
            }
            // The null event ends the wait once more than kMaxBoardWaits polls have failed, and
            // the engine then goes on without the cards. With a limit of 3, the fourth failed poll
            // makes the count 4 and opens this way.
            if (id == evAllBoardsReady::kId || (id == kRtNullEventId && boardWaitCount > kMaxBoardWaits)) {
                LeaveWaitingForBoards();
                SetState(kReady);
                return 1;
            }
            return 0;
        case kReady:
            if (id == evMeasCycle::kId) {
                auto* cycle = static_cast<evMeasCycle*>(event);
                // Measuring starts only on a cycle with tick 0, the tick on which ProcessAnalyses
                // opens and closes periods. Other cycles are left unused until then.
                if (cycle->tick != 0) return 0;
                if (itsCAnalysisData != nullptr) itsCAnalysisData->RestateLastResults();
                MeasureCycle(cycle->time, cycle->repeatedHour, cycle->tick);
                OnFirstCycle();
                SetState(kRunning);
                return 1;
            }
            return 0;
        case kRunning:
            if (id == evMeasCycle::kId) {
                auto* cycle = static_cast<evMeasCycle*>(event);
                MeasureCycle(cycle->time, cycle->repeatedHour, cycle->tick);
                return 1;
            }
            if (id == evMeasurementStop::kId) {
                OnMeasurementStopped(kIdle);
                return 1;
            }
            if (id == evStartCalibration::kId) {
                // StartCalibration waits for this flag. As it is set only from the running state,
                // a request in another state leaves it at 0 and the caller gets false.
                calibration.store(1, std::memory_order_relaxed);
                OnMeasurementStopped(kCalibration);
                return 1;
            }
            return 0;
        case kCalibration:
            if (id == evStopCalibration::kId) {
                calibration.store(0, std::memory_order_relaxed);
                EnterWaitingForBoards();
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

// ---- Measuring cycle ----------------------------------------------------------------

void CMeasurement::MeasureCycle(std::uint64_t time, std::uint8_t repeatedHour, std::uint8_t tick) {
    if (calibration.load(std::memory_order_relaxed) != 0) return;
    if (itsI_HAL_IOCards != nullptr) itsI_HAL_IOCards->BeginCycle();
    // Relay states are built anew in each cycle: cleared here, requested while the limits are
    // checked, and passed on by UpdateRelays. Clearing any later would lose requests of this
    // cycle.
    if (itsIRelais != nullptr) itsIRelais->ClearRelays();
    ProcessAnalogChannels(time, tick);
    ProcessDigitalChannels(time, tick);
    // The math channels see this cycle's analog and digital values.
    ProcessMathChannels(time, tick);
    CheckLimits(tick);
    ProcessOutputs();
    ProcessAnalyses(time, tick);
    if (itsIRelais != nullptr) itsIRelais->UpdateRelays();
    if (itsI_HAL_IOCards != nullptr) itsI_HAL_IOCards->UpdateRelayLamps();
    const bool stopped = IsStorageStoppedByInput();
    // The groups come last, when the values of the cycle are complete. They are called even while
    // an input stops storage, with storing set to false.
    ProcessGroups(time, repeatedHour, tick, !stopped);
}

void CMeasurement::ProcessAnalogChannels(std::uint64_t time, std::uint8_t tick) {
    bool fault = false;
    for (std::uint16_t i = 0; i < kAnalogChannels; ++i) {
        CAnalogCh* channel = cAnalogCh[i];
        if (channel == nullptr) continue;
        channel->Measure(i, time, tick);
        channel->Process(kTargetPublish, time, tick);
        if (channel->GetIntervalStatus() & kCodeMask) fault = true;
    }
    // One channel with a code in its interval status is enough to raise the flag, and it falls
    // again in the first cycle without any.
    analogFaultFlag.store(fault ? 1 : 0, std::memory_order_relaxed);
}

void CMeasurement::ProcessMathChannels(std::uint64_t time, std::uint8_t tick) {
    for (std::uint16_t i = 0; i < kMathChannels; ++i) {
        CMathCh* channel = cMathCh[i];
        if (channel == nullptr) continue;
        channel->Calculate(i, time, tick);
        channel->Process(kTargetPublish, time, tick);
    }
}

void CMeasurement::ProcessChannels(std::int16_t target, std::uint64_t time, std::uint8_t tick) {
    for (CChannel* channel : channelTable) {
        if (channel != nullptr) channel->Process(target, time, tick);
    }
}

void CMeasurement::StartAnalysisPeriod(int a, std::uint32_t mode, std::uint64_t time, std::uint8_t* at) {
    TPeriodHeader h = CAnalysisData::LoadHeader(at);
    h.count = 0;
    h.active = 1;
    h.first = 0;
    h.last = 0;
    // A start of 0 means that no bounds are set. After EndAnalysisPeriod the header already holds
    // the next bounds, and these are kept.
    if (h.start == 0 && mode >= 2) ComputeAnalysisPeriod(analysisSettings, mode, time, h.start, h.end);
    CAnalysisData::StoreHeader(at, h);
    for (CChannel* channel : channelTable) {
        if (channel != nullptr) channel->ResetAnalysis(static_cast<std::uint16_t>(a));
    }
    ClearLimitAnalyses(static_cast<std::uint16_t>(a));
}

void CMeasurement::EndAnalysisPeriod(int a, std::uint32_t mode, std::uint64_t time, std::uint8_t* at) {
    TPeriodHeader h = CAnalysisData::LoadHeader(at);
    // An analysis run by an input has no planned bounds, so it takes the times of the first and
    // last cycle counted in it.
    if (mode == kAnalysisByInput) {
        h.start = h.first;
        h.end = h.last;
        h.active = 0;
    }
    if (mode != kAnalysisOff) {
        IClock* clock = GetItsIClock();
        h.repeatedHour = clock != nullptr ? clock->IsRepeatedHour() : 0;
        // SendAnalysis gets only the analysis number and the time, so the finished header has to
        // be stored before the call. The next bounds are written over it afterwards.
        CAnalysisData::StoreHeader(at, h);
        if (itsCAnalysisData != nullptr) itsCAnalysisData->SendAnalysis(static_cast<std::uint16_t>(a), time);
    }
    if (mode >= 2) ComputeAnalysisPeriod(analysisSettings, mode, time, h.start, h.end);
    CAnalysisData::StoreHeader(at, h);
}

void CMeasurement::ProcessAnalyses(std::uint64_t time, std::uint8_t tick) {
    if (itsCAnalysisData == nullptr) return;
    if (tick == 0) {
        for (int a = 0; a < kAnalyses; ++a) {
            std::uint8_t* at = itsCAnalysisData->GetPeriodHeader(static_cast<std::int16_t>(a), 0);
            const std::uint32_t mode = analysisSettings.mode[a];
            TPeriodHeader h = CAnalysisData::LoadHeader(at);
            if (mode == kAnalysisOff) {
                if (h.active) {
                    EndAnalysisPeriod(a, mode, time, at);
                    h = CAnalysisData::LoadHeader(at);
                    h.active = 0;
                    CAnalysisData::StoreHeader(at, h);
                }
            } else if (mode == kAnalysisByInput) {
                if (!h.active && IsAnalysisInputOn(a)) {
                    StartAnalysisPeriod(a, mode, time, at);
                } else if (h.active && !IsAnalysisInputOn(a)) {
                    EndAnalysisPeriod(a, mode, time, at);
                }
            } else {
                if (!h.active) StartAnalysisPeriod(a, mode, time, at);
                h = CAnalysisData::LoadHeader(at);
                // The end is exclusive. With bounds 1000 to 1600, the cycle at 1599 still belongs
                // to the period; the one at 1600 closes it and becomes the first of the next, with
                // count 1. A time before the start, as after setting the clock back, also closes
                // the period.
                if (time >= h.end || time < h.start) {
                    EndAnalysisPeriod(a, mode, time, at);
                    StartAnalysisPeriod(a, mode, time, at);
                }
            }
            h = CAnalysisData::LoadHeader(at);
            if (h.active) {
                ++h.count;
                if (h.first == 0) h.first = time;
                h.last = time;
                CAnalysisData::StoreHeader(at, h);
            }
        }
    }
    for (int a = 0; a < kAnalyses; ++a) {
        const std::uint32_t mode = analysisSettings.mode[a];
        if (mode == kAnalysisOff || (mode == kAnalysisByInput && !IsAnalysisInputOn(a))) continue;
        ProcessChannels(static_cast<std::int16_t>(a), time, tick);
        if (tick == 0) AccumulateLimitAnalyses(static_cast<std::int16_t>(a));
    }
    ProcessChannels(kTargetTotals, time, tick);
    if (tick == 0) AccumulateLimitAnalyses(kTargetTotals);
}

void CMeasurement::ProcessGroups(std::uint64_t time, std::uint8_t repeatedHour, std::uint8_t tick, bool storing) {
    bool stepped = false;
    for (CGroupStorage* group : pGroupStorage) {
        if (group != nullptr && group->Process(time, repeatedHour, tick, storing)) stepped = true;
    }
    // The reset waits until all groups have been processed, and then reaches every group, even if
    // only one of them stepped.
    if (!stepped) return;
    for (CGroupStorage* group : pGroupStorage) {
        if (group != nullptr) group->ResetIntervalValues();
    }
}

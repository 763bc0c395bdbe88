#pragma once
// The measurement subsystem's manager: creates and owns the measurement
// engine, links it to the rest of the firmware, turns the applied setup
// record into the setup of every channel, limit, relay, linearisation table,
// output, signal group and analysis (ApplyChannelSetup), and runs the small chart that starts,
// stops and restarts the measurement for the main control manager. It also
// deletes measured data on request.
//
// The manager runs on the thread its creator hands over, else on the
// framework's main thread; the engine has a thread of its own.
//
// Stopping and restarting hold in every state of the engine: a stop request
// while a simulation or calibration holds the engine is answered at once
// (the engine answers a stop in every state), the manager's running flag
// follows the engine's stopped reports, and a repeated start (after a failed
// restart) first brings the engine to a stop and then reports ready again.

#include <atomic>
#include <cstdint>
#include <vector>

#include "firmware/core/IMeasurementSysMgr.hpp"

class CFormelParser;
class CMeasurement;
class SetupRecordAccess;
class I_HAL_IOCards;
class RtThread;
namespace vt::params {
struct ModuleFormat;
}

class CMeasurementSysMgr : public IMeasurementSysMgr {
public:
    enum State : std::uint32_t {
        kNoState = 0,
        kInitial,
        kReady,
        kStarting,
        kIdle,
        kStopping,
        kStoppingToDelete,
        kStoppingForStart,  // a repeated start waits for the engine's stop
    };

    // What a test changes: the cards the engine measures with (null: the
    // engine's own simulated cards) and whether the engine's thread starts.
    struct Options {
        I_HAL_IOCards* cards = nullptr;
        bool startEngineThread = true;
    };

    CMeasurementSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocationFlag, RtThread* thread);
    CMeasurementSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocationFlag, RtThread* thread,
                       const Options& options);
    ~CMeasurementSysMgr() override;

    CMeasurementSysMgr(const CMeasurementSysMgr&) = delete;
    CMeasurementSysMgr& operator=(const CMeasurementSysMgr&) = delete;

    // Reactive part. A start after the first one is taken on the manager's
    // own thread: it stops the engine when it is not idle, applies the setup
    // again and reports ready for start.
    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    // which -1 all, 0 the measured values and analyses, 1 the second kind of
    // data; reset: the main control manager restarts the firmware afterwards.
    void DeleteMeasuredData(std::int32_t which, std::uint8_t reset);
    void GetMeasurementFlags(std::uint8_t* analogFault, std::uint8_t* spare, std::uint8_t* limit);
    std::uint8_t MarkAvailableChannels();

    // ISysMgr
    bool CheckRestartResult() override;
    // ApplyChannelSetup.
    void Init(std::uint8_t restart) override { ApplyChannelSetup(restart); }
    void OnRestartCount(std::uint16_t) override {}
    void InitRelations() override;
    void SystemStarted() override {}
    void StartWaiting() override;
    void ClearWaiting() override;

    // Hands the applied setup record to the engine's parts; with restart 0
    // reports ready for start to the main control manager, with restart set
    // the engine starts itself. Runs while the engine is idle.
    void ApplyChannelSetup(std::uint8_t restart);

    CMeasurement* GetMeasurement() const { return cMeasurement; }
    std::uint32_t GetState() const { return state.load(std::memory_order_relaxed); }
    std::uint8_t IsRunning() const { return running.load(std::memory_order_relaxed); }
    // Setup steps the engine refused since construction (each also in the error log).
    std::uint32_t GetRefusedSetupSteps() const { return refusedSetupSteps.load(std::memory_order_relaxed); }

private:
    void SetState(State s) { state.store(s, std::memory_order_relaxed); }
    bool IsEngineIdle() const;
    void FinishReportDeletion();
    void TakeRepeatedStart();
    void ReportReadyForStart();
    void ReportRefusedStep(const char* part, int number);
    template <class Event, class... Args>
    void SendToMain(Args... args);

    void ApplyAnalogChannels(const SetupRecordAccess& setup);
    void ApplyDigitalChannels(const SetupRecordAccess& setup);
    void ApplyMathChannels(const SetupRecordAccess& setup);
    void ApplyAnalyses(const SetupRecordAccess& setup, std::uint8_t restart);
    void ApplyLimits(const SetupRecordAccess& setup);
    // The set points the operating menu changed, handed to the running
    // engine (evLimitsChanged).
    void TakeOverLimitLevels();
    void ApplyRelays(const SetupRecordAccess& setup);
    void ApplyLinearisation(const SetupRecordAccess& setup);
    void ApplyOutputs(const SetupRecordAccess& setup);
    void ApplyDeviceSettings(const SetupRecordAccess& setup);
    void ApplyGroups(const SetupRecordAccess& setup);

    std::atomic<std::uint8_t> running{0};
    CMeasurement* cMeasurement = nullptr;
    CFormelParser* editorParser = nullptr;  // the formula editor's (IFormelParser association)
    const vt::params::ModuleFormat* formatRecord = nullptr;
    std::atomic<std::uint32_t> state{kNoState};
    std::atomic<std::uint32_t> refusedSetupSteps{0};
    // The copy of the setup in force that the last ApplyChannelSetup applied
    // (manager's thread).
    std::vector<std::uint8_t> appliedSetup;
};

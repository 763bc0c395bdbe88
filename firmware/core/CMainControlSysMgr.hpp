#pragma once
// The top of the firmware: owns the persistent store, the logs, the device
// options, clock, keyboard, boot loader, user management and the four
// subsystem managers, embeds the applied setup record, keeps its own
// persistent block and runs the chart that starts the subsystems in order.
//
// The shell creates one instance through the tagged allocation, calls
// StartBehaviour and deletes it when the program ends. The constructor and
// StartBehaviour run on the shell's thread; everything else on the manager's
// own thread "thrMainControlSysMgr"; the destructor on the deleting thread
// after that thread has ended.

#include <atomic>
#include <cstdint>
#include <memory>

#include "firmware/core/IMainControlParts.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/I_HAL_SRAM_Mgr.hpp"
#include "firmware/core/TVarMainControlSysMgr.hpp"
#include "framework/rtthread.hpp"

class CBootLog;
class CErrorLog;
class CSRAMMgr;
class ISupervisor;

class CMainControlSysMgr : public RtThread, public IMainSysMgr {
public:
    static constexpr const char* kIdentity = "QTX003A";
    static constexpr const char* kVersion = "00.01.06_BETA";
    static constexpr std::uint32_t kFamilyLength = 5;
    static constexpr std::uint32_t kSetupSize = 56576;
    static constexpr std::uint32_t kBlockKey = TVarMainControlSysMgr::kKey;
    static constexpr std::uint32_t kBlockSize = sizeof(TVarMainControlSysMgr);
    static constexpr std::uint32_t kStartStepDelayMs = 250;
    static constexpr std::uint32_t kShutdownDelayMs = 100;

    // Chart states and their ids.
    enum State : std::uint32_t {
        kNoState = 0,
        kStopping = 1,
        kWaitingForStopped = 2,
        kStartingStorage2 = 3,
        kStartingMeasurement = 4,
        kStartingStorage1 = 5,
        kStartingGraphic = 6,
        kStartingComm = 7,
        kWaitingForMeasurement = 8,
        kRestarting = 9,
        kInitialising = 10,
        kRunning = 11,
        kIdle = 12,
        kCheckingRestart = 13,
    };

    // The fixed waits of start step 4 and of Shutdown (DelayMs); tests count
    // them instead of waiting.
    using DelayFunction = std::uint32_t (*)(std::uint32_t ms);

    // The shell passes allocation flag 0 and the parts of this build; `image`
    // replaces the hardware layer's memory image and `delayFunction` the waits,
    // also those of the construction (tests). Without parts the manager runs
    // with its store and logs only.
    explicit CMainControlSysMgr(std::uint8_t allocationFlag, IMainControlParts* parts = nullptr,
                                std::unique_ptr<I_HAL_SRAM_Mgr> image = nullptr, DelayFunction delayFunction = nullptr);
    ~CMainControlSysMgr() override;

    CMainControlSysMgr(const CMainControlSysMgr&) = delete;
    CMainControlSysMgr& operator=(const CMainControlSysMgr&) = delete;

    // IMainSysMgr
    ILog* GetBootLog() override;
    ILog* GetErrorLog() override;
    // The user table of the user management; null without one.
    void* ForwardToUserManagement();

    // ISysMgr
    bool CheckRestartResult() override;
    void Init(std::uint8_t wait) override;
    void OnRestartCount(std::uint16_t startCounter) override;
    void InitRelations() override;
    void SystemStarted() override;
    void Shutdown() override;
    void StartWaiting() override;
    void ClearWaiting() override;

    // The reactive part.
    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    void CheckFirmwareId();
    void StartSubsystem(std::uint16_t step);
    void NotifyMeasurementRunning();
    void SendSystemStarted();
    void InitStatechart();

    // The failed-restart path: Shutdown, then the start-up runs again from
    // Initialising with the parts that exist.
    void RestartFromScratch();

    // Running, stop and restart.
    void StopSubsystems(std::uint32_t kind, const std::uint32_t* parameter, std::uint16_t debugMode);
    void EnterStopping();
    void MarkStopped(std::uint16_t bit);
    void RestartSubsystems();
    void ResumeAfterRestart();
    void EnterRunning();
    void NotifyUsersChanged();

    // Second tick, display saver and debug mode.
    void OnSecond(double time);
    void DisplaySaverTick(std::uint32_t secondsOfDay);
    void WakeDisplay();
    void SetDebugMode();

    // The setup checks and format settings, run by Init and by the restart.
    void ValidateSetup();
    void ApplySetup();
    void SetFormatGlobals();
    void InitDevices();

    // Chart state, readable from any thread.
    State GetRootState() const { return static_cast<State>(rootState.load()); }
    State GetActiveLeaf() const { return static_cast<State>(activeLeaf.load()); }
    bool IsStarted() const { return GetRootState() == kRunning; }
    // How often the manager has come to run: its start and each restart.
    std::uint32_t GetRunCount() const { return runCount.load(); }

    // Fields for the neighbours and for inspection.
    TVarMainControlSysMgr* GetBlock() const { return pVar; }
    CSRAMMgr* GetStore() const { return cSRAMMgr; }
    std::uint8_t* GetSetupData() { return setupData; }
    std::uint8_t* GetSetupBlock() override { return setupData; }
    ICommSysMgr* GetStartedCommSysMgr() override { return startedComm.load(std::memory_order_acquire); }
    std::uint8_t IsSRAMCleared() const { return sramCleared; }
    std::uint8_t IsFirmwareUpdated() const { return firmwareUpdated; }
    std::uint8_t IsForeignFirmware() const { return foreignFirmware; }
    std::uint8_t IsWaiting() const { return waiting.load(); }
    double GetUpdateTime() const { return updateTime; }
    ISupervisor* GetSupervisor() const { return cSupervisor; }
    std::uint16_t GetStoppedMask() const { return stoppedMask.load(); }
    MainControlPartSet Parts();

    // The display saver's state (manager's thread; tests read it between ticks).
    struct SaverState {
        std::uint32_t mode;
        std::uint8_t input;
        std::uint32_t idleSeconds;
        std::uint8_t armed;
        std::uint32_t onSeconds;
        std::uint32_t offSeconds;
        std::uint8_t wakeOnAlarm;
        std::uint8_t displayOn;
    };
    SaverState GetSaverState() const;

    void SetDelayFunction(DelayFunction function) { delay = function; }

    // Stop kinds and stopped bits.
    static constexpr std::uint32_t kStopSetupChanged = 1;
    static constexpr std::uint32_t kStopReset = 2;
    static constexpr std::uint32_t kStopDebugMode = 4;
    static constexpr std::uint16_t kStoppedGraphic = 1;
    static constexpr std::uint16_t kStoppedComm = 2;
    static constexpr std::uint16_t kStoppedMeasurement = 4;
    static constexpr std::uint16_t kStoppedStorage = 8;
    static constexpr std::uint16_t kAllStopped = 15;
    static constexpr std::uint16_t kStopTimeoutId = 1;
    static constexpr std::uint16_t kRestartTimeoutId = 2;
    static constexpr std::uint32_t kStopRestartLimitMs = 120000;

private:
    void TakeBlock();
    // The construction from the store on: the memory image, the block, the logs.
    void ConstructParts(std::unique_ptr<I_HAL_SRAM_Mgr> image);
    void ReleaseHeapBlock();
    void CreateBaseObjects();
    void CreateSysMgrs();
    void InitSubsystems();
    void InitClock();
    void ReportStartMode();
    void ReportAutorepair();
    void DeleteParts();
    void EnterCheckingRestart();
    void CheckChannelsAgainstCards();
    void CheckGroupChannels();
    void CheckSoftKeys();
    void SetDisplay(std::uint8_t lit);
    void Enter(State root, State leaf);
    void PostEventText(std::uint16_t textId, const char16_t* suffix, std::uint32_t eventClass,
                       const char16_t* code = nullptr);
    bool TakeRunningEvent(std::int16_t eventId);
    bool IsOwnTimeout(std::int16_t eventId, std::uint16_t timeoutId) const;
    bool TakeStoppingEvent(std::int16_t eventId);
    // Stop requests (evSetupChanged, evReset, evSupervisor) that come while
    // the manager starts, stops or restarts are kept, not dropped: once it
    // runs again it restarts once more for each kind that came meanwhile, so
    // a setup accepted or data deleted during a restart comes into force.
    bool KeepStopRequest(std::int16_t eventId);
    // Running again after the start or a restart: the next kept request, if any.
    void ResumeRunning();
    void StopFor(std::uint32_t kind, std::uint32_t parameter, std::uint16_t debugMode);
    void ReadSummerTimeSettings(TSummerTimeSettings& settings);
    std::uint8_t DisplayLanguage() const;
    std::uint8_t EventLanguage() const;
    template <class Event, class Target, class... Args>
    void Send(Target* target, Args... args);
    static void ShutdownTarget(void* manager);

    IMainControlParts* parts;
    DelayFunction delay;
    std::uint32_t saverMode = 0;
    std::uint8_t saverInput = 0;
    std::uint32_t idleSeconds = 0;
    std::uint8_t saverArmed = 0;
    std::uint32_t lcdOnSeconds = 0;
    std::uint32_t lcdOffSeconds = 0;
    std::uint8_t wakeOnAlarm = 0;
    std::atomic<std::uint8_t> waiting{0};
    // The communication manager, published once Init has linked and set it up.
    std::atomic<ICommSysMgr*> startedComm{nullptr};
    std::uint8_t displayOn = 0;
    std::uint8_t sramCleared = 0;
    std::uint8_t firmwareUpdated = 0;
    std::uint8_t updateRepeatedHour = 0;
    std::uint8_t foreignFirmware = 0;
    std::uint8_t allocFlag = 0;
    alignas(8) std::uint8_t setupData[kSetupSize] = {};
    IBootLoader* cBootLoader = nullptr;
    CBootLog* cBootLog = nullptr;
    IClock* cClock = nullptr;
    ICommSysMgr* cCommSysMgr = nullptr;
    CErrorLog* cErrorLog = nullptr;
    IGraphicSysMgr* cGraphicSysMgr = nullptr;
    IKeyboard* cKeyboard = nullptr;
    IMeasurementSysMgr* cMeasurementSysMgr = nullptr;
    IOptions* cOptions = nullptr;
    CSRAMMgr* cSRAMMgr = nullptr;
    IStorageSysMgr* cStorageSysMgr = nullptr;
    ISupervisor* cSupervisor = nullptr;
    IUserManagement* cUserManagement = nullptr;
    std::uint16_t debugModeRequest = 0;
    std::uint32_t stopParam = 0;
    std::uint32_t stopKind = 0;
    std::atomic<std::uint16_t> stoppedMask{0};
    const std::uint8_t* formatSettings = nullptr;
    TVarMainControlSysMgr* pVar = nullptr;
    double updateTime = 0.0;
    std::atomic<std::uint32_t> rootState{kNoState};
    std::atomic<std::uint32_t> activeLeaf{kNoState};
    std::atomic<std::uint32_t> runCount{0};
    std::uint32_t stoppingLeaf = kNoState;
    std::uint32_t runningLeaf = kNoState;
    // The stop requests kept while the manager was not running (manager's
    // thread). A reset of kind 1 or 2 is not replaced by a later plain one;
    // the last debug mode asked for wins.
    struct TKeptStops {
        bool setupChanged = false;
        bool reset = false;
        std::uint32_t resetKind = 0;
        bool debugMode = false;
        std::uint16_t debugModeRequest = 0;
    } keptStops;

    void* heapBlock = nullptr;  // the block when the memory has no room for it
};

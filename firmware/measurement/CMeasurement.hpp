#pragma once
// The measurement engine: owns the channels, linearisation tables, analysis
// data and group storages, keeps what must survive a restart in one
// persistent block, and runs its state chart and the 100 ms measuring cycle
// on its own thread "thrCMeasurement".
//
// The cycle takes no lock. Other threads read channel values through the
// channels' shadows (whole values of some cycle) and the flags below; the
// manager's setup operations run only while the engine is idle.
//
// The engine is the channel source of its formula parser (IFormulaChannels),
// the measurement that its simulated I/O cards send their cycles to
// (IIOCardsMeasurement) and what the digital control inputs act on
// (IDigitalControl).

#include <atomic>
#include <cstdint>
#include <mutex>

#include "firmware/core/IIOCards.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/hal-pc/C_HAL_IOCards.hpp"
#include "firmware/measurement/AnalysisPeriod.hpp"
#include "firmware/measurement/FieldbusLink.hpp"
#include "firmware/measurement/GroupStorageEventSink.hpp"
#include "firmware/measurement/IDigitalControl.hpp"
#include "firmware/measurement/IFormulaChannels.hpp"
#include "firmware/measurement/MeasStatus.hpp"
#include "framework/rtthread.hpp"

class CAnalogCh;
class CAnalysisData;
class CChannel;
class CDigitalCh;
class CFormelParser;
class CLimit;
class CLinearisation;
class CMathCh;
class COutput;
class CRelais;
class C_HAL_Anybus;
class I_HAL_Anybus;
class I_HAL_IOCards;
class IMemory;
class IRelais;
struct TDigitalChannelSetup;
struct TLimitSetup;
struct TMathChannelSetup;
namespace vt::params {
struct ModuleFormat;
}
namespace vt::storage {
class CGroupStorage;
}

// Linearisation table as the manager hands it over.
struct TLinearisationTable {
    std::uint8_t on;
    std::uint16_t count;
    float x[32];
    float y[32];
};

class CMeasurement : public RtThread,
                     public IMeasurement,
                     public IIOCards,
                     public IFormulaChannels,
                     public IIOCardsMeasurement,
                     public IDigitalControl,
                     public FieldbusLink<CMeasurement> {
public:
    enum ChartState : std::uint32_t { kNoState = 0, kIdle, kWaitingForBoards, kReady, kRunning, kCalibration };

    static constexpr std::uint32_t kVarKey = 0x70000;
    static constexpr std::uint32_t kVarSize = 69240;
    static constexpr std::uint32_t kMeasurementArea = 600;
    static constexpr std::uint32_t kAnalysisAddressOffset = 12744;
    static constexpr std::uint32_t kBatchTextOffset = 68728;
    static constexpr std::uint16_t kPollTimeoutId = 1;
    static constexpr std::uint32_t kPollMs = 200;
    static constexpr std::uint32_t kMaxBoardWaits = 35;
    // The engine's own event: a request queued to its thread.
    static constexpr std::int16_t kEngineRequestId = 5498;

    // Without cards the engine creates and owns the simulated I/O cards
    // (C_HAL_IOCards, on the framework main thread); cards handed over are
    // used instead and stay their owner's, who keeps them alive as long as the
    // engine.
    CMeasurement(std::uint8_t constructVirtualBase, const vt::params::ModuleFormat* formatBlock, std::uint8_t tagFlag,
                 I_HAL_IOCards* cards = nullptr);
    ~CMeasurement() override;

    // Reactive part.
    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    // IIOCards
    std::uint32_t GetCardKind(std::uint16_t position) override;
    // The cards' display-on flag; 0 without cards.
    std::uint8_t IsDisplayOn() override;
    bool GetCardText1(std::uint8_t position, char* text) override;
    bool GetCardText2(std::uint8_t position, char* text) override;
    void SetDisplayBrightness(std::uint8_t percent) override;
    bool ServiceCardCommand(std::uint8_t position, const char* serial) override;

    // IFormulaChannels: the channels as the formula evaluator reads them.
    bool GetValue(Family family, int index, double* value, std::uint16_t* status) const override;
    bool GetKindValue(Family family, int index, std::uint32_t kind, double* value,
                      std::uint16_t* status) const override;

    // IIOCardsMeasurement
    RtReactive* GetMeasurementReactive() override { return static_cast<RtReactive*>(this); }
    // The measurement manager's DeleteMeasuredData(-1, 0); nothing without a manager.
    void DeleteAllMeasuredData() override;

    // Channel n (1 to 62); null for 0 and above 62 and for channels not built.
    CChannel* GetChannel(std::uint16_t number) const;
    CAnalogCh* GetAnalogChannel(std::uint16_t index) const;
    CMathCh* GetMathChannel(std::uint16_t index) const;
    CFormelParser* GetFormelParser() const { return cFormelParser; }
    CAnalysisData* GetAnalysisData() const { return itsCAnalysisData; }
    vt::storage::CGroupStorage* GetGroupStorage(std::uint16_t group) const;
    // The I/O cards' link, with the link operations of the fieldbus module's
    // (FieldbusLink): replace sets it one-sided, link first has the old
    // cards let go of the engine, attach links both ways.
    I_HAL_IOCards* GetItsI_HAL_IOCards() const { return itsI_HAL_IOCards; }
    I_HAL_IOCards* ReplaceItsI_HAL_IOCards(I_HAL_IOCards* cards);
    void LinkItsI_HAL_IOCards(I_HAL_IOCards* cards);
    void AttachItsI_HAL_IOCards(I_HAL_IOCards* cards);
    std::uint8_t* GetPersistentBlock() const { return pVar; }

    // Hands the clock to the cards and the memory to the group storages and
    // the analysis data, once the manager has set the links.
    void LinkItsIMemory();
    void MarkAvailableChannels();
    void SetLinearisation(std::uint16_t table, const TLinearisationTable* values);
    // Channel below 40: its setup; false otherwise.
    bool SetupAnalogChannel(std::uint16_t channel, const struct TAnalogChannelSetup* setup) override;
    // Channel below 8: its setup, which compiles the formula on the engine's
    // parser. The parser is the measuring cycle's, so this is refused (false,
    // nothing changed) unless the engine is idle.
    bool SetupMathChannel(std::uint16_t channel, const TMathChannelSetup* setup);
    // The parser's ResetConstants, before a new setup of all math channels;
    // false (nothing done) unless the engine is idle.
    bool ResetFormulaConstants();
    // Group below 10: rates by index and up to eight channel numbers (0 none).
    bool SetupGroup(std::uint16_t group, std::int16_t normalRateIndex, std::int16_t alarmRateIndex,
                    const std::uint16_t (&channelNumbers)[8]);
    // A changed mode clears the start and end of that analysis' current
    // period, so the next second computes them anew; unknown modes count as off.
    void SetAnalysisSettings(const TAnalysisSettings& settings);
    const TAnalysisSettings& GetAnalysisSettings() const { return analysisSettings; }
    void SetAnalysisInput(std::uint16_t analysis, std::uint8_t on) override;
    // The relays the channels and limits request (the engine's own by default).
    void SetItsIRelais(IRelais* relais);
    IRelais* GetItsIRelais() const { return itsIRelais; }
    void SetSimulation(std::uint8_t on);

    // Digital channels, limits, outputs and relays.
    CDigitalCh* GetDigitalChannel(std::uint16_t index) const;
    CLimit* GetLimit(std::uint16_t limit) const;
    COutput* GetOutput(std::uint16_t output) const;
    CRelais* GetRelais() const { return cRelais; }
    // Channel below 14: its setup; false otherwise.
    bool SetupDigitalChannel(std::uint16_t channel, const TDigitalChannelSetup* setup) override;
    // Limit below 100: the channel number is resolved and the format block
    // added to the values; false otherwise.
    bool SetupLimit(std::uint16_t limit, const TLimitSetup& values, std::uint16_t channelNumber) override;
    // Output below 2, the channel resolved from its number; false otherwise.
    bool SetupOutput(std::uint16_t output, std::uint32_t signal, std::uint16_t channelNumber, float start, float end,
                     float filter, std::uint8_t namur, std::uint16_t errorBehaviour, float errorValue, float measured1,
                     float wanted1, float measured2, float wanted2);
    bool SetupPulseOutput(std::uint16_t output, std::uint32_t signal, std::uint16_t channelNumber, float pulseValue,
                          std::uint16_t widthMode, float widthMs);
    // Percent of the SD card from which the warning is raised (0 off) and its relay (0 to 11, else none).
    void SetMemoryWarning(std::uint16_t percent, std::int16_t relay);
    // 0 Celsius, 1 Fahrenheit, 2 Kelvin: kept as handed over; the engine itself does not use it.
    void SetTemperatureUnit(std::uint32_t unit) { temperatureUnit = unit; }
    std::uint32_t GetTemperatureUnit() const { return temperatureUnit; }

    // IDigitalControl
    void RoundClockToMinute() override;
    void ChangeGroup(std::uint16_t group) override;

    // Run commands: they send events (any thread); Start first reports
    // analog cards that are not calibrated.
    void Start() override;
    void Stop() override;

    // ---- Queries and commands of the displays, menus and service commands ----
    // They run on the caller's thread. A value query reads the channel without
    // a lock. Channel kind 0 analog (index below 40), 1 digital (below 14), 2
    // and 3 math (below 8); value kinds as the channels' GetKindValue. Another
    // kind answers 0.0 with status 0; an index outside its kind's channels, or
    // a channel not built, answers 0.0 with status 4 and reads nothing.
    void GetActValue(std::uint32_t channelKind, std::uint16_t index, std::uint32_t valueKind, double* value,
                     std::uint16_t* status) const override;
    // This device runs no batches: the header never shows the batch symbol.
    bool IsBatchRunning() const override { return false; }
    // Calibration: the engine leaves Running for Calibration (only from there)
    // and back. Each waits up to 20 times 10 ms for the engine's thread; the
    // result is whether the engine is then in (start) or out of (stop) calibration.
    bool StartCalibration() override;
    bool StopCalibration() override;
    // Operations allowed only in calibration: outside it they answer false and
    // leave the code untouched. The code is the cards' answer (0 good).
    bool CalRelayOn(std::uint32_t relay, std::uint8_t* code) override;
    bool CalRelayOff(std::uint32_t relay, std::uint8_t* code) override;
    bool CalReadDigitalInputs(std::uint32_t* mask, std::uint8_t* code) override;
    bool CalSetAnalogOutput(std::uint16_t output, float current, std::uint8_t* code) override;
    bool ServiceKSEEPROM(std::uint16_t selector, std::uint8_t* code) override;
    // The cards' service and calibration functions (CMeasurementCardService.cpp):
    // each forwards to one card function and turns its answer into the code.
    // Out values are cleared first, so a card that answers nothing reports zeros.
    bool ServiceKAOC(const char* text, std::uint8_t* code) override;
    bool ServiceKAOP(std::uint16_t a, std::uint8_t b, float c, std::uint8_t* code) override;
    bool ServiceKAOS(std::uint16_t a, std::uint8_t b, std::uint16_t c, std::uint8_t* code) override;
    bool ServiceKCC(std::uint16_t a, std::uint8_t* code) override;
    bool ServiceKCDI(std::uint16_t a, std::uint16_t b, std::uint8_t* code) override;
    bool ServiceKCDR(std::uint16_t a, std::int32_t* words, std::uint8_t* code) override;
    bool CalReadInput(std::uint16_t card, std::uint16_t range, std::uint8_t c, std::uint8_t d, float* values,
                      std::uint8_t* states, std::uint8_t* code) override;
    bool CalSelectInput(std::uint16_t card, std::uint8_t mask, std::uint8_t* code) override;
    bool ServiceKCQ(std::uint16_t a, std::uint16_t b, char* text, std::uint8_t* code) override;
    bool CalWriteText(std::uint16_t card, const char* text, std::uint8_t* code) override;
    bool ServiceKCT(std::uint16_t a, float* values, std::uint8_t* code) override;
    bool CalStorePoint(std::uint16_t card, std::uint16_t range, std::uint16_t point, const float* values,
                       float* results, std::uint8_t* code) override;
    bool ServiceKCW(std::uint16_t a, std::uint16_t b, std::uint16_t c, float* value1, std::int32_t* word1,
                    float* value2, std::int32_t* word2, char* text, std::uint8_t* code) override;
    bool ServiceKPO(std::uint16_t a, std::uint8_t b, std::uint8_t* code) override;
    bool TestCards(std::uint8_t* code) override;
    bool SetTestInputs(std::uint16_t channel, const float* values, std::uint8_t* code) override;
    bool SetTestDigitalInputs(const std::uint8_t* states14, std::uint8_t* code) override;
    bool GetDigitalInputStates(std::uint8_t* states14) override;
    bool ServiceIOCARD(std::uint8_t card, std::uint8_t count, const TTypedValue* values, std::int16_t* length,
                       std::uint8_t* reply) override;
    bool ServiceIOHEX(const char* text, char* answer) override;
    // Relay simulation: relay 0 to 11 on or off at the cards (and so on the
    // panel's lamps), the measurement stopped meanwhile ("Simulation started"
    // in the event log). A relay of the digital card without that card fails
    // (1) and changes nothing; relays 12 and above change nothing and answer
    // 0. The result is decided at the call; the relay is switched on the
    // engine's thread once the stop has taken effect (queued, never waited for).
    std::uint8_t SetRelaySimulation(std::uint16_t relay, std::uint8_t on) override;
    // Ends the simulation of that relay (0xFFFF: of all), on the engine's
    // thread: the relay takes the state the measurement last gave it, and once
    // no relay is simulated (always for 0xFFFF) a measurement that a
    // simulation stopped starts again.
    void ResetRelaySimulation(std::uint16_t relay) override;
    // A measurement that a simulation stopped starts again ("Simulation
    // ended"); one stopped by anybody else stays stopped.
    void ResumeAfterSimulation() override;
    // Output simulation: output 0 or 1 with a current signal (1, 2) is driven
    // with value mA, a pulse output (3) at value Hz, the measurement stopped
    // meanwhile ("Simulation started"). Another output or signal fails (1)
    // and changes nothing. The result is decided at the call; the output is
    // driven on the engine's thread once the stop has taken effect (queued,
    // never waited for: menus call it holding the setup lock).
    std::uint8_t SetOutputSimulation(std::uint16_t output, float value) override;
    // Ends the simulation of that output (2 and above: of both), on the
    // engine's thread; once neither output is simulated, a measurement that a
    // simulation stopped starts again ("Simulation ended").
    void ResetOutputSimulation(std::uint16_t output) override;
    // Whether a simulation holds the measurement stopped.
    bool IsSimulationActive() const { return simulationActive.load(); }
    // The last value driven on each output (mA; 0 for a pulse output); true.
    bool GetOutputCurrents(float (&currents)[2]) const override;
    // what 0 to 3: that analysis' period (counters kept); 4: the totals; 5:
    // the totals and every analysis with its counters. bothSets: also the last
    // completed period. Other values do nothing. Runs on the caller's thread:
    // only while the engine is idle or on the engine's own thread.
    void ResetAnalysis(std::uint16_t what, std::uint8_t bothSets) override;
    // The same reset queued to the engine's thread, behind what is queued
    // already; nobody waits for it, so any thread may ask while cycles run.
    void QueueResetAnalysis(std::uint16_t what, std::uint8_t bothSets) override;
    // The memory's storage started from the engine's thread, behind what is
    // queued to it already (a queued reset of the totals, so no record with
    // the old totals is stored once the storage runs again). At once when
    // nothing can be queued.
    void QueueStartStorage(IMemory* memory);
    // First and second time of an analysis period (set 0: start and last
    // sample; set 1: start and end); false without such a period.
    bool GetAnalysis(std::uint32_t analysis, std::uint16_t index, std::uint8_t* destination) const override;
    bool GetAnalysisTimes(std::uint16_t analysis, std::uint8_t set, std::uint64_t* first,
                          std::uint64_t* second) const override;
    // Display messages for defective and uncalibrated cards (positions 0 to 5).
    void ReportCardFaults() override;
    // Control inputs and digital states: single fields the cycle publishes
    // (the control inputs as of the last cycle), read on the caller's thread
    // without a lock. A channel outside 0 to 13 answers 0.
    std::uint8_t IsBlockSetupInputHigh() const override;
    std::uint8_t IsScreensaverInputHigh() const override;
    std::uint8_t IsBlockKeysInputHigh() const override;
    std::uint8_t GetDigitalState(std::uint8_t channel) const override;
    std::uint8_t IsDigitalHardwarePresent(std::uint16_t channel) const override;
    // The manager's setup operations write the block while the engine is idle.
    const TAnalogChannelSetup* GetAnalogSetupBlock(std::uint16_t channel) const override;
    std::uint8_t IsAnalogHardwarePresent(std::uint16_t channel) const override;
    // How many batches the applied setup runs (0 to 4). A larger stored
    // count runs all four, as the operating menu reads it. Menus ask on
    // their own threads while the manager applies a setup: an atomic.
    std::uint16_t GetBatchCount() const override { return batchCount.load(std::memory_order_relaxed); }
    void SetBatchCount(std::uint32_t count);
    // Batch texts in the persistent block (they survive a restart). The
    // cycle never touches them; the menus and the service commands on their
    // threads take a lock of their own.
    void GetBatchText1(std::uint16_t batch, char16_t* text) const override { GetBatchText(0, batch, text); }
    void GetBatchText2(std::uint16_t batch, char16_t* text) const override { GetBatchText(1, batch, text); }
    void GetBatchText3(std::uint16_t batch, char16_t* text) const override { GetBatchText(2, batch, text); }
    void SetBatchText1(std::uint16_t batch, const char16_t* text) override { SetBatchText(0, batch, text); }
    void SetBatchText2(std::uint16_t batch, const char16_t* text) override { SetBatchText(1, batch, text); }
    void SetBatchText3(std::uint16_t batch, const char16_t* text) override { SetBatchText(2, batch, text); }
    // The counters belong to the measuring cycle: the new value is queued to
    // the engine's thread (never waited for) and set there between cycles.
    void SetDigitalCounter(std::uint16_t channel, double value) override;
    void SetAnalogCounter(std::uint16_t channel, double value) override;
    // The levels of every limit as the setup in force now has them (set
    // point, analysis set point, gradient time span): queued to the engine's
    // thread like the other setup requests, and taken there between cycles
    // by each limit, which keeps its state. Any thread; never waits.
    struct TLimitLevels {
        float level[meas::kLimits] = {};
        double counterLevel[meas::kLimits] = {};
        std::uint16_t span[meas::kLimits] = {};
    };
    bool QueueLimitLevels(const TLimitLevels& levels);
    // New analysis settings. On a restart with settings that differ from the
    // old ones, the current periods of the timed analyses are computed anew.
    void SetAnalysisModes(const TAnalysisSettings& settings, std::uint8_t restart);
    // Posts "M432" for each analog card that reports itself not calibrated
    // (Start does it before the engine starts).
    void CheckAnalogCardsCalibrated();
    // Input counts from the cards; with start set the cards' cycles begin and
    // the engine starts.
    void Init(std::uint8_t start) override;
    std::uint8_t CountAnalogInputs() const override;
    std::uint8_t GetAnalogInputCount() const { return analogInputCount; }
    std::uint8_t GetDigitalInputCount() const { return digitalInputCount; }
    std::uint8_t IsSimulation() const { return simulation; }

    std::uint32_t GetChartState() const { return activeState.load(std::memory_order_relaxed); }
    std::uint8_t IsCalibrating() const override { return calibration.load(std::memory_order_relaxed); }
    std::uint8_t IsRunning() const { return running.load(std::memory_order_relaxed); }
    std::uint32_t GetBoardWaitCount() const { return boardWaitCount; }
    void GetFlags(std::uint8_t* analogFault, std::uint8_t* spare, std::uint8_t* limit) const override;

    // One measuring cycle (the chart calls it for every evMeasCycle while running).
    void MeasureCycle(std::uint64_t time, std::uint8_t repeatedHour, std::uint8_t tick);

private:
    void CreateComponents(const vt::params::ModuleFormat* formatBlock, std::uint8_t tagFlag, I_HAL_IOCards* cards);
    void RepairFoundBlock();
    void SetState(ChartState state) { activeState.store(state, std::memory_order_relaxed); }
    void EnterWaitingForBoards();
    void LeaveWaitingForBoards();
    bool PollBoards();
    void OnFirstCycle();
    void OnMeasurementStopped(ChartState next);
    void SetMeasuringActive(std::uint8_t on);
    template <class Event>
    void SendToManager();

    void ProcessAnalogChannels(std::uint64_t time, std::uint8_t tick);
    void ProcessDigitalChannels(std::uint64_t time, std::uint8_t tick);
    void ProcessMathChannels(std::uint64_t time, std::uint8_t tick);
    void CheckLimits(std::uint8_t tick);
    void ProcessOutputs();
    void AccumulateLimitAnalyses(std::int16_t analysis);
    void ClearLimitAnalyses(std::uint16_t analysis);
    void ConfirmLimitMessage(std::uint16_t limit);
    bool IsStorageStoppedByInput() const;
    std::uint8_t IsControlInputHigh(std::uint32_t action) const;
    void GetBatchText(int text, std::uint16_t batch, char16_t* out) const;
    // A text field of the card record at a position (GetCardText1, 2).
    bool CopyCardText(std::uint8_t position, std::size_t offset, char* text);
    void SetBatchText(int text, std::uint16_t batch, const char16_t* in);
    void CreateLimitParts(std::uint8_t tagFlag, I_HAL_IOCards* cards);
    void MarkAvailableDigitalChannels();
    void DeleteLimitParts();
    bool IsIdle() const;
    const CChannel* FormulaChannel(Family family, int index) const;
    void ProcessAnalyses(std::uint64_t time, std::uint8_t tick);
    void ProcessGroups(std::uint64_t time, std::uint8_t repeatedHour, std::uint8_t tick, bool storing);
    void StartAnalysisPeriod(int analysis, std::uint32_t mode, std::uint64_t time, std::uint8_t* header);
    void EndAnalysisPeriod(int analysis, std::uint32_t mode, std::uint64_t time, std::uint8_t* header);
    void ProcessChannels(std::int16_t target, std::uint64_t time, std::uint8_t tick);
    bool IsAnalysisInputOn(int analysis) const { return analysis < 4 && analysisInputs[analysis] != 0; }
    bool HasDigitalCard() const;
    bool IsCalibrationAllowed() const { return calibration.load(std::memory_order_relaxed) != 0; }
    bool RelayTest(std::uint32_t relay, bool on, std::uint8_t* code);
    void StopForSimulation();
    void PostSimulationEntry(std::uint16_t textId);
    // Requests queued to the engine's own thread (QueueResetAnalysis and the
    // output simulation), taken in every state.
    bool PostEngineRequest(std::uint8_t kind, std::uint16_t index, std::uint8_t flag, double value);
    // The event's request carried out; false when the event is none.
    bool TakeEngineRequest(RtEvent* event);
    void ApplyOutputSimulation(std::uint16_t output, float value);
    void ApplyResetOutputSimulation(std::uint16_t output);
    void SwitchRelayAtCards(std::uint16_t relay, std::uint8_t on);
    void ApplyRelaySimulation(std::uint16_t relay, std::uint8_t on);
    void ApplyEndRelaySimulation(std::uint16_t relay);
    void ResetAnalysisPeriod(std::uint16_t analysis, std::uint8_t age, bool clearCounters);
    void ResetTotals();

    std::uint8_t* measurementArea = nullptr;
    TAnalysisSettings analysisSettings{};
    bool settingsApplied = false;
    std::atomic<std::uint8_t> calibration{0};
    std::uint8_t analysisInputs[4] = {};
    std::atomic<std::uint8_t> limitFlag{0};
    std::atomic<std::uint8_t> analogFaultFlag{0};
    std::atomic<std::uint8_t> running{0};
    std::atomic<bool> simulationActive{false};
    std::uint16_t simulatedRelays = 0;  // bit r: relay r simulated (the engine's thread only)
    std::uint8_t simulation = 0;
    std::uint8_t analogInputCount = 0;
    std::uint8_t digitalInputCount = 6;
    std::uint32_t boardWaitCount = 0;
    const vt::params::ModuleFormat* formatBlock = nullptr;
    std::uint8_t* pVar = nullptr;
    std::uint8_t* heapBlock = nullptr;  // stands in for the persistent block when the store has no room
    CAnalogCh* cAnalogCh[meas::kAnalogChannels] = {};
    CFormelParser* cFormelParser = nullptr;
    CMathCh* cMathCh[meas::kMathChannels] = {};
    CDigitalCh* cDigitalCh[meas::kDigitalChannels] = {};
    CLimit* cLimit[meas::kLimits] = {};
    COutput* cOutput[2] = {};
    CRelais* cRelais = nullptr;
    std::uint32_t temperatureUnit = 0;
    CLinearisation* cLinearisation[meas::kLinearisationTables] = {};
    IRelais* itsIRelais = nullptr;
    C_HAL_Anybus* c_HAL_Anybus = nullptr;  // the simulated fieldbus module, owned
    CAnalysisData* itsCAnalysisData = nullptr;
    I_HAL_IOCards* itsI_HAL_IOCards = nullptr;
    C_HAL_IOCards* c_HAL_IOCards = nullptr;  // the simulated cards, when the engine created them
    CChannel* channelTable[meas::kChannels] = {};
    vt::storage::CGroupStorage* pGroupStorage[meas::kGroups] = {};
    GroupStorageEventSink groupSink;
    std::atomic<std::uint32_t> activeState{kNoState};
    // Bit n: some control input with action n (0 to 3) was high in the last cycle.
    std::atomic<std::uint8_t> highControlInputs{0};
    mutable std::mutex batchTextMutex;
    std::atomic<std::uint16_t> batchCount{0};
};

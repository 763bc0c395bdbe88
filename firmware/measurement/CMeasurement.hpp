#pragma once
// The measurement engine: owns the channels, linearisation tables, analysis
// data and group storages, keeps what must survive a restart in one
// persistent block, and runs its state chart and the 100 ms measuring cycle
// on its own thread "thrCMeasurement".
//
// The cycle takes no lock. Other threads read channel values through the
// channels' shadows (whole values of some cycle) and the flags below; the
// manager's setup operations run only while the engine is idle.

#include <atomic>
#include <cstdint>

#include "firmware/core/IIOCards.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/measurement/AnalysisPeriod.hpp"
#include "firmware/measurement/GroupStorageEventSink.hpp"
#include "firmware/measurement/IDigitalControl.hpp"
#include "firmware/measurement/MeasStatus.hpp"
#include "framework/rtthread.hpp"

class CAnalogCh;
class CAnalysisData;
class CChannel;
class CDigitalCh;
class CLimit;
class COutput;
class CRelais;
struct TDigitalChannelSetup;
struct TLimitSetup;
class CLinearisation;
class I_HAL_IOCards;
class IRelais;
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

class CMeasurement : public RtThread, public IMeasurement, public IIOCards, public IDigitalControl {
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

  // The I/O cards the engine measures with (null: none); their owner keeps
  // them alive as long as the engine.
  CMeasurement(std::uint8_t constructVirtualBase, const std::uint8_t* formatBlock, std::uint8_t tagFlag,
               I_HAL_IOCards* cards = nullptr);
  ~CMeasurement() override;

  // Reactive part.
  bool StartBehaviour() override;
  void EnterDefaultState() override;
  int DispatchEvent(std::int16_t eventId) override;

  // IIOCards
  std::uint32_t GetCardKind(std::uint16_t position) override;
  std::uint8_t IsDisplayOn() override { return displayOn.load(std::memory_order_relaxed); }
  bool GetCardText1(std::uint8_t position, char* text) override;
  bool GetCardText2(std::uint8_t position, char* text) override;
  void SetDisplayBrightness(std::uint8_t percent) override;
  bool ServiceCardCommand(std::uint8_t position, std::uint32_t value) override;

  // Channel n (1 to 62); null for 0 and above 62 and for channels not built.
  CChannel* GetChannel(std::uint16_t number) const;
  CAnalogCh* GetAnalogChannel(std::uint16_t index) const;
  CAnalysisData* GetAnalysisData() const { return itsCAnalysisData; }
  vt::storage::CGroupStorage* GetGroupStorage(std::uint16_t group) const;
  I_HAL_IOCards* GetItsI_HAL_IOCards() const { return itsI_HAL_IOCards; }
  std::uint8_t* GetPersistentBlock() const { return pVar; }

  // Hands the clock to the cards and the memory to the group storages and
  // the analysis data, once the manager has set the links.
  void LinkItsIMemory();
  void MarkAvailableChannels();
  void SetLinearisation(std::uint16_t table, const TLinearisationTable* values);
  // Channel below 40: its setup; false otherwise.
  bool SetupAnalogChannel(std::uint16_t channel, const struct TAnalogChannelSetup* setup);
  // Group below 10: rates by index and up to eight channel numbers (0 none).
  bool SetupGroup(std::uint16_t group, std::int16_t normalRateIndex, std::int16_t alarmRateIndex,
                  const std::uint16_t (&channelNumbers)[8]);
  // A changed mode clears the start and end of that analysis' current
  // period, so the next second computes them anew; unknown modes count as off.
  void SetAnalysisSettings(const TAnalysisSettings& settings);
  const TAnalysisSettings& GetAnalysisSettings() const { return analysisSettings; }
  void SetAnalysisInput(std::uint16_t analysis, std::uint8_t on) override;
  void SetItsIRelais(IRelais* relais);
  void SetSimulation(std::uint8_t on);

  // Digital channels, limits, outputs and relays.
  CDigitalCh* GetDigitalChannel(std::uint16_t index) const;
  CLimit* GetLimit(std::uint16_t limit) const;
  COutput* GetOutput(std::uint16_t output) const;
  CRelais* GetRelais() const { return cRelais; }
  // Channel below 14: its setup; false otherwise.
  bool SetupDigitalChannel(std::uint16_t channel, const TDigitalChannelSetup* setup);
  // Limit below 100: the channel number is resolved and the format block
  // added to the values; false otherwise.
  bool SetupLimit(std::uint16_t limit, const TLimitSetup& values, std::uint16_t channelNumber);
  // Output below 2, the channel resolved from its number; false otherwise.
  bool SetupOutput(std::uint16_t output, std::uint32_t signal, std::uint16_t channelNumber, float start, float end,
                   float filter, std::uint8_t namur, std::uint16_t errorBehaviour, float errorValue, float measured1,
                   float wanted1, float measured2, float wanted2);
  bool SetupPulseOutput(std::uint16_t output, std::uint32_t signal, std::uint16_t channelNumber, float pulseValue,
                        std::uint16_t widthMode, float widthMs);
  // Percent of the SD card from which the warning is raised (0 off) and its relay (0 to 11, else none).
  void SetMemoryWarning(std::uint16_t percent, std::int16_t relay);

  // IDigitalControl
  void RoundClockToMinute() override;
  void ChangeGroup(std::uint16_t group) override;

  // Run commands: they only send events (any thread).
  void Start();
  void Stop();

  std::uint32_t GetChartState() const { return activeState.load(std::memory_order_relaxed); }
  std::uint8_t IsCalibrating() const { return calibration.load(std::memory_order_relaxed); }
  std::uint8_t IsRunning() const { return running.load(std::memory_order_relaxed); }
  std::uint32_t GetBoardWaitCount() const { return boardWaitCount; }
  void GetFlags(std::uint8_t* analogFault, std::uint8_t* spare, std::uint8_t* limit) const;

  // One measuring cycle (the chart calls it for every evMeasCycle while running).
  void MeasureCycle(std::uint64_t time, std::uint8_t repeatedHour, std::uint8_t tick);

 private:
  void CreateComponents(const std::uint8_t* formatBlock, std::uint8_t tagFlag, I_HAL_IOCards* cards);
  void RepairFoundBlock();
  void SetState(ChartState state) { activeState.store(state, std::memory_order_relaxed); }
  void EnterWaitingForBoards();
  void LeaveWaitingForBoards();
  bool PollBoards();
  void OnFirstCycle();
  void OnMeasurementStopped();
  void SendStopped();
  void SetMeasuringActive(std::uint8_t on);
  template <class Event>
  void SendToManager();

  void ProcessAnalogChannels(std::uint64_t time, std::uint8_t tick);
  void ProcessDigitalChannels(std::uint64_t time, std::uint8_t tick);
  void CheckLimits(std::uint8_t tick);
  void ProcessOutputs();
  void AccumulateLimitAnalyses(std::int16_t analysis);
  void ClearLimitAnalyses(std::uint16_t analysis);
  void ConfirmLimitMessage(std::uint16_t limit);
  bool IsStorageStoppedByInput() const;
  void CreateLimitParts(std::uint8_t tagFlag, I_HAL_IOCards* cards);
  void MarkAvailableDigitalChannels();
  void DeleteLimitParts();
  void ProcessAnalyses(std::uint64_t time, std::uint8_t tick);
  void ProcessGroups(std::uint64_t time, std::uint8_t repeatedHour, std::uint8_t tick, bool storing);
  void StartAnalysisPeriod(int analysis, std::uint32_t mode, std::uint64_t time, std::uint8_t* header);
  void EndAnalysisPeriod(int analysis, std::uint32_t mode, std::uint64_t time, std::uint8_t* header);
  void ProcessChannels(std::int16_t target, std::uint64_t time, std::uint8_t tick);
  bool IsAnalysisInputOn(int analysis) const { return analysis < 4 && analysisInputs[analysis] != 0; }

  std::uint8_t* measurementArea = nullptr;
  TAnalysisSettings analysisSettings{};
  bool settingsApplied = false;
  std::atomic<std::uint8_t> calibration{0};
  std::uint8_t analysisInputs[4] = {};
  std::atomic<std::uint8_t> limitFlag{0};
  std::atomic<std::uint8_t> analogFaultFlag{0};
  std::atomic<std::uint8_t> running{0};
  std::atomic<std::uint8_t> displayOn{0};
  std::uint8_t simulation = 0;
  std::uint32_t boardWaitCount = 0;
  const std::uint8_t* formatBlock = nullptr;
  std::uint8_t* pVar = nullptr;
  std::uint8_t* heapBlock = nullptr;  // stands in for the persistent block when the store has no room
  CAnalogCh* cAnalogCh[meas::kAnalogChannels] = {};
  CDigitalCh* cDigitalCh[meas::kDigitalChannels] = {};
  CLimit* cLimit[meas::kLimits] = {};
  COutput* cOutput[2] = {};
  CRelais* cRelais = nullptr;
  CLinearisation* cLinearisation[meas::kLinearisationTables] = {};
  IRelais* itsIRelais = nullptr;
  CAnalysisData* itsCAnalysisData = nullptr;
  I_HAL_IOCards* itsI_HAL_IOCards = nullptr;
  CChannel* channelTable[meas::kChannels] = {};
  vt::storage::CGroupStorage* pGroupStorage[meas::kGroups] = {};
  GroupStorageEventSink groupSink;
  std::atomic<std::uint32_t> activeState{kNoState};
};

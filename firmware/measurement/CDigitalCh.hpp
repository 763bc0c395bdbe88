#pragma once
// Digital input channel: reads the state and pulse count of its card input
// every cycle and, by its function, writes event-log entries on changes,
// counts pulses or operating time into totals and analyses, or acts as a
// control input.
//
// Measure and Process run on the measurement thread; SetSetup on the
// manager's thread while the measurement is idle. The values other threads
// read are naturally aligned shadows of the persistent value record.

#include <atomic>
#include <cstdint>

#include "firmware/measurement/CChannel.hpp"
#include "firmware/measurement/FieldbusLink.hpp"
#include "firmware/measurement/TDigitalChannelSetup.hpp"
#include "firmware/measurement/detail/Field.hpp"

class CAnalysisData;
class IDigitalControl;
class I_HAL_IOCards;

class CDigitalCh final : public CChannel, public FieldbusLink<CDigitalCh> {
public:
    static constexpr std::uint32_t kRecordOffset = 6056;  // in the measurement's block
    static constexpr std::uint32_t kRecordSize = 48;

    // Offsets inside the value record.
    enum RecordField : std::uint32_t {
        kRecState = 1,
        kRecOnDuringInterval = 2,
        kRecTenthState = 3,
        kRecCount = 14,
        kRecPreviousCount = 16,
        kRecStatus = 18,
        kRecQuantity = 24,
        kRecTotal = 32,
        kRecOnPhase = 40,
    };
    // Offsets inside the channel's analysis entry.
    enum EntryField : std::uint32_t { kEntryActive = 0, kEntryCounterA = 8, kEntryCounterB = 16, kEntryStatus = 24 };

    CDigitalCh(std::uint16_t index, std::uint8_t* persistentBlock, CAnalysisData* analysisData);
    ~CDigitalCh() override;

    void SetSetup(const TDigitalChannelSetup* block);
    const TDigitalChannelSetup* GetSetupBlock() const { return &setup; }
    // -1 when the function is off, else 0.
    std::int32_t Measure(std::uint16_t index, std::uint64_t time, std::uint8_t tenth);

    // Read by any thread (the menus ask), set while the engine is idle.
    std::uint8_t IsHardwarePresent() const { return hardwarePresent.load(std::memory_order_relaxed); }
    void SetHardwarePresent(std::uint8_t present) { hardwarePresent.store(present, std::memory_order_relaxed); }
    // The current state as the record holds it (0 or 1).
    std::uint8_t GetState() const { return recordState.Get(); }
    float GetOnPhaseSeconds() const;

    void SetItsI_HAL_IOCards(I_HAL_IOCards* cards) { itsI_HAL_IOCards = cards; }
    void SetItsIDigitalControl(IDigitalControl* control) { itsIDigitalControl = control; }
    void ClearLinks();

    // IChannel
    void ClearStatusBits(std::uint32_t kind, std::uint16_t mask) override;
    void GetValue(double* value, std::uint16_t* status) override;
    std::uint16_t GetKindStatus(std::uint32_t kind) override;
    void GetStorageValues(double* first, double* second, std::uint16_t* status) override;
    void GetTenthValue(std::uint8_t tenth, float* value, std::uint16_t* status) override;
    void GetKindValue(std::uint32_t kind, double* value, std::uint16_t* status) override;
    void ResetInterval() override;
    void SetValue(double value, std::uint16_t status) override;
    void SetStatusBits(std::uint32_t kind, std::uint16_t mask) override;
    void RestoreKindValue(std::uint32_t kind, double value, std::uint8_t status) override;

    // CChannel
    void Process(std::int16_t target, std::uint64_t time, std::uint8_t tenth) override;
    void ResetAnalysis(std::uint16_t analysis) override;
    // The running counter (counter B) of every analysis of the current period := value (measurement thread).
    void SetRunningCounter(double value);
    void PrepareAnalysis(std::uint16_t analysis) override;
    void ReloadAnalysis() override;

private:
    void HandleControlInput(std::uint8_t state, std::uint8_t previous);
    void PostTransitionEvent(std::uint8_t on);
    std::uint8_t* AnalysisEntry(std::uint16_t analysis) const;
    void AddToAnalysis(std::uint16_t analysis, double quantity);
    static bool IsAnalysisKind(std::uint32_t kind) { return kind >= 5 && kind <= 8; }

    std::uint8_t* record;
    TDigitalChannelSetup setup{};
    std::uint16_t index;
    std::atomic<std::uint8_t> hardwarePresent{0};
    std::uint8_t current = 0;
    std::uint8_t previous = 0;
    std::uint8_t firstCycle = 1;
    // The on-phase length in whole tenths of a second; the record's f32 is
    // written from it (taken over from the record at the first Measure).
    std::uint32_t onPhaseTenths = 0;
    bool onPhaseTakenOver = false;

    // Shadows of the value record and of the live analysis entries.
    meas::Shadowed<std::uint8_t> recordState;
    meas::Shadowed<std::uint8_t> onDuringInterval;
    meas::Shadowed<std::uint8_t> tenthState[10];
    meas::Shadowed<std::uint8_t> status;
    meas::Shadowed<double> lastQuantity, totalCounter;
    meas::Shadowed<double> counterA[4];
    meas::Shadowed<std::uint8_t> entryStatus[4];

    CAnalysisData* itsCAnalysisData = nullptr;
    I_HAL_IOCards* itsI_HAL_IOCards = nullptr;
    IDigitalControl* itsIDigitalControl = nullptr;
};

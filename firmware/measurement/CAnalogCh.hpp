#pragma once
// Analog input channel: turns the raw value of its card input into a
// corrected and linearised measured value with diagnostics, error behaviour,
// interval statistics, analyses and a totalizer.
//
// Measure and Process run on the measurement thread; SetSetup, SetSimulation
// and the links on the manager's thread while the measurement is idle. The
// values other threads read (GetValue, GetKindValue, GetTenthValue) are
// naturally aligned shadows of the persistent value record, so a reader sees
// whole values, possibly of two different cycles.

#include <atomic>
#include <cstdint>

#include "firmware/measurement/CChannel.hpp"
#include "firmware/measurement/FieldbusLink.hpp"
#include "firmware/measurement/TAnalogChannelSetup.hpp"
#include "firmware/measurement/detail/Field.hpp"

class CAnalysisData;
class CLinearisation;
class I_HAL_IOCards;
class IRelais;

class CAnalogCh final : public CChannel, public FieldbusLink<CAnalogCh> {
public:
    static constexpr std::uint32_t kRecordOffset = 616;  // in the measurement's block
    static constexpr std::uint32_t kRecordSize = 136;

    // Offsets inside the value record.
    enum RecordField : std::uint32_t {
        kRecValue = 8,
        kRecStatus = 24,
        kRecTenthValue = 28,
        kRecTenthStatus = 68,
        kRecMin = 80,
        kRecMax = 84,
        kRecAvg = 88,
        kRecSum = 96,
        kRecCount = 104,
        kRecQuantity = 112,
        kRecTotal = 120,
        kRecIntervalStatus = 132,
    };

    CAnalogCh(std::uint16_t index, std::uint8_t* persistentBlock, CAnalysisData* analysisData);
    ~CAnalogCh() override;

    void SetSetup(const TAnalogChannelSetup* block);
    const TAnalogChannelSetup* GetSetupBlock() const { return &setup; }
    // -1 when the channel is off, else 0.
    std::int32_t Measure(std::uint16_t index, std::uint64_t time, std::uint8_t tenth);

    void SetSimulation(std::uint8_t on);
    // Counter B of the four analyses of the current period := value (on the
    // measuring thread, between cycles).
    void SetRunningCounter(double value);
    std::uint8_t IsSimulating() const { return simulation; }
    std::uint8_t IsHardwarePresent() const { return hardwarePresent; }
    void SetHardwarePresent(std::uint8_t present) { hardwarePresent = present; }
    bool IsOn() const { return on.load(std::memory_order_relaxed) != 0; }
    std::uint16_t GetIndex() const { return index; }

    void SetItsIRelais(IRelais* relais) { itsIRelais = relais; }
    void SetItsCLinearisation(CLinearisation* table) { itsCLinearisation = table; }
    CLinearisation* GetItsCLinearisation() const { return itsCLinearisation; }
    void SetItsI_HAL_IOCards(I_HAL_IOCards* cards) { itsI_HAL_IOCards = cards; }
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
    void PrepareAnalysis(std::uint16_t analysis) override;
    void ReloadAnalysis() override;

    // The code last reported to the event log (0 to 4) and this cycle's quality.
    std::uint8_t GetLastCode() const { return lastCode; }
    std::uint8_t GetQuality() const { return quality; }
    std::uint8_t GetIntervalStatus() const { return intervalStatus.Get(); }

private:
    std::uint16_t StatusWord() const {
        return static_cast<std::uint16_t>(publishedQuality.load(std::memory_order_relaxed) << 8 |
                                          publishedStatus.Get());
    }
    float NextSimulationValue();
    void UpdateIntervalStatistics(std::uint8_t code, std::uint8_t quality, float value);
    void ReportCode(std::uint8_t code);
    void SwitchErrorRelay(std::uint8_t on);
    std::uint8_t* AnalysisEntry(std::uint16_t analysis) const;

    std::uint16_t index;
    std::uint8_t* record;
    TAnalogChannelSetup setup{};
    float current = 0.0f;
    // The value read in the last cycle, before correction and linearisation;
    // a channel that reads nothing (fieldbus) keeps it.
    float input = 0.0f;
    std::uint8_t noCount = 0;
    std::atomic<std::uint8_t> publishedQuality{0};
    std::uint8_t quality = 0;
    std::uint8_t status = 0;
    std::uint8_t hardwarePresent = 0;
    std::atomic<std::uint8_t> on{0};
    float halfSpan = 0.0f;
    double cycleFactor = 0.0;
    float simX = 0.0f, simY = 0.0f, simA = 0.0f, simB = 0.0f, simC = 0.0f, simD = 0.0f;
    std::uint8_t simulation = 0;
    std::uint8_t lastCode = 0;

    // Shadows of the value record.
    meas::Shadowed<float> publishedValue;
    meas::Shadowed<std::uint8_t> publishedStatus;
    meas::Shadowed<float> tenthValue[10];
    meas::Shadowed<std::uint8_t> tenthStatus[10];
    meas::Shadowed<float> intervalMin, intervalMax, intervalAvg;
    meas::Shadowed<double> intervalSum;
    meas::Shadowed<std::uint32_t> intervalCount;
    meas::Shadowed<double> lastQuantity, totalCounter;
    meas::Shadowed<std::uint8_t> intervalStatus;
    // Shadows of counter A and the counter status of the four live analysis entries.
    meas::Shadowed<double> counterA[4];
    meas::Shadowed<std::uint8_t> counterStatus[4];

    IRelais* itsIRelais = nullptr;
    CAnalysisData* itsCAnalysisData = nullptr;
    CLinearisation* itsCLinearisation = nullptr;
    I_HAL_IOCards* itsI_HAL_IOCards = nullptr;
};

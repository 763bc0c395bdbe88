#pragma once
// Math channel: computes its value from a formula over other channels once
// per measuring cycle and then behaves like every other channel (published
// value and status, interval statistics, analyses, totalizer, error and
// state relays, state messages).
//
// Threads: SetSetup, Calculate and Process run on the measurement's thread
// (SetSetup while it is idle); GetValue, GetKindValue and GetTenthValue are
// also called from display and service threads without a lock. The values
// they read are naturally aligned shadows of the persistent value record
// (whose block is only 4-byte aligned), so a reader sees whole values,
// possibly of two different cycles.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "firmware/measurement/CChannel.hpp"
#include "firmware/measurement/CFormelParser.hpp"
#include "firmware/measurement/detail/Field.hpp"

class CAnalysisData;
class IRelais;
namespace vt::params {
struct ModuleFormat;
}

// Setup block of a math channel, built by the measurement manager.
struct TMathChannelSetup {
    std::uint8_t on = 0;
    std::uint32_t rateIndex1 = 0;
    std::uint32_t rateIndex2 = 0;
    std::uint32_t unused = 0;       // left unset by the manager; kept zero
    std::uint32_t storageMode = 0;  // 0 instantaneous, 1 average, 2 min, 3 max, 4 min+max, 5 counter, 6 value+counter
    float zoomStart = 0.0f;
    float zoomEnd = 0.0f;
    std::uint32_t resultType = 0;  // 0 instantaneous value, 1 state, 2 counter, 3 operating time
    char formula[202] = {};
    std::int16_t errorRelay = -1;      // 0 to 11, -1 none
    std::uint32_t errorBehaviour = 0;  // 0 last, 1 zoom start, 2 zoom end, 6 invalid, 7 free value, others 0.0
    float freeValue = 0.0f;
    char16_t lowToHighText[41] = {};
    char16_t highToLowText[41] = {};
    std::uint8_t saveEvent = 0;
    std::uint16_t messageSetting = 0;
    std::uint16_t stateRelay = 0xFFFF;    // 0 to 11; 12 and above none
    std::uint32_t totalizerTimeBase = 0;  // 0 off, 1 second, 2 minute, 3 hour, 4 day
    float totalizerThreshold = 0.0f;
    double totalizerFactor = 0.0;
};

// Layout of a math channel's record in the measurement's persistent block
// (offset 6728 + 136 x index), little-endian. The channel reaches the fields
// by their offsets, never through a pointer to this struct.
struct TMathValueRecord {
    std::uint8_t reserved0[16];
    double publishedValue;
    std::uint8_t publishedStatus;
    std::uint8_t stateLatch;
    std::uint8_t reserved26[2];
    float tickValue[10];
    std::uint8_t tickStatus[10];
    std::uint8_t reserved78[2];
    float minimum;
    float maximum;
    float average;
    std::uint8_t reserved92[4];
    double sum;
    std::uint32_t count;
    std::uint8_t reserved108[4];
    double lastQuantity;
    double totalCounter;
    std::uint8_t reserved128[4];
    std::uint8_t intervalStatus;
    std::uint8_t reserved133[3];
};
static_assert(sizeof(TMathValueRecord) == 136);
static_assert(offsetof(TMathValueRecord, publishedValue) == 16 && offsetof(TMathValueRecord, stateLatch) == 25);
static_assert(offsetof(TMathValueRecord, tickValue) == 28 && offsetof(TMathValueRecord, tickStatus) == 68);
static_assert(offsetof(TMathValueRecord, minimum) == 80 && offsetof(TMathValueRecord, sum) == 96);
static_assert(offsetof(TMathValueRecord, count) == 104 && offsetof(TMathValueRecord, lastQuantity) == 112);
static_assert(offsetof(TMathValueRecord, totalCounter) == 120 && offsetof(TMathValueRecord, intervalStatus) == 132);

class CMathCh final : public CChannel {
public:
    static constexpr std::size_t kRecordOffset = 6728;
    static constexpr std::size_t kRecordSize = 136;
    enum ResultType : std::uint32_t { kInstantaneous = 0, kState = 1, kCounter = 2, kOperatingTime = 3 };

    // persistentBlock: the measurement's block; the record of this channel
    // lies at 6728 + 136 x index. The analysis data is built on the same block.
    CMathCh(std::uint16_t index, std::uint8_t* persistentBlock, CAnalysisData* analysisData,
            const vt::params::ModuleFormat* formatBlock);
    ~CMathCh() override;

    void SetItsIFormelParser(CFormelParser* parser) { itsIFormelParser = parser; }
    CFormelParser* GetItsIFormelParser() const { return itsIFormelParser; }
    void SetItsIRelais(IRelais* relays) { itsIRelais = relays; }
    void ClearLinks();

    void SetSetup(const TMathChannelSetup* setup);
    // -1 when the channel is off, else 0; only the tick is used.
    std::int32_t Calculate(std::uint16_t index, std::uint64_t time, std::uint8_t tick);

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
    // Starting analysis k clears its active flag.
    void PrepareAnalysis(std::uint16_t analysis) override;
    void ReloadAnalysis() override;

    const TMathChannelSetup& GetSetup() const { return setup; }
    bool IsOn() const { return on.load(std::memory_order_relaxed) != 0; }
    bool HasFormula() const { return formula.code != nullptr; }
    std::uint8_t GetQuality() const { return quality; }
    std::uint8_t GetStatusByte() const { return statusByte; }
    double GetCurrentValue() const { return currentValue; }

private:
    void UpdateIntervalStatistics(std::uint8_t code, std::uint8_t valueQuality, float value);
    void ReportStateChange(const char16_t* text);
    void SwitchRelay(std::int32_t relay, std::uint8_t relayOn);
    std::uint8_t* Entry(std::uint16_t analysis) const;
    std::uint16_t PublishedWord() const;
    std::uint16_t IntervalWord() const;

    double currentValue = 0.0;
    std::uint8_t* record;
    std::uint16_t index;
    std::atomic<std::uint8_t> publishedQuality{0};
    std::uint8_t quality = 0;  // 0 computed, 1 substitute value, 2 invalid
    std::uint8_t statusByte = 0;
    double cycleFactor = 0.0;
    TMathChannelSetup setup;
    std::atomic<std::uint8_t> on{0};  // setup.on, for the readers on other threads
    std::uint8_t lastTick = 0;
    TFormulaCode formula;
    double lastValue = 0.0;
    const vt::params::ModuleFormat* formatBlock;

    // Shadows of the value record.
    meas::Shadowed<double> publishedValue;
    meas::Shadowed<std::uint8_t> publishedStatus;
    meas::Shadowed<std::uint8_t> stateLatch;
    meas::Shadowed<float> tickValue[10];
    meas::Shadowed<std::uint8_t> tickStatus[10];
    meas::Shadowed<float> minimum, maximum, average;
    meas::Shadowed<double> sum;
    meas::Shadowed<std::uint32_t> count;
    meas::Shadowed<double> lastQuantity, totalCounter;
    meas::Shadowed<std::uint8_t> intervalStatus;
    // Shadows of counter A and the counter status of the four live analysis entries.
    meas::Shadowed<double> counterA[4];
    meas::Shadowed<std::uint8_t> counterStatus[4];

    CAnalysisData* itsCAnalysisData;
    CFormelParser* itsIFormelParser = nullptr;
    IRelais* itsIRelais = nullptr;
};

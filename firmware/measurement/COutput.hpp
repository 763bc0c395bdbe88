#pragma once
// One of the two outputs of the recorder: an analog current output (4-20 mA
// or 0-20 mA, with two-point correction, a first-order filter, NAMUR limits
// and a current for faults) or a pulse output that emits the quantity its
// channel counted as pulses of the digital card.
//
// Threads: Update runs on the measurement thread once per cycle; the setup on
// the measurement manager's thread while the measurement is idle; the test
// operations come from the measurement's service operations; GetOutputValue
// is read by other threads (relaxed, no lock).

#include <atomic>
#include <cstdint>

class IChannel;
class I_HAL_IOCards;

class COutput {
public:
    enum Signal : std::uint32_t { kOff = 0, kCurrent4To20 = 1, kCurrent0To20 = 2, kPulses = 3 };
    enum ErrorBehaviour : std::uint16_t {
        kKeepLast = 0,
        kStartValue = 1,
        kFullScale = 2,
        kErrorValue = 3,  // "3.6 mA": the configured error value
        kHighAlarm = 4,   // "21 mA"
        kFreeValue = 5,   // "Free configuration": the configured error value
    };
    static constexpr std::uint32_t kCard = 5;                  // the outputs sit on the card in slot 5
    static constexpr std::uint32_t kMaxPulsesPerCycle = 1800;  // 50 us period; the rest waits

    explicit COutput(std::uint16_t index);
    ~COutput() { ClearLinks(); }
    COutput(const COutput&) = delete;
    COutput& operator=(const COutput&) = delete;

    void SetupOutput(std::uint32_t signal, IChannel* channel, float start, float end, float filter, std::uint8_t namur,
                     std::uint16_t errorBehaviour, float errorValue, float measured1, float wanted1, float measured2,
                     float wanted2);
    // widthMode 0: the width in milliseconds; 1: dynamic width.
    void SetupPulseOutput(std::uint32_t signal, IChannel* channel, float pulseValue, std::uint16_t widthMode,
                          float widthMs);

    void Update();

    void ResetTest();
    void TestFrequency(float hertz);
    void TestCurrent(float milliampere);
    float GetOutputValue() const { return lastOutput.load(std::memory_order_relaxed); }
    // While a test (simulation) drives the output, Update leaves it alone.
    bool IsTesting() const { return testFlag.load(std::memory_order_relaxed) != 0; }
    std::uint32_t GetSignal() const { return signal; }

    void SetItsI_HAL_IOCards(I_HAL_IOCards* cards) { itsI_HAL_IOCards = cards; }
    void ClearLinks() {
        itsIChannel = nullptr;
        itsI_HAL_IOCards = nullptr;
    }

    double GetPulseAccumulator() const { return pulseAccumulator; }

private:
    void UpdateCurrent();
    void DriveFault();
    void UpdatePulses();
    std::uint16_t Pulses(std::uint16_t count, std::uint32_t period, std::uint32_t width);
    void Drive(float milliampere);

    std::atomic<std::uint32_t> testFlag{0};  // set and cleared by the service operations' thread
    std::uint32_t signal = kOff;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    float span = 0.0f;
    float currentSpan = 16.0f;
    float currentOffset = 4.0f;
    float fullScaleCurrent = 20.0f;
    float filterTime = 0.0f;
    std::uint16_t errorBehaviour = kKeepLast;
    float errorValue = 0.0f;
    std::uint8_t namur = 0;
    float measured1 = 0.0f;
    float measured2 = 0.0f;
    float wanted1 = 0.0f;
    float wanted2 = 0.0f;
    std::uint8_t correctionOn = 0;
    std::uint16_t index;
    double pulseAccumulator = 0.0;
    float pulseValue = 0.0f;
    std::uint32_t pulseWidth = 0;            // microseconds; 0 dynamic
    std::atomic<float> lastOutput{-100.0f};  // below 0 until the first output
    IChannel* itsIChannel = nullptr;
    I_HAL_IOCards* itsI_HAL_IOCards = nullptr;
};

#pragma once
// The recorder's plug-in cards played on the simulator's front panel: reads
// the 20 input sliders and 14 digital boxes, shows output currents and relay
// states, reports the fitted cards from the hardware options, and is the
// measurement's clock: every 100 ms it takes a picture of the inputs and
// sends evMeasCycle. Its chart runs on the framework main thread; the card
// operations are called on the measurement thread. Indexes out of range are
// ignored or give no value (state 4, value 0.0).
//
// Test data is generated in slices, each a posted event of the cards' own on
// the main thread, so the clock and every other main-thread object keep
// running meanwhile and a shutdown ends the generation after the current slice.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "firmware/core/I_HAL_IOCards.hpp"
#include "framework/rtreactive.hpp"

class RtThread;
class RtEvent;

// The measurement as the cards reach it: the engine creates and owns the
// cards and links itself here, so this layer never names the engine's class.
class IIOCardsMeasurement {
public:
    virtual ~IIOCardsMeasurement() = default;
    // The destination of evMeasCycle and evMeasurementRestart.
    virtual RtReactive* GetMeasurementReactive() = 0;
    // The measurement manager's DeleteMeasuredData for every kind, without the
    // reset event (called on the framework main thread).
    virtual void DeleteAllMeasuredData() = 0;
};

class C_HAL_IOCards : public RtReactive, public I_HAL_IOCards {
public:
    static constexpr std::uint16_t kAnalogInputs = 40, kSliders = 20, kDigitalInputs = 14, kRelays = 12, kOutputs = 2,
                                   kSlots = 6;
    static constexpr std::uint16_t kCycleTimeoutId = 1;
    static constexpr std::uint32_t kCycleMs = 100;
    enum class State : std::uint8_t { Stopped, Updating, GeneratingTestData };

    // Bounds of test data: longest request in seconds, the measurement's
    // queue length above which generation waits, and the generated seconds of
    // one slice.
    struct TestDataLimits {
        std::uint32_t maxSeconds = 31u * 24 * 3600;
        std::int32_t queueThreshold = 32;
        std::uint32_t secondsPerSlice = 20;
    };

    explicit C_HAL_IOCards(RtThread* thread = nullptr);
    ~C_HAL_IOCards() override;

    void LinkMeasurement(IIOCardsMeasurement* measurement) { cycleTarget.store(measurement); }
    void SetTestDataLimits(const TestDataLimits& limits) { testDataLimits = limits; }
    State GetState() const { return state.load(); }

    // The chart.
    bool StartBehaviour() override;
    int DispatchEvent(std::int16_t eventId) override;
    void EnterDefaultState() override;

    // One picture of the inputs and one evMeasCycle; time 0 means now.
    void RunMeasuringCycle(std::uint64_t time);

    std::uint8_t GetAnalogInput(std::uint16_t input, float* value) override;
    void SetAnalogInputConfig(std::uint16_t input, const TAnalogInputConfig* config) override;
    void Op03() override {}
    void Op04() override {}
    bool AreAllBoardsReady() override { return true; }
    std::uint32_t Op06(std::uint32_t, std::uint16_t, std::uint8_t, float) override { return 0; }
    std::uint32_t Op07(std::uint32_t, std::uint16_t, std::uint8_t, std::uint16_t) override { return 0; }
    std::uint32_t Op08() override { return 0; }
    std::uint32_t Op09(std::uint32_t, std::uint8_t, const char*) override { return 0; }
    std::uint32_t Op10() override { return 0; }
    std::uint32_t Op11(std::uint16_t, std::uint16_t, char*) override { return 0; }
    std::uint32_t Op12(std::uint32_t, std::uint32_t*, std::uint32_t) override { return 0; }
    std::uint32_t Op13() override { return 0; }
    std::uint32_t Op14() override { return 0; }
    std::uint32_t Op15(std::uint16_t) override { return 0; }
    std::uint32_t Op16(std::uint16_t, std::uint16_t) override { return 0; }
    std::uint32_t Op17(std::uint16_t, std::int32_t*) override { return 0; }
    std::uint32_t Op18(std::uint16_t, std::uint16_t, std::uint8_t, std::uint8_t, float*, std::uint8_t*) override {
        return 0;
    }
    std::uint32_t Op19(std::uint16_t, float*) override { return 0; }
    std::uint32_t Op20(std::uint16_t, std::uint16_t, std::uint16_t, TCalWordRecord*) override { return 0; }
    std::uint32_t Op21(std::uint16_t, const char*) override { return 0; }
    std::uint32_t Op22(std::uint16_t, std::uint8_t) override { return 0; }
    std::uint32_t Op23(std::uint16_t, std::uint16_t, std::uint16_t, const float*, float*) override { return 0; }
    std::uint16_t Op24() override { return 1; }
    bool SetMeasuringActive(std::uint8_t) override { return true; }
    std::uint32_t Op26(std::uint32_t) override { return 0; }
    std::uint32_t SetAnalogOutput(std::uint32_t card, std::uint16_t output, float milliAmperes) override;
    std::uint32_t Op28() override { return 0; }
    // Pulse trains of the digital card's outputs are not simulated: taken (0).
    std::uint16_t SetPulseOutput(std::uint32_t, std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t,
                                 std::uint32_t) override {
        return 0;
    }
    std::uint32_t Op30() override { return 0; }
    std::uint32_t SetDisplayBrightness(std::uint8_t percent) override;
    std::uint32_t Op32() override { return 0; }
    // 33: the relay test and the relay simulation switch the relays of a card
    // by mask (card 0 the power supply's relays 0 to 5, card 5 the digital
    // card's 6 to 11; bit k of the value the state of the mask's bit k); the
    // lamps follow at once, whoever drives the relays. 0.
    std::uint32_t Op33(std::uint32_t card, std::uint8_t mask, std::uint8_t value) override;
    std::uint32_t Op34(std::uint32_t) override { return 0; }
    std::uint32_t Op35(std::uint32_t, const float*) override { return 0; }
    std::uint32_t GetDigitalInput(std::uint16_t input, std::uint16_t* count, std::uint8_t* state) override;
    void Op37() override {}
    void Op38() override {}
    void Op39() override {}
    std::uint32_t SetRelay(std::uint16_t relay, std::uint8_t state) override;
    std::uint32_t GetCardType(std::uint32_t slot) override;
    std::uint32_t Op42() override { return 0; }
    std::uint32_t Op43() override { return 0; }
    const TCardInfo* ReadCardInfo(std::uint32_t slot) override;
    bool Op45(std::uint8_t, std::uint8_t, const TTypedValue*, std::int16_t*, std::uint8_t*) override { return true; }
    std::uint32_t Op46(const char*, char*) override { return 0; }
    std::uint32_t ReadAllCardTypes() override;
    void Op48() override {}
    void Op49(std::uint32_t, const char*) override {}
    void StartUpdate() override;
    void StopUpdate() override;
    void BeginCycle() override {}
    void UpdateRelayLamps() override;
    void Delay(std::uint32_t milliseconds) override;

private:
    // One picture of the inputs (each value written and read as one 32-bit
    // float, each state as one byte: readers may see two cycles' values).
    struct Picture {
        std::array<std::atomic<float>, kAnalogInputs> values{};
        std::array<std::atomic<std::uint8_t>, kAnalogInputs> states{};
        std::array<std::atomic<std::uint8_t>, kDigitalInputs> digitalStates{};
        std::array<std::atomic<std::uint16_t>, kDigitalInputs> digitalCounts{};
    };
    // A generated cycle's own picture, found through the cycle number that
    // its event carries in the user word (0: a live cycle).
    struct TestPicture {
        std::uint32_t cycle = 0;
        std::array<float, kSliders> values{};
        std::array<std::uint8_t, kSliders> states{};
        std::array<std::uint8_t, kDigitalInputs> digitalStates{};
        std::array<std::uint16_t, kDigitalInputs> digitalCounts{};
    };
    // Where a test-data run stands between its slices.
    struct TestDataRun {
        std::uint64_t t = 0;
        std::uint64_t n = 0;
        std::uint32_t count = 0;
    };

    void TakePicture();
    bool SendCycle(std::uint64_t time, std::uint8_t tick, bool keepPicture);
    const TestPicture* CurrentTestPicture() const;
    // Test data: the start (false when nothing is to be generated), one slice
    // (false once the run is complete) and the end.
    bool BeginTestData(std::uint32_t seconds);
    bool GenerateTestDataSlice();
    void EndTestData(bool restartSimulation);
    void PostTestDataSlice();
    std::int32_t MeasurementQueueLength() const;
    void ArmCycle();
    void CancelCycle();

    Picture picture;
    std::array<std::array<std::atomic<float>, 2>, kSliders> ranges{};  // start, end of each input
    std::array<std::atomic<std::uint8_t>, kRelays> relayStates{};
    std::array<TCardInfo, kSlots> cards{};
    std::array<std::uint32_t, kSlots> cardTypes{};
    TCardInfo builtCard{};
    std::atomic<State> state{State::Stopped};
    std::atomic<IIOCardsMeasurement*> cycleTarget{nullptr};
    TestDataLimits testDataLimits;

    TestDataRun testDataRun;  // main thread only

    mutable std::mutex testPictureMutex;
    std::vector<TestPicture> testPictures;  // guarded by testPictureMutex
    std::uint32_t lastTestCycle = 0;        // guarded by testPictureMutex
    std::atomic<bool> testPicturesInUse{false};
};

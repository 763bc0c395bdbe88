#pragma once
// One of the 100 limits: watches a channel against a lower or upper set point
// with hysteresis, the counter of an analysis, or a gradient over a time span.
// On a violation it marks the channel's status, requests its relay, counts the
// time over the limit and writes event-log entries and display messages.
// State, unconfirmed byte and time over the limit live in the measurement's
// persistent block and survive a restart.
//
// Threads: Check, AccumulateAnalysis, ClearAnalysis and Confirm run on the
// measurement thread; Setup on the measurement manager's thread while the
// measurement is idle.

#include <array>
#include <cstdint>

class CAnalysisData;
class IChannel;
class IRelais;
namespace vt::params {
struct ModuleFormat;
}

// What the measurement manager hands a limit, in the order of the setup.
struct TLimitSetup {
    std::uint32_t type = 0;
    IChannel* channel = nullptr;       // resolved from the channel number; null for none
    float setPoint = 0.0f;             // lower, upper and gradient set points
    double counterSetPoint = 0.0;      // analysis limits
    std::uint16_t timeSpan = 0;        // gradient, seconds
    std::uint32_t hysteresisKind = 0;  // 1 absolute, else percent of the channel range
    float hysteresis = 0.0f;
    float hysteresisPercent = 0.0f;
    std::uint16_t delaySeconds = 0;
    std::uint8_t relayNumber = 0;  // 0 none, 1 to 12
    std::uint8_t saveEvent = 0;
    std::uint16_t acknowledge = 0;      // messages shown (to be acknowledged)
    const char16_t* offText = nullptr;  // empty or null: the default text
    const char16_t* onText = nullptr;
    std::uint8_t alarmCycle = 0;
    std::uint8_t recordDuration = 0;
    const char16_t* channelName = nullptr;
    const char16_t* channelUnit = nullptr;
    std::uint16_t decimals = 0;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    std::uint8_t relayAfterAcknowledge = 0;
    const vt::params::ModuleFormat* formatBlock = nullptr;  // decimal sign of the default texts
    std::uint8_t durationFlag = 0;                          // analysis limits on durations: set point in seconds
};

class CLimit {
public:
    enum Type : std::uint32_t { kOff = 0, kLower = 1, kUpper = 2, kAnalysis1 = 3, kAnalysis4 = 6, kGradient = 7 };
    static constexpr int kRingSize = 61;  // one sample a second
    static constexpr int kMaxTimeSpan = kRingSize - 1;
    static constexpr int kTextLength = 40;
    static constexpr double kNoSetPoint = 999999999999.9;
    // Offsets of the persistent fields in the measurement's block.
    static constexpr std::uint32_t kStateOffset = 0;
    static constexpr std::uint32_t kUnconfirmedOffset = 100;
    static constexpr std::uint32_t kTimeOffset = 200;

    CLimit(std::uint16_t index, std::uint8_t* persistentBlock, CAnalysisData* analysisData);
    virtual ~CLimit();
    CLimit(const CLimit&) = delete;
    CLimit& operator=(const CLimit&) = delete;

    // Once a second for each running analysis (-1 the totals).
    virtual void AccumulateAnalysis(std::int16_t analysis);
    // At the start of a new period of the analysis.
    virtual void ClearAnalysis(std::uint16_t analysis);
    virtual void Reserved() {}

    std::uint8_t Setup(const TLimitSetup& setup);
    // The levels of a running limit changed (the operating menu's set
    // points): the set point of its type and the gradient's time span are
    // taken, while its state (violated, acknowledged, a delay running, the
    // gradient's samples) stays as it is. The texts built by default name the
    // set point and are built again; texts given in the setup stay. The
    // engine's thread, between cycles.
    void TakeLevels(float level, double counterLevel, std::uint16_t span);
    // Once per cycle after all channels were measured; 1 while violated.
    std::uint8_t Check(std::uint8_t tenth, std::uint8_t enabled);
    // The limit's message was acknowledged.
    void Confirm();

    void SetItsIRelais(IRelais* relays) { itsIRelais = relays; }
    void ClearLinks();

    std::uint32_t GetType() const { return type; }
    std::uint8_t GetState() const { return state; }
    std::int8_t GetRelay() const { return relay; }
    double GetSetPoint() const { return setPoint; }
    double GetHysteresis() const { return hysteresis; }
    std::int16_t GetTimeSpan() const { return timeSpan; }
    const char16_t* GetOnText() const { return onText; }
    const char16_t* GetOffText() const { return offText; }
    IChannel* GetItsIChannel() const { return itsIChannel; }
    std::int32_t GetDelayCycles() const { return delay; }
    std::uint8_t GetEventLog() const { return eventLog; }
    std::uint8_t GetAlarmCycle() const { return alarmFlag; }
    std::int16_t GetMessageSetting() const { return messageFlag; }
    std::uint8_t GetRecordDuration() const { return recordDuration; }
    // The relay stays on until the limit's message is confirmed.
    std::uint8_t KeepsRelayUntilConfirmed() const { return acknowledgeLatch; }
    std::uint32_t GetTimeOverLimit() const;

private:
    std::uint8_t CheckSetPoint(std::uint8_t enabled);
    std::uint8_t CheckAnalysisLimit(std::uint16_t analysis, std::uint8_t enabled);
    std::uint8_t CheckGradient(std::uint8_t tenth, std::uint8_t enabled);
    // The delay rule shared by the analysis and gradient checks: true when the
    // violation counts in this cycle.
    bool DelayElapsed(bool beyond);
    // The default ON or OFF text from the channel's name, unit and decimals
    // that Setup kept and the set point in force.
    void BuildDefaultText(char16_t* text, std::uint8_t durationFlag, bool on) const;
    void BuildDefaultTexts();
    void PostOff();
    void PostOn();
    void SetTimeOverLimit(std::uint32_t tenths);

    std::int32_t delayCounter = 0;
    std::uint8_t hysteresisLatch = 0;
    std::uint8_t state = 0;
    std::uint8_t acknowledgeLatch = 0;
    std::uint8_t alarmFlag = 0;
    std::uint8_t* unconfirmed;
    std::uint8_t recordDuration = 0;
    std::uint8_t eventLog = 1;
    std::uint8_t* stateByte;
    std::uint32_t pendingCount = 0;
    double hysteresis = 0.0;
    double setPoint = kNoSetPoint;
    std::uint16_t index;
    std::int32_t delay = 0;  // cycles; seconds × 10 would not fit 16 bits
    std::uint8_t* timeOverLimit;
    std::int16_t timeSpan = 0;
    std::uint32_t type = kOff;
    std::int16_t messageFlag = 0;
    std::int8_t relay = -1;
    char16_t offText[kTextLength + 1] = {};
    char16_t onText[kTextLength + 1] = {};
    // What the default texts are built from, kept by Setup, and which of the
    // two texts are built by default (not given in the setup).
    char16_t channelName[kTextLength + 1] = {};
    char16_t channelUnit[kTextLength + 1] = {};
    std::uint16_t decimals = 0;
    std::uint8_t onDurationFlag = 0;
    const vt::params::ModuleFormat* formatBlock = nullptr;
    bool defaultOnText = false;
    bool defaultOffText = false;
    std::array<double, kRingSize> ring;
    std::int16_t ringIndex = 0;
    CAnalysisData* itsCAnalysisData;
    IChannel* itsIChannel = nullptr;
    IRelais* itsIRelais = nullptr;
};

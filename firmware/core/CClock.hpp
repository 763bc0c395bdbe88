#pragma once
// The device clock: keeps the local date and time as a day count, advances
// it by 100 ms per tick of the real-time clock, reports every new second to
// the main control manager, switches between summer and standard time, keeps
// its state in a persistent block (so the next start knows when power went
// off) and writes the time back to the real-time clock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "firmware/core/Associations.hpp"
#include "firmware/core/IClock.hpp"

class CSRAMMgr;
class I_HAL_Clock;
class IKeyboard;

class CClock : public IClock {
public:
    // Persistent block (a format of the memory image).
    static constexpr std::uint32_t kBlockKey = 0x00050000;
    static constexpr std::uint32_t kBlockSize = 168;
    static constexpr std::uint32_t kNowOffset = 0;
    static constexpr std::uint32_t kHighWaterOffset = 8;
    static constexpr std::uint32_t kRepeatedHourOffset = 16;
    static constexpr std::uint32_t kCountersOffset = 20;
    static constexpr std::uint32_t kCountersSize = 120;
    static constexpr std::uint32_t kPowerDownOffset = 144;
    static constexpr std::uint32_t kPowerOnOffset = 152;
    static constexpr std::uint32_t kSummerOffset = 160;
    static constexpr std::uint32_t kStandardOffset = 161;
    static constexpr std::uint32_t kRtcIntervalOffset = 164;

    // Switching modes and event-log texts.
    static constexpr std::uint32_t kModeOff = 0;
    static constexpr std::uint32_t kModeRules = 1;
    static constexpr std::uint32_t kModeRegion = 2;
    static constexpr std::uint16_t kTextPowerOff = 105;
    static constexpr std::uint16_t kTextPowerOn = 106;
    static constexpr std::uint16_t kTextSummerEnd = 361;
    static constexpr std::uint16_t kTextSummerStart = 362;
    static constexpr std::uint32_t kClassPower = 4;
    static constexpr std::uint32_t kClassSummerTime = 6;

    // The switching rule of one summer-time boundary.
    struct TRule {
        std::uint32_t occurrence;  // 0 first to 3 fourth, 4 last
        std::uint32_t weekday;     // 1 Sunday to 7 Saturday
        std::uint32_t month;       // 1 to 12
        std::uint16_t hour;
        std::uint16_t minute;
    };

    // `format`: the main control manager's format block, whose byte 1 is the
    // event-text language; it must outlive the clock (null: language 0).
    // The block comes from `store` (the process's store when null).
    explicit CClock(const std::uint8_t* format, CSRAMMgr* store = nullptr);
    ~CClock() override;

    CClock(const CClock&) = delete;
    CClock& operator=(const CClock&) = delete;

    // Readers: any thread.
    void GetDate(std::uint16_t date[3]) override;
    void GetDateDays(double& days) override;
    void GetSeconds(std::uint64_t& seconds) override;
    void GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) override;
    void GetNowCopy(double& now) override;
    double GetNow() override;
    double GetNowAsSet() override;
    std::uint8_t* GetCounters() override;
    std::uint32_t Op08() override { return 0; }
    std::uint8_t GetTenths() override;
    void GetTime(std::uint16_t time[3]) override;
    void GetTimeOfDay(double& fraction) override;
    double Op12() override { return 0.0; }
    void Op13() override {}
    std::uint32_t Op14() override { return 14; }
    std::uint32_t Op15() override { return 0; }
    void Op16() override {}
    std::uint8_t IsRepeatedHour() override;

    // The main control manager, once per start.
    void PowerOn(std::uint8_t writeToEventLog) override;
    void SetRepeatedHour(std::uint8_t flag) override;

    // Set requests (menus, service commands): take effect at the next full
    // second; a later request before it replaces an earlier one.
    bool SetDate(const std::uint16_t date[3]) override;
    bool SetDateDays(double days) override;
    bool SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) override;
    bool SetNow(double now) override;
    // Sets the time at once (the main control manager at start).
    bool SetDateTimeNow(const std::uint16_t date[3], const std::uint16_t time[3], std::uint8_t markPowerOn) override;
    void SetRtcInterval(std::uint32_t seconds) override;
    void SetCounters(const std::uint8_t counters[120]) override;
    bool SetTime(const std::uint16_t time[3]) override;
    bool SetTimeOfDay(double fraction) override;
    bool SetTimeOfDay2(double fraction) override { return SetTimeOfDay(fraction); }
    void Op30() override {}
    void RoundToMinute() override;
    // Every 100 ms, on the framework main thread.
    void Tick() override;

    // Setup of summer time (the main control manager): mode and region, then
    // the end and the start rule, each as occurrence, weekday list value 0 to
    // 6, month list value 0 to 11, hour and minute. Rules whose start and end
    // are identical, or that lie outside their lists, switch summer time off.
    void SetSummerTimeRules(const std::uint32_t* mode, const std::uint32_t* region, std::uint16_t endOccurrence,
                            std::uint16_t endWeekday, std::uint16_t endMonth, std::uint16_t endHour,
                            std::uint16_t endMinute, std::uint16_t startOccurrence, std::uint16_t startWeekday,
                            std::uint16_t startMonth, std::uint16_t startHour, std::uint16_t startMinute);
    // The switch instants of the year of `time` (also at every new day).
    void UpdateSummerTimeInstants(double time);
    // Switches `time` between summer and standard time when it crossed a
    // boundary; true when it was shifted. Tick thread.
    bool AdjustSummerTime(double* time);
    bool IsInLastSummerHour(double time);
    void WriteRtc();
    bool CheckHardwareClock();

    void SetItsIKeyboard(IKeyboard* keyboard) { itsIKeyboard = keyboard; }
    std::uint32_t GetMode();
    double GetSummerStart();
    double GetSummerEnd();
    // The block's fields, for the main control manager and tests.
    double GetPowerDownTime();
    double GetPowerOnTime();
    double GetHighWaterTime();
    bool IsSummerTime();
    bool IsStandardTime();
    bool IsPersistent() const { return !heapBlock; }

    // The earliest and the latest valid time: 1900-01-01 and the end of 9999.
    static bool IsValidTime(double time);

    // This clock's end of its two-way link with the clock chip: whichever
    // side goes first, the other is left holding no pointer to it.
    TwoWayLink<CClock, I_HAL_Clock> itsI_HAL_Clock{this, &ChipEnd};

private:
    static LinkEnd<CClock>& ChipEnd(I_HAL_Clock& chip);

    double LoadTime(std::uint32_t offset) const;
    void StoreTime(std::uint32_t offset, double time);
    std::uint8_t LoadByte(std::uint32_t offset) const { return pVar[offset]; }
    void StoreByte(std::uint32_t offset, std::uint8_t value) { pVar[offset] = value; }
    std::uint32_t LoadWord(std::uint32_t offset) const;
    void StoreWord(std::uint32_t offset, std::uint32_t value);
    void SetCurrent(double time);
    bool Request(double time);
    void UpdateInstantsLocked(double time);
    bool AdjustSummerTimeLocked(double* time);
    bool IsInLastSummerHourLocked(double time) const;
    void PostSummerTimeEntry(std::uint16_t textId);
    void PostPowerEntry(double time, std::uint16_t textId);
    const char16_t* EventText(std::uint16_t textId) const;

    // Guards the request, the rules and instants and the block's fields
    // other than the live time: setters run on the menus', service
    // commands' and main control manager's threads, Tick on the framework
    // main thread.
    mutable std::mutex lock;

    double summerEnd = 0.0;  // 0 when switching is off
    TRule endRule{};
    bool requestPending = false;
    double requestedTime = 0.0;
    double summerStart = 0.0;
    std::uint32_t mode = kModeOff;
    std::uint32_t region = 0;
    TRule startRule{};
    std::uint32_t unusedField = 0;
    std::atomic<std::uint8_t> tenths{0};
    I_HAL_Clock* c_HAL_Clock = nullptr;
    const double oneHour;
    const double oneMinute;
    const double oneSecond;
    const double oneTenth;
    const std::uint8_t* format;
    std::uint8_t* pVar = nullptr;
    std::uint32_t rtcWriteCounter = 0;
    bool powerDownTaken = false;  // the first PowerOn consumed the power-down time
    IKeyboard* itsIKeyboard = nullptr;

    // The live time and repeated-hour flag that every thread reads; the tick
    // copies them into the block.
    std::atomic<double> now{0.0};
    std::atomic<std::uint8_t> repeatedHour{0};
    std::unique_ptr<std::uint8_t[]> heapBlock;  // when the memory has no room
};

// The operating counters of the clock's block, published for the parameter
// handlers (words 8 and 9); null while no clock exists.
std::uint8_t* GetOperatingCounters();

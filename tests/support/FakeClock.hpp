/*
 * Holds the time as one number, `now`, a count of days whose fraction is the time of day. The date
 * and time getters derive their answers from it, and SetDate, SetTime, SetDateTime and SetNow
 * write it back, so a value set through one shows in the others. Time does not run on its own:
 * `now` stands still until a test or a setter stores to it. Those setters log the call before they
 * check the values, so refused calls are recorded too.
 */
#pragma once
// A device clock whose time the test sets; records the setting calls.

#include <atomic>
#include <cstdint>
#include <cstring>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/IClock.hpp"
#include "support/CallRecorder.hpp"

class FakeClock : public IClock {
public:
    CallRecorder calls;
    // Days as a double: 45000.75 is day 45000 at 18:00. Atomic, so a test may move the time while
    // another thread reads it.
    std::atomic<double> now{0.0};
    std::atomic<std::uint8_t> repeatedHour{0};
    // GetCounters hands out this array itself, so writes through that pointer change what later
    // readers see.
    alignas(4) std::uint8_t counters[120] = {};  // u32 words, as in the clock's block
    std::atomic<std::uint16_t> faultFlags{0};

    void GetDate(std::uint16_t date[3]) override { DecodeDateDays(now.load(), date[0], date[1], date[2]); }
    void GetDateDays(double& days) override { days = static_cast<double>(static_cast<std::int64_t>(now.load())); }
    void GetSeconds(std::uint64_t& seconds) override {
        seconds = static_cast<std::uint64_t>(DateTimeToSeconds(now.load()));
    }
    void GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) override {
        GetDate(date);
        GetTime(time);
    }
    void GetNowCopy(double& value) override { value = now.load(); }
    double GetNow() override { return now.load(); }
    std::uint8_t* GetCounters() override { return counters; }
    std::uint16_t GetFaultFlags() override { return faultFlags.load(); }
    void SetTimeCheck(std::uint32_t value) override { calls.Record("SetTimeCheck(" + std::to_string(value) + ")"); }
    std::uint32_t Op08() override { return 0; }
    std::uint8_t GetTenths() override { return 0; }
    void GetTime(std::uint16_t time[3]) override {
        // The decode needs a target for the milliseconds; they are dropped, as the array carries
        // three values.
        std::uint16_t ms = 0;
        DecodeTimeDays(now.load(), time[0], time[1], time[2], ms);
    }
    void GetTimeOfDay(double& fraction) override {
        // One load serves both terms, so they belong to the same moment; 45000.75 gives 0.75.
        const double n = now.load();
        fraction = n - static_cast<double>(static_cast<std::int64_t>(n));
    }
    double Op12() override { return 0.0; }
    void Op13() override {}
    std::uint32_t Op14() override { return 14; }
    std::uint32_t Op15() override { return 0; }
    void Op16() override {}
    std::uint8_t IsRepeatedHour() override { return repeatedHour.load(); }
    void PowerOn(std::uint8_t write) override { calls.Record("PowerOn(" + std::to_string(write) + ")"); }
    void SetRepeatedHour(std::uint8_t flag) override { repeatedHour = flag; }
    // Date and time setters move the clock, as the device's clock does, and
    // refuse what it refuses.
    bool SetDate(const std::uint16_t date[3]) override {
        calls.Record("SetDate");
        double day = 0.0;
        // A refused date leaves `now` as it was; a year before 1900 is refused even if it encodes.
        if (!TryEncodeDateDays(date[0], date[1], date[2], day) || date[0] < 1900) return false;
        const double n = now.load();
        // Replaces the day and keeps the time of day: 45000.75 moved to day 45010 becomes
        // 45010.75.
        now = day + (n - static_cast<double>(static_cast<std::int64_t>(n)));
        return true;
    }
    bool SetDateDays(double) override {
        calls.Record("SetDateDays");
        return true;
    }
    bool SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) override {
        calls.Record("SetDateTime");
        double day = 0.0;
        double fraction = 0.0;
        // Both halves are checked before `now` is written, so a bad time cannot leave a half-set
        // clock.
        if (!TryEncodeDateDays(date[0], date[1], date[2], day) || date[0] < 1900 ||
            !TryEncodeTimeDays(time[0], time[1], time[2], 0, fraction))
            return false;
        now = day + fraction;
        return true;
    }
    bool SetNow(double value) override {
        calls.Record("SetNow");
        now = value;
        return true;
    }
    bool SetDateTimeNow(const std::uint16_t[3], const std::uint16_t[3], std::uint8_t) override {
        calls.Record("SetDateTimeNow");
        return true;
    }
    void SetRtcInterval(std::uint32_t seconds) override {
        calls.Record("SetRtcInterval(" + std::to_string(seconds) + ")");
    }
    // The size is that of the member array, 120 bytes; `sizeof c` would be the size of a pointer.
    void SetCounters(const std::uint8_t c[120]) override { std::memcpy(counters, c, sizeof counters); }
    bool SetTime(const std::uint16_t time[3]) override {
        calls.Record("SetTime");
        double fraction = 0.0;
        if (!TryEncodeTimeDays(time[0], time[1], time[2], 0, fraction)) return false;
        // The cast cuts off the old fraction and keeps the day: 45000.75 set to 06:00 becomes
        // 45000.25.
        now = static_cast<double>(static_cast<std::int64_t>(now.load())) + fraction;
        return true;
    }
    bool SetTimeOfDay(double) override {
        calls.Record("SetTimeOfDay");
        return true;
    }
    bool SetTimeOfDay2(double) override {
        calls.Record("SetTimeOfDay");
        return true;
    }
    void Op30() override {}
    void RoundToMinute() override { calls.Record("RoundToMinute"); }
    void Tick() override { calls.Record("Tick"); }
};

/*
 * Keeps the local time as a day count in an atomic and mirrors it into a byte block that comes
 * from the store or, failing that, the heap. Calls that set the time, except SetDateTimeNow, only
 * park a request. On every tenth call Tick takes the request over, reports the second and applies
 * summer time; it stores the time on each call. One non-recursive mutex guards the request, the
 * rules and the block, so methods ending in Locked expect it held, while readers of the live time
 * take no lock. PowerOn relies on the constructor having saved the last stored time before ticks
 * overwrite it.
 */
#include "firmware/core/CClock.hpp"

#include <cmath>
#include <cstring>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IGuiTextTable.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/I_SPI.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_HAL_Clock.hpp"

VT_CONCRETE_LINK_END(I_HAL_Clock, CClock, itsI_HAL_Clock);

namespace {

// Points into the block of the clock constructed last and owns nothing. The release store in the
// constructor pairs with the acquire load in the getter, so a reader that sees the pointer also
// sees an initialised block.
std::atomic<std::uint8_t*> operatingCounters{nullptr};

constexpr double kFirstValid = 2.0;        // 1900-01-01
constexpr double kEndOfValid = 2958466.0;  // 10000-01-01
constexpr std::int64_t kMsPerHour = 3600000;

// The clock advances in whole milliseconds: adding 100 ms as a day count
// again and again would let rounding errors pile up into a drift.
double AddMs(double days, std::int64_t ms) {
    // Rounding to whole milliseconds first removes the residue of the previous division, so each
    // step is exact: 0.5 days is 43200000 ms, plus 100 gives 43200100, and only then is it divided
    // again.
    return static_cast<double>(std::llround(days * static_cast<double>(kMsPerDay)) + ms) /
           static_cast<double>(kMsPerDay);
}

// Floor, not truncation, keeps the remaining time of day at or above zero for negative input too:
// -0.25 gives -1 and leaves 0.75.
double WholeDays(double days) { return std::floor(days); }

void Decode(double time, std::uint16_t date[3], std::uint16_t clock[3]) {
    std::uint16_t ms = 0;
    DecodeDateDays(time, date[0], date[1], date[2]);
    DecodeTimeDays(time, clock[0], clock[1], clock[2], ms);
}

// Null and years before 1900 are refused before the encoder runs. The upper end of the range is
// left to IsValidTime in Request.
bool EncodeDate(const std::uint16_t date[3], double& days) {
    return date != nullptr && date[0] >= 1900 && TryEncodeDateDays(date[0], date[1], date[2], days);
}

bool EncodeTime(const std::uint16_t time[3], double& fraction) {
    return time != nullptr && TryEncodeTimeDays(time[0], time[1], time[2], 0, fraction);
}

}  // namespace

std::uint8_t* GetOperatingCounters() { return operatingCounters.load(std::memory_order_acquire); }

// The range is half-open, and NaN and infinities fail the first test. The "unset" value 0.0 is not
// valid either, which is why the constructor tests for it separately.
bool CClock::IsValidTime(double time) { return std::isfinite(time) && time >= kFirstValid && time < kEndOfValid; }

CClock::CClock(const std::uint8_t* formatBlock, CSRAMMgr* store)
    : oneHour(1.0 / 24.0),
      oneMinute(1.0 / 1440.0),
      oneSecond(1.0 / 86400.0),
      oneTenth(1.0 / 864000.0),
      format(formatBlock) {
    if (store == nullptr) {
        store = GetSRAMMgr();
    }
    // A negative result means no room, 1 means a new variable that must be cleared, and other
    // values mean that the content of an earlier run is kept.
    const std::int32_t found = store != nullptr ? store->AllocSRAMVar(kBlockKey, kBlockSize, &pVar) : -1;
    if (found < 0 || pVar == nullptr) {
        heapBlock.reset(CountedNew(kBlockSize));
        if (!heapBlock) {
            // Plain new throws instead of returning null, so from here on pVar can be used without
            // a check.
            heapBlock.reset(new std::uint8_t[kBlockSize]);
        }
        pVar = heapBlock.get();
        std::memset(pVar, 0, kBlockSize);
    } else if (found == 1) {
        std::memset(pVar, 0, kBlockSize);
    } else {
        // A damaged image must not hand the date decoders a time they cannot
        // take: a block with such a time starts anew. 0 means "unset".
        for (std::uint32_t offset : {kNowOffset, kHighWaterOffset, kPowerDownOffset, kPowerOnOffset}) {
            const double time = LoadTime(offset);
            if (time != 0.0 && !IsValidTime(time)) {
                // One bad time discards the whole block, including the operating counters and the
                // summer-time flags.
                std::memset(pVar, 0, kBlockSize);
                break;
            }
        }
    }
    // The interval does not survive a restart although it lies in the block: until SetRtcInterval
    // is called, the time is written out only when it changes by a request or a summer-time shift.
    StoreWord(kRtcIntervalOffset, 0);
    const double last = LoadTime(kNowOffset);
    // The last time stored before the stop is the moment power went off. It has to be copied now,
    // because the first tick overwrites the field at kNowOffset. A new block yields 0, which
    // PowerOn takes as "unknown".
    StoreTime(kPowerDownOffset, last);
    now.store(last, std::memory_order_relaxed);
    repeatedHour.store(LoadByte(kRepeatedHourOffset) != 0 ? 1 : 0, std::memory_order_relaxed);
    // Published only after the block has been cleared or checked, so no reader gets at the
    // counters earlier.
    operatingCounters.store(pVar + kCountersOffset, std::memory_order_release);
    tenths.store(0, std::memory_order_relaxed);

    // The clock owns the chip through this raw pointer and deletes it in the destructor; the link
    // only connects the two.
    c_HAL_Clock = new C_HAL_Clock();
    itsI_HAL_Clock.Link(c_HAL_Clock);
    RegisterClock(this);
    requestPending = false;
}

CClock::~CClock() {
    if (GetRegisteredClock() == this) {
        RegisterClock(nullptr);
    }
    std::uint8_t* counters = pVar + kCountersOffset;
    // Withdraws the pointer only if it is still this block's, so a clock constructed later keeps
    // its own. The local variable is needed because a failed exchange writes the current value
    // into it.
    operatingCounters.compare_exchange_strong(counters, nullptr, std::memory_order_acq_rel);
    CleanUpRelations();
    itsIKeyboard = nullptr;
    // The link is undone while the chip still exists, so neither side is left with a pointer to
    // the other.
    itsI_HAL_Clock.CleanUp();
    delete c_HAL_Clock;
}

LinkEnd<CClock>& CClock::ChipEnd(I_HAL_Clock& chip) { return chip.itsCClock; }

// --- block fields (the block is only 4-byte aligned) ---------------------------

double CClock::LoadTime(std::uint32_t offset) const {
    double time;
    // Copying bytes avoids a misaligned access: a double may need 8-byte alignment, which the
    // block does not promise.
    std::memcpy(&time, pVar + offset, sizeof time);
    return time;
}

void CClock::StoreTime(std::uint32_t offset, double time) { std::memcpy(pVar + offset, &time, sizeof time); }

std::uint32_t CClock::LoadWord(std::uint32_t offset) const {
    std::uint32_t word;
    std::memcpy(&word, pVar + offset, sizeof word);
    return word;
}

void CClock::StoreWord(std::uint32_t offset, std::uint32_t value) { std::memcpy(pVar + offset, &value, sizeof value); }

// The caller holds the lock, because the block's copy is written as plain bytes. The constructor
// reads that copy back at the next start.
void CClock::SetCurrent(double time) {
    now.store(time, std::memory_order_relaxed);
    StoreTime(kNowOffset, time);
}

// --- readers -----------------------------------------------------------------------

void CClock::GetDate(std::uint16_t date[3]) { DecodeDateDays(GetNow(), date[0], date[1], date[2]); }

void CClock::GetDateDays(double& days) { days = WholeDays(GetNow()); }

void CClock::GetSeconds(std::uint64_t& seconds) {
    const std::int64_t s = DateTimeToSeconds(GetNow());
    // The result is unsigned, so a negative count becomes 0 instead of wrapping to a huge number.
    seconds = s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// Date and time come from a single load. Separate GetDate and GetTime calls could fall on either
// side of midnight and give a pair that never existed.
void CClock::GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) { Decode(GetNow(), date, time); }

void CClock::GetNowCopy(double& value) { value = GetNow(); }

double CClock::GetNow() { return now.load(std::memory_order_relaxed); }

// Lets a caller read back a time it has just requested, before the tick has taken it over. GetNow
// takes no lock, so calling it here cannot deadlock.
double CClock::GetNowAsSet() {
    std::lock_guard guard(lock);
    return requestPending ? requestedTime : GetNow();
}

// Hands out a pointer into the block itself, not a copy, so it is good only while the clock
// exists.
std::uint8_t* CClock::GetCounters() { return pVar + kCountersOffset; }

std::uint8_t CClock::GetTenths() { return tenths.load(std::memory_order_relaxed); }

void CClock::GetTime(std::uint16_t time[3]) {
    std::uint16_t ms = 0;
    DecodeTimeDays(GetNow(), time[0], time[1], time[2], ms);
}

void CClock::GetTimeOfDay(double& fraction) {
    const double time = GetNow();
    fraction = time - WholeDays(time);
}

std::uint8_t CClock::IsRepeatedHour() { return repeatedHour.load(std::memory_order_relaxed); }

double CClock::GetPowerDownTime() {
    std::lock_guard guard(lock);
    return LoadTime(kPowerDownOffset);
}

double CClock::GetPowerOnTime() {
    std::lock_guard guard(lock);
    return LoadTime(kPowerOnOffset);
}

double CClock::GetHighWaterTime() {
    std::lock_guard guard(lock);
    return LoadTime(kHighWaterOffset);
}

bool CClock::IsSummerTime() {
    std::lock_guard guard(lock);
    return LoadByte(kSummerOffset) != 0;
}

bool CClock::IsStandardTime() {
    std::lock_guard guard(lock);
    return LoadByte(kStandardOffset) != 0;
}

std::uint32_t CClock::GetMode() {
    std::lock_guard guard(lock);
    return mode;
}

double CClock::GetSummerStart() {
    std::lock_guard guard(lock);
    return summerStart;
}

double CClock::GetSummerEnd() {
    std::lock_guard guard(lock);
    return summerEnd;
}

// --- setters -----------------------------------------------------------------------

bool CClock::Request(double time) {
    // All parked requests pass this check, so a sum that ends up outside the valid range is
    // refused here too. A refusal leaves an earlier request pending.
    if (!IsValidTime(time)) {
        return false;
    }
    std::lock_guard guard(lock);
    requestedTime = time;
    requestPending = true;
    return true;
}

bool CClock::SetDate(const std::uint16_t date[3]) {
    double days = 0.0;
    if (!EncodeDate(date, days)) {
        return false;
    }
    const double time = GetNow();
    // Keeps the running time of day: at 45000.75, a date of 45100 requests 45100.75. That part
    // comes from the live time, not from a pending request, so SetDateTime is the call for
    // changing both.
    return Request(days + (time - WholeDays(time)));
}

bool CClock::SetDateDays(double days) {
    if (!IsValidTime(days)) {
        return false;
    }
    const double time = GetNow();
    // A fraction in the argument is ignored: 45100.9 counts as 45100.
    return Request(WholeDays(days) + (time - WholeDays(time)));
}

bool CClock::SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) {
    double days = 0.0;
    double fraction = 0.0;
    return EncodeDate(date, days) && EncodeTime(time, fraction) && Request(days + fraction);
}

bool CClock::SetNow(double time) { return Request(time); }

bool CClock::SetTime(const std::uint16_t time[3]) {
    double fraction = 0.0;
    return EncodeTime(time, fraction) && Request(WholeDays(GetNow()) + fraction);
}

bool CClock::SetTimeOfDay(double fraction) {
    if (!std::isfinite(fraction)) {
        return false;
    }
    // Only the part within a day is used: 1.25 gives 0.25 (06:00) and -0.25 gives 0.75 (18:00).
    return Request(WholeDays(GetNow()) + (fraction - WholeDays(fraction)));
}

bool CClock::SetDateTimeNow(const std::uint16_t date[3], const std::uint16_t time[3], std::uint8_t markPowerOn) {
    double days = 0.0;
    double fraction = 0.0;
    if (!EncodeDate(date, days) || !EncodeTime(time, fraction)) {
        return false;
    }
    std::lock_guard guard(lock);
    const double current = days + fraction;
    SetCurrent(current);
    // Starts a full second: the next second event comes ten ticks from now.
    tenths.store(0, std::memory_order_relaxed);
    // The new time may lie in another year, whose switch instants differ.
    UpdateInstantsLocked(current);
    if (markPowerOn != 0) {
        StoreTime(kPowerOnOffset, current);
    }
    return true;
}

void CClock::SetRtcInterval(std::uint32_t seconds) {
    std::lock_guard guard(lock);
    StoreWord(kRtcIntervalOffset, seconds);
}

void CClock::SetCounters(const std::uint8_t counters[120]) {
    if (counters != nullptr) {
        std::lock_guard guard(lock);
        // Overwrites the counters in place, so pointers handed out by GetCounters and
        // GetOperatingCounters stay good.
        std::memcpy(pVar + kCountersOffset, counters, kCountersSize);
    }
}

void CClock::SetRepeatedHour(std::uint8_t flag) {
    std::lock_guard guard(lock);
    repeatedHour.store(flag, std::memory_order_relaxed);
    // The copy in the block lets a restart during the repeated hour restore the flag.
    StoreByte(kRepeatedHourOffset, flag);
}

void CClock::RoundToMinute() {
    std::uint16_t hour = 0, minute = 0, second = 0, ms = 0;
    const double time = GetNow();
    DecodeTimeDays(time, hour, minute, second, ms);
    double fraction = EncodeTimeDays(hour, minute, 0, 0);
    // 10:15:29 becomes 10:15:00 and 10:15:30 becomes 10:16:00. The result is a request like the
    // others, so it takes effect at the next full second.
    if (second >= 30) {
        fraction += oneMinute;  // from 23:59:30 on this carries into the next day
    }
    Request(WholeDays(time) + fraction);
}

// --- the tick ------------------------------------------------------------------------

void CClock::Tick() {
    std::lock_guard guard(lock);
    const double current = GetNow();
    double t = AddMs(current, 100);
    bool changed = false;
    const std::uint32_t interval = LoadWord(kRtcIntervalOffset);

    // Counts 0 to 9; the tenth call wraps to 0 and does the work of a full second.
    std::uint8_t tenth = static_cast<std::uint8_t>(tenths.load(std::memory_order_relaxed) + 1);
    if (tenth > 9) {
        tenth = 0;
        if (requestPending) {
            t = requestedTime;
            // With both flags cleared, the adjustment below only works out which season the
            // requested time is in and does not shift it by an hour. The instants must be renewed
            // before that, as the year may have changed.
            StoreByte(kSummerOffset, 0);
            StoreByte(kStandardOffset, 0);
            UpdateInstantsLocked(t);
            requestPending = false;
            changed = true;
        }
        if (IMainSysMgr* main = GetItsIMainSysMgr()) {
            auto* event = new evSecondHasChanged(t);
            // A refused event still belongs to this method and is deleted here. The event is built
            // from the time before any summer-time shift.
            if (!main->GenerateEvent(event, RtOSEventGenerationParams())) {
                delete event;
            }
        }
        if (AdjustSummerTimeLocked(&t)) {
            changed = true;
        }
        if (!changed) {
            if (repeatedHour.load(std::memory_order_relaxed) == 0) {
                // Follows the time in normal running and stands still during the repeated hour, so
                // it then marks how far the clock had come before it was set back.
                StoreTime(kHighWaterOffset, t);
            } else if (t > LoadTime(kHighWaterOffset) || !IsInLastSummerHourLocked(t)) {
                // The repeat is over once the time passes the point reached before, or leaves the
                // hour, for instance through a shift or a new setting.
                repeatedHour.store(0, std::memory_order_relaxed);
                StoreByte(kRepeatedHourOffset, 0);
            }
        } else if (t < current && IsInLastSummerHourLocked(t)) {
            // The clock went back into the last summer hour. With the end at 03:00, the step from
            // 02:59:59.9 to 02:00 stores 02:59:59.9 as the mark, and the flag stays set until the
            // second pass goes beyond it.
            StoreTime(kHighWaterOffset, current);
            repeatedHour.store(1, std::memory_order_relaxed);
            StoreByte(kRepeatedHourOffset, 1);
        }
        if (interval != 0) {
            ++rtcWriteCounter;
        }
    }
    tenths.store(tenth, std::memory_order_relaxed);
    // Done on every tick, so the stored time trails by about 100 ms at most when power fails. It
    // must come before WriteRtc, which reads the live time.
    SetCurrent(t);
    if (changed || rtcWriteCounter > interval) {
        rtcWriteCounter = 0;
        WriteRtc();
    }
}

void CClock::WriteRtc() {
    I_SPI* spi = GetItsI_SPI();
    if (spi == nullptr) {
        return;
    }
    // Only whole seconds are handed over; Decode drops the milliseconds.
    std::uint16_t date[3];
    std::uint16_t time[3];
    Decode(GetNow(), date, time);
    spi->SetDateTime(date, time);
}

bool CClock::CheckHardwareClock() { return c_HAL_Clock != nullptr && c_HAL_Clock->CheckClock(); }

// --- summer time ---------------------------------------------------------------------

void CClock::SetSummerTimeRules(const std::uint32_t* modeValue, const std::uint32_t* regionValue,
                                std::uint16_t endOccurrence, std::uint16_t endWeekday, std::uint16_t endMonth,
                                std::uint16_t endHour, std::uint16_t endMinute, std::uint16_t startOccurrence,
                                std::uint16_t startWeekday, std::uint16_t startMonth, std::uint16_t startHour,
                                std::uint16_t startMinute) {
    const auto inLists = [](std::uint16_t occurrence, std::uint16_t weekday, std::uint16_t month, std::uint16_t hour,
                            std::uint16_t minute) {
        // Checks the raw list values, before 1 is added for the stored rule.
        return occurrence <= 4 && weekday <= 6 && month <= 11 && hour <= 23 && minute <= 59;
    };
    std::lock_guard guard(lock);
    mode = modeValue != nullptr ? *modeValue : kModeOff;
    region = regionValue != nullptr ? *regionValue : 0;
    // Weekday and month are stored counting from 1: list values 0 and 2 become Sunday and March.
    endRule = TRule{endOccurrence, static_cast<std::uint32_t>(endWeekday + 1u),
                    static_cast<std::uint32_t>(endMonth + 1u), endHour, endMinute};
    startRule = TRule{startOccurrence, static_cast<std::uint32_t>(startWeekday + 1u),
                      static_cast<std::uint32_t>(startMonth + 1u), startHour, startMinute};
    if (mode == kModeRules) {
        const bool identical = endOccurrence == startOccurrence && endWeekday == startWeekday &&
                               endMonth == startMonth && endHour == startHour && endMinute == startMinute;
        if (identical || !inLists(endOccurrence, endWeekday, endMonth, endHour, endMinute) ||
            !inLists(startOccurrence, startWeekday, startMonth, startHour, startMinute)) {
            mode = kModeOff;
        }
    } else if (mode == kModeRegion && region != kDstRegionEurope && region != kDstRegionUsa) {
        mode = kModeOff;
    }
    // New rules apply at once, not only from the next day change on.
    UpdateInstantsLocked(GetNow());
}

void CClock::UpdateSummerTimeInstants(double time) {
    std::lock_guard guard(lock);
    UpdateInstantsLocked(time);
}

void CClock::UpdateInstantsLocked(double time) {
    // Equal instants are the sign for "no switching" that the other methods test, so an invalid
    // time or mode off ends with both at 0.
    summerStart = summerEnd = 0.0;
    if (!IsValidTime(time)) {
        return;
    }
    if (mode == kModeRules) {
        // Occurrence 4, weekday 1, month 3 and 02:00 give the last Sunday in March at 02:00 in the
        // year of `time`.
        summerStart =
            EncodeNthWeekdayOfYearOf(time, static_cast<int>(startRule.occurrence), static_cast<int>(startRule.weekday),
                                     static_cast<std::uint16_t>(startRule.month), startRule.hour, startRule.minute);
        summerEnd =
            EncodeNthWeekdayOfYearOf(time, static_cast<int>(endRule.occurrence), static_cast<int>(endRule.weekday),
                                     static_cast<std::uint16_t>(endRule.month), endRule.hour, endRule.minute);
    } else if (mode == kModeRegion) {
        summerStart = DstStartOfYearOf(time, static_cast<int>(region));
        summerEnd = DstEndOfYearOf(time, static_cast<int>(region));
    }
}

bool CClock::AdjustSummerTime(double* time) {
    std::lock_guard guard(lock);
    return AdjustSummerTimeLocked(time);
}

bool CClock::IsInLastSummerHour(double time) {
    std::lock_guard guard(lock);
    return IsInLastSummerHourLocked(time);
}

bool CClock::IsInLastSummerHourLocked(double time) const {
    if ((mode != kModeRules && mode != kModeRegion) || summerStart == summerEnd) {
        return false;
    }
    // The hour before the end is passed twice, and this is true in both passes. With the end at
    // 03:00, 02:00:00 belongs to it and 03:00:00 does not.
    const double repeatStart = AddMs(summerEnd, -kMsPerHour);
    return time >= repeatStart && time < summerEnd;
}

bool CClock::AdjustSummerTimeLocked(double* time) {
    // Without instants (the rules give no date) nothing switches.
    if ((mode != kModeRules && mode != kModeRegion) || summerStart == summerEnd) {
        // Forgetting the season means that switching turned on later starts by setting a flag, not
        // by shifting the time.
        StoreByte(kSummerOffset, 0);
        StoreByte(kStandardOffset, 0);
        return false;
    }
    const double t = *time;
    const double start = summerStart;
    const double repeatStart = AddMs(summerEnd, -kMsPerHour);
    // When the start lies after the end in the year, as in the southern hemisphere, summer runs
    // across New Year, so being past the start or before the end is enough.
    const bool inSummer = start < summerEnd ? (t > start && t < repeatStart) : (t > start || t < repeatStart);
    const bool inRepeatedHour = IsInLastSummerHourLocked(t);
    bool shifted = false;
    if (inSummer) {
        // Only a clock that was known to run in standard time is moved. With the start at 02:00,
        // 02:00:01 becomes 03:00:01; the flags set below prevent a second shift.
        if (LoadByte(kStandardOffset) != 0) {
            *time = AddMs(t, kMsPerHour);
            shifted = true;
            PostSummerTimeEntry(kTextSummerStart);
        }
        StoreByte(kSummerOffset, 1);
        StoreByte(kStandardOffset, 0);
    } else if (inRepeatedHour) {
        // A time set within this hour is ambiguous and is taken as the first, summer pass: set to
        // 02:30, the clock runs to 03:00 and then goes back to 02:00. If a flag is already set, it
        // stays, which keeps the two passes apart.
        if (LoadByte(kSummerOffset) == 0 && LoadByte(kStandardOffset) == 0) {
            StoreByte(kSummerOffset, 1);
        }
    } else {
        // At the end, 03:00:00 becomes 02:00:00. Standard time is recorded at once, so when the
        // second pass reaches 03:00 the time simply runs on.
        if (LoadByte(kSummerOffset) != 0) {
            *time = AddMs(t, -kMsPerHour);
            shifted = true;
            PostSummerTimeEntry(kTextSummerEnd);
        }
        StoreByte(kStandardOffset, 1);
        StoreByte(kSummerOffset, 0);
    }
    return shifted;
}

// --- event log ---------------------------------------------------------------------------

const char16_t* CClock::EventText(std::uint16_t textId) const {
    const IGuiTextTable* texts = GetGuiTextTable();
    // Without a format block the language is 0; without a text table the entry is posted with a
    // null text.
    const std::uint8_t language = format != nullptr ? vt::format::Load(format[1]) : 0;
    return texts != nullptr ? texts->GetGuiText(language, textId) : nullptr;
}

void CClock::PostSummerTimeEntry(std::uint16_t textId) {
    // Runs with the clock's lock held, so nothing called from here may use a clock method that
    // locks.
    PostEvent(0.0, 0, kClassSummerTime, EventText(textId), nullptr, nullptr, 0, nullptr, 0);
}

void CClock::PostPowerEntry(double time, std::uint16_t textId) {
    PostEvent(time, 0, kClassPower, EventText(textId), nullptr, nullptr, 0, nullptr, 0);
}

void CClock::PowerOn(std::uint8_t writeToEventLog) {
    double powerDown = 0.0;
    double powerOn = 0.0;
    {
        std::lock_guard guard(lock);
        // The correct time has to be set before this call. Otherwise the live time is still the
        // one stored at power-off, and the time without power comes out as about zero.
        powerOn = GetNow();
        StoreTime(kPowerOnOffset, powerOn);
        // Only the first start-up after construction knows a power-down: a
        // start-up that runs again in the same process (after a failed
        // restart) must not count the uptime as time without power.
        powerDown = powerDownTaken ? 0.0 : LoadTime(kPowerDownOffset);
        powerDownTaken = true;
        if (powerDown != 0.0) {
            const std::int64_t downSeconds = DateTimeToSeconds(powerDown);
            const std::int64_t onSeconds = DateTimeToSeconds(powerOn);
            // If the clock now stands before the power-down time, nothing is added; the unsigned
            // difference would wrap to a huge count.
            if (onSeconds >= downSeconds) {
                // Word 2 of the counters adds up the seconds without power: off at 10:00:00 and on
                // at 10:05:00 adds 300.
                const std::uint32_t offset = kCountersOffset + 2 * 4;
                StoreWord(offset, LoadWord(offset) + static_cast<std::uint32_t>(onSeconds - downSeconds));
            }
        }
    }
    // The counters go to the configuration data's flash area after the
    // clock's lock is let go.
    if (IConfigData* config = GetItsIConfigData()) {
        std::uint8_t counters[IConfigData::kRunTimeSize];
        {
            std::lock_guard guard(lock);
            // Copies under the lock so that SetCounters cannot change the bytes halfway.
            // kRunTimeSize must not exceed the counters' size in the block.
            std::memcpy(counters, pVar + kCountersOffset, sizeof counters);
        }
        config->SaveCounters(counters);
    }
    if (writeToEventLog != 0) {
        // The power-off entry goes first, with its earlier time, and is left out when no
        // power-down time is known.
        if (powerDown != 0.0) {
            PostPowerEntry(powerDown, kTextPowerOff);
        }
        PostPowerEntry(powerOn, kTextPowerOn);
    }
}

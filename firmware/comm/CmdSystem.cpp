// Diagnostics and system actions: the device time, the run-time supervisor's
// figures and debug mode, the link speed hint, the screen snapshot and the
// power-down request. Actions on other subsystems go as events to their
// receivers' threads; nothing here waits.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/ISupervisor.hpp"
#include "firmware/core/I_SPI.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/parameters/MainMenu.hpp"

namespace {

// A request's date and time: exactly 14 digits, "YYYYMMDDHHNNSS".
bool ReadDateTime(const char* text, std::uint16_t date[3], std::uint16_t time[3]) {
    // Checking the length first keeps the fixed positions read below inside the text.
    if (std::strlen(text) != 14) return false;
    for (std::size_t i = 0; i < 14; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // Builds a number from n digits starting at the given position; four digits reach at most
    // 9999, which fits 16 bits.
    const auto number = [text](std::size_t at, std::size_t n) {
        std::uint16_t value = 0;
        for (std::size_t i = 0; i < n; ++i) value = static_cast<std::uint16_t>(value * 10 + (text[at + i] - '0'));
        return value;
    };
    // "20240315143005" gives the date 2024, 3, 15 and the time 14, 30, 5: year first, as the
    // clock's arrays have it.
    date[0] = number(0, 4);
    date[1] = number(4, 2);
    date[2] = number(6, 2);
    time[0] = number(8, 2);
    time[1] = number(10, 2);
    time[2] = number(12, 2);
    // Only the time of day is range-checked here; month and day pass as read and are left to the
    // clock, so a caller must heed what SetDateTime returns.
    return time[0] < 24 && time[1] < 60 && time[2] < 60;
}

// The changeover hour of summer time, with a minute's margin either side:
// a time set in it could land twice or never.
bool InChangeoverWindow(const std::uint16_t time[3]) {
    // True from 01:59:00 to 03:01:59; 01:58:59 and 03:02:00 are already outside.
    return (time[0] == 1 && time[1] > 58) || time[0] == 2 || (time[0] == 3 && time[1] < 2);
}

// Writes day first, such as "15.03.2024 14:30:05", though the array holds the year first. Even six
// five-digit values with their separators come to 35 characters, so the buffer holds any input.
void PutDateTime(const std::uint16_t date[3], const std::uint16_t time[3], AnswerWriter& out) {
    char text[40];
    std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", unsigned{date[2]}, unsigned{date[1]},
                  unsigned{date[0]}, unsigned{time[0]}, unsigned{time[1]}, unsigned{time[2]});
    out.Put(text);
}

// The clock's date and time as a reader after an acknowledged "ATW" sees
// them: the time written until the clock takes it over at its next second.
void DateTimeAsSet(IClock& clock, std::uint16_t date[3], std::uint16_t time[3]) {
    // Date and time are split from a single reading, so they cannot fall on different sides of
    // midnight. The milliseconds are dropped.
    const double now = clock.GetNowAsSet();
    std::uint16_t ms = 0;
    DecodeDateDays(now, date[0], date[1], date[2]);
    DecodeTimeDays(now, time[0], time[1], time[2], ms);
}

// Posts a new event to the target's thread. The event belongs to the receiver once GenerateEvent
// returns true; otherwise it is deleted here. A null target returns false before anything is
// allocated. The argument types are deduced from the call, so callers cast to the type the event
// takes.
template <class Event, class... Args>
bool Send(RtReactive* target, Args... args) {
    if (target == nullptr) return false;
    auto* event = new Event(args...);
    if (target->GenerateEvent(event, RtOSEventGenerationParams())) return true;
    delete event;
    return false;
}

}  // namespace

// Takes no parameters: any text after the command is refused with '9'.
void CCmdInterpreter::CmdAtr(char* params, std::size_t, AnswerWriter& out) {
    IClock* clock = itsIClock.Get();
    if (clock == nullptr || *params != '\0') {
        out.Status('9');
        return;
    }
    std::uint16_t date[3] = {};
    std::uint16_t time[3] = {};
    DateTimeAsSet(*clock, date, time);
    // Six 16-bit values of up to five digits, the leading 0 and the terminator need exactly 32
    // bytes.
    char text[32];
    std::snprintf(text, sizeof text, "0%04u%02u%02u%02u%02u%02u", unsigned{date[0]}, unsigned{date[1]},
                  unsigned{date[2]}, unsigned{time[0]}, unsigned{time[1]}, unsigned{time[2]});
    // The text brings its own leading '0' in the status position, so the answer has to start
    // empty.
    out.Clear();
    out.Put(text);
}

// Answers '9' without a clock, '1' for a refused request and '0' once the clock has accepted the
// time.
void CCmdInterpreter::CmdAtw(char* params, std::size_t, AnswerWriter& out) {
    IClock* clock = itsIClock.Get();
    if (clock == nullptr) {
        out.Status('9');
        return;
    }
    out.Status('1');
    std::uint16_t current[3] = {};
    // The window is tested on the clock's present time, not on the requested one: at 02:30 even a
    // well-formed request gets '1'.
    clock->GetTime(current);
    if (InChangeoverWindow(current)) return;
    std::uint16_t date[3] = {};
    std::uint16_t time[3] = {};
    // The clock refuses a day outside its month and a year outside its range.
    if (!ReadDateTime(params, date, time) || !clock->SetDateTime(date, time)) return;
    out.Status('0');
}

// With one number it sets the clock's time check and answers a bare '0'; without parameters it
// reports the clock's time and then the I_SPI object's, parted by "; ". Both objects must be
// present in either case.
void CCmdInterpreter::CmdTimeCheck(char* params, std::size_t, AnswerWriter& out) {
    IClock* clock = itsIClock.Get();
    I_SPI* rtc = itsI_SPI.Get();
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    std::uint32_t value = 0;
    if (clock == nullptr || rtc == nullptr || count > 1 ||
        (count == 1 && !StrToUIntStrict(fields[0], 0xFFFFFFFFu, value))) {
        out.Status('9');
        return;
    }
    out.Status('0');
    if (count == 1) {
        clock->SetTimeCheck(value);
        return;
    }
    std::uint16_t date[3] = {};
    std::uint16_t time[3] = {};
    DateTimeAsSet(*clock, date, time);
    PutDateTime(date, time, out);
    out.Put("; ");
    // This is read after the clock, so the two times may differ by a second merely because a
    // second passed in between.
    std::uint16_t rtcDate[3] = {};
    std::uint16_t rtcTime[3] = {};
    rtc->GetDateTime(rtcDate, rtcTime);
    PutDateTime(rtcDate, rtcTime, out);
}

void CCmdInterpreter::CmdAram(char*, std::size_t, AnswerWriter& out) { out.Put("01"); }

void CCmdInterpreter::CmdSpeed(char*, std::size_t, AnswerWriter& out) {
    // All three conditions must hold for the hint '0': link type 2 with interface type 1 answers
    // "00" at 19200 baud but "01" at 9600.
    const bool slowBus = linkType == 2 && serialSettings.interfaceType == 1 && serialSettings.baudRate >= 19200;
    out.Status('0');
    out.Put(slowBus ? '0' : '1');
}

void CCmdInterpreter::CmdSc(char*, std::size_t, AnswerWriter& out) { out.Status('9'); }

// Only the first field is parsed; the others just have to be present in the right number.
void CCmdInterpreter::CmdPoolInfo(char* params, std::size_t, AnswerWriter& out) {
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    std::uint32_t pool = 0;
    if ((count != 2 && count != 3) || !StrToUIntStrict(fields[0], 0xFFFFFFFFu, pool)) {
        out.Status('9');
        return;
    }
    // This system keeps no memory pools to report.
    out.Status(pool == 0 ? '2' : '7');
}

// '3' means a bad parameter, such as 65536 or a second field; '9' means there is no receiver or it
// did not take the event. '0' says the event was accepted, not that the mode is already in force.
void CCmdInterpreter::CmdKlog(char* params, std::size_t, AnswerWriter& out) {
    IMainSysMgr* main = itsIMainSysMgr.Get();
    if (main == nullptr) {
        out.Status('9');
        return;
    }
    char* fields[kMaxFields];
    std::uint32_t mode = 0;
    if (SplitParams(params, fields, kMaxFields) != 1 || !StrToUIntStrict(fields[0], 0xFFFF, mode)) {
        out.Status('3');
        return;
    }
    out.Status(Send<evSupervisor>(main, static_cast<std::uint16_t>(mode)) ? '0' : '9');
}

void CCmdInterpreter::CmdTaskTime(char* params, std::size_t, AnswerWriter& out) {
    ISupervisor* supervisor = GetPublishedSupervisor();
    if (supervisor == nullptr) {
        out.Status('9');
        return;
    }
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    // '3' is preset, so each early return below and an unknown letter answer it.
    out.Status('3');
    if (count != 1 && count != 2) return;
    // The only task is the one the supervisor watches: number 0.
    std::uint32_t task = 0;
    // The upper limit 0 lets only task 0 through; a missing second field also leaves this false.
    const bool taskZero = count == 2 && StrToUIntStrict(fields[1], 0, task);
    // Only the first character selects the action.
    switch (fields[0][0]) {
        case 'C':
            out.Status('0');
            out.Put('1');
            break;
        case 'I':
            // The task may be left out here, but one that is given must be 0.
            if (count == 2 && !taskZero) return;
            supervisor->ResetCycleTimes(0);
            out.Status('0');
            break;
        case 'N':
            if (!taskZero) return;
            out.Status('0');
            if (const char* name = supervisor->GetTaskName(0)) out.Put(name);
            break;
        case 'R': {
            if (!taskZero) return;
            std::uint16_t shortest = 0;
            std::uint16_t longest = 0;
            supervisor->GetCycleTimeRange(0, &shortest, &longest);
            char text[64];
            std::snprintf(text, sizeof text, "0%llu;%u;%u",
                          static_cast<unsigned long long>(supervisor->GetCycleTime(0)), unsigned{shortest},
                          unsigned{longest});
            // Removes the preset '3', which would otherwise stand in front of the text's own '0'.
            out.Clear();
            out.Put(text);
            break;
        }
        default:
            break;
    }
}

void CCmdInterpreter::CmdShowExtras(char* params, std::size_t, AnswerWriter& out) {
    std::uint8_t* block = GetGlobalSRAMVars();
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    std::uint32_t flag = 0;
    // Without a parameter the flag is read; a missing block reads as '0', whereas writing needs
    // the block.
    if (count == 0) {
        out.Status('0');
        out.Put(block != nullptr && block[vt::params::kExtrasFlagOffset] != 0 ? '1' : '0');
        return;
    }
    if (count != 1 || block == nullptr || !StrToUIntStrict(fields[0], 0xFFFFFFFFu, flag)) {
        out.Status('9');
        return;
    }
    // Stored as 0 or 1 whatever number was sent: 7 becomes 1.
    block[vt::params::kExtrasFlagOffset] = flag != 0 ? 1 : 0;
    out.Status('0');
}

void CCmdInterpreter::CmdSnapshot(char*, std::size_t, AnswerWriter& out) {
    IGraphicSysMgr* graphic = itsIGraphicSysMgr.Get();
    // '9' covers both a missing graphic manager and a snapshot that was not saved.
    out.Status(graphic != nullptr && graphic->SaveSnapshot(0) ? '0' : '9');
}

void CCmdInterpreter::CmdPowerDown(char*, std::size_t, AnswerWriter& out) {
    // The request is only queued here, and '0' is answered whatever Send returns.
    Send<evPowerDown>(itsICommSysMgr.Get());
    out.Status('0');
}

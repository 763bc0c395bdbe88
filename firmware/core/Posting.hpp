#pragma once
// Firmware-wide services that need no object: the registration slots of the
// logs, the clock and the receivers of display messages and event-log
// entries, the log forwarders and the two posting functions.
//
// Every function may be called from any thread. The slots are written while
// the firmware starts and ends (each object registers in its constructor and
// clears its slot in its destructor) and read without a lock.

#include <cstdint>

class ILog;
class IClock;
class RtReactive;

// Registration slots; null clears a slot.
void RegisterBootLog(ILog* log);
void RegisterErrorLog(ILog* log);
void RegisterClock(IClock* clock);
void RegisterMessageList(RtReactive* messages);  // receiver of evAddDisplayMsg
void RegisterEventList(RtReactive* eventList);   // first receiver of evAddEvent
void RegisterMemory(RtReactive* memory);         // second receiver of evAddEvent
ILog* GetRegisteredBootLog();
ILog* GetRegisteredErrorLog();
IClock* GetRegisteredClock();
RtReactive* GetRegisteredMessageList();
RtReactive* GetRegisteredEventList();
RtReactive* GetRegisteredMemory();

// The default user of later event-log entries: the texts (at most 8 and 20
// units) are copied, so the caller may change them afterwards; null for none.
void SetEventUser(const char16_t* userId, const char16_t* userName);

// Hand the text to the registered log's Write; nothing without one.
void BootLogWrite(const char* text);
void ErrorLogWrite(const char* text);

// Builds a display message and sends it to the message list (dropped when
// none is registered). time 0.0 takes the clock's now when a clock is
// registered. A limit number of 0 or more requires confirmation (seconds 0).
// Texts are cut at 120 units, the code at 4; null texts are empty.
void PostDisplayMessage(double time, std::uint32_t msgClass, std::uint32_t secondClass, std::uint32_t seconds,
                        const char16_t* text, std::int16_t limit, std::uint8_t confirm, const char16_t* code);

// Builds an event-log entry and sends one copy to the event-list screen and
// one to the measured-data memory (each only when registered). time 0.0 takes
// the clock's now and repeated-hour flag when a clock is registered. Without
// a user id the default user is taken unless noDefaultUser is set. The text is
// cut at 40 units, user id and name at 8 and 20 characters (low bytes of the
// UTF-16 units), the code at 4.
void PostEvent(double time, std::uint8_t repeatedHour, std::uint32_t eventClass, const char16_t* text,
               const char16_t* userId, const char16_t* userName, std::uint8_t noDefaultUser, const char16_t* code,
               std::uint32_t detail);

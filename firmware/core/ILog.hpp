#pragma once
// A short text log that survives restarts, read line by line by the service
// commands (cursor 1) and the simulator's test form (cursor 0).
// Implemented by CLog, CBootLog, CErrorLog.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class ILog {
public:
    // Buffer sizes the readers need: "%04lX;" (up to 9 characters), the time
    // stamp with its ';' (20), the text (40) and the terminator.
    static constexpr std::uint32_t kLineCapacity = 80;
    static constexpr std::uint32_t kDateTimeCapacity = 24;  // "YYYY.MM.DD HH:NN:SS" or "----"
    static constexpr std::uint32_t kTextCapacity = 41;      // 40 characters and the terminator

    virtual ~ILog() { CleanUpRelations(); }

    // Appends one entry; texts longer than 40 characters are cut.
    virtual void Write(const char* text) = 0;
    // Empties the log; the running number continues.
    virtual void Clear() = 0;
    // Readers: the first call positions the cursor on the oldest entry, the
    // next calls give one entry each; `more` is 0 after the newest one. False
    // for an empty log or a cursor without a position.
    virtual bool ReadFirstFields(std::uint32_t cursor, std::uint32_t* number, char* dateTime, char* text,
                                 std::uint8_t* more) = 0;
    virtual bool ReadFirstLine(std::uint32_t cursor, char* line, std::uint8_t* more) = 0;
    virtual bool ReadNextFields(std::uint32_t cursor, std::uint32_t* number, char* dateTime, char* text,
                                std::uint8_t* more) = 0;
    virtual bool ReadNextLine(std::uint32_t cursor, char* line, std::uint8_t* more) = 0;

    // The clock that stamps the entries (itsIClock) is linked while the
    // firmware starts and read by writers on every thread afterwards.
    VT_LINKS_ILog
};

/*
 * Keeps writes and clears in one recorder, so a test sees their order, and answers every read as
 * an empty log would.
 */
#pragma once
// A boot or error log that records the texts written to it.

#include <cstdint>

#include "firmware/core/ILog.hpp"
#include "support/CallRecorder.hpp"

class FakeLog : public ILog {
public:
    CallRecorder calls;

    void Write(const char* text) override { calls.Record(text != nullptr ? text : ""); }
    void Clear() override { calls.Record("<clear>"); }
    // All four reads fail alike: *more becomes 0 if given, and the other outputs stay untouched,
    // so a caller must not use them after false.
    bool ReadFirstFields(std::uint32_t, std::uint32_t*, char*, char*, std::uint8_t* more) override {
        if (more != nullptr) *more = 0;
        return false;
    }
    bool ReadFirstLine(std::uint32_t, char*, std::uint8_t* more) override {
        if (more != nullptr) *more = 0;
        return false;
    }
    bool ReadNextFields(std::uint32_t, std::uint32_t*, char*, char*, std::uint8_t* more) override {
        if (more != nullptr) *more = 0;
        return false;
    }
    bool ReadNextLine(std::uint32_t, char*, std::uint8_t* more) override {
        if (more != nullptr) *more = 0;
        return false;
    }
};

#pragma once
// Interface implemented by CSupervisor.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class ISupervisor : public virtual RtReactive {
public:
    virtual ~ISupervisor() { CleanUpRelations(); }

    // Trace lines into the supervisor's log, and the cycle times of the one
    // measured task (index 0) in milliseconds.
    virtual void WriteLog(const char* text, const char* value, std::uint8_t unused) = 0;
    virtual std::uint64_t GetCycleTime(std::uint16_t task) = 0;
    virtual void GetCycleTimeRange(std::uint16_t task, std::uint16_t* shortest, std::uint16_t* longest) = 0;
    virtual const char* GetTaskName(std::uint16_t task) = 0;
    virtual void ResetCycleTimes(std::uint16_t task) = 0;
    virtual void StartCycle(std::uint16_t task) = 0;
    virtual void EndCycle(std::uint16_t task) = 0;

    VT_LINKS_ISupervisor
};

// The process-wide publication of the current supervisor, or none: the other
// subsystems read it to know whether the debug mode is on. Any thread.
void PublishSupervisor(ISupervisor* supervisor);
ISupervisor* GetPublishedSupervisor();

/*
 * Times the cycles of one task with 16-bit timer counts and passes log lines and medium events to
 * the supervisor hardware. StartCycle stores a count, EndCycle turns it into a duration for the
 * last, shortest and longest values, and the getters scale these raw counts by the timer
 * resolution when read. The task argument is ignored, as there is one set of statistics. Without a
 * hardware object, times read 0 and log lines are dropped.
 */
#include "firmware/core/CSupervisor.hpp"

#include "firmware/core/Events.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_HAL_Supervisor.hpp"

CSupervisor::CSupervisor(RtThread* thread, const std::string& logPath) : RtReactive(thread) {
    StartBehaviour();
    if (logPath.empty()) {
        itsI_HAL_Supervisor = TaggedNewObject<C_HAL_Supervisor>("CSupervisor::itsI_HAL_Supervisor", 1);
    } else {
        itsI_HAL_Supervisor = TaggedNewObject<C_HAL_Supervisor>("CSupervisor::itsI_HAL_Supervisor", 1, logPath);
    }
    if (itsI_HAL_Supervisor != nullptr) {
        itsI_HAL_Supervisor->Prepare();
    }
    ResetCycleTimes(0);
}

CSupervisor::~CSupervisor() {
    delete itsI_HAL_Supervisor;  // writes "End Log" and closes the log
    itsI_HAL_Supervisor = nullptr;
    itsIClock = nullptr;
    // The file systems and the clock belong to others, so only the pointers are cleared.
    for (IFileSystem*& fileSystem : itsIFileSystem) fileSystem = nullptr;
}

void CSupervisor::WriteLog(const char* text, const char* value, std::uint8_t unused) {
    if (itsI_HAL_Supervisor != nullptr) itsI_HAL_Supervisor->WriteLog(text, value, unused);
}

std::uint64_t CSupervisor::GetCycleTime(std::uint16_t) {
    const float resolution = itsI_HAL_Supervisor != nullptr ? itsI_HAL_Supervisor->GetTimerResolution() : 0.0f;
    return static_cast<std::uint64_t>(lastCycle.load() * resolution);
}

void CSupervisor::GetCycleTimeRange(std::uint16_t, std::uint16_t* shortest, std::uint16_t* longest) {
    const float resolution = itsI_HAL_Supervisor != nullptr ? itsI_HAL_Supervisor->GetTimerResolution() : 0.0f;
    if (shortest != nullptr) *shortest = static_cast<std::uint16_t>(shortestCycle.load() * resolution);
    if (longest != nullptr) *longest = static_cast<std::uint16_t>(longestCycle.load() * resolution);
}

const char* CSupervisor::GetTaskName(std::uint16_t) { return taskName; }

void CSupervisor::ResetCycleTimes(std::uint16_t) {
    // The extremes start inverted so that the first measured cycle sets both; lastCycle keeps its
    // value.
    longestCycle = 0;
    shortestCycle = 65535;
}

void CSupervisor::StartCycle(std::uint16_t) {
    startCount = itsI_HAL_Supervisor != nullptr ? itsI_HAL_Supervisor->GetTimerCount() : 0;
}

void CSupervisor::EndCycle(std::uint16_t) {
    const std::uint16_t now = itsI_HAL_Supervisor != nullptr ? itsI_HAL_Supervisor->GetTimerCount() : 0;
    // The cast to 16 bits keeps the difference right across a timer wrap: start 65530 and now 4
    // give 10.
    const auto d = static_cast<std::uint16_t>(now - startCount.load());
    lastCycle = d;
    if (d < shortestCycle.load()) shortestCycle = d;
    if (d > longestCycle.load()) longestCycle = d;
}

void CSupervisor::EnterDefaultState() {
    state1 = 1;
    state2 = 1;
}

int CSupervisor::DispatchEvent(std::int16_t eventId) {
    // Until EnterDefaultState has set state1 to 1, events are reported as not handled (0).
    if (state1.load() != 1 || itsI_HAL_Supervisor == nullptr) {
        return 0;
    }
    RtEvent* event = GetCurrentEvent();
    // The id must be matched before the cast, since it is what tells the event's real type.
    if (eventId == evExtMediumRecognized::kId && event != nullptr) {
        itsI_HAL_Supervisor->SetMediumState(static_cast<evExtMediumRecognized*>(event)->medium, 1);
        LogEmpty();
        return 1;
    }
    if (eventId == evExtMediumRemoved::kId && event != nullptr) {
        itsI_HAL_Supervisor->SetMediumState(static_cast<evExtMediumRemoved*>(event)->medium, 0);
        return 1;
    }
    if (eventId == evExtMediumJobDone::kId) {
        LogEmpty();
        return 1;
    }
    return 0;
}

void CSupervisor::AddFileSystem(IFileSystem* fileSystem) {
    for (IFileSystem*& slot : itsIFileSystem) {
        if (slot == nullptr) {
            slot = fileSystem;
            return;
        }
    }
}

void CSupervisor::LinkHardware() {
    if (itsI_HAL_Supervisor != nullptr) {
        itsI_HAL_Supervisor->StoreItsIClock(itsIClock);
        // Slot 1 holds the second file system added, so the clock and at least two file systems
        // must be set before this call; otherwise null pointers are handed over.
        itsI_HAL_Supervisor->StoreItsIFileSystem(itsIFileSystem[1]);
    }
}

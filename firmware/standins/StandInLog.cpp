/*
 * Traces the managers' events to stderr and passes them on, owning an event until its send
 * succeeds.
 */
#include "firmware/standins/StandInLog.hpp"

#include <cstdio>

#include "firmware/core/IMainSysMgr.hpp"
#include "framework/rtreactive.hpp"

namespace standins {

void Log(const char* who, const char* what, std::int16_t id) {
    std::fprintf(stderr, "[stand-in %s] %s %d\n", who, what, static_cast<int>(id));
}

void SendToMain(const char* who, IMainSysMgr* main, RtEvent* event) {
    // Read first, because the event must not be touched after a successful send.
    const std::int16_t id = event->GetId();
    if (main == nullptr || !static_cast<RtReactive*>(main)->GenerateDefaultEvent(event)) {
        Log(who, "could not send", id);
        delete event;
        return;
    }
    Log(who, "sent", id);
}

}  // namespace standins

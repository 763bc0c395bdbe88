/*
 * Plays the graphic manager's part in the start and stop exchange with the main manager, without
 * drawing anything.
 */
#include "firmware/standins/CGraphicSysMgr.hpp"

#include "firmware/core/Events.hpp"
#include "firmware/standins/StandInLog.hpp"

namespace {
constexpr const char* kWho = "CGraphicSysMgr";
}

namespace standins {

// RtReactive is a virtual base, so it is initialised here and not by the classes between; it gets
// no thread.
CGraphicSysMgr::CGraphicSysMgr(std::uint32_t, std::uint8_t, std::uint8_t) : RtReactive(nullptr) {}

bool CGraphicSysMgr::StartBehaviour() {
    const bool started = RtReactive::StartBehaviour();
    // Sent whatever the base start returned.
    standins::SendToMain(kWho, GetItsIMainSysMgr(), new evGraphicReadyForStart());
    return started;
}

int CGraphicSysMgr::DispatchEvent(std::int16_t eventId) {
    standins::Log(kWho, "received", eventId);
    const RtEvent* event = GetCurrentEvent();
    if (event == nullptr) return 0;
    if (event->IsTypeOf(evGraphicStop::kId)) standins::SendToMain(kWho, GetItsIMainSysMgr(), new evGraphicStopped());
    return 1;
}

}  // namespace standins

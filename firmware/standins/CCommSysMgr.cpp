/*
 * Plays the communication manager's part in the start and stop exchange with the main manager,
 * reporting ready on start and answering a stop request at once.
 */
#include "firmware/standins/CCommSysMgr.hpp"

#include "firmware/core/Events.hpp"
#include "firmware/standins/StandInLog.hpp"

namespace {
constexpr const char* kWho = "CCommSysMgr";
}

CCommSysMgr::CCommSysMgr(std::uint8_t, std::uint8_t, RtThread* thread) : RtReactive(thread) {}

bool CCommSysMgr::StartBehaviour() {
    const bool started = RtReactive::StartBehaviour();
    standins::SendToMain(kWho, GetItsIMainSysMgr(), new evCommReadyForStart());
    return started;
}

int CCommSysMgr::DispatchEvent(std::int16_t eventId) {
    standins::Log(kWho, "received", eventId);
    const RtEvent* event = GetCurrentEvent();
    // Returns 0 only without a current event; events that are merely logged still return 1.
    if (event == nullptr) return 0;
    if (event->IsTypeOf(evCommStop::kId)) standins::SendToMain(kWho, GetItsIMainSysMgr(), new evCommStopped());
    return 1;
}

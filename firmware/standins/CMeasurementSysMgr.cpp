/*
 * Plays the measurement manager's part in the exchange with the main manager: each start, restart
 * or stop event is answered straight from the dispatch, with no measuring in between.
 */
#include "firmware/standins/CMeasurementSysMgr.hpp"

#include "firmware/core/Events.hpp"
#include "firmware/standins/StandInLog.hpp"

namespace {
constexpr const char* kWho = "CMeasurementSysMgr";
}

CMeasurementSysMgr::CMeasurementSysMgr(std::uint8_t, std::uint8_t, RtThread* thread) : RtReactive(thread) {}

bool CMeasurementSysMgr::StartBehaviour() {
  const bool started = RtReactive::StartBehaviour();
  standins::SendToMain(kWho, GetItsIMainSysMgr(), new evMeasurementReadyForStart());
  return started;
}

int CMeasurementSysMgr::DispatchEvent(std::int16_t eventId) {
  standins::Log(kWho, "received", eventId);
  const RtEvent* event = GetCurrentEvent();
  if (event == nullptr) return 0;
  // Start and restart get the same answer, so the main manager cannot tell them apart by it.
  if (event->IsTypeOf(evMeasurementStart::kId) || event->IsTypeOf(evMeasurementRestart::kId))
    standins::SendToMain(kWho, GetItsIMainSysMgr(), new evMeasurementRunning());
  if (event->IsTypeOf(evMeasurementStop::kId))
    standins::SendToMain(kWho, GetItsIMainSysMgr(), new evMeasurementStopped());
  return 1;
}

// Nothing is checked: the result is reset to 0 and success reported on every call.
bool CMeasurementSysMgr::CheckRestartResult() {
  restartResult = 0;
  return true;
}

/*
 * Plays the storage side of the start and stop handshake. Starting the behaviour announces
 * readiness for init 2; each later event is logged and, if it is one of the two known ones,
 * answered through SendToMain, which takes over the new event.
 */
#include "firmware/standins/CStorageSysMgr.hpp"

#include "firmware/core/Events.hpp"
#include "firmware/standins/StandInLog.hpp"

namespace {
constexpr const char* kWho = "CStorageSysMgr";
}

CStorageSysMgr::CStorageSysMgr(std::uint8_t, std::uint8_t, RtThread* thread) : RtReactive(thread) {}

bool CStorageSysMgr::StartBehaviour() {
    const bool started = RtReactive::StartBehaviour();
    standins::SendToMain(kWho, GetItsIMainSysMgr(), new evStorageReadyForInit2());
    return started;
}

int CStorageSysMgr::DispatchEvent(std::int16_t eventId) {
    standins::Log(kWho, "received", eventId);
    const RtEvent* event = GetCurrentEvent();
    // Without a current event the call returns 0; with one it returns 1, whether it was answered
    // or not.
    if (event == nullptr) return 0;
    if (event->IsTypeOf(evStorageInit2::kId))
        standins::SendToMain(kWho, GetItsIMainSysMgr(), new evStorageReadyForStart());
    if (event->IsTypeOf(evStorageStop::kId)) standins::SendToMain(kWho, GetItsIMainSysMgr(), new evStorageStopped());
    return 1;
}

int CStorageSysMgr::Setup(const void*, void*, void*, void*, void*) { return 1; }

IFileSystem* CStorageSysMgr::GetFileSystem(std::uint32_t) { return nullptr; }

/*
 * Starts the device GUI once, through a small state machine on the task's own thread.
 * EnterDefaultState arms a timeout and enters kWaiting; the timeout makes DispatchEvent queue an
 * evGuiStart to the task itself, and handling that event calls StartGui and ends in kTerminated,
 * where further events return 0. The main form handle is one atomic for the whole process, so
 * other threads can read it while StartGui registers it.
 */
#include "firmware/screens/CGuiTask.hpp"

#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtframework.hpp"
#include "platform/FrontPanel.hpp"
#include "platform/window/DeviceGui.hpp"

namespace {
std::atomic<std::uintptr_t> mainFormHandle{0};
}  // namespace

std::uintptr_t CGuiTask::GetMainFormHandle() { return mainFormHandle.load(std::memory_order_acquire); }
void CGuiTask::ResetMainFormHandle() { mainFormHandle.store(0, std::memory_order_release); }

CGuiTask::CGuiTask(std::uint32_t widthValue, std::uint32_t heightValue)
    : RtReactive(nullptr), RtThread(""), width(widthValue), height(heightValue) {
    SetThreadWrapper(this, true);
}

CGuiTask::~CGuiTask() {
    itsCDisplayDriver = nullptr;
    // The timeout was scheduled with this object as its target, so it must not outlive it.
    RtThread::CancelTimeout(kStartTimeoutId, this);
}

bool CGuiTask::StartBehaviour() {
    if (!RtReactive::StartBehaviour()) return false;
    Start(true);
    return true;
}

void CGuiTask::EnterDefaultState() {
    RtThread::ScheduleTimeout(kStartDelayMs, kStartTimeoutId, this);
    state.store(kWaiting, std::memory_order_release);
}

int CGuiTask::DispatchEvent(std::int16_t eventId) {
    if (GetState() != kWaiting) return 0;
    if (IsOwnTimeout(eventId)) {
        RtThread::CancelTimeout(kStartTimeoutId, this);
        auto* start = new (std::nothrow) evGuiStart();
        // An event that could not be queued still belongs to this method and is freed here.
        if (start != nullptr && !GenerateDefaultEvent(start)) delete start;
        // Arms a retry: if the event could not be allocated or queued, the next timeout tries
        // again after kStartDelayMs.
        RtThread::ScheduleTimeout(kStartDelayMs, kStartTimeoutId, this);
        return 1;
    }
    if (eventId != evGuiStart::kId) return 0;
    // The timeout scheduled again after the send never sends a second start.
    RtThread::CancelTimeout(kStartTimeoutId, this);
    StartGui();
    // Also reached when StartGui found no front panel, so a missing panel is not retried.
    state.store(kTerminated, std::memory_order_release);
    return 1;
}

void CGuiTask::StartGui() {
    // The exchange succeeds only while the handle is 0, so the first registration stays until
    // ResetMainFormHandle.
    std::uintptr_t none = 0;
    RtMainThread* mainThread = RtGetMainThread();
    if (mainThread != nullptr)
        mainFormHandle.compare_exchange_strong(none, mainThread->GetOsHandle(), std::memory_order_acq_rel);
    platform::FrontPanel* panel = GetHalFrontPanel();
    if (panel == nullptr) return;
    namespace win = platform::window;
    win::GuiStartArgs args;
    args.instance = GetMainFormHandle();
    args.noPump = 0;
    args.showCommand = 1;
    args.style = kStyle;
    args.title = kTitle;
    args.x = win::DeviceGui().x.load();
    args.y = win::DeviceGui().y.load();
    args.width = static_cast<std::int32_t>(width);
    args.height = static_cast<std::int32_t>(height);
    panel->StartDeviceGui(args);
}

bool CGuiTask::IsOwnTimeout(std::int16_t eventId) const {
    if (eventId != kRtTimeoutEventId) return false;
    // The event id only says that some timeout fired; the current event tells which one.
    const auto* timeout = dynamic_cast<const RtTimeout*>(GetCurrentEvent());
    return timeout != nullptr && timeout->GetTimeoutId() == kStartTimeoutId;
}

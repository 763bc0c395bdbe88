/*
 * Passes the OS handles of ending threads to one thread that closes them. CloseLater wraps a
 * handle in an event, and the closer's thread takes it out in DispatchToRootState and gives it to
 * the close function. One mutex guards the singleton pointer and the destroyed flag, so a request
 * sees the closer either usable or gone.
 */
#include "framework/RtHandleCloser.hpp"

#include <atomic>
#include <mutex>

namespace {
std::mutex instanceMutex;
RtHandleCloser* instance = nullptr;
// Set for good by DestroyInstance, so a late Instance call cannot build a second closer.
bool destroyed = false;
std::atomic<uint32_t> closedCount{0};

// The calling thread cannot be joined by itself: let it finish on its own.
void Detach(RtOsThreadHandle handle) {
    handle->Join(0);
    delete handle;
}
}  // namespace

RtCloseHandleEvent::RtCloseHandleEvent(RtOsThreadHandle handle) : RtEvent(kRtCloseHandleEventId), handle_(handle) {
    SetFrameworkMarker();
}

RtCloseHandleEvent::~RtCloseHandleEvent() {
    if (handle_ != nullptr) {
        CloseEndedThreadHandle(handle_);
    }
}

// Clears the field, so the event's destructor does not close the handle a second time.
RtOsThreadHandle RtCloseHandleEvent::TakeHandle() {
    RtOsThreadHandle handle = handle_;
    handle_ = nullptr;
    return handle;
}

RtHandleCloser::RtHandleCloser(CloseFunction close) : close_(close), thread_("_omCloseHandle", 0, 0, 100, true) {
    SetThread(&thread_, true);
    thread_.SetDeleteOnEnd(0);  // a framework singleton never deletes itself
    SetReservedFlag(1);
}

RtHandleCloser::~RtHandleCloser() {
    RtReactive::SetCancelEventsOnDestroy(false);
    thread_.EndThread();
}

bool RtHandleCloser::RegisterCallback() {
    RtHandleCloser* closer = Instance(&CloseEndedThreadHandle);
    return closer != nullptr && closer->GetOwnThread().GetOSThread() != nullptr && closer->StartBehaviour();
}

RtHandleCloser* RtHandleCloser::Instance(CloseFunction close) {
    std::lock_guard lock(instanceMutex);
    if (instance == nullptr && !destroyed && close != nullptr) {
        instance = new RtHandleCloser(close);
    }
    return instance;
}

RtHandleCloser* RtHandleCloser::GetInstance() {
    std::lock_guard lock(instanceMutex);
    return (instance != nullptr && instance->close_ != nullptr) ? instance : nullptr;
}

void RtHandleCloser::CloseLater(RtOsThreadHandle handle) {
    if (handle == nullptr) {
        return;
    }
    // Held until the event is queued, so DestroyInstance cannot delete the closer in between.
    std::lock_guard lock(instanceMutex);
    if (instance == nullptr || destroyed) {
        Detach(handle);  // no handle closer: the handle is left open
        return;
    }
    auto* event = new RtCloseHandleEvent(handle);
    if (!instance->GenerateDefaultEvent(event)) {
        // The handle is taken out first; otherwise deleting the event would make the calling
        // thread join itself.
        Detach(event->TakeHandle());
        delete event;
    }
}

void RtHandleCloser::DestroyInstance() {
    RtHandleCloser* closer;
    {
        std::lock_guard lock(instanceMutex);
        closer = instance;
        destroyed = true;
        instance = nullptr;
    }
    // Deleted outside the mutex: threads calling CloseLater meanwhile are not blocked, find no
    // instance and detach.
    delete closer;
}

uint32_t RtHandleCloser::GetClosedCount() { return closedCount.load(); }

bool RtHandleCloser::StartBehaviour() {
    if (!RtReactive::StartBehaviour()) {
        return false;
    }
    thread_.Start(false);
    return true;
}

void RtHandleCloser::EnterDefaultState() {
    rootState_ = 1;
    leafState_ = 1;
}

int RtHandleCloser::DispatchToRootState() {
    RtEvent* event = GetCurrentEvent();
    if (leafState_ != 1 || event == nullptr || event->GetId() != kRtCloseHandleEventId) {
        return 0;
    }
    close_(static_cast<RtCloseHandleEvent*>(event)->TakeHandle());
    // Counted after the close function returns, so a join still in progress is not included.
    closedCount.fetch_add(1);
    return 1;
}

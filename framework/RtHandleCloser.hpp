// The handle closer: a reactive object with its own thread "_omCloseHandle"
// that joins the OS threads of framework threads that ended by themselves,
// one after the other in the order of their requests.
#pragma once

#include "framework/osport.hpp"
#include "framework/rtreactive.hpp"
#include "framework/rtthread.hpp"

class RtCloseHandleEvent final : public RtEvent {
public:
    explicit RtCloseHandleEvent(RtOsThreadHandle handle);
    // A request that was never handled still joins its thread.
    ~RtCloseHandleEvent() override;
    bool IsTypeOf(int16_t id) const override { return id == kRtCloseHandleEventId; }
    RtOsThreadHandle TakeHandle();

private:
    RtOsThreadHandle handle_;
};

class RtHandleCloser final : public RtReactive {
public:
    using CloseFunction = void (*)(RtOsThreadHandle);

    // Builds the instance with CloseEndedThreadHandle and starts it; false
    // when its thread cannot be created.
    static bool RegisterCallback();
    // Built on the first call with that function; later calls ignore it.
    static RtHandleCloser* Instance(CloseFunction close);
    // The instance when it has a close function, else null.
    static RtHandleCloser* GetInstance();
    // Called by a thread that is ending itself. Without a handle closer the
    // thread is detached (its handle is "left open").
    static void CloseLater(RtOsThreadHandle handle);
    // Program end: ends the closer's thread (joining the handles still queued) and deletes it.
    static void DestroyInstance();

    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchToRootState() override;

    RtThread& GetOwnThread() { return thread_; }
    // Number of ended threads joined so far.
    static uint32_t GetClosedCount();

private:
    explicit RtHandleCloser(CloseFunction close);
    ~RtHandleCloser() override;

    CloseFunction close_;
    RtThread thread_;
    uint32_t rootState_ = 0;
    uint32_t leafState_ = 0;
};

// Helpers of the framework tests: a manual timer tick, a pump for the main
// thread's queue, counted events and a recording reactive object.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/RtMainThread.hpp"
#include "framework/RtTimerManager.hpp"
#include "framework/osport.hpp"
#include "framework/rtreactive.hpp"
#include "framework/rtthread.hpp"
#include "tests/framework/ManualTick.hpp"

namespace fwtest {

ManualTickFactory& TickFactory();

inline void ManualTick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
        TickFactory().GetTimer()->Fire();
    }
}

// Runs the main thread's queue on the calling thread (the test thread is the
// framework main thread in the manual-tick process) until it is empty.
inline int PumpMainThread() {
    RtMainThread* main = RtMainThread::Instance(false);
    int handled = 0;
    while (RtEvent* event = main->GetEventQueue()->Get()) {
        RtReactive* destination = event->GetDestination();
        if (main->Dispatch(event) == kRtBehaviourTerminated && destination != nullptr) {
            destination->RequestDestroy();
        }
        ++handled;
    }
    return handled;
}

// Event with a live counter, a producer number and a sequence number.
class CountedEvent final : public RtEvent {
public:
    static constexpr int16_t kId = 101;
    static std::atomic<int> live;

    CountedEvent(int producer = 0, uint32_t sequence = 0, int16_t id = kId)
        : RtEvent(id), producer(producer), sequence(sequence) {
        live.fetch_add(1);
    }
    ~CountedEvent() override { live.fetch_sub(1); }
    bool IsTypeOf(int16_t id) const override { return id == GetId(); }

    int producer;
    uint32_t sequence;
};

// Waits for a condition that other threads bring about (never for time as such).
class Signal {
public:
    void Notify() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool WaitFor(int count, std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
    }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Polls a condition that another thread brings about, yielding in between.
template <typename Pred>
bool Eventually(Pred pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

struct Delivery {
    int16_t id;
    uint16_t timeoutId;
    uint32_t dueTime;
    int producer;
    uint32_t sequence;
};

// Reactive object that records every event it consumes.
class Recorder : public RtReactive {
public:
    explicit Recorder(RtThread* thread = nullptr) : RtReactive(thread) {}

    int DispatchEvent(int16_t id) override {
        RtEvent* event = GetCurrentEvent();
        Delivery d{id, 0, 0, -1, 0};
        if (id == kRtTimeoutEventId) {
            auto* timeout = static_cast<RtTimeout*>(event);
            d.timeoutId = timeout->GetTimeoutId();
            d.dueTime = timeout->GetDueTime();
        } else if (auto* counted = dynamic_cast<CountedEvent*>(event)) {
            d.producer = counted->producer;
            d.sequence = counted->sequence;
        }
        {
            std::lock_guard lock(mutex);
            deliveries.push_back(d);
        }
        OnDelivery(d);
        delivered.Notify();
        return 1;
    }
    virtual void OnDelivery(const Delivery&) {}

    std::vector<Delivery> Take() {
        std::lock_guard lock(mutex);
        std::vector<Delivery> out;
        out.swap(deliveries);
        return out;
    }

    std::mutex mutex;
    std::vector<Delivery> deliveries;
    Signal delivered;
};

}  // namespace fwtest

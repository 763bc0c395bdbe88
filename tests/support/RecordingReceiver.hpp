#pragma once
// A reactive object that takes every event sent to it at the moment of the
// send, on the sender's thread, instead of queueing it: the event is kept for
// the test to inspect. Fakes of reactive subsystems derive from it and answer
// in OnReceived, so no framework thread is needed. It can also refuse sends,
// to show how a sender treats a refused event.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/rtreactive.hpp"

class RecordingReceiver : public virtual RtReactive {
public:
    RecordingReceiver() : RtReactive(nullptr) {}

    bool GenerateEvent(RtEvent* event, const IRtEventGenerationParams&) override { return Take(event); }
    bool GenerateDefaultEvent(RtEvent* event) override { return Take(event); }

    // The events received so far, in order (owned by the receiver).
    std::size_t ReceivedCount() const {
        std::lock_guard lock(mutex_);
        return received_.size();
    }
    const RtEvent* Received(std::size_t i) const {
        std::lock_guard lock(mutex_);
        return i < received_.size() ? received_[i].get() : nullptr;
    }
    template <class Event>
    const Event* Last() const {
        std::lock_guard lock(mutex_);
        for (auto it = received_.rbegin(); it != received_.rend(); ++it)
            if ((*it)->IsTypeOf(Event::kId)) return static_cast<const Event*>(it->get());
        return nullptr;
    }
    std::vector<int16_t> ReceivedIds() const {
        std::lock_guard lock(mutex_);
        std::vector<int16_t> ids;
        for (const auto& e : received_) ids.push_back(e->GetId());
        return ids;
    }
    void ClearReceived() {
        std::lock_guard lock(mutex_);
        received_.clear();
    }
    void SetRefuseEvents(bool refuse) { refuse_ = refuse; }

protected:
    // Called after an event was taken (without the receiver's lock).
    virtual void OnReceived(const RtEvent&) {}

private:
    bool Take(RtEvent* event) {
        if (event == nullptr || refuse_) return false;
        {
            std::lock_guard lock(mutex_);
            received_.emplace_back(event);
        }
        OnReceived(*event);
        return true;
    }

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<RtEvent>> received_;
    bool refuse_ = false;
};

// The toolkit's one message queue with its timers.
//
// Messages are pushed by the device-window thread (keys, paint, timer ticks),
// by the presentation loop (signals, deferred deletions) and by firmware
// threads; only the loop pops. The lists are guarded by the queue's own leaf
// lock; whoever also needs the GUI lock takes that first.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "gui-toolkit/GuiMessage.hpp"

// What the queue's wait does while it is empty: serves the calling thread's
// own event queue (the shell's), so the shell's timers and page commands go on
// while the device GUI waits for its next message on the same thread.
class GuiPump {
public:
    virtual ~GuiPump() = default;
    // Serves one event of the calling thread, waiting for one if there is
    // none. Returns false when that thread's loop has ended.
    virtual bool PumpOne() = 0;
    // Called after every push, from any thread, so that a waiting PumpOne
    // returns and the queue is looked at again.
    virtual void Wake() = 0;
};

class GuiMessageQueue {
public:
    static constexpr int RecordCount = 41;

    struct GuiTimer {
        GuiTimer* Next = nullptr;
        GuiThing* Owner = nullptr;
        int32_t Count = 0;   // ticks left
        int32_t Reload = 0;  // ticks between expiries; 0 or less = one-shot
        uint16_t Id = 0;
    };

    GuiMessageQueue();
    ~GuiMessageQueue();
    GuiMessageQueue(const GuiMessageQueue&) = delete;
    GuiMessageQueue& operator=(const GuiMessageQueue&) = delete;

    // Appends a copy; dropped when all records wait (false). A close message
    // (21) and a delete message (3) are never dropped: they are held and take
    // the next records that free up, in the order they came, since a lost close
    // would leave the GUI running with its window gone and a lost delete would
    // leak a thing that has already left the tree.
    bool Push(const GuiMessage& msg);
    bool PushMessage(const GuiMessage& msg) { return Push(msg); }
    // Removes the first waiting message into out. While the queue is empty it
    // pumps (or waits), holding neither lock: the GUI lock is released at all
    // its levels and taken back to the same depth.
    void Pop(GuiMessage& out);
    // Takes the first waiting message without waiting; false when empty.
    bool TryPop(GuiMessage& out);
    // Removes every waiting message whose Target lies in who's branch.
    void Purge(GuiThing* who);
    // Removes every waiting message whose Source lies in who's branch (a
    // deleted thing's signals must not reach its parent).
    void PurgeSource(GuiThing* who);
    // Removes every waiting or held message that names who itself as Target
    // or Source; a thing's destructor calls it, so a thing deleted without
    // Destroy (a part its owner deletes) leaves nothing that would reach it.
    void Forget(const GuiThing* who);
    // Updates a waiting message of the same Type, Target and Param, else pushes.
    void PushOrReplace(const GuiMessage& msg);

    void SetTimer(GuiThing* owner, uint16_t id, int32_t count, int32_t reload);
    void KillTimer(GuiThing* owner, uint16_t id);
    void TimerTick();

    // Set once before the loop runs; null = plain wait.
    void SetPump(GuiPump* pump) { this->pump.store(pump); }
    // The thing that receives message 21 when the pump reports the end.
    void SetCloseTarget(GuiThing* target) { closeTarget.store(target); }

    int WaitingCount() const;
    int TimerCount() const;
    uint64_t DroppedCount() const { return dropped.load(std::memory_order_relaxed); }

private:
    void AppendLocked(const GuiMessage& msg);
    bool PushLocked(const GuiMessage& msg);
    bool TakeLocked(GuiMessage& out);
    // Moves held messages into the records that are free.
    void ReleaseHeldLocked();
    template <class Match>
    void RemoveLocked(Match match);
    void Notify();

    mutable std::mutex mutex;  // leaf lock of the three lists
    std::condition_variable arrived;
    std::array<GuiMessage, RecordCount> records;
    GuiMessage* Head = nullptr;
    GuiMessage* Tail = nullptr;
    GuiMessage* FreeHead = nullptr;
    GuiMessage* FreeTail = nullptr;
    GuiTimer* Timers = nullptr;
    // Closes (at most one) and deletes that found the queue full, oldest first.
    std::deque<GuiMessage> held;
    std::atomic<GuiPump*> pump{nullptr};
    std::atomic<GuiThing*> closeTarget{nullptr};
    std::atomic<uint64_t> dropped{0};
};

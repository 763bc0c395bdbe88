/*
 * Runs a small in-process window and message layer in which a window belongs to the thread that
 * created it and its procedure runs on that thread. One registry, under one mutex, holds the
 * windows, and each thread reaches its own queue through a thread-local holder. Posting and
 * sending append to the owner's queue and wake the waiters; GetMessage and PeekMessage then pick
 * the next message through TakeLocked, and DispatchMessage hands it to the procedure. Paint and
 * timer messages are never stored but worked out from window state when asked for. The mutex is
 * not recursive, so it is released before a procedure runs, since procedures call back into these
 * functions.
 */
#include "platform/window/Window.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Clock.hpp"

namespace platform::window {
namespace {

using TimePoint = Clock::time_point;

struct Timer {
    std::chrono::milliseconds period{};
    // On the scale of Now(), which may be a test clock, not necessarily steady_clock.
    TimePoint due{};
};

struct Queue;

// Shared ownership keeps a record alive for a procedure call still using it after the window has
// left the map.
struct WindowRecord {
    Handle handle = 0;
    std::string className;
    std::string title;
    WindowProc procedure;
    std::shared_ptr<Queue> queue;
    Rect bounds;
    bool visible = false;
    // One flag, not a count: several invalidations before a paint give a single WM_PAINT.
    bool invalid = false;
    std::map<std::uintptr_t, Timer> timers;
};

// Shared by the blocked sender and the serving thread; result and done are written under the
// registry lock.
struct SentMessage {
    Message message;
    bool done = false;
    LResult result = 0;
};

struct Queue {
    QueueId id = 0;
    std::thread::id owner;
    bool closed = false;
    std::deque<Message> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    // A flag instead of a posted message, so that WM_QUIT comes out only after the posted messages
    // have drained.
    bool quitPending = false;
    int quitCode = 0;
};

// One lock and one condition for the whole layer: it carries key presses,
// paints and 100 ms timers of one or two windows, far from contention.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<Handle, std::shared_ptr<WindowRecord>> windows;
    // Starts at 1 because 0 means no window.
    Handle nextHandle = 1;
    QueueId nextQueue = 1;
    // Atomic because SetClockForTesting stores it before taking the mutex; null selects the steady
    // clock.
    std::atomic<const Clock*> clock{nullptr};
};

Registry& R() {
    static Registry* registry = new Registry;  // outlives every thread's queue
    return *registry;
}

TimePoint Now() {
    const Clock* clock = R().clock.load(std::memory_order_acquire);
    return clock ? clock->Now() : SteadyClock().Now();
}

bool ClockIsReal() {
    const Clock* clock = R().clock.load(std::memory_order_acquire);
    return clock == nullptr || clock->IsReal();
}

// Ends a thread's queue when the thread ends: its windows go, and whoever
// waits on a send to them is released.
struct QueueHolder {
    std::shared_ptr<Queue> queue;
    ~QueueHolder() {
        if (!queue) return;
        Registry& r = R();
        std::lock_guard lock(r.mutex);
        queue->closed = true;
        // The windows vanish without WM_DESTROY; their procedures are not called here.
        for (auto it = r.windows.begin(); it != r.windows.end();) {
            if (it->second->queue == queue)
                it = r.windows.erase(it);
            else
                ++it;
        }
        // The result keeps its initial 0, which is what the released senders return.
        for (auto& sent : queue->sent) sent->done = true;
        queue->sent.clear();
        r.changed.notify_all();
    }
};

thread_local QueueHolder currentQueue;

// Caller holds the registry lock.
std::shared_ptr<Queue> QueueOfThisThreadLocked(Registry& r) {
    // Created on first use, so a thread needs no setup before it opens a window or reads messages.
    if (!currentQueue.queue) {
        auto queue = std::make_shared<Queue>();
        queue->id = r.nextQueue++;
        queue->owner = std::this_thread::get_id();
        currentQueue.queue = std::move(queue);
    }
    return currentQueue.queue;
}

std::shared_ptr<WindowRecord> FindLocked(Registry& r, Handle window) {
    auto it = r.windows.find(window);
    return it == r.windows.end() ? nullptr : it->second;
}

LResult CallProcedure(const std::shared_ptr<WindowRecord>& record, std::uint32_t message, WParam wParam,
                      LParam lParam) {
    if (!record || !record->procedure) return 0;
    return record->procedure(record->handle, message, wParam, lParam);
}

// Handles every message that other threads sent to this thread's windows.
// Caller holds the lock (released around each procedure call).
void ServeSentLocked(Registry& r, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Queue>& queue) {
    while (!queue->sent.empty()) {
        std::shared_ptr<SentMessage> sent = queue->sent.front();
        // Taken off before the call, so a procedure that reads messages itself cannot serve the
        // same one twice.
        queue->sent.pop_front();
        // The window may have been destroyed since the send; the record is then null and the
        // sender gets 0.
        std::shared_ptr<WindowRecord> record = FindLocked(r, sent->message.window);
        lock.unlock();
        LResult result = CallProcedure(record, sent->message.message, sent->message.wParam, sent->message.lParam);
        lock.lock();
        sent->result = result;
        sent->done = true;
        r.changed.notify_all();
    }
}

// The next generated message (paint, then timers) of this queue; returns
// the earliest timer deadline in nextDue otherwise.
bool GeneratedLocked(Registry& r, const std::shared_ptr<Queue>& queue, Message& out, bool remove,
                     std::optional<TimePoint>& nextDue) {
    // Paint is not cleared here: until ValidateWindow runs, the same WM_PAINT is returned again
    // and the timers of this queue have to wait.
    for (auto& [handle, record] : r.windows) {
        if (record->queue == queue && record->visible && record->invalid) {
            out = Message{handle, WM_PAINT, 0, 0};
            return true;
        }
    }
    const TimePoint now = Now();
    for (auto& [handle, record] : r.windows) {
        if (record->queue != queue) continue;
        for (auto& [id, timer] : record->timers) {
            if (timer.due <= now) {
                out = Message{handle, WM_TIMER, id, 0};
                // Counted from now, not from the old deadline, so missed ticks merge. With a 100
                // ms period, due at 1000 and taken at 1350, one WM_TIMER comes out and the next is
                // due at 1450.
                if (remove) timer.due = now + timer.period;
                return true;
            }
            if (!nextDue || timer.due < *nextDue) nextDue = timer.due;
        }
    }
    return false;
}

// Order of choice: sent, posted, quit, paint, timers. Result becomes 1 for a message and 0 for
// WM_QUIT; false is returned only when wait is false and nothing is ready, with result left
// untouched.
bool TakeLocked(Registry& r, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Queue>& queue, Message& out,
                bool remove, bool wait, int& result) {
    for (;;) {
        ServeSentLocked(r, lock, queue);
        if (!queue->posted.empty()) {
            out = queue->posted.front();
            if (remove) queue->posted.pop_front();
            result = 1;
            return true;
        }
        if (queue->quitPending) {
            out = Message{0, WM_QUIT, static_cast<WParam>(queue->quitCode), 0};
            if (remove) queue->quitPending = false;
            result = 0;
            return true;
        }
        std::optional<TimePoint> nextDue;
        if (GeneratedLocked(r, queue, out, remove, nextDue)) {
            result = 1;
            return true;
        }
        if (!wait) return false;
        if (nextDue && ClockIsReal()) {
            // The condition waits on steady_clock, so only the remaining time is carried over: due
            // at 5100 with Now() at 5040 gives a wait of 60 ms.
            const auto realDeadline = std::chrono::steady_clock::now() + (*nextDue - Now());
            r.changed.wait_until(lock, realDeadline);
        } else {
            // With no timer, or with a clock that is not real, only a notification ends the wait;
            // real time says nothing about when a test timer is due.
            r.changed.wait(lock);
        }
    }
}

}  // namespace

// The calling thread becomes the owner. The window starts hidden and no creation message is sent.
Handle CreateWindow(const WindowClass& windowClass, std::string_view title, Rect bounds) {
    Registry& r = R();
    std::lock_guard lock(r.mutex);
    auto record = std::make_shared<WindowRecord>();
    record->handle = r.nextHandle++;
    record->className = windowClass.name;
    record->title = std::string(title);
    record->procedure = windowClass.procedure;
    record->queue = QueueOfThisThreadLocked(r);
    record->bounds = bounds;
    r.windows.emplace(record->handle, record);
    return record->handle;
}

bool DestroyWindow(Handle window) {
    Registry& r = R();
    std::shared_ptr<WindowRecord> record;
    {
        std::lock_guard lock(r.mutex);
        record = FindLocked(r, window);
        // Only the owner may destroy, because WM_DESTROY is delivered by a direct call on this
        // thread.
        if (!record || record->queue->owner != std::this_thread::get_id()) return false;
        record->timers.clear();
    }
    // The window is still registered during this call, so the procedure can use its handle; the
    // timers are already gone.
    CallProcedure(record, WM_DESTROY, 0, 0);
    std::lock_guard lock(r.mutex);
    // Messages already posted to the window stay queued; DispatchMessage later finds no record and
    // returns 0.
    r.windows.erase(window);
    r.changed.notify_all();
    return true;
}

bool IsWindow(Handle window) {
    std::lock_guard lock(R().mutex);
    return FindLocked(R(), window) != nullptr;
}

// Handles grow and the map is ordered, so the oldest window of the class wins.
Handle FindWindow(std::string_view className) {
    std::lock_guard lock(R().mutex);
    for (auto& [handle, record] : R().windows)
        if (record->className == className) return handle;
    return 0;
}

std::string WindowTitle(Handle window) {
    std::lock_guard lock(R().mutex);
    auto record = FindLocked(R(), window);
    return record ? record->title : std::string();
}

Rect WindowBounds(Handle window) {
    std::lock_guard lock(R().mutex);
    auto record = FindLocked(R(), window);
    return record ? record->bounds : Rect{};
}

bool MoveWindow(Handle window, int x, int y) {
    {
        std::lock_guard lock(R().mutex);
        auto record = FindLocked(R(), window);
        if (!record) return false;
        record->bounds.left = x;
        record->bounds.top = y;
    }
    // Sent after the lock is released, as SendMessage takes it again. Each coordinate is cut to 16
    // bits: an x of -5 travels as 65531, while the bounds keep -5.
    SendMessage(window, WM_MOVE, 0, MakeLParam(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)));
    return true;
}

QueueId WindowQueue(Handle window) {
    std::lock_guard lock(R().mutex);
    auto record = FindLocked(R(), window);
    return record ? record->queue->id : 0;
}

QueueId CurrentQueue() {
    std::lock_guard lock(R().mutex);
    return QueueOfThisThreadLocked(R())->id;
}

// Closing runs as a chain: WM_CLOSE destroys the window, the resulting WM_DESTROY posts the quit,
// provided the procedure passes both on to here.
LResult DefWindowProc(Handle window, std::uint32_t message, WParam wParam, LParam) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_PAINT:
            ValidateWindow(window);
            return 0;
        case WM_SYSKEYDOWN:
            // Sent through the window's procedure, not destroyed directly, so the procedure can
            // handle the close itself.
            if (wParam == VK_F4) SendMessage(window, WM_CLOSE, 0, 0);
            return 0;
        default:
            return 0;
    }
}

bool PostMessage(Handle window, std::uint32_t message, WParam wParam, LParam lParam) {
    Registry& r = R();
    std::lock_guard lock(r.mutex);
    auto record = FindLocked(r, window);
    if (!record || record->queue->closed) return false;
    record->queue->posted.push_back(Message{window, message, wParam, lParam});
    // All threads share one condition, so waking just one could pick a thread this message is not
    // for.
    r.changed.notify_all();
    return true;
}

// On the owner's thread this is a plain call; from another thread it blocks until the owner next
// reads messages or ends.
LResult SendMessage(Handle window, std::uint32_t message, WParam wParam, LParam lParam) {
    Registry& r = R();
    std::unique_lock lock(r.mutex);
    auto record = FindLocked(r, window);
    if (!record || record->queue->closed) return 0;
    if (record->queue->owner == std::this_thread::get_id()) {
        lock.unlock();
        return CallProcedure(record, message, wParam, lParam);
    }
    auto sent = std::make_shared<SentMessage>();
    sent->message = Message{window, message, wParam, lParam};
    std::shared_ptr<Queue> target = record->queue;
    target->sent.push_back(sent);
    r.changed.notify_all();
    // While waiting, serve what others send to this thread, so two threads
    // sending to each other do not block for ever.
    std::shared_ptr<Queue> own = currentQueue.queue;
    for (;;) {
        // Checked before closed, so a result delivered just before the target thread ended is
        // still returned.
        if (sent->done) return sent->result;
        if (target->closed) return 0;
        if (own && !own->sent.empty()) {
            ServeSentLocked(r, lock, own);
            // The lock was released while serving, so done may have been set and notified
            // meanwhile; check again before sleeping.
            continue;
        }
        r.changed.wait(lock);
    }
}

// Queues are found through their windows, so another thread is reachable only while it owns one.
// The message carries window 0, which DispatchMessage ignores, so the reading loop must handle it
// itself.
bool PostThreadMessage(QueueId queueId, std::uint32_t message, WParam wParam, LParam lParam) {
    Registry& r = R();
    std::lock_guard lock(r.mutex);
    for (auto& [handle, record] : r.windows) {
        if (record->queue->id == queueId && !record->queue->closed) {
            record->queue->posted.push_back(Message{0, message, wParam, lParam});
            r.changed.notify_all();
            return true;
        }
    }
    // The caller's own queue works without a window; no wake is needed, as its only reader is
    // running this code.
    auto& own = currentQueue.queue;
    if (own && own->id == queueId) {
        own->posted.push_back(Message{0, message, wParam, lParam});
        return true;
    }
    return false;
}

// Acts on the calling thread's queue; a second call before the quit is read replaces the exit
// code.
void PostQuitMessage(int exitCode) {
    Registry& r = R();
    std::lock_guard lock(r.mutex);
    auto queue = QueueOfThisThreadLocked(r);
    queue->quitPending = true;
    queue->quitCode = exitCode;
    r.changed.notify_all();
}

// Waiting, TakeLocked returns only with a message, so the result is 1, or 0 for WM_QUIT, which
// ends a message loop.
int GetMessage(Message& out) {
    Registry& r = R();
    std::unique_lock lock(r.mutex);
    auto queue = QueueOfThisThreadLocked(r);
    int result = -1;
    TakeLocked(r, lock, queue, out, true, true, result);
    return result;
}

// Serves sent messages even when it then returns false. WM_QUIT also yields true, so callers must
// look at the message itself.
bool PeekMessage(Message& out, bool remove) {
    Registry& r = R();
    std::unique_lock lock(r.mutex);
    auto queue = QueueOfThisThreadLocked(r);
    int result = -1;
    return TakeLocked(r, lock, queue, out, remove, false, result);
}

LResult DispatchMessage(const Message& message) {
    std::shared_ptr<WindowRecord> record;
    {
        std::lock_guard lock(R().mutex);
        record = FindLocked(R(), message.window);
        if (!record || record->queue->owner != std::this_thread::get_id()) return 0;
    }
    return CallProcedure(record, message.message, message.wParam, message.lParam);
}

bool SetTimer(Handle window, std::uintptr_t id, std::uint32_t periodMs) {
    Registry& r = R();
    std::lock_guard lock(r.mutex);
    auto record = FindLocked(r, window);
    if (!record) return false;
    // A period of 0 becomes 1 ms; otherwise the timer would be due again at once, every time.
    const auto period = std::chrono::milliseconds(std::max<std::uint32_t>(periodMs, 1));
    // An existing id is replaced and starts over; the wake below lets a sleeping owner work out
    // its nearest deadline anew.
    record->timers[id] = Timer{period, Now() + period};
    r.changed.notify_all();
    return true;
}

// No wake needed: an owner sleeping towards the old deadline finds nothing due and sleeps again.
bool KillTimer(Handle window, std::uintptr_t id) {
    std::lock_guard lock(R().mutex);
    auto record = FindLocked(R(), window);
    return record && record->timers.erase(id) > 0;
}

bool ShowWindow(Handle window, int showCommand) {
    Registry& r = R();
    std::lock_guard lock(r.mutex);
    auto record = FindLocked(r, window);
    if (!record) return false;
    record->visible = showCommand != SW_HIDE;
    // Showing marks the whole window for painting, even if it was visible already.
    if (record->visible) record->invalid = true;
    r.changed.notify_all();
    return true;
}

bool IsWindowVisible(Handle window) {
    std::lock_guard lock(R().mutex);
    auto record = FindLocked(R(), window);
    return record && record->visible;
}

bool InvalidateWindow(Handle window) {
    Registry& r = R();
    std::lock_guard lock(r.mutex);
    auto record = FindLocked(r, window);
    if (!record) return false;
    // A hidden window keeps the flag but gets no WM_PAINT until it is shown.
    record->invalid = true;
    r.changed.notify_all();
    return true;
}

// Paints before returning, ahead of any posted messages; a hidden or valid window is left alone
// and still gives true.
bool UpdateWindow(Handle window) {
    bool paint = false;
    {
        std::lock_guard lock(R().mutex);
        auto record = FindLocked(R(), window);
        if (!record) return false;
        paint = record->visible && record->invalid;
    }
    if (paint) SendMessage(window, WM_PAINT, 0, 0);
    return true;
}

bool ValidateWindow(Handle window) {
    std::lock_guard lock(R().mutex);
    auto record = FindLocked(R(), window);
    if (!record) return false;
    record->invalid = false;
    return true;
}

void SetClockForTesting(const Clock* clock) {
    R().clock.store(clock, std::memory_order_release);
    // Taking the lock between store and notify ensures a thread that read the old clock is already
    // waiting and gets woken. The clock is not owned and must outlive its use; null restores the
    // steady clock.
    std::lock_guard lock(R().mutex);
    R().changed.notify_all();
}

}  // namespace platform::window

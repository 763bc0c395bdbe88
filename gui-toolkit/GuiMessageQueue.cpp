/*
 * Carries messages between threads in a fixed pool of records and turns ticks into timer messages.
 * A record is either in the waiting list or in the free list, both linked through Next: a push
 * takes the free head, a pop returns the record at the free tail. Close and delete messages that
 * find no free record wait in held until one frees up. Methods ending in Locked need the caller to
 * hold mutex, while Notify runs after its release. Pop gives up the GUI lock as well while it
 * waits, so that other threads can work and push.
 */
#include "gui-toolkit/GuiMessageQueue.hpp"

#include <algorithm>

#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiThing.hpp"

GuiMessageQueue::GuiMessageQueue() {
    for (auto& record : records) {
        record.Next = nullptr;
        if (FreeTail)
            FreeTail->Next = &record;
        else
            FreeHead = &record;
        FreeTail = &record;
    }
}

GuiMessageQueue::~GuiMessageQueue() {
    while (Timers) {
        GuiTimer* next = Timers->Next;
        delete Timers;
        Timers = next;
    }
}

// Copies msg into the first free record and appends it to the waiting list.
void GuiMessageQueue::AppendLocked(const GuiMessage& msg) {
    // Needs a free record; the callers test FreeHead first.
    GuiMessage* record = FreeHead;
    FreeHead = record->Next;
    if (!FreeHead) FreeTail = nullptr;
    *record = msg;
    // The copy above also took over msg's own Next, which must not stay as a link in this list.
    record->Next = nullptr;
    if (Tail)
        Tail->Next = record;
    else
        Head = record;
    Tail = record;
}

bool GuiMessageQueue::PushLocked(const GuiMessage& msg) {
    // Held messages exist only while no record is free, so they keep their
    // place ahead of anything pushed later.
    if (FreeHead) {
        AppendLocked(msg);
        return true;
    }
    const bool closeHeld =
        std::any_of(held.begin(), held.end(), [](const GuiMessage& m) { return m.Type == GuiMsg::CloseGui; });
    // A close that comes while another is held falls through and is counted as dropped, like an
    // ordinary message that finds all 41 records waiting.
    if (msg.Type == GuiMsg::Delete || (msg.Type == GuiMsg::CloseGui && !closeHeld)) {
        held.push_back(msg);
        return true;
    }
    dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool GuiMessageQueue::TakeLocked(GuiMessage& out) {
    GuiMessage* record = Head;
    if (!record) return false;
    Head = record->Next;
    if (!Head) Tail = nullptr;
    out = *record;
    // The copy must not keep a pointer into the pool, since the record is reused.
    out.Next = nullptr;
    record->Next = nullptr;
    if (FreeTail)
        FreeTail->Next = record;
    else
        FreeHead = record;
    FreeTail = record;
    // The oldest held message gets the freed record under the same lock, so a later push cannot
    // overtake it.
    ReleaseHeldLocked();
    return true;
}

void GuiMessageQueue::ReleaseHeldLocked() {
    while (FreeHead && !held.empty()) {
        AppendLocked(held.front());
        held.pop_front();
    }
}

void GuiMessageQueue::Notify() {
    // The loop may be waiting on the condition or inside the pump, so both are woken.
    arrived.notify_one();
    if (GuiPump* p = pump.load()) p->Wake();
}

bool GuiMessageQueue::Push(const GuiMessage& msg) {
    bool pushed;
    {
        std::lock_guard<std::mutex> guard(mutex);
        pushed = PushLocked(msg);
    }
    if (pushed) Notify();
    return pushed;
}

bool GuiMessageQueue::TryPop(GuiMessage& out) {
    std::lock_guard<std::mutex> guard(mutex);
    return TakeLocked(out);
}

void GuiMessageQueue::Pop(GuiMessage& out) {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(mutex);
            if (TakeLocked(out)) return;
            if (!pump.load()) {
                // Plain wait: let the other threads in while nothing is to be done.
                guard.unlock();
                // The queue mutex is released first, because the GUI lock comes before it in the
                // lock order. Reacquire, which can block, likewise runs without it; otherwise a
                // thread that holds the GUI lock and pushes would deadlock with this one.
                const int depth = GuiLock::Instance().ReleaseAll();
                guard.lock();
                // Testing Head also catches a message pushed while the mutex was free, whose
                // notification came before this wait.
                arrived.wait(guard, [&] { return Head != nullptr; });
                guard.unlock();
                GuiLock::Instance().Reacquire(depth);
                continue;
            }
        }
        const int depth = GuiLock::Instance().ReleaseAll();
        const bool alive = pump.load()->PumpOne();
        GuiLock::Instance().Reacquire(depth);
        // The end of the pumped loop becomes an ordinary close message, which a later round of
        // this loop takes from the queue.
        if (!alive) {
            GuiMessage close(closeTarget.load(), GuiMsg::CloseGui);
            Push(close);
        }
    }
}

namespace {
// True when candidate is root or lies in root's branch. Walks down from root
// (alive) and only compares addresses, so a stale pointer in a waiting
// message is never followed.
bool InBranch(const GuiThing* root, const GuiThing* candidate) {
    if (!candidate) return false;
    if (root == candidate) return true;
    for (const GuiThing* child = root->FirstChild(); child; child = child->Next())
        if (InBranch(child, candidate)) return true;
    return false;
}
}  // namespace

// Unlinks matching records and returns them to the free list. previous stays put after a removal:
// with A, B, C waiting and B and C matching, A ends up as Tail with a null Next.
template <class Match>
void GuiMessageQueue::RemoveLocked(Match match) {
    GuiMessage* previous = nullptr;
    GuiMessage* record = Head;
    while (record) {
        GuiMessage* next = record->Next;
        if (match(*record)) {
            if (previous)
                previous->Next = next;
            else
                Head = next;
            if (Tail == record) Tail = previous;
            record->Next = nullptr;
            if (FreeTail)
                FreeTail->Next = record;
            else
                FreeHead = record;
            FreeTail = record;
        } else {
            previous = record;
        }
        record = next;
    }
    // Runs after the walk, so the held messages that move in here are not tested by match.
    ReleaseHeldLocked();
}

void GuiMessageQueue::Purge(GuiThing* who) {
    if (!who) return;
    std::lock_guard<std::mutex> guard(mutex);
    // Walks who's children, so who must be alive and its branch still attached.
    RemoveLocked([who](const GuiMessage& m) { return m.Target && InBranch(who, m.Target); });
}

void GuiMessageQueue::PurgeSource(GuiThing* who) {
    if (!who) return;
    std::lock_guard<std::mutex> guard(mutex);
    RemoveLocked([who](const GuiMessage& m) { return m.Source && InBranch(who, m.Source); });
}

void GuiMessageQueue::Forget(const GuiThing* who) {
    if (!who) return;
    std::lock_guard<std::mutex> guard(mutex);
    const auto names = [who](const GuiMessage& m) { return m.Target == who || m.Source == who; };
    // Held messages go first; otherwise RemoveLocked would move matching ones into the waiting
    // list after its walk.
    held.erase(std::remove_if(held.begin(), held.end(), names), held.end());
    RemoveLocked(names);
}

void GuiMessageQueue::PushOrReplace(const GuiMessage& msg) {
    bool pushed = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        GuiMessage* record = Head;
        while (record && !(record->Type == msg.Type && record->Target == msg.Target && record->Param == msg.Param))
            record = record->Next;
        // Only the payload is replaced: the waiting message keeps its place and Source, and needs
        // no new wake-up.
        if (record)
            record->Data = msg.Data;
        else
            pushed = PushLocked(msg);
    }
    if (pushed) Notify();
}

void GuiMessageQueue::SetTimer(GuiThing* owner, uint16_t id, int32_t count, int32_t reload) {
    std::lock_guard<std::mutex> guard(mutex);
    // Owner and id together name a timer, so setting it again restarts it instead of adding a
    // second one.
    for (GuiTimer* t = Timers; t; t = t->Next) {
        if (t->Owner == owner && t->Id == id) {
            t->Count = count;
            t->Reload = reload;
            return;
        }
    }
    Timers = new GuiTimer{Timers, owner, count, reload, id};
}

void GuiMessageQueue::KillTimer(GuiThing* owner, uint16_t id) {
    std::lock_guard<std::mutex> guard(mutex);
    GuiTimer** link = &Timers;
    while (*link) {
        GuiTimer* t = *link;
        // Id 0 removes all timers of the owner, so the walk goes on to the end; any other id stops
        // at its single match.
        if (t->Owner == owner && (id == 0 || t->Id == id)) {
            *link = t->Next;
            delete t;
            if (id != 0) return;
        } else {
            link = &t->Next;
        }
    }
}

// Counts each timer down by one and queues a message when it reaches 0. A count of 3 with a reload
// of 5 expires on ticks 3, 8, 13 and so on.
void GuiMessageQueue::TimerTick() {
    bool pushed = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        GuiTimer** link = &Timers;
        while (*link) {
            GuiTimer* t = *link;
            // A count of 0 or less keeps falling and never expires (wraps, never UB).
            t->Count = static_cast<int32_t>(static_cast<uint32_t>(t->Count) - 1u);
            if (t->Count != 0) {
                link = &t->Next;
                continue;
            }
            GuiMessage msg(t->Owner, GuiMsg::Timer);
            msg.Param = t->Id;
            GuiMessage* record = Head;
            while (record && !(record->Type == msg.Type && record->Target == msg.Target && record->Param == msg.Param))
                record = record->Next;
            // A timer message still waiting is reused, so a slow loop does not fill the records
            // with repeats of one timer.
            if (record)
                record->Data = msg.Data;
            else
                pushed = PushLocked(msg) || pushed;
            // One-shot timers are unlinked through link, which then already points to the next
            // timer and must not advance.
            if (t->Reload <= 0) {
                *link = t->Next;
                delete t;
            } else {
                t->Count = t->Reload;
                link = &t->Next;
            }
        }
    }
    if (pushed) Notify();
}

// Held messages are not counted, so the result is at most RecordCount.
int GuiMessageQueue::WaitingCount() const {
    std::lock_guard<std::mutex> guard(mutex);
    int n = 0;
    for (const GuiMessage* m = Head; m; m = m->Next) ++n;
    return n;
}

int GuiMessageQueue::TimerCount() const {
    std::lock_guard<std::mutex> guard(mutex);
    int n = 0;
    for (const GuiTimer* t = Timers; t; t = t->Next) ++n;
    return n;
}

// Containers, the event ring and the timeout heap; runs without RtInit.
#include <gtest/gtest.h>

#include <vector>

#include "framework/RtMainThread.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/RtTimerManager.hpp"
#include "framework/osport.hpp"
#include "framework/rtcontainers.hpp"
#include "framework/rtframework.hpp"

namespace {

// Asks IsEmpty before each Get, because Get on an empty ring returns the zero element, which a
// stored 0 would look like.
std::vector<int> Drain(RtQueue<int>& q) {
    std::vector<int> out;
    while (!q.IsEmpty()) {
        out.push_back(q.Get());
    }
    return out;
}

// Half-open like a loop bound: from is included, to is not, so the values 1 to n are Range(1, n +
// 1).
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) {
        out.push_back(i);
    }
    return out;
}

// One slot stays free, so a ring of 100 holds 99 elements. Growing takes the size to twice the old
// one plus one: 100 to 201, then 201 to 403.
TEST(RtQueueTest, GrowableRingGrowsAndKeepsOrder) {
    struct Case {
        int puts;
        int expectedSize;
    };
    // 100 slots grow on the put of the 100th waiting element, then on the 201st.
    for (const Case& c : {Case{99, 100}, Case{100, 201}, Case{200, 201}, Case{201, 403}}) {
        RtQueue<int> q(true, 100);
        for (int i = 1; i <= c.puts; ++i) {
            ASSERT_TRUE(q.Put(i));
        }
        EXPECT_EQ(q.GetSize(), c.expectedSize) << c.puts << " puts";
        EXPECT_EQ(Drain(q), Range(1, c.puts + 1)) << c.puts << " puts";
    }
}

TEST(RtQueueTest, WrappedHeadCaughtUpByTheWriterGrowsInOrder) {
    RtQueue<int> q(true, 100);
    // Moves head and tail to index 60 while leaving the ring empty, so the puts that follow have
    // to wrap. The -1 values would show up in the final drain if a stale slot were read.
    for (int i = 0; i < 60; ++i) {
        q.Put(-1);
    }
    for (int i = 0; i < 60; ++i) {
        q.Get();
    }
    ASSERT_EQ(q.GetHead(), 60);
    // 40 fill the end, 59 wrap to indexes 0..58, the next one reaches the head.
    for (int i = 1; i <= 100; ++i) {
        ASSERT_TRUE(q.Put(i));
    }
    // The 100th put would have brought the tail onto the head at 60, which would look like an
    // empty ring, so the ring grew instead. The wrapped part must now follow the part from the
    // end.
    EXPECT_EQ(q.GetSize(), 201);
    for (int i = 101; i <= 250; ++i) {
        ASSERT_TRUE(q.Put(i));
    }
    // The ring of 201 holds 200 elements, so the put of 201 grew it again and the rest up to 250
    // fit.
    EXPECT_EQ(q.GetSize(), 403);
    EXPECT_EQ(Drain(q), Range(1, 251));
}

// The vector keeps every value ever put and next counts the gets, so model[next] is the value the
// ring must give. The small start size of 3 makes growth happen at many different head positions.
TEST(RtQueueTest, MixedPutsAndGetsKeepFifoOrderAgainstAModel) {
    RtQueue<int> q(true, 3);
    std::vector<int> model;
    std::size_t next = 0;
    unsigned seed = 12345;
    int value = 0;
    for (int step = 0; step < 20000; ++step) {
        // A fixed seed with wrapping unsigned arithmetic makes each run repeat the same steps. The
        // choice uses the upper bits, as the low bits of such a generator repeat quickly. Three of
        // five outcomes put, so the backlog tends to grow.
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 5 < 3) {
            q.Put(value);
            model.push_back(value++);
        } else if (next < model.size()) {
            ASSERT_EQ(q.Get(), model[next++]);
        } else {
            ASSERT_TRUE(q.IsEmpty());
        }
    }
    while (next < model.size()) {
        ASSERT_EQ(q.Get(), model[next++]);
    }
}

TEST(RtQueueTest, FixedRingRefusesWhenFullAndWraps) {
    // Size 3 means two usable slots, so the third put is refused until a Get frees one.
    RtQueue<int> q(false, 3);
    EXPECT_TRUE(q.Put(1));
    EXPECT_TRUE(q.Put(2));
    EXPECT_TRUE(q.IsFull());
    EXPECT_FALSE(q.Put(3));
    EXPECT_EQ(q.Get(), 1);
    EXPECT_TRUE(q.Put(3));
    // The puts went to indexes 0, 1 and 2; after index 2 the tail returns to 0.
    EXPECT_EQ(q.GetTail(), 0);  // wrapped
    EXPECT_EQ(q.GetSize(), 3);
    EXPECT_EQ(Drain(q), (std::vector<int>{2, 3}));
    EXPECT_EQ(q.Get(), 0);  // empty gives the zero element
}

TEST(OsMessageQueueTest, SignalsOnlyOnThePutIntoAnEmptyQueue) {
    OsMessageQueue q(true, 100);
    int a = 0, b = 0, c = 0;
    EXPECT_TRUE(q.Put(&a, 0));
    EXPECT_TRUE(q.Put(&b, 0));
    EXPECT_EQ(q.GetSignalCount(), 1u);
    EXPECT_EQ(q.Get(), &a);
    EXPECT_TRUE(q.Put(&c, 0));
    // The second element was still waiting when this one was put, so no new signal is due.
    EXPECT_EQ(q.GetSignalCount(), 1u);
    EXPECT_EQ(q.Get(), &b);
    EXPECT_EQ(q.Get(), &c);
    EXPECT_EQ(q.Get(), nullptr);
    q.Put(&a, 0);
    // The Gets above emptied the queue, so this put counts as a second one into an empty queue.
    EXPECT_EQ(q.GetSignalCount(), 2u);
    q.Pend();  // returns at once: not empty

    RtList<void*> list;
    q.Put(&b, 0);
    q.GetMessageList(list);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetFirst()->element, &b);  // newest first
    EXPECT_EQ(list.GetLast()->element, &a);
}

TEST(OsMessageQueueTest, FixedQueueRefusesAndKeepsItsContent) {
    OsMessageQueue q(false, 3);
    int a = 0, b = 0, c = 0;
    EXPECT_TRUE(q.Put(&a, 0));
    EXPECT_TRUE(q.Put(&b, 0));
    EXPECT_FALSE(q.Put(&c, 0));
    EXPECT_TRUE(q.IsFull());
    EXPECT_EQ(q.Get(), &a);
    EXPECT_EQ(q.Get(), &b);
}

TEST(RtContainersTest, OutOfRangeAccessGivesTheZeroElement) {
    RtStaticArray<int*> array(5);
    int x = 0;
    // Fills all five slots with a non-null pointer, so a null result below can only come from the
    // bounds check, not from an unused slot.
    for (int i = 0; i < 5; ++i) {
        array.Append(&x);
    }
    EXPECT_EQ(array[5], nullptr);
    EXPECT_EQ(array[-1], nullptr);
    EXPECT_EQ(array[4], &x);

    RtList<int> empty;
    RtIterator<int> it(empty);
    EXPECT_FALSE(it.IsValid());
    EXPECT_EQ(it.Current(), 0);

    RtHeap heap(4);
    EXPECT_EQ(heap[0], nullptr);
    EXPECT_EQ(heap[1], nullptr);
}

TEST(RtContainersTest, GrowthKeepsTheUsedElements) {
    RtStaticArray<int> array(100);
    for (int i = 0; i < 100; ++i) {
        array.Append(i * 3);
    }
    // Factor 2 gives 2 * 100 + 1 = 201 slots, the same rule the ring follows.
    array.Grow(2);
    EXPECT_EQ(array.GetSize(), 201);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(array[i], i * 3);
    }
}

TEST(RtContainersTest, ListRemovesFirstMatchAndKeepsEnds) {
    RtList<int> list;
    list.Append(1);
    list.Append(2);
    list.Append(3);
    list.Remove(3);
    ASSERT_NE(list.GetLast(), nullptr);
    // Removing the tail element must move the last pointer back, or a later Append would link
    // behind a removed node.
    EXPECT_EQ(list.GetLast()->element, 2);
    list.Remove(42);
    EXPECT_EQ(list.GetCount(), 2);
    list.Remove(1);
    EXPECT_EQ(list.GetFirst()->element, 2);
    EXPECT_EQ(list.GetFirst(), list.GetLast());
    // Makes a duplicate: the list is now 2, 2, and Remove takes out just one of them.
    list.Append(2);
    list.Remove(2);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(RtContainersTest, ProtectedIsReentrantAndInertAfterCleanup) {
    RtProtected guard;
    guard.Lock();
    // The second Lock comes from the same thread and would block forever on a mutex that is not
    // reentrant.
    guard.Lock();
    guard.Unlock();
    guard.Unlock();
    guard.Cleanup();
    guard.Lock();  // nothing happens
    guard.Unlock();
    EXPECT_EQ(guard.GetMutex(), nullptr);
}

TEST(RtHeapTest, OrdersByDueTimeAndRemovesAnywhere) {
    // Timeouts from the general heap would need a pool block; the heap only
    // reads due times, so plain events stand in through the pool-free path.
    RtTimeout::GetPool().SetBlockSize(16);
    std::vector<RtTimeout*> timeouts;
    RtHeap heap(17);
    const uint32_t dues[] = {500, 100, 300, 100, 900, 200, 700, 50};
    for (uint32_t due : dues) {
        auto* t = new RtTimeout(nullptr, 0);
        t->SetDueTime(due);
        heap.Insert(t);
        timeouts.push_back(t);
    }
    // RemoveAt and RemoveTop hand the timeout back to the caller, who deletes it.
    delete heap.RemoveAt(3);  // anywhere in the middle
    std::vector<uint32_t> order;
    while (RtTimeout* t = heap.RemoveTop()) {
        order.push_back(t->GetDueTime());
        delete t;
    }
    // Which due time left at position 3 depends on the heap's layout, so only the count and the
    // order are checked. Equal neighbours are allowed because 100 occurs twice.
    ASSERT_EQ(order.size(), 7u);
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_LE(order[i - 1], order[i]);
    }
    // The pool is shared by the whole process, and the last test reads its block size.
    RtTimeout::GetPool().SetBlockSize(0);
}

// Two periodic timeouts due at the same times (a clock's tick and a cycle
// that reads it) must keep their order, whatever else waits in the heap.
TEST(RtHeapTest, EqualDueTimesLeaveInTheOrderTheyCameIn) {
    RtTimeout::GetPool().SetBlockSize(16);
    RtHeap heap(17);
    // Due times on both sides of 200: removing 50, 120 and 150 first rearranges the heap around
    // the equal entries, which must still come out by arrival.
    const uint32_t others[] = {150, 250, 50, 350, 120};
    for (uint32_t due : others) {
        auto* t = new RtTimeout(nullptr, 0);
        t->SetDueTime(due);
        heap.Insert(t);
    }
    std::vector<uint16_t> order;
    for (uint16_t id = 1; id <= 6; ++id) {
        auto* t = new RtTimeout(nullptr, 0);
        t->SetDueTime(200);
        t->SetTimeoutId(id);
        heap.Insert(t);
    }
    while (RtTimeout* t = heap.RemoveTop()) {
        if (t->GetDueTime() == 200) order.push_back(t->GetTimeoutId());
        delete t;
    }
    EXPECT_EQ(order, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
    RtTimeout::GetPool().SetBlockSize(0);
}

// Must stay the last test of this process: it initialises the framework.
TEST(RtInitTest, ZTimeoutBeforeTheTimerManagerIsNullAndInitTakesDefaults) {
    EXPECT_EQ(RtTimerManager::GetInstance(), nullptr);
    RtThread thread("thrTest");
    RtReactive reactive(&thread);
    RtTimeout::GetPool().FreeBlocks();
    EXPECT_EQ(reactive.ScheduleTimeout(100), nullptr);
    EXPECT_EQ(reactive.CreateTimeout(1, 100), nullptr);

    // The zeros ask for the defaults, seen below as a tick of 100 and a pool block size of 100.
    ASSERT_TRUE(RtInit(0, 0, 0, 0, 0, 0, true));
    RtTimerManager* manager = RtTimerManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetTick(), 100u);
    EXPECT_EQ(RtTimeout::GetPool().GetBlockSize(), 100);
    RtMainThread* main = RtMainThread::Instance(false);
    // A repeated call succeeds but keeps the existing timer manager and main thread.
    EXPECT_TRUE(RtInit(0, 0, 0, 0, 500, 7, true));
    EXPECT_EQ(RtTimerManager::GetInstance(), manager);
    EXPECT_EQ(RtMainThread::Instance(false), main);
    // The factory hook is refused once the framework is initialised, so it has to be set before
    // RtInit.
    EXPECT_FALSE(RtSetOSFactoryHook(nullptr));
}

}  // namespace

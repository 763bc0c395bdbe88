// Framework benchmarks: cross-thread event throughput against a plain
// std::mutex + std::deque + std::condition_variable queue carrying the same
// heap-allocated event, and one timer tick that delivers 100 timeouts.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/RtTimerManager.hpp"
#include "framework/osport.hpp"
#include "framework/rtframework.hpp"
#include "framework/rtreactive.hpp"
#include "framework/rtthread.hpp"
#include "tests/framework/ManualTick.hpp"

namespace {

// Three producer threads push one million heap-allocated messages each, once through a reactive
// object on its own framework thread and once through a hand-written queue, so both paths pay for
// the same allocations. An iteration ends only when the producers are joined and the consumer has
// taken the full count. The timeout benchmark has no consumer thread: it fires a manual timer
// itself and drains the queue with the clock paused, so only the tick is timed.
constexpr int kProducers = 3;
constexpr int kPerProducer = 1000000;

class Message final : public RtEvent {
public:
    explicit Message(uint32_t n) : RtEvent(101), sequence(n) {}
    uint32_t sequence;
};

// Counts the events it consumes and wakes the benchmark after the last one.
class Sink final : public RtReactive {
public:
    explicit Sink(RtThread* thread) : RtReactive(thread) {}
    int DispatchEvent(int16_t) override {
        // With 3 producers of 1,000,000 events each, the 3,000,000th sets done. Only that last
        // event takes the lock, so the mutex adds nothing to the cost of the others.
        if (++received == expected) {
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_all();
        }
        return 1;
    }
    void Wait() {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so a notification sent before Wait is called is
        // not lost.
        finished.wait(lock, [this] { return done; });
    }
    int received = 0;
    int expected = 0;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

void BM_FrameworkQueue3Producers(benchmark::State& state) {
    for (auto _ : state) {
        auto* thread = new RtThread("thrBench");
        Sink sink(thread);
        // Set before the thread starts and before a producer exists, so no event is compared with
        // the initial 0.
        sink.expected = kProducers * kPerProducer;
        thread->Start(false);
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&sink] {
                for (uint32_t i = 0; i < kPerProducer; ++i) {
                    sink.GenerateDefaultEvent(new Message(i));
                }
            });
        }
        for (auto& producer : producers) {
            producer.join();
        }
        // Joined producers have only handed over their events; the sink may still be working
        // through the queue.
        sink.Wait();
        state.PauseTiming();
        delete thread;
        // The sink outlives the deleted thread until the end of this scope, so it is detached
        // before its own destructor runs.
        sink.AttachThread(nullptr);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kProducers * kPerProducer);
}
// The work happens on other threads, so wall-clock time is what counts, not the CPU time of the
// benchmark's thread.
BENCHMARK(BM_FrameworkQueue3Producers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer: the same events through a plain locked deque.
void BM_MutexDequeQueue3Producers(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable notEmpty;
        std::deque<Message*> queue;
        std::thread consumer([&] {
            int received = 0;
            while (received < kProducers * kPerProducer) {
                std::unique_lock lock(mutex);
                notEmpty.wait(lock, [&] { return !queue.empty(); });
                Message* message = queue.front();
                queue.pop_front();
                // Released before the message is used and deleted, so producers are not held up by
                // the consumer's free.
                lock.unlock();
                benchmark::DoNotOptimize(message->sequence);
                delete message;
                ++received;
            }
        });
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&] {
                for (uint32_t i = 0; i < kPerProducer; ++i) {
                    auto* message = new Message(i);
                    {
                        std::lock_guard lock(mutex);
                        queue.push_back(message);
                    }
                    notEmpty.notify_one();
                }
            });
        }
        for (auto& producer : producers) {
            producer.join();
        }
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kProducers * kPerProducer);
}
BENCHMARK(BM_MutexDequeQueue3Producers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

class Idle final : public RtReactive {
public:
    explicit Idle(RtThread* thread) : RtReactive(thread) {}
};

void BM_TickWith100DueTimeouts(benchmark::State& state) {
    static fwtest::ManualTickFactory factory;
    // The hook must be in place before RtInit runs, which the left-to-right && guarantees. Being
    // static, the pair runs once however often the benchmark is called.
    static bool initialised = RtSetOSFactoryHook(&factory) && RtInit(0, 0, 0, 0, 100, 100, true);
    if (!initialised || factory.GetTimer() == nullptr) {
        state.SkipWithError("framework not initialised with the manual timer");
        return;
    }
    auto* thread = new RtThread("thrTimeouts");  // never started: the benchmark empties its queue
    std::vector<Idle*> objects;
    for (int i = 0; i < 10; ++i) {
        objects.push_back(new Idle(thread));
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100; ++i) {
            // The ids 0 to 99 are spread over ten objects, ten each: object 3 gets 3, 13 and so on
            // up to 93.
            thread->ScheduleTimeout(100, static_cast<uint16_t>(i), objects[i % 10]);
        }
        state.ResumeTiming();
        factory.GetTimer()->Fire();
        state.PauseTiming();
        int delivered = 0;
        // Nothing else empties this queue, so each event is destroyed here and the next iteration
        // starts from an empty queue.
        while (RtEvent* event = thread->GetEventQueue()->Get()) {
            event->DestroyWithParams();
            ++delivered;
        }
        if (delivered != 100) {
            state.SkipWithError("not all timeouts fell due");
        }
        state.ResumeTiming();
    }
    // The objects are attached to the thread, so they go first.
    for (Idle* object : objects) {
        delete object;
    }
    delete thread;
}
BENCHMARK(BM_TickWith100DueTimeouts)->Unit(benchmark::kMicrosecond)->Repetitions(20)->ReportAggregatesOnly(true);

}  // namespace

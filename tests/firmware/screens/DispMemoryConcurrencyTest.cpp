// The memory view on the framework main thread against a memory that answers
// late from a thread of its own, while a third thread (the shell's
// stored-data page) borrows the sample buffer for searches of its own: rapid
// starts never let a stale answer into the columns, and nobody writes the
// buffer while another may.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "firmware/core/Events.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/ChartTestSupport.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/rtframework.hpp"
#include "gui-toolkit/GuiTestSupport.hpp"
#include "support/FakeMemory.hpp"

namespace {

// Answers every value request on its own thread, a few yields later, with
// records whose slot 0 holds the group and slot 1 the request's serial.
class LateMemory final : public FakeMemory {
public:
    // The test sets this before it links the memory to the view. The worker reads it only after
    // taking an event from the queue, so the queue's mutex makes the write visible to it.
    CDispMemory* view = nullptr;
    std::atomic<uint32_t> serial{0};
    // Serial of the newest answer to a request of the view itself. Answers to loans advance serial
    // but not this, so it is the one value that the final columns may carry.
    std::atomic<uint32_t> lastViewSerial{0};
    std::atomic<int> loansAnswered{0};

    LateMemory() : worker([this] { Run(); }) {}
    ~LateMemory() override { Stop(); }

    bool GenerateDefaultEvent(RtEvent* event) override { return Queue(event); }
    bool GenerateEvent(RtEvent* event, const IRtEventGenerationParams&) override { return Queue(event); }
    // Runs twice in the test, once by hand and once from the destructor; the second run finds the
    // worker joined and the queue empty. Nobody may queue events once it has begun, since the
    // clean-up after the join takes no lock.
    void Stop() {
        {
            // Set under the mutex, as otherwise the worker could test the condition, miss the
            // wake-up and sleep on while join() waits for it.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
        for (RtEvent* e : queue) delete e;
        queue.clear();
    }

private:
    // Takes over the event: the worker deletes it after reading its fields, or Stop() does if it
    // is still queued.
    bool Queue(RtEvent* event) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(event);
        }
        wake.notify_all();
        return true;
    }
    void Run() {
        uint16_t searchGroup = 0;
        for (;;) {
            RtEvent* event = nullptr;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                // Leaves only when the queue is empty, so requests queued before the stop are
                // still answered. The view must therefore outlive Stop().
                if (queue.empty()) return;
                event = queue.front();
                queue.pop_front();
            }
            TSampleBuffer* buffer = nullptr;
            uint32_t count = 0;
            // Only these two kinds of request carry a buffer to fill here. With other events the
            // buffer stays null, and they are deleted without an answer.
            if (event->IsTypeOf(evGetData::kId)) {
                const auto* e = static_cast<const evGetData*>(event);
                buffer = static_cast<TSampleBuffer*>(e->resultBuffer);
                searchGroup = e->group;
                count = e->count;
            } else if (event->IsTypeOf(evSearchValuesInit::kId)) {
                const auto* e = static_cast<const evSearchValuesInit*>(event);
                buffer = static_cast<TSampleBuffer*>(e->resultBuffer);
                searchGroup = e->group;
                count = e->maxRecords;
            }
            delete event;
            if (buffer == nullptr) continue;
            // Keeps the request open for a while, so that further starts and loans arrive before
            // its answer.
            for (int i = 0; i < 50; ++i) std::this_thread::yield();
            const uint32_t n = ++serial;
            buffer->group = searchGroup;
            buffer->requested = count;
            // At most 50 records come back: a start of width 300 gets 50, which is the column
            // count checked at the end.
            buffer->filled = std::min<uint32_t>(count, 50);
            for (uint32_t i = 0; i < buffer->filled; ++i) {
                TSampleRecord& r = buffer->records[i];
                r.time = 4000000000ull - i;
                // Every slot first gets status 7; then slots 0 and 1, which the chart's two
                // channels show, become valid with status 0.
                for (TGroupEntry& e : r.values) e = {0.0f, 0.0f, 7};
                r.values[0] = {static_cast<float>(searchGroup), 0.0f, 0};
                r.values[1] = {static_cast<float>(n), 0.0f, 0};
            }
            // Group 9 is used by the loans alone; the view itself asks for groups 2 and 4.
            if (searchGroup == 9)
                ++loansAnswered;
            else
                lastViewSerial = n;
            // Hands the buffer back. The worker must not touch it after this, because the view may
            // lend it or request into it again at once.
            if (!view->GenerateDefaultEvent(new evAddScrollValues(buffer))) ADD_FAILURE() << "answer refused";
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<RtEvent*> queue;
    bool stopping = false;
    // Declared last, so that the mutex, the queue and the flag exist before the thread starts in
    // Run().
    std::thread worker;
};

TEST(DispMemoryConcurrency, RapidStartsAndALentBufferNeverMixAnswers) {
    GuiToolkit tk;
    vt::params::ModuleFormat format;
    TDispGroup curves, other;
    curves.active = other.active = 1;
    curves.index = 2;
    other.index = 4;
    TDispChannel values = AnalogChannel(0, 0.0f, 100.0f), serials = AnalogChannel(1, 0.0f, 1e6f);
    auto* chart = new ValueChart(&format, 0);
    auto* view = new CDispMemory(&format, nullptr);
    RecordingOwner owner;
    LateMemory memory;
    memory.view = view;
    RtGetMainThread()->RunJob([&] {
        chart->Setup(0, 8, &curves, 0);
        chart->AddChannel(&values, 0, 1, 1);
        chart->AddChannel(&serials, 1, 2, 1);
        view->LinkMemory(&memory);
        view->SetHistoryOwner(&owner, 800);
        view->StartBehaviour();
    });

    std::atomic<bool> shellDone{false};
    std::atomic<int> loans{0};
    std::thread shell([&] {
        while (!shellDone) {
            // A null pointer means that the buffer is in use, by a request of the view or by
            // another loan; the thread then just tries again.
            if (TSampleBuffer* lent = view->SampleBuffer()) {
                ++loans;
                memory.GenerateDefaultEvent(new evSearchValuesInit(9, 0, 0, 0, 1, 0, 10, 0, 1, lent));
            }
            std::this_thread::yield();
        }
    });

    auto start = [&](const TDispGroup* g, uint16_t width) {
        view->Start(chart, &chart->LayoutBlock(), chart->Channels(), g, 1, 0, 0, 0, width, 0);
    };
    // Looks at the view's state in a job on the main thread, where the view works. The loop is
    // bounded, so a view that never gets idle cannot hang the test here.
    auto waitIdle = [&] {
        bool idle = false;
        for (int i = 0; i < 2000000 && !idle; ++i) {
            RtGetMainThread()->RunJob([&] { idle = !view->IsRequestOpen() && !view->IsStartPending(); });
            if (!idle) std::this_thread::yield();
        }
    };
    for (int round = 0; round < 300; ++round) {
        if (round % 10 == 0) {
            // Borrow the buffer from here too, so that starts meet a loan.
            waitIdle();
            if (TSampleBuffer* lent = view->SampleBuffer()) {
                ++loans;
                memory.GenerateDefaultEvent(new evSearchValuesInit(9, 0, 0, 0, 1, 0, 10, 0, 1, lent));
            }
        }
        // All three starts run in one job, so the view handles no answer between them. The last
        // one must win: group 4 at width 300.
        RtGetMainThread()->RunJob([&] {
            start(&curves, 586);  // curves
            start(&curves, 400);  // waterfall
            start(&other, 300);   // another group
        });
        std::this_thread::yield();
    }
    shellDone = true;
    // The shell has to end before the wait for quiet, or new loans could keep occupying the
    // buffer.
    shell.join();

    bool quiet = false;
    for (int i = 0; i < 2000000 && !quiet; ++i) {
        RtGetMainThread()->RunJob([&] {
            quiet = !view->IsRequestOpen() && !view->IsStartPending() && !view->IsWaiting() && view->IsBusy() == 0;
        });
        if (!quiet) std::this_thread::yield();
    }
    ASSERT_TRUE(quiet);
    // Without a single loan the test would pass without having tried the shared buffer.
    EXPECT_GT(loans.load(), 0);
    RtGetMainThread()->RunJob([&] {
        const TColumnStore& store = *view->GetColumnStore();
        EXPECT_EQ(store.width, 300);
        EXPECT_EQ(store.Count(), 50);
        for (const TMemoryColumn* c = store.oldest; c != nullptr; c = store.After(const_cast<TMemoryColumn*>(c))) {
            // Slot 0 holds the group, so a column left from the curves or waterfall start would
            // show 2 instead of 4. Slot 1 must be the same serial in each column, which shows that
            // they come from one answer.
            EXPECT_EQ(c->values[0].low, 4.0f);
            EXPECT_EQ(c->values[1].low, static_cast<float>(memory.lastViewSerial.load()));
            if (c == store.newest) break;
        }
    });
    // The worker calls the view, so it is stopped before the view is deleted.
    memory.Stop();
    RtGetMainThread()->RunJob([&] {
        delete view;
        delete chart;
    });
}

}  // namespace

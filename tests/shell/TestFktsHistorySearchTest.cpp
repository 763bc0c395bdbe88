// Page "Search" of the test-functions window on the real memory and the real
// history view: a data search borrows the view's sample buffer, the memory
// fills it from the recorded values of the group, and its answer reaches the
// view, which ends the loan without adding the records to its own columns.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestFktsPageFixture.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/storage/MemoryFixture.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiTestSupport.hpp"
#include "shell/MainForm.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace {

struct SearchControl : shell::MainControl {
    IMainSysMgr* main = nullptr;
    IMainSysMgr* GetMainSysMgr() const override { return main; }
};

// 2026-12-15 10:00:00, the first recorded second.
const std::uint64_t kT0 = fstest::Seconds(2026, 12, 15, 10, 0, 0);
constexpr int kRecorded = 20;

class TestFktsHistorySearchTest : public TestFktsPageOn<fstest::MemoryTest> {
protected:
    TestFktsHistorySearchTest() {
        Create();
        RecogniseInternal();
        Configure();
        // Group 1 (number 0) records one value a second: i at kT0 + i.
        for (int i = 0; i < kRecorded; ++i) {
            SendGroup(kT0 + static_cast<std::uint64_t>(i), 0, static_cast<float>(i));
            PumpMemory();
        }
        view = std::make_unique<CDispMemory>(&format, nullptr);
        view->LinkMemory(memory);
        view->StartBehaviour();
        PumpView();
        Wire(memory);
        Open(5, [this] { return &control; });
        Number("rgpData", 0);
        Text("edDataGroup", "1");
        Text("StartDate", "2026-12-15");
        Text("StartTime", "10:00:05");
        Flag("CheckBox3", true);
    }
    ~TestFktsHistorySearchTest() override {
        window.reset();
        Wire(nullptr);
        view.reset();
    }
    void Wire(IMemory* to) {
        storage.StoreItsIMemory(to);
        main.StoreItsIStorageSysMgr(to != nullptr ? &storage : nullptr);
        main.StoreItsIGraphicSysMgr(to != nullptr ? &graphic : nullptr);
        graphic.dispCurves = &curves;
        control.main = to != nullptr ? &main : nullptr;
    }
    void PumpView() {
        RtThread* thread = view->GetThread();
        while (RtEvent* event = thread->GetEventQueue()->Get()) thread->Dispatch(event);
    }
    // The memory works off the page's request, then the view its answer.
    void Answer() {
        PumpMemory();
        PumpView();
    }
    // Times and values of the buffer's filled records.
    std::vector<std::uint64_t> Times() const {
        const TSampleBuffer& b = view->Buffer();
        std::vector<std::uint64_t> times;
        for (std::uint32_t i = 0; i < std::min(b.filled, kSampleRecords); ++i) {
            times.push_back(b.records[i].time);
            EXPECT_EQ(b.records[i].values[0].value, static_cast<float>(b.records[i].time - kT0));
        }
        return times;
    }
    static std::vector<std::uint64_t> Span(int first, int count, int step = 1) {
        std::vector<std::uint64_t> times;
        for (int i = 0; i < count; ++i) times.push_back(kT0 + static_cast<std::uint64_t>(first + i * step));
        return times;
    }
    bool Enabled(const std::string& control) { return window->Model().GetBool(control, "enabled"); }

    GuiToolkit tk;
    std::unique_ptr<CDispMemory> view;
    FakeMainSysMgr main;
    FakeStorageSysMgr storage;
    FakeGraphicSysMgr graphic;
    GuiThing curves{1, 0};
    SearchControl control;
};

TEST_F(TestFktsHistorySearchTest, ADataSearchFillsTheViewsBufferFromTheRecordsAndTheAnswerEndsTheLoan) {
    struct Step {
        const char* button;
        const char* count;
        std::vector<std::uint64_t> times;
    };
    struct Case {
        std::int64_t direction;  // 0 "Aufsteigend", 1 "Absteigend"
        std::vector<Step> steps;
    } cases[] = {
        {0, {{"btnInit", "4", Span(5, 4)}, {"btnNext", "3", Span(9, 3)}, {"btnNext", "800", Span(12, 8)}}},
        {1, {{"btnInit", "3", Span(5, 3, -1)}, {"btnNext", "10", Span(2, 3, -1)}}},
    };
    for (const Case& c : cases) {
        Number("rgpRichtung", c.direction);
        for (const Step& s : c.steps) {
            Text("edDataCount", s.count);
            ASSERT_TRUE(Click(s.button));
            EXPECT_TRUE(view->IsRequestOpen()) << "lent until the memory answers";
            EXPECT_EQ(view->SampleBuffer(), nullptr);
            Answer();
            EXPECT_FALSE(view->IsRequestOpen()) << s.button << " " << s.count;
            EXPECT_EQ(view->Buffer().group, 0);
            EXPECT_EQ(Times(), s.times) << c.direction << " " << s.button << " " << s.count;
        }
        EXPECT_TRUE(view->GetColumnStore()->Empty()) << "the page's answers are not the view's columns";
        EXPECT_FALSE(Enabled("btnInit"));
        ASSERT_TRUE(Click("btnEnd"));
        Answer();
        EXPECT_TRUE(Enabled("btnInit"));
        EXPECT_FALSE(view->IsRequestOpen());
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(TestFktsHistorySearchTest, ANoDataAnswerEndsTheLoanAndABufferThatIsOutStartsNoSearch) {
    // A start after the last record: the memory answers "no data", which ends the loan too.
    Number("rgpRichtung", 0);
    Text("StartTime", "11:00:00");
    ASSERT_TRUE(Click("btnInit"));
    Answer();
    EXPECT_FALSE(view->IsRequestOpen());
    EXPECT_EQ(view->Buffer().filled, 0u);
    Click("btnEnd");
    Answer();

    // While the buffer is out (here to another borrower), the search is not started.
    TSampleBuffer* out = view->SampleBuffer();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(Click("btnInit"));
    PumpMemory();
    EXPECT_TRUE(Enabled("btnInit"));
    ASSERT_TRUE(view->GenerateDefaultEvent(new evNoSearchResults()));
    PumpView();
    EXPECT_FALSE(view->IsRequestOpen());
}

// A memory that refuses the request never answers: the page hands the buffer
// back to the view at once, or its own loads would wait behind the loan.
class TestFktsRefusedSearchTest : public TestFktsHistorySearchTest {
protected:
    TestFktsRefusedSearchTest() {
        view->LinkMemory(&refusing);
        Wire(&refusing);
        refusing.SetRefuseEvents(true);
    }
    ~TestFktsRefusedSearchTest() override {
        Wire(nullptr);
        view->LinkMemory(nullptr);
    }
    FakeMemory refusing;
};

TEST_F(TestFktsRefusedSearchTest, ARefusedDataSearchGivesTheBufferBack) {
    for (const char* button : {"btnInit", "btnNext"}) {
        ASSERT_TRUE(Click(button));
        EXPECT_TRUE(view->IsRequestOpen()) << button;
        PumpView();
        EXPECT_FALSE(view->IsRequestOpen()) << button;
    }
    EXPECT_EQ(refusing.ReceivedCount(), 0u);
}

}  // namespace

// Page "Search" of the test-functions window: the search events it sends to
// the memory (a recording fake) and the buttons' and groups' states.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestFktsPageFixture.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "gui-toolkit/GuiThing.hpp"
#include "shell/MainForm.hpp"
#include "shell/TestFkts.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeStorageSysMgr.hpp"

using shell::PageCommand;
using shell::Tdlg_TestFkts;

namespace {

// Returns whatever `main` holds. The fixture's constructor sets it before the window is opened.
struct SearchControl : shell::MainControl {
    IMainSysMgr* main = nullptr;
    IMainSysMgr* GetMainSysMgr() const override { return main; }
};

// Links the fakes the way the page walks them: the main control to the main manager, from there to
// storage and its memory, and to the graphic manager with its curves screen. What the page sends
// ends up in `memory`, where the tests read it back with Last and ReceivedCount.
class TestFktsSearchTest : public TestFktsPageFixture {
protected:
    TestFktsSearchTest() {
        main.StoreItsIStorageSysMgr(&storage);
        main.StoreItsIGraphicSysMgr(&graphic);
        storage.StoreItsIMemory(&memory);
        graphic.dispCurves = &curves;
        control.main = &main;
        // Page index 5 is the sixth page, "Search". The function looks at `firmware` on each call,
        // so a test can take the firmware away from a window that is already open.
        Open(5, [this] { return firmware ? &control : nullptr; });
        for (const char* date : {"StartDate", "TillDate"}) Text(date, "2026-12-15");
        Text("StartTime", "10:00:00");
        Text("TillTime", "11:30:00");
    }
    // This fixture's own members are destroyed before the base destructor runs, so the window,
    // which holds a function over them, has to go first. The links are then cleared while both of
    // their ends still exist.
    ~TestFktsSearchTest() override {
        window.reset();
        main.StoreItsIStorageSysMgr(nullptr);
        main.StoreItsIGraphicSysMgr(nullptr);
        storage.StoreItsIMemory(nullptr);
    }
    bool Prop(const std::string& control, const char* prop) { return window->Model().GetBool(control, prop); }
    // The expected seconds for a clock time on the pickers' date. The time goes in as a part of
    // the day: 11:30 is 41400 s, and 41400 / 86400 is about 0.479.
    static std::uint64_t At(int hour, int minute) {
        return static_cast<std::uint64_t>(
            DateTimeToSeconds(EncodeDateDays(2026, 12, 15) + (hour * 3600 + minute * 60) / 86400.0));
    }

    FakeMainSysMgr main;
    FakeStorageSysMgr storage;
    FakeGraphicSysMgr graphic;
    FakeMemory memory;
    GuiThing curves{1, 0};
    SearchControl control;
    bool firmware = true;
};

TEST_F(TestFktsSearchTest, TheKindOfSearchShowsItsOwnControls) {
    struct Case {
        std::int64_t kind;
        bool mask, data;
    } cases[] = {{1, true, false}, {0, false, true}, {2, false, false}, {5, false, false}};
    // Before a kind is chosen neither group shows, so the first case proves that the choice itself
    // brings up the mask.
    EXPECT_FALSE(Prop("rgpEventMask", "visible"));
    EXPECT_FALSE(Prop("grpDaten", "visible"));
    for (const Case& c : cases) {
        ASSERT_TRUE(Number("rgpData", c.kind));
        EXPECT_EQ(Prop("rgpEventMask", "visible"), c.mask) << c.kind;
        EXPECT_EQ(Prop("grpDaten", "visible"), c.data) << c.kind;
    }
    // Kind 5 was accepted above and 6 is refused; a direction of -1 is refused as well.
    EXPECT_FALSE(Number("rgpData", 6));
    EXPECT_FALSE(Number("rgpRichtung", -1));
}

TEST_F(TestFktsSearchTest, InitNextAndEndSendTheSearchOfTheChosenKindAndSwitchTheButtons) {
    // Events, ascending, "25h", both times zero.
    Number("rgpData", 1);
    // The direction is turned round on its way out: index 0 is expected as direction 1 below, and
    // index 1 as direction 0 in the second round.
    Number("rgpRichtung", 0);
    Number("rgpEventMask", 3);
    Flag("CheckBox1", true);
    Flag("CheckBox2", true);
    Flag("CheckBox3", true);
    ASSERT_TRUE(Click("btnInit"));
    const auto* events = memory.Last<evSearchEventInit>();
    ASSERT_NE(events, nullptr);
    // The answers are to go to the graphic manager, not to the window. The cast picks its
    // RtReactive base, so both sides compare the same base address.
    EXPECT_EQ(events->requester, static_cast<RtReactive*>(&graphic));
    EXPECT_EQ(events->startTime, 0u);
    EXPECT_EQ(events->endTime, 0u);
    EXPECT_EQ(events->searchFlag, 1);
    EXPECT_EQ(events->direction, 1);
    EXPECT_EQ(events->filter, 3u);
    EXPECT_FALSE(Prop("btnInit", "enabled"));
    EXPECT_TRUE(Prop("btnNext", "enabled"));
    EXPECT_TRUE(Prop("btnEnd", "enabled"));
    EXPECT_FALSE(Click("btnInit")) << "disabled while searching";
    ASSERT_TRUE(Click("btnNext"));
    ASSERT_NE(memory.Last<evSearchEventNext>(), nullptr);
    EXPECT_EQ(memory.Last<evSearchEventNext>()->requester, static_cast<RtReactive*>(&graphic));

    // The kind changed while searching: "Ende" ends the newly chosen kind.
    Number("rgpData", 4);
    // The kind is read at the click, not remembered from "Init". That is why an analysis end goes
    // out although an event search was started.
    ASSERT_TRUE(Click("btnEnd"));
    EXPECT_NE(memory.Last<evSearchAnalysisEnd>(), nullptr);
    EXPECT_EQ(memory.Last<evSearchEventEnd>(), nullptr);
    EXPECT_TRUE(Prop("btnInit", "enabled"));
    EXPECT_FALSE(Prop("btnNext", "enabled"));
    EXPECT_FALSE(Prop("btnEnd", "enabled"));

    // Analyse 3, descending, only the start zero: the end from the pickers.
    Flag("CheckBox1", false);
    Flag("CheckBox3", false);
    Number("rgpRichtung", 1);
    ASSERT_TRUE(Click("btnInit"));
    const auto* analysis = memory.Last<evSearchAnalysisInit>();
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->startTime, 0u);
    EXPECT_EQ(analysis->endTime, At(11, 30));
    EXPECT_EQ(analysis->searchFlag, 0);
    EXPECT_EQ(analysis->direction, 0);
    // Index 4 of rgpData arrives as analysis kind 2, which counts from zero.
    EXPECT_EQ(analysis->analysisKind, 2u);
    Click("btnNext");
    EXPECT_NE(memory.Last<evSearchAnalysisNext>(), nullptr);
    // Without this end btnInit would stay disabled, the next click on it would be refused, and
    // Last would still return the first round's event with its zero times.
    Click("btnEnd");

    // Both times from the pickers.
    Flag("CheckBox2", false);
    Number("rgpData", 1);
    Click("btnInit");
    EXPECT_EQ(memory.Last<evSearchEventInit>()->startTime, At(10, 0));
    EXPECT_EQ(memory.Last<evSearchEventInit>()->endTime, At(11, 30));
    EXPECT_TRUE(shown.empty());
}

TEST_F(TestFktsSearchTest, WithoutItsPartsOrWithBadNumbersNothingIsSentAndTheButtonsStay) {
    // A data search needs the history view's sample buffer; the fake memory has no view.
    Number("rgpData", 0);
    // Later counts are compared with this one, so anything received while the window was opened
    // does not matter.
    const std::size_t before = memory.ReceivedCount();
    Click("btnInit");
    EXPECT_EQ(memory.ReceivedCount(), before);
    EXPECT_TRUE(Prop("btnInit", "enabled"));
    // Checked before anything is sent.
    struct Case {
        const char* edit;
        const char* text;
        const char* message;
    } cases[] = {{"edDataCount", "801", "Anzahl must be 0 to 800."},
                 {"edDataGroup", "0", "Gruppe must be 1 to 10."},
                 {"edDataGroup", "11", "Gruppe must be 1 to 10."},
                 {"edDataCount", "12x", "'12x' is not a valid integer value"}};
    for (const Case& c : cases) {
        // Both fields go back to a valid 1 first, so each case has exactly one bad field and the
        // message can only come from it.
        Text("edDataCount", "1");
        Text("edDataGroup", "1");
        Text(c.edit, c.text);
        shown.clear();
        Click("btnInit");
        ASSERT_EQ(shown.size(), 1u) << c.text;
        EXPECT_EQ(shown[0].text, c.message);
    }
    EXPECT_EQ(memory.ReceivedCount(), before);

    // No curves screen, or no firmware: nothing at all.
    Number("rgpData", 1);
    graphic.dispCurves = nullptr;
    // The curves are put back straight after this click, so the next one fails for the lack of
    // firmware alone.
    Click("btnInit");
    graphic.dispCurves = &curves;
    firmware = false;
    Click("btnInit");
    EXPECT_EQ(memory.ReceivedCount(), before);
    EXPECT_TRUE(Prop("btnInit", "enabled"));
    EXPECT_FALSE(Prop("btnEnd", "enabled"));
}

}  // namespace

// The reactive standard window: the header's clock, user and memory items,
// and its small state chart driven through the framework's queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/screens/CStdWindow.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/FakeClock.hpp"

namespace {

// The tests drive a real standard window and read its header texts, its chart state and the
// counters this subclass adds. Refresh and Update count and then call the base class, so the
// window behaves as usual while its calls can be checked. The fixture starts the behaviour but
// leaves showing to each test, because the show message itself already updates the header. Header
// items are tested by calling the updates directly, the state chart by events and ticks.
class CountingWindow : public CStdWindow {
public:
    using CStdWindow::CStdWindow;
    int refreshes = 0, updates = 0, stops = 0, notices = 0;
    // While this is null PrepareNotice leaves the symbol text as it is, so a notice from an
    // earlier case has to be cleared separately.
    const char16_t* notice = nullptr;  // set as the symbol text by PrepareNotice
    void Refresh() override {
        ++refreshes;
        CStdWindow::Refresh();
    }
    void Update() override {
        ++updates;
        CStdWindow::Update();
    }
    void OnStopUpdate() override { ++stops; }
    void PrepareNotice() override {
        ++notices;
        if (notice) CBasicWindow::SetSymbolText(notice);
    }
};

class StdWindowTest : public ScreenTest {
protected:
    CountingWindow* window = nullptr;
    FakeClock clock;

    void SetUp() override {
        window = new CountingWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cStd", 0, nullptr);
        window->StartBehaviour();
        Pump(window);
    }
    // The fixture owns the window: it is taken out of the presentation manager without being
    // deleted there and then deleted here. That happens before the fixture's members go, so the
    // window never outlives the clock it was given.
    void TearDown() override {
        Pump(window);
        if (window->Parent()) tk.pm->Remove(window, false);
        delete window;
    }
    void Show() {
        tk.pm->Add(window, true);
        tk.PaintAll();
    }
    std::u16string Item(int index) { return TextOf(window->Header(index)); }
};

TEST_F(StdWindowTest, ClockItemBlinksItsLastColonFromTheFirstUpdateAfterAShow) {
    // Date and time are both in days, so their sum is one time stamp. The 30 seconds do not appear
    // in the item.
    clock.now = EncodeDateDays(2026, 3, 7) + EncodeTimeDays(9, 5, 30, 0);
    window->StoreItsIClock(&clock);
    Show();  // the show message updates at once
    EXPECT_EQ(Item(1), u"07.03.2026 09 05");
    window->Update();
    EXPECT_EQ(Item(1), u"07.03.2026 09:05");
    window->Update();
    EXPECT_EQ(Item(1), u"07.03.2026 09 05");
    // A new show starts with the colon blanked again.
    tk.pm->Remove(window, false);
    window->Update();
    EXPECT_EQ(Item(1), u"07.03.2026 09:05");
    Show();
    EXPECT_EQ(Item(1), u"07.03.2026 09 05");
}

// Without a clock the item shows a fixed time, and its colon stays through every update.
TEST_F(StdWindowTest, WithoutAClockTheDefaultTimeNeverBlinks) {
    Show();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Item(1), u"01.01.2005 00:00");
        window->Update();
    }
}

TEST_F(StdWindowTest, UserItemAlternatesNameAndIdEveryFourUpdates) {
    Show();
    CBasicWindow::SetUserManagementActive(true);
    // No user is set yet, so the item is empty. This update takes nothing from the cycle: the name
    // below still gets its full four updates.
    window->Update();
    EXPECT_EQ(Item(2), u"");
    CBasicWindow::SetUserLine(u"op7", u"Otto");
    std::vector<std::u16string> shown;
    for (int i = 0; i < 10; ++i) {
        window->Update();
        shown.push_back(Item(2));
    }
    // Four updates with the name, four with the ID, then the name again for the last two of the
    // ten.
    const std::vector<std::u16string> expected = {u"Otto",    u"Otto",    u"Otto",    u"Otto", u"ID: op7",
                                                  u"ID: op7", u"ID: op7", u"ID: op7", u"Otto", u"Otto"};
    EXPECT_EQ(shown, expected);
    CBasicWindow::SetUserManagementActive(false);
    window->Update();
    EXPECT_EQ(Item(2), u"Otto");  // not touched while the user management is off
}

TEST_F(StdWindowTest, MemoryItemCycle) {
    Show();
    // Without a notice the USB text takes the last five of every twelve updates. A notice alone
    // shows in four of every eight, starting with update 8. With both, twelve updates split into
    // three for the notice, four for the SD text and five for the USB text. An SD level out of
    // range becomes dashes, while a USB level out of range drops its text altogether.
    const struct {
        const char* name;
        int32_t sd, usb;
        const char16_t* notice;
        std::vector<int> noticeAt, usbAt;  // updates 1..24 that show the notice or the USB text
        std::u16string sdText, usbText;
    } cases[] = {
        {"SD only", 42, -1, nullptr, {}, {}, u"SD: 42% ", u""},
        {"USB stick", 42, 7, nullptr, {}, {8, 9, 10, 11, 12, 20, 21, 22, 23, 24}, u"SD: 42% ", u"USB: 7% "},
        {"no SD level", -1, -1, nullptr, {}, {}, u"SD: -- ", u""},
        {"SD level too high", 150, 7, nullptr, {}, {8, 9, 10, 11, 12, 20, 21, 22, 23, 24}, u"SD: -- ", u"USB: 7% "},
        {"USB level out of range", 42, 150, nullptr, {}, {}, u"SD: 42% ", u""},
        {"notice without USB", 42, -1, u"\uE009", {1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24}, {}, u"SD: 42% ", u""},
        {"notice with USB",
         42,
         7,
         u"\uE009",
         {1, 2, 3, 13, 14, 15},
         {8, 9, 10, 11, 12, 20, 21, 22, 23, 24},
         u"SD: 42% ",
         u"USB: 7% "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters are static and have already moved with the show and the case before.
        // Without the reset, update 1 would fall somewhere inside the cycle.
        CStdWindow::ResetTickCounters();
        CBasicWindow::SetSymbolText(u"");
        CBasicWindow::SetMediumFill(1, c.sd);
        CBasicWindow::SetMediumFill(2, c.usb);
        window->notice = c.notice;
        for (int update = 1; update <= 24; ++update) {
            // Called directly, so that one call is one step of this item and the rest of the
            // header stays out of it.
            window->UpdateMemoryItem();
            std::u16string expected = c.sdText;
            if (std::count(c.noticeAt.begin(), c.noticeAt.end(), update)) expected = c.notice;
            if (std::count(c.usbAt.begin(), c.usbAt.end(), update)) expected = c.usbText;
            EXPECT_EQ(Item(3), expected) << "update " << update;
        }
    }
}

// The show message updates the header once without a refresh, and the chart stays in Idle.
TEST_F(StdWindowTest, ShowUpdatesTheHeaderBeforeAnyStartUpdate) {
    EXPECT_EQ(window->State(), CStdWindow::ChartState::Idle);
    Show();
    EXPECT_EQ(window->updates, 1);
    EXPECT_EQ(window->refreshes, 0);
    EXPECT_EQ(Item(1), u"01.01.2005 00:00");
}

TEST_F(StdWindowTest, UpdatingChart) {
    Show();
    Send(window, new evStopUpdate);  // in Idle: nothing
    EXPECT_EQ(window->stops, 0);
    EXPECT_EQ(window->State(), CStdWindow::ChartState::Idle);
    Send(window, new evStartUpdate);
    EXPECT_EQ(window->refreshes, 1);
    EXPECT_EQ(window->State(), CStdWindow::ChartState::Updating);
    // Counts from here, since the show has already caused an update.
    const int shown = window->updates;
    Tick(window, 10);
    EXPECT_EQ(window->updates, shown + 1);
    // A second start redraws and restarts the period.
    Tick(window, 5);
    Send(window, new evStartUpdate);
    EXPECT_EQ(window->refreshes, 2);
    // Fourteen ticks have passed since the last update, but only nine since the second start. Had
    // the period not been restarted, an update would have come after the first five of these.
    Tick(window, 9);
    EXPECT_EQ(window->updates, shown + 1);
    Tick(window, 1);
    EXPECT_EQ(window->updates, shown + 2);
    // Hiding queues the stop to the window itself.
    tk.pm->Remove(window, false);
    // The removal only queues the stop, so the state changes when the queue is pumped.
    EXPECT_EQ(window->State(), CStdWindow::ChartState::Updating);
    Pump(window);
    EXPECT_EQ(window->State(), CStdWindow::ChartState::Idle);
    EXPECT_EQ(window->stops, 1);
    Tick(window, 20);
    EXPECT_EQ(window->updates, shown + 2);
}

TEST_F(StdWindowTest, ATimeoutAfterTheShutdownBeganEndsTheCycle) {
    Show();
    Send(window, new evStartUpdate);
    const int before = window->updates;
    // With the flag cleared, the next timeout leaves the cycle without an update, and later ticks
    // find no timer running.
    FireNotification();  // clears the shutdown-pending flag
    Tick(window, 10);
    EXPECT_EQ(window->updates, before);
    Tick(window, 30);
    EXPECT_EQ(window->updates, before);
    // Sets the flag again, so that a new start updates after its ten ticks as before.
    SetShutdownPending();
    Send(window, new evStartUpdate);
    Tick(window, 10);
    EXPECT_EQ(window->updates, before + 1);
}

}  // namespace

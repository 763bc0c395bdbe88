// The log screen over a real ring log: the row texts, newest on top, keys
// without wrap-around, "Delete" and "Update", and rebuilding on the next
// show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "firmware/core/CLog.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/screens/CDispLog.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/FakeClock.hpp"
#include "support/RecordingReceiver.hpp"
#include "support/SRAMImage.hpp"

namespace {

// Each test gets a zeroed 64 KiB image, a store over it and a log in that store. The members are
// built in this order and destroyed in reverse, so the log goes before the store it points to and
// the store before its image. Input is handed straight to the screen, and the tests look at rows
// and owner only after Pump.
class LogListTest : public ScreenTest {
protected:
    std::vector<uint8_t> image = std::vector<uint8_t>(64 * 1024, 0);
    CSRAMMgr store{std::make_unique<SRAMImage>(image)};
    CLog log{1, &store};
    FakeClock clock;
    RecordingReceiver owner;
    std::unique_ptr<CDispLog> screen;

    LogListTest() {
        screen = std::make_unique<CDispLog>(0, 0, 800, 480, GuiFrame::Flat, &layout, "cDispLog", 0, nullptr);
        screen->SetOwner(&owner);
        screen->StartBehaviour();
        Pump(screen.get());
    }
    ~LogListTest() override {
        // The screen belongs to this fixture, so it must leave the manager before reset destroys
        // it. A test that never opened it has no parent to leave.
        if (screen->Parent()) tk.pm->Remove(screen.get(), false);
        tk.Drain();
        Pump(screen.get());
        screen.reset();
    }
    void Write(int count) {
        for (int i = 0; i < count; ++i) log.Write(("Entry " + std::to_string(i)).c_str());
    }
    void Open() {
        screen->Show(&log, u"Error log");
        if (!screen->Parent()) tk.pm->Add(screen.get(), true);
        Send(screen.get(), new evStartUpdate);
        tk.PaintAll();
    }
    std::vector<std::u16string> Prefixes() const {
        std::vector<std::u16string> out;
        // The cast holds only for client rows: NonClient children of the list are no CDispLogItem
        // and must be skipped first.
        for (GuiThing* t = screen->List()->FirstChild(); t; t = t->Next())
            if (!t->HasStatus(GuiStatus::NonClient)) out.push_back(static_cast<CDispLogItem*>(t)->Prefix());
        return out;
    }
    int SelectedIndex() const { return screen->List()->SelectedIndex(); }
    void Key(uint16_t key, uint16_t type) {
        GuiMessage m = KeyMessage(key, 0, type);
        m.Target = screen.get();
        screen->Message(&m);
        Pump(screen.get());
    }
};

TEST_F(LogListTest, RowsShowNumberDateAndTextNewestOnTopAndSelected) {
    Write(257);  // running numbers 0..256: the ring keeps the last hundred
    Open();
    const std::vector<std::u16string> prefixes = Prefixes();
    ASSERT_EQ(prefixes.size(), 100u);
    // The number is four hex digits: the newest entry, 256, is 0x100, and 255 below it is 00FF.
    // Dashes stand for the time, as the log has no clock yet.
    EXPECT_EQ(prefixes[0], u"0100   ----: ");
    EXPECT_EQ(prefixes[1], u"00FF   ----: ");
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_TRUE(screen->Row(0).IsTwoLine());
    EXPECT_EQ(std::u16string(static_cast<CDispLogItem*>(screen->List()->GetSelected())->Text()), u"Entry 256");
    EXPECT_EQ(TextOf(screen->Header(0)), u"Error log");
    const char16_t* keys[4] = {u"Esc", u"Delete", u"Update", u""};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TextOf(screen->SoftKey(i)), keys[i]);
    // With a clock the entries carry their date and time.
    log.StoreItsIClock(&clock);
    // Date and time of day add up to one count of days. The entry written next is number 257,
    // hence 0101 below.
    clock.now = EncodeDateDays(2026, 12, 15) + EncodeTimeDays(10, 20, 30, 0);
    log.Write("Stamped");
    screen->Show(&log, u"Error log");
    EXPECT_EQ(Prefixes()[0], u"0101   2026.12.15 10:20:30: ");
    tk.PaintAll();
    ExpectScreenGolden(tk, "log_list.bmp");
}

TEST_F(LogListTest, KeysMoveWithoutWrapAndEscapeReturns) {
    Write(3);
    Open();
    Key(GuiKey::Up, GuiMsg::KeyDown);
    EXPECT_EQ(SelectedIndex(), 0);
    // Three steps down from row 0 of three rows: to 1, to 2, and the last one stays at 2. Right
    // moves like Down, and Left like Up.
    Key(GuiKey::Down, GuiMsg::KeyDown);
    Key(GuiKey::Right, GuiMsg::KeyDown);
    Key(GuiKey::Down, GuiMsg::KeyDown);
    EXPECT_EQ(SelectedIndex(), 2);
    Key(GuiKey::Left, GuiMsg::KeyDown);
    EXPECT_EQ(SelectedIndex(), 1);
    Key(GuiKey::Enter, GuiMsg::KeyUp);
    EXPECT_EQ(owner.ReceivedCount(), 0u);
    Key(GuiKey::Escape, GuiMsg::KeyUp);
    // F1 is the soft key "Esc" and reports the same event as the Escape key, so two equal ids are
    // expected.
    Key(GuiKey::F1, GuiMsg::KeyUp);
    EXPECT_EQ(owner.ReceivedIds(),
              (std::vector<int16_t>{evReturnToLastVisualisation::kId, evReturnToLastVisualisation::kId}));
    Key(GuiKey::F1 + 3, GuiMsg::KeyUp);  // the blank key
    EXPECT_EQ(owner.ReceivedCount(), 2u);
}

TEST_F(LogListTest, DeleteEmptiesTheLogAndUpdateShowsOnlyNewEntries) {
    Write(5);
    Open();
    Key(GuiKey::F1 + 1, GuiMsg::KeyUp);
    EXPECT_TRUE(Prefixes().empty());
    Key(GuiKey::F1 + 2, GuiMsg::KeyUp);
    EXPECT_TRUE(Prefixes().empty());
    log.Write("After the delete");
    Key(GuiKey::F1 + 2, GuiMsg::KeyUp);
    ASSERT_EQ(Prefixes().size(), 1u);
    // Entries 0 to 4 were deleted, yet the numbering goes on with 5 and doesn't restart.
    EXPECT_EQ(Prefixes()[0].substr(0, 4), u"0005");
}

TEST_F(LogListTest, HidingClearsTheRowsAndTheNextShowReadsTheLogAgain) {
    Write(2);
    Open();
    tk.pm->Remove(screen.get(), false);
    GuiMessage hide(screen.get(), GuiMsg::Hide);
    screen->Message(&hide);
    Pump(screen.get());
    EXPECT_EQ(screen->UsedCount(), 0);
    log.Write("Meanwhile");
    Open();
    EXPECT_EQ(Prefixes().size(), 3u);
    // Row counts in the order of filling, not from the top of the display: the newest of three
    // entries is Row(2).
    EXPECT_EQ(std::u16string(screen->Row(2).Text()), u"Meanwhile");
}

}  // namespace

// The brightness and display-test window, the two service test windows and
// the graphic manager's part in them: the grid of colours, the value that
// goes to the display driver and survives a restart, the keys, the wheel
// and the soft keys of both modes, and the way back.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/core/ScreenshotRequest.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CDeleteMemory.hpp"
#include "firmware/screens/CDigitalIOTest.hpp"
#include "firmware/screens/CDisplayTest.hpp"
#include "firmware/screens/CEditContrast.hpp"
#include "firmware/screens/CMessageDlg2.hpp"
#include "firmware/screens/GraphicSysMgrFixture.hpp"
#include "firmware/screens/IDisplay_Fkts.hpp"
#include "firmware/screens/SnapshotTestSupport.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMessageList.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace {

// Checks that a brightness change from a key, the wheel or a soft key reaches the display driver
// at once, that the test mode leaves the driver alone, and that leaving a window asks the owner
// for the last visualisation. The first fixture drives one CEditContrast directly: Open sets the
// mode and starts the update, Key and Wheel deliver messages, and results are read from the value
// field, the fake driver and the events the fake owner received. The second runs the real graphic
// manager over fake storage; there Running must come before anything is sent or read.
class FakeDisplay : public IDisplay_Fkts {
public:
    std::uint8_t brightness = 70;
    // Each value handed to SetBrightness, in order. An empty list proves that nothing was written,
    // which brightness alone could not show, as writing the same value again leaves it unchanged.
    std::vector<int> applied;
    std::uint8_t GetBrightness() override { return brightness; }
    std::uint8_t GetContrast() override { return 131; }
    bool IsReady() override { return true; }
    void GetVersion(char* buffer) override { buffer[0] = 0; }
    void SetBrightness(std::uint8_t value) override {
        brightness = value;
        applied.push_back(value);
    }
    void SetContrast(std::uint8_t) override {}
};

// Turns each UTF-16 unit into one char on its own, so the result is exact for ASCII only. The
// digits and English titles compared here stay within that.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class EditContrastTest : public ScreenTest {
protected:
    FakeGraphicSysMgr owner;
    FakeDisplay display;
    std::unique_ptr<CEditContrast> screen;

    // Owner and driver are linked before the behaviour starts, so whatever the window does from
    // then on finds both.
    void SetUp() override {
        screen = std::make_unique<CEditContrast>(0, 0, 800, 480, 1, &layout, "cEditContrast", 0, nullptr);
        screen->SetOwner(&owner);
        screen->SetDisplay(&display);
        ASSERT_TRUE(screen->StartBehaviour());
        tk.pm->Add(screen.get(), true);
    }
    // Messages and events still queued for the window are worked off before it is destroyed, or
    // they would be delivered to a dead object. Remove must leave the window alive, because
    // reset() deletes it afterwards.
    void TearDown() override {
        tk.Drain();
        tk.pm->Remove(screen.get(), false);
        Pump(screen.get());
        screen.reset();
    }
    // The mode is set before the update starts. The owner's record is cleared last, so Returns
    // counts from the opened window on and not what opening it sent.
    void Open(std::uint8_t mode) {
        screen->SetMode(mode);
        Send(screen.get(), new evStartUpdate());
        tk.Drain();
        owner.ClearReceived();
    }
    std::string Field() const { return Narrow(TextOf(screen->ValueField())); }
    // The payload is a signed number of steps: 3 raises the brightness by 3, -2 lowers it by 2.
    void Wheel(std::int32_t payload) {
        GuiMessage m(screen.get(), GuiMsg::Wheel);
        m.SetValue(payload);
        screen->Message(&m);
        tk.Drain();
    }
    // Delivers the key straight to the window, whatever has the focus. The type matters: the tests
    // send Up and Down as KeyDown, but Enter, Escape and the soft keys as KeyUp.
    void Key(std::uint16_t key, std::uint16_t type) {
        GuiMessage m = KeyMessage(key, 0, type);
        m.Target = screen.get();
        screen->Message(&m);
        tk.Drain();
    }
    std::vector<std::int32_t> SoftKeys() const {
        std::vector<std::int32_t> codes;
        for (int i = 0; i < 4; ++i) codes.push_back(screen->SoftKeyCode(i));
        return codes;
    }
    // A running total since the owner's record was last cleared, so a test that leaves several
    // times without a new Open sees 1, 2, 3 and so on.
    std::size_t Returns() const {
        std::size_t n = 0;
        for (std::int16_t id : owner.ReceivedIds()) n += id == evReturnToLastVisualisation::kId;
        return n;
    }
};

}  // namespace

TEST_F(EditContrastTest, TheGridShowsEveryColourNumbered) {
    Open(CEditContrast::kDisplayTest);
    EXPECT_EQ(screen->GridOrigin().X, 8);
    EXPECT_EQ(screen->GridOrigin().Y, 35);
    EXPECT_EQ(screen->CellWidth(), 49);
    EXPECT_EQ(screen->CellHeight(), 20);
    // The samples take both ends of the palette and cells inside it. Colour 17 is column 1 of row
    // 1, so its cell starts at (57, 55); colour 255 is column 15 of row 15 and starts at (743,
    // 335), which keeps the last cell inside 800 by 480. The fill is read at x + 45, to the right
    // of the number.
    for (const int colour : {0, 1, 17, 128, 254, 255}) {
        const int x = 8 + (colour % 16) * 49;
        const int y = 35 + (colour / 16) * 20;
        EXPECT_EQ(Pixel(x + 45, y + 10), colour) << colour;
        // The number in colour 15 at (x + 8, y + 2).
        bool numbered = false;
        for (int dy = 2; dy < 18 && !numbered; ++dy)
            for (int dx = 8; dx < 20 && !numbered; ++dx) numbered = Pixel(x + dx, y + dy) == 15;
        EXPECT_EQ(numbered, colour != 15) << colour;
        // The row just above the number must be plain fill, starting one pixel inside the cell.
        for (int dx = 0; dx < 8; ++dx) EXPECT_EQ(Pixel(x + dx + 1, y + 1), colour) << colour;
    }
}

TEST_F(EditContrastTest, TheFieldShowsTheDriversBrightnessWithinItsRange) {
    // The driver's value is shown as it is from 1 to 100. Outside that range, at 0 or from 101 up,
    // the field falls back to 100.
    const struct {
        std::uint8_t stored;
        const char* shown;
    } cases[] = {{0, "100"}, {1, "1"}, {42, "42"}, {100, "100"}, {101, "100"}, {255, "100"}};
    for (const auto& c : cases) {
        display.brightness = c.stored;
        Open(CEditContrast::kBrightness);
        EXPECT_EQ(Field(), c.shown) << int{c.stored};
    }
    // Without a driver the field starts at 100 and changes are not applied.
    screen->ClearDisplay();
    // Drops what the cases above may have applied, so the empty list at the end speaks for the
    // part without a driver.
    display.applied.clear();
    Open(CEditContrast::kBrightness);
    EXPECT_EQ(Field(), "100");
    // With a driver these two inputs would take the field to 99 and then to 96.
    Key(GuiKey::Down, GuiMsg::KeyDown);
    Wheel(-3);
    EXPECT_EQ(Field(), "100");
    EXPECT_TRUE(display.applied.empty());
}

TEST_F(EditContrastTest, KeysWheelAndSoftKeysChangeTheBrightnessAtOnce) {
    display.brightness = 50;
    Open(CEditContrast::kBrightness);
    EXPECT_EQ(SoftKeys(), (std::vector<std::int32_t>{1005, 1029, 1028, 0}));
    EXPECT_EQ(Narrow(TextOf(screen->Header(0))), "Adjust brightness");
    // The steps build on each other, so their order counts: 50, 51, 50, 53, 51, 52, 51. Then 51 +
    // 70 is held at 100 and the low end is held at 1. INT_MIN is the hard case, because its
    // absolute value does not fit an int.
    const struct {
        const char* what;
        std::uint16_t key;  // 0: the wheel; F1.. a soft key
        std::int32_t wheel;
        int expected;
    } steps[] = {
        {"up", GuiKey::Up, 0, 51},
        {"down", GuiKey::Down, 0, 50},
        {"wheel +3", 0, 3, 53},
        {"wheel -2", 0, -2, 51},
        {"+ soft key", GuiKey::F1 + 2, 0, 52},
        {"- soft key", GuiKey::F1 + 1, 0, 51},
        {"wheel far forward", 0, 70, 100},
        {"up at the top", GuiKey::Up, 0, 100},
        {"wheel INT_MIN", 0, INT_MIN, 1},
        {"down at the bottom", GuiKey::Down, 0, 1},
    };
    for (const auto& s : steps) {
        if (s.key == 0) {
            Wheel(s.wheel);
        } else {
            // Soft keys act on release and the arrows on press; the comparison relies on the arrow
            // codes lying below F1.
            Key(s.key, s.key >= GuiKey::F1 ? GuiMsg::KeyUp : GuiMsg::KeyDown);
        }
        EXPECT_EQ(Field(), std::to_string(s.expected)) << s.what;
        // Field and driver are compared after each step, which shows that a change needs no
        // confirmation with OK.
        EXPECT_EQ(display.brightness, s.expected) << s.what;
    }
    EXPECT_EQ(Returns(), 0u);
}

TEST_F(EditContrastTest, TheDisplayTestChangesNothingAndOnlyReturns) {
    display.brightness = 50;
    Open(CEditContrast::kDisplayTest);
    EXPECT_EQ(SoftKeys(), (std::vector<std::int32_t>{1005, 0, 0, 0}));
    EXPECT_EQ(Narrow(TextOf(screen->Header(0))), "Display test");
    // In this mode the field is taken out of the window, not just left blank; its parent tells the
    // two apart.
    EXPECT_EQ(screen->ValueField()->Parent(), nullptr);
    Key(GuiKey::Up, GuiMsg::KeyDown);
    Key(GuiKey::Down, GuiMsg::KeyDown);
    Wheel(5);
    // The keys that lower and raise in the brightness mode have code 0 here and must do nothing.
    Key(GuiKey::F1 + 1, GuiMsg::KeyUp);
    Key(GuiKey::F1 + 2, GuiMsg::KeyUp);
    EXPECT_TRUE(display.applied.empty());
    EXPECT_EQ(Returns(), 0u);
    Key(GuiKey::F1, GuiMsg::KeyUp);
    EXPECT_EQ(Returns(), 1u);
    // Back to the brightness mode the field and its spin button come back.
    Open(CEditContrast::kBrightness);
    EXPECT_EQ(screen->ValueField()->Parent(), screen.get());
    EXPECT_EQ(Field(), "50");
}

TEST_F(EditContrastTest, OkEnterEscapeAndEscReturnToTheLastVisualisation) {
    Open(CEditContrast::kBrightness);
    screen->OkButton()->SendSignal(4);
    tk.Drain();
    EXPECT_EQ(Returns(), 1u);
    Key(GuiKey::Enter, GuiMsg::KeyUp);
    EXPECT_EQ(Returns(), 2u);
    Key(GuiKey::Escape, GuiMsg::KeyUp);
    EXPECT_EQ(Returns(), 3u);
    Key(GuiKey::F1, GuiMsg::KeyUp);
    EXPECT_EQ(Returns(), 4u);
    // Leaving by any of these four ways writes nothing to the driver.
    EXPECT_TRUE(display.applied.empty());
}

TEST_F(EditContrastTest, ServiceTestWindowsOnlyAskForTheLastVisualisation) {
    std::unique_ptr<CStdWindow> windows[] = {
        std::make_unique<CDigitalIOTest>(0, 0, 800, 480, 1, &layout, "cDigitalIOTest", 0, nullptr),
        std::make_unique<CDisplayTest>(0, 0, 800, 480, 1, &layout, "cDisplayTest", 0, nullptr)};
    for (auto& window : windows) {
        window->SetOwner(&owner);
        ASSERT_TRUE(window->StartBehaviour());
        // Cleared after the start, so the count below belongs to this window's keys alone; both
        // windows share one owner.
        owner.ClearReceived();
        tk.pm->Add(window.get(), true);
        // Up and Down are sent first and must add nothing: the expected 2 comes from Enter and
        // Escape.
        for (const std::uint16_t key : {GuiKey::Up, GuiKey::Down}) {
            GuiMessage m = KeyMessage(key, 0, GuiMsg::KeyDown);
            window->Message(&m);
        }
        for (const std::uint16_t key : {GuiKey::Enter, GuiKey::Escape}) {
            GuiMessage m = KeyMessage(key, 0, GuiMsg::KeyUp);
            window->Message(&m);
        }
        tk.Drain();
        EXPECT_EQ(Returns(), 2u) << window->Name();
        tk.pm->Remove(window.get(), false);
        Pump(window.get());
        // An owner that is no graphic manager, or none, is left alone.
        window->SetOwner(nullptr);
        window.reset();
    }
}

// ---- The graphic manager's part ----------------------------------------------------

namespace {

class ScreenServicesManagerTest : public GraphicPartsTest {
protected:
    FakeStorageSysMgr storage;
    MediumFiles internal, sd{false}, usb{false};
    FakeMessageList messages;

    // The storage manager is filled and linked before the parts are made, because the deletion
    // flow is expected to hold exactly this one.
    void Running() {
        storage.itsIFileSystem.Add(&internal);
        storage.itsIFileSystem.Add(&sd);
        storage.itsIFileSystem.Add(&usb);
        main.StoreItsIStorageSysMgr(&storage);
        storageManager = &storage;
        MakeWithParts();
        RunFirmware();
        RegisterMessageList(&messages);  // the manager's list took the messages over
        ASSERT_NE(manager->GetEditContrast(), nullptr);
        ASSERT_NE(manager->GetDeleteMemory(), nullptr);
    }
    // The manager goes first, while the storage and the messages it uses still exist. Members of
    // this class die before those of the base, so leaving it to the base would be too late. The
    // screenshot request is shared by the whole process and is put back to 0 for the next test.
    ~ScreenServicesManagerTest() override {
        manager.reset();
        main.StoreItsIStorageSysMgr(nullptr);
        ScreenshotRequest().store(0);
    }
    // The manager handles the event first and may send on to the window, so the window's own queue
    // is worked off after it.
    void Show(RtEvent* event) {
        SendManager(event);
        Pump(manager->GetEditContrast());
        tk.Drain();
    }
};

}  // namespace

TEST_F(ScreenServicesManagerTest, TheMenusOpenTheBrightnessWindowAndTheDisplayTest) {
    Running();
    CEditContrast* window = manager->GetEditContrast();
    EXPECT_NE(window->GetDisplay(), nullptr);
    const struct {
        RtEvent* event;
        std::uint32_t screenNumber;
        std::uint8_t mode;
        const char* title;
    } cases[] = {{new evShowEditBrightness(), CGraphicSysMgr::kScreenBrightness, 1, "Adjust brightness"},
                 {new evShowDisplayTest(), CGraphicSysMgr::kScreenDisplayTest, 2, "Display test"}};
    for (const auto& c : cases) {
        Show(c.event);
        // Both menu lines open the same window object; only its mode, title and the screen number
        // differ.
        EXPECT_EQ(manager->GetShownWindow(), window);
        EXPECT_EQ(manager->GetActiveWindow(), window);
        EXPECT_EQ(manager->GetVar()->screenNumber, c.screenNumber);
        EXPECT_EQ(window->GetMode(), c.mode);
        EXPECT_EQ(Narrow(TextOf(window->Header(0))), c.title);
        // Leaving brings the last display back.
        window->OnEscape();
        Step();
        Pump(window);
        EXPECT_NE(manager->GetShownWindow(), window);
    }
}

// The brightness the user sets is the display driver's, kept in its
// persistent block over a restart.
TEST_F(ScreenServicesManagerTest, ABrightnessSetInTheWindowSurvivesARestart) {
    Running();
    Show(new evShowEditBrightness());
    CEditContrast* window = manager->GetEditContrast();
    const int before = window->GetDisplay()->GetBrightness();
    window->OnUp();
    window->OnRight(3);
    // OnUp adds 1 and OnRight(3) adds 3, from the value the window starts with. A stored 70 gives
    // 74, 98 is held at 100, and 0 counts as 100 and stays there.
    const int set = std::min(100, (before == 0 || before > 100 ? 100 : before) + 4);
    EXPECT_EQ(window->GetDisplay()->GetBrightness(), set);
    // The first manager is gone before the store restarts, so the value read below can only come
    // from the persistent block.
    manager.reset();
    RestartStore();
    MakeWithParts();
    ASSERT_NE(manager->GetEditContrast(), nullptr);
    EXPECT_EQ(manager->GetEditContrast()->GetDisplay()->GetBrightness(), set);
}

TEST_F(ScreenServicesManagerTest, TheMenuStartsTheDeletionQuestions) {
    Running();
    CDeleteMemory* flow = manager->GetDeleteMemory();
    EXPECT_EQ(flow->GetGraphicSysMgr(), manager.get());
    EXPECT_EQ(flow->GetItsIStorageSysMgr(), &storage);
    EXPECT_EQ(flow->GetItsIMeasurementSysMgr(), &measurementManager);
    EXPECT_EQ(flow->GetItsIProgressDlg(), manager->GetItsIProgressDlg());
    SendManager(new evShowDeleteMemory());
    Pump(flow);
    tk.Drain();
    EXPECT_EQ(flow->GetState(), CDeleteMemory::State::Asking);
    ASSERT_NE(flow->GetMessageBox(), nullptr);
    EXPECT_EQ(flow->GetMessageBox()->Parent(), tk.pm);
    // Answering No must end the flow and bring it back to Idle.
    flow->GetMessageBox()->Button(CMessageDlg::kNoId)->SendSignal(4);
    tk.Drain();
    Pump(flow);
    EXPECT_EQ(flow->GetState(), CDeleteMemory::State::Idle);
}

TEST_F(ScreenServicesManagerTest, TheSoftKeyAndTheMenuRequestTakeAPicture) {
    Running();
    usb.usedPercent = 5;
    CBasicWindow::SetUSBPresent(true);
    SendManager(new evSoftKey(9));
    EXPECT_EQ(usb.files.size(), 1u);
    ASSERT_EQ(messages.ReceivedCount(), 1u);
    EXPECT_EQ(usb.usedBytes, 385078);
    // The operating menu's line only asks; the picture comes when the main
    // menu closes.
    usb.files.clear();
    manager->SnapshotIfEnabled();
    EXPECT_TRUE(usb.files.empty());
    // One request gives one picture: taking it sets the request back to 0, so the next closing of
    // the menu takes none.
    ScreenshotRequest().store(1);
    manager->SnapshotIfEnabled();
    EXPECT_EQ(usb.files.size(), 1u);
    EXPECT_EQ(ScreenshotRequest().load(), 0);
    // The service command's road posts nothing.
    messages.ClearReceived();
    usb.files.clear();
    EXPECT_TRUE(manager->SaveSnapshot(0));
    EXPECT_EQ(usb.files.size(), 1u);
    EXPECT_EQ(messages.ReceivedCount(), 0u);
    // A medium that reports -1 per cent used makes the snapshot fail, and the caller is told by
    // the result.
    usb.usedPercent = -1;
    EXPECT_FALSE(manager->SaveSnapshot(0));
}

TEST_F(ScreenServicesManagerTest, ATestWindowThatGoesLeavesTheManagersLinks) {
    Running();
    ASSERT_NE(manager->GetDigitalIOTest(), nullptr);
    ASSERT_NE(manager->GetDisplayTest(), nullptr);
    EXPECT_EQ(manager->GetDigitalIOTest()->GetOwner(), static_cast<RtReactive*>(manager.get()));
    // The window is deleted behind the manager's back. The manager's pointer must become null, or
    // its own clean-up would meet a dead object; the other test window's link stays.
    delete manager->GetDigitalIOTest();
    EXPECT_EQ(manager->GetDigitalIOTest(), nullptr);
    EXPECT_NE(manager->GetDisplayTest(), nullptr);
}

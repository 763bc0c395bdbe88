// The help window: its title and help texts, the entry helps of selection
// parameters, OK and the automatic close after sixty idle timer periods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CHelp.hpp"
#include "firmware/screens/CMemo.hpp"
#include "firmware/screens/IHelpMenu.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "gui-toolkit/GuiIcon.hpp"
#include "support/RecordingReceiver.hpp"

namespace {

using vt::params::kEnglish;

// Stands in for the menu that owns the help window and records what the window does to it.
// Visibility calls go into a vector, and events arrive through the RecordingReceiver base, so a
// test can check both after the window closes.
class FakeMenu : public IHelpMenu, public RecordingReceiver {
public:
    // Keeps each call in order, so {true, false} proves one showing followed by one hiding, which
    // a single flag could not.
    std::vector<bool> visible;
    GuiThing* window = nullptr;
    CHelp* help = nullptr;
    void SetHelpVisible(bool shown) override { visible.push_back(shown); }
    GuiThing* GetWindowPart() override { return window; }
    // Handing out this object itself makes events sent to the menu land in the recorder that
    // ReceivedIds() reads.
    RtReactive* GetReactivePart() override { return this; }
    void StoreHelp(CHelp* value) override { help = value; }
};

// A selection list of four entries; the third has no help, the value of the
// fourth is 0xFFFF.
const uint16_t kValues[] = {10, 20, 30, 0xFFFF};
const char16_t* const kTexts[] = {u"Alpha", u"Beta", u"Gamma", u"Delta"};
// Runs parallel to kValues and kTexts: index i in all three arrays describes the same entry, so
// they must keep the same length and order.
const char16_t* const kHelps[] = {u"First entry.", u"Second entry.", u"", u"Never."};

vt::params::ListDesc MakeList() {
    vt::params::ListDesc list{};
    list.count = 4;
    list.values = kValues;
    // Each language gets the same rows, so the results do not depend on which language a test asks
    // for.
    for (int l = 0; l < vt::params::kLanguageCount; ++l) {
        list.text[l] = kTexts;
        list.help[l] = kHelps;
    }
    return list;
}

// Only the pointer to the help text is handed to the record, so a caller's string has to outlive
// its use. The default type makes the record a selection; passing another type shows that the
// entry list is then ignored.
vt::params::Record MakeRecord(const char16_t* help, uint8_t type = vt::params::kListValue) {
    vt::params::Record record{};
    record.kind = vt::params::RecordKind::Parameter;
    record.type = type;
    record.list = 0;
    for (int l = 0; l < vt::params::kLanguageCount; ++l) record.help.text[l] = help;
    return record;
}

// Returning 0 refuses an entry and any other result admits it.
uint16_t RefuseTwenty(uint16_t, uint16_t value) { return value == 20 ? 0 : 1; }
// Supplies its own name for value 10 only. "Alpha (own)" has 11 characters, so with the terminator
// it needs a capacity of 12; for a smaller buffer or another value it returns nullptr and leaves
// the buffer untouched.
const char16_t* NameTen(uint16_t, uint16_t value, uint16_t capacity, char16_t* buffer) {
    if (value != 10 || capacity < 12) return nullptr;
    std::u16string(u"Alpha (own)").copy(buffer, 11);
    buffer[11] = u'\0';
    return buffer;
}

class HelpTest : public ScreenTest {
protected:
    CBasicWindow* screen = nullptr;
    CBasicWindow* behind = nullptr;
    CHelp* help = nullptr;
    FakeMenu menu;

    void SetUp() override {
        screen = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0);
        tk.pm->Add(screen, true);
        behind = screen;
        // The window receives the address of the pointer, not the screen itself, so the fixture
        // member must live as long as the window.
        help = new CHelp(760, 420, 400, 300, &format, &behind, "cMenu->cHelp", 0);
    }
    void TearDown() override {
        // Pending messages are worked off while the window and screen still exist; the window is
        // then deleted before the screen it was shown over.
        tk.Drain();
        delete help;
        // Holds trivially where no menu was set. After SetMenu() it requires the destructor to
        // withdraw the pointer stored in the menu, which would otherwise dangle.
        EXPECT_EQ(menu.help, nullptr);
        tk.pm->Remove(screen, false);
        delete screen;
    }
    std::u16string Built(const vt::params::Record& record, const vt::params::ListDesc* list,
                         const vt::params::ParamHandlers* handlers) {
        // One element more than the longest help, for the terminator. The buffer starts
        // uninitialised and is returned as a string up to that terminator, so BuildParamHelp() has
        // to write one even when there is no help.
        char16_t out[CHelp::kHelpLength + 1];
        CHelp::BuildParamHelp(record, list, handlers, kEnglish, out);
        return out;
    }
    // Delivers timer messages straight to the window, so sixty periods pass without any real
    // waiting.
    void TimerPeriods(int n) {
        for (int i = 0; i < n; ++i) {
            GuiMessage timer(help, GuiMsg::Timer);
            timer.Param = CHelp::kTimerId;
            help->Message(&timer);
        }
    }
    void KeyDown() {
        GuiMessage key = KeyMessage(GuiKey::Down);
        key.Target = help;
        help->Message(&key);
    }
};

TEST_F(HelpTest, EntryHelpsOfASelection) {
    const vt::params::ListDesc list = MakeList();
    const vt::params::Record record = MakeRecord(u"Chooses.");
    vt::params::ParamHandlers handlers;
    handlers.isEntryAllowed = RefuseTwenty;
    handlers.getEntryText = NameTen;
    vt::params::ListDesc noHelp = list;
    // Clears the row pointer of each language in the copy only; the shared kHelps array and the
    // original list stay as they were.
    for (auto& row : noHelp.help) row = nullptr;
    const struct {
        const char* name;
        const vt::params::Record record;
        const vt::params::ListDesc* list;
        const vt::params::ParamHandlers* handlers;
        std::u16string expected;
    } cases[] = {
        {"no handlers", record, &list, nullptr, u"Chooses.\n\n\"Alpha\": First entry.\n\n\"Beta\": Second entry."},
        {"refused entry and own name", record, &list, &handlers, u"Chooses.\n\n\"Alpha (own)\": First entry."},
        {"list without entry help", record, &noHelp, &handlers, u"Chooses."},
        {"not a selection", MakeRecord(u"Number.", vt::params::kI16), &list, nullptr, u"Number."},
        {"no help at all", MakeRecord(nullptr), nullptr, nullptr, u""},
    };
    // Without handlers, Gamma drops out for lack of help and Delta despite having one, because of
    // its value 0xFFFF. With handlers, 20 is refused too, leaving only Alpha under its own name.
    for (const auto& c : cases) EXPECT_EQ(Built(c.record, c.list, c.handlers), c.expected) << c.name;
}

TEST_F(HelpTest, HelpIsCutAt1500AlsoInsideAnEntry) {
    // The first entry adds two line breaks, "Alpha" in quotes, a colon and a space, 11 characters
    // in all. 1488 + 11 = 1499 leaves room for just one letter of the entry's help, the F.
    const std::u16string own(1488, u'h');
    const vt::params::ListDesc list = MakeList();
    const vt::params::Record record = MakeRecord(own.c_str());
    const std::u16string built = Built(record, &list, nullptr);
    EXPECT_EQ(built.size(), 1500u);
    EXPECT_EQ(built, own + u"\n\n\"Alpha\": F");
}

TEST_F(HelpTest, TitleAndShowing) {
    const vt::params::Record node = [] {
        vt::params::Record r = MakeRecord(u"Node help.");
        r.kind = vt::params::RecordKind::Node;
        return r;
    }();
    help->SetMenu(&menu);
    EXPECT_EQ(menu.help, help);
    menu.window = screen;
    const std::u16string item(100, u'i');
    help->ShowHelp(false, vt::params::SetupModule(), node, nullptr, item.c_str(), kEnglish);
    // The title holds 72 characters: the prefix takes 6, so 66 of the 100 characters of the item
    // name remain.
    EXPECT_EQ(std::u16string(help->TitleText()), u"Help: " + std::u16string(66, u'i'));
    EXPECT_EQ(TextOf(help->Title()), help->TitleText());
    EXPECT_EQ(std::u16string(help->HelpText()), u"Node help.");
    EXPECT_EQ(menu.visible, std::vector<bool>{true});
    EXPECT_EQ(help->Parent(), tk.pm);
    EXPECT_EQ(help->Full, help->SmallLayout().dialog);
    EXPECT_EQ(help->GetButtonSet(), CMessageDlg::kOk);
    EXPECT_EQ(help->Icon()->Parent(), help);
    // OK closes, clears the flag and tells the menu.
    help->Button(CMessageDlg::kOkId)->SendSignal(4);
    // The button's signal takes effect through the queue, so the window is checked only after
    // draining it.
    tk.Drain();
    EXPECT_NE(help->Parent(), tk.pm);
    EXPECT_EQ(menu.visible, (std::vector<bool>{true, false}));
    EXPECT_EQ(menu.ReceivedIds(), std::vector<int16_t>{evHelpClose::kId});
}

TEST_F(HelpTest, ClosesAfterSixtyIdlePeriods) {
    help->SetMenu(&menu);
    const vt::params::Record node = MakeRecord(u"Node help.");
    help->ShowHelp(false, vt::params::SetupModule(), node, nullptr, u"Item", kEnglish);
    EXPECT_EQ(tk.queue->TimerCount(), 1);
    TimerPeriods(59);
    KeyDown();  // a key restarts the count
    // By now 118 periods have passed in total, yet only 59 since the key, so the window must still
    // be open.
    TimerPeriods(59);
    GuiMessage release = KeyMessage(GuiKey::Down, 0, GuiMsg::KeyUp);
    release.Target = help;
    help->Message(&release);  // releasing a key alone does not
    EXPECT_EQ(help->Parent(), tk.pm);
    EXPECT_TRUE(menu.ReceivedIds().empty());
    // This is the sixtieth period since the key press. Had the release restarted the count, the
    // window would stay open here.
    TimerPeriods(1);
    EXPECT_NE(help->Parent(), tk.pm);
    EXPECT_EQ(menu.ReceivedIds(), std::vector<int16_t>{evAutoCloseHelp::kId});
    EXPECT_EQ(menu.visible, (std::vector<bool>{true, false}));
    // Closing must also give back the timer that showing the window started.
    EXPECT_EQ(tk.queue->TimerCount(), 0);
    // A wheel step counts as a key.
    menu.ClearReceived();
    // The same window object is shown again after its automatic close, so the count has to begin
    // afresh.
    help->ShowHelp(false, vt::params::SetupModule(), node, nullptr, u"Item", kEnglish);
    TimerPeriods(30);
    GuiMessage wheel(help, GuiMsg::Wheel);
    wheel.SetValue(1);
    help->Message(&wheel);
    // 30 + 59 = 89 periods since showing would be past the limit if the wheel step had not
    // restarted the count.
    TimerPeriods(59);
    EXPECT_EQ(help->Parent(), tk.pm);
    TimerPeriods(1);
    EXPECT_NE(help->Parent(), tk.pm);
}

// SetMenu() is left out on purpose: showing and closing must work with no menu attached, and the
// unattached fake must stay untouched.
TEST_F(HelpTest, WithoutAMenuNothingIsSent) {
    const vt::params::Record node = MakeRecord(u"Node help.");
    help->ShowHelp(false, vt::params::SetupModule(), node, nullptr, u"Item", kEnglish);
    EXPECT_EQ(help->Parent(), tk.pm);
    help->Button(CMessageDlg::kOkId)->SendSignal(4);
    tk.Drain();
    EXPECT_NE(help->Parent(), tk.pm);
    EXPECT_EQ(menu.ReceivedCount(), 0u);
    EXPECT_TRUE(menu.visible.empty());
}

TEST_F(HelpTest, LongHelpScrollsWithTheWheel) {
    std::u16string text;
    // Forty lines are too many for the small layout that the one-line help gets, so the large one
    // is chosen and the memo has something to scroll.
    for (int i = 0; i < 40; ++i) text += u"Line\n";
    const vt::params::Record node = MakeRecord(text.c_str());
    help->ShowHelp(false, vt::params::SetupModule(), node, nullptr, u"Item", kEnglish);
    tk.Drain();
    EXPECT_EQ(help->Full, help->LargeLayout().dialog);
    EXPECT_EQ(help->Full.Height(), 409);
    GuiMessage wheel(help, GuiMsg::Wheel);
    wheel.SetValue(1);
    help->Message(&wheel);
    EXPECT_EQ(help->Memo()->TopLine(), 1);
    // A positive step moves the text one line down and a negative one brings it back, so the memo
    // ends at its first line.
    wheel.SetValue(-1);
    help->Message(&wheel);
    EXPECT_EQ(help->Memo()->TopLine(), 0);
}

}  // namespace

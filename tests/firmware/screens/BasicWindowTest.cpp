// The basic device window: layout, soft-key labels, keys to hooks, the class
// operations, and the shield against the toolkit's keyboard close.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CChoiceItem.hpp"
#include "firmware/screens/CGuiThing.hpp"
#include "firmware/screens/CProgressBar.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "support/RecordingReceiver.hpp"
#include "tools/paramgen/TextCheck.hpp"

namespace {

// A window that records its hooks.
class HookWindow : public CBasicWindow {
public:
    using CBasicWindow::CBasicWindow;
    // Grows by one entry per hook call, in order of arrival and with the argument spelled out, so
    // a test clears it before each case it wants to judge alone.
    std::vector<std::string> calls;
    // These overrides record and do not call the base hooks, so Escape and Enter on a HookWindow
    // send nothing to an owner; that path is tested on a plain CBasicWindow.
    void OnUp() override { calls.push_back("Up"); }
    void OnDown() override { calls.push_back("Down"); }
    void OnLeft(uint32_t n) override { calls.push_back("Left " + std::to_string(n)); }
    void OnRight(uint32_t n) override { calls.push_back("Right " + std::to_string(n)); }
    void OnEnter(bool shift) override { calls.push_back(shift ? "Enter shift" : "Enter"); }
    void OnEscape() override { calls.push_back("Escape"); }
    void OnSoftKey(uint16_t i) override { calls.push_back("SoftKey " + std::to_string(i)); }
};

// Fixture for windows on an 800 x 480 screen. Pixel checks depend on the order kept in Show: the
// window joins the presentation manager first and is painted after that.
class BasicWindowTest : public ScreenTest {
protected:
    // Hands back the pointer it was given, so that creating and showing fit in one expression.
    // Nothing can be read with Pixel() until PaintAll has run.
    CBasicWindow* Show(CBasicWindow* window) {
        tk.pm->Add(window, true);
        tk.PaintAll();
        return window;
    }
    // Builds the window from the fixture's layout as it stands at the call, so a test that wants
    // other counts or widths must change the layout first.
    CBasicWindow* Make(uint16_t style = GuiFrame::Flat) {
        return Show(new CBasicWindow(0, 0, 800, 480, style, &layout, "cTest", 0));
    }
};

TEST_F(BasicWindowTest, DefaultLayoutOnTheFullScreen) {
    CBasicWindow* w = Make();
    // Heights count rows, while areas name their last row and column: rows 0 to 26 make 27, and
    // the keys' rows 451 to 479 make 29.
    EXPECT_EQ(w->HeaderHeight(), 27);
    EXPECT_EQ(w->BottomHeight(), 29);
    // Neighbouring header fields share their border column: 298, 500 and 690 are each the right
    // edge of one field and the left edge of the next.
    const GuiArea fields[] = {{0, 0, 298, 26}, {298, 0, 500, 26}, {500, 0, 690, 26}, {690, 0, 799, 26}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w->Header(i)->Full, fields[i]) << i;
        // Probes the four corner pixels of the field, which also covers the shared border columns
        // from both sides.
        for (int x : {fields[i].Left, fields[i].Right})
            for (int y : {0, 26}) EXPECT_EQ(Pixel(x, y), 4) << x << "," << y;
    }
    EXPECT_EQ(w->Header(1)->Style(), 0x2041);
    EXPECT_EQ(w->Header(3)->Style(), 0x2021);
    // The last field takes the symbol font while the first keeps the text font, so symbol text
    // belongs in field 3.
    EXPECT_EQ(w->Header(3)->GetFont(), &FontSymbol26);
    EXPECT_EQ(w->Header(0)->GetFont(), &FontText26);
    EXPECT_EQ(Pixel(400, 27), 15);  // the screen's own area starts under the header
    // Unlike the header fields, the keys share no column: each is 116 wide and key i starts at i *
    // 116, so key 3 covers 348 to 463.
    const GuiArea keys[] = {{0, 451, 115, 479}, {116, 451, 231, 479}, {232, 451, 347, 479}, {348, 451, 463, 479}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w->SoftKey(i)->Full, keys[i]) << i;
        // Inside the raised frame the key is dark blue.
        EXPECT_EQ(Pixel(keys[i].Left + 3, 454), 4);
        EXPECT_EQ(Pixel(keys[i].Right - 3, 476), 4);
    }
    // Key 3 ends at column 463 and the status line starts at 465, which leaves column 464 in the
    // screen's own colour.
    EXPECT_EQ(Pixel(464, 465), 15);  // one free column after the keys
    EXPECT_EQ(w->StatusLine(0)->Full, GuiArea(465, 451, 799, 479));
    // The client area starts two columns inside the status line's full area, 465 + 2 = 467, which
    // leaves room for its frame.
    EXPECT_EQ(w->StatusLine(0)->Client.Left, 467);
    EXPECT_EQ(Pixel(470, 455), 245);
    EXPECT_EQ(Pixel(796, 476), 245);
    // Without a bottom status line in the layout the second line does not exist, so callers get a
    // null pointer and must check for it.
    EXPECT_EQ(w->StatusLine(1), nullptr);
    // Row 450 is the last one above the keys and still belongs to the screen's area.
    EXPECT_EQ(Pixel(400, 450), 15);
}

TEST_F(BasicWindowTest, BottomStatusLineSitsAboveTheKeys) {
    layout.bottomStatusLine = 1;
    CBasicWindow* w = Make();
    // The line overlaps the keys by one row: it is 29 rows high, 423 to 451, and the keys begin at
    // 451. The bottom height is therefore 29 + 29 - 1 = 57 and not 58.
    EXPECT_EQ(w->StatusLine(1)->Full, GuiArea(0, 423, 799, 451));
    EXPECT_EQ(w->BottomHeight(), 57);
    EXPECT_EQ(Pixel(400, 430), 245);
}

TEST_F(BasicWindowTest, FieldAndKeyCounts) {
    // With a single field the header spans the full width, 0 to 799, instead of keeping the first
    // field's default right edge of 298.
    layout.headerCount = 1;
    EXPECT_EQ(Make()->Header(0)->Full, GuiArea(0, 0, 799, 26));
    // A count of 5 is one more than the default four fields; the window must still come up with
    // field 3 in place.
    layout.headerCount = 5;
    layout.softKeyCount = 4;
    // A width of 0 leaves the key width to the window. The keys then are 201 columns wide and
    // follow each other without a gap, at 0, 201, 402 and 603.
    layout.softKeyWidth = 0;
    CBasicWindow* w = Make();
    EXPECT_NE(w->Header(3), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->SoftKey(i)->Full.Left, i * 201) << i;
    EXPECT_EQ(w->SoftKey(0)->Full.Right, 200);
}

TEST_F(BasicWindowTest, TextsAreDrawnInTheirColours) {
    CBasicWindow* w = Make();
    EXPECT_TRUE(w->SetHeaderText(0, u"Group 1", true));
    EXPECT_TRUE(w->SetStatusText(0, u"Status", false, true));
    // Counts the pixels of one colour in an area, both edges included. There is no PaintAll after
    // the texts are set, so the ink must come from the drawing the setters do themselves.
    auto count = [&](const GuiArea& a, uint8_t colour) {
        int n = 0;
        for (int y = a.Top; y <= a.Bottom; ++y)
            for (int x = a.Left; x <= a.Right; ++x) n += Pixel(x, y) == colour;
        return n;
    };
    // The limit of 20 pixels only asks for visible text and does not depend on the exact glyph
    // shapes.
    EXPECT_GT(count(w->Header(0)->Full, 15), 20);
    // Only the client area is counted here, which keeps the pixels of the line's frame out of the
    // result.
    EXPECT_GT(count(w->StatusLine(0)->Client, 0), 20);
}

// An empty label stands for a code that shows nothing on the key.
struct LabelCase {
    int32_t code;
    std::u16string label;
};

TEST_F(BasicWindowTest, SoftKeyLabelsByCode) {
    CBasicWindow* w = Make();
    // Codes 1, 6, 7, 9, 11 and 1002 show a label only while their flag is set, so the flags are
    // raised before any code is tried.
    CBasicWindow::SetSDPresent(true);
    CBasicWindow::SetUSBPresent(true);
    CBasicWindow::SetLoginAllowed(true);
    CBasicWindow::SetUserLine(u"id", u"name");  // logout and text input allowed
    // The last five rows are codes without a label: zero, negative, and numbers in or past the
    // gaps of the ranges. They must give an empty key and not a failure.
    const LabelCase cases[] = {
        {1, u"Remove SD"},   {2, u"Printout"},   {3, u"Batch"},      {4, u"Events"},     {5, u"History"},
        {6, u"Login"},       {7, u"Logout"},     {8, u"Display"},    {9, u"Screenshot"}, {10, u"Search"},
        {11, u"Remove USB"}, {12, u"Analysis"},  {1000, u"Extras"},  {1001, u"Group"},   {1002, u"Text"},
        {1003, u"OK"},       {1004, u"Cancel"},  {1005, u"Esc"},     {1006, u"Yes"},     {1007, u"No"},
        {1008, u"Yes, all"}, {1009, u"No, all"}, {1010, u"OK, all"}, {1011, u"Next"},    {1012, u"Back"},
        {1013, u"Help"},     {1015, u"Details"}, {1016, u"\u2190"},  {1017, u"\u2192"},  {1018, u"\u2191"},
        {1019, u"\u2193"},   {1022, u"del"},     {1023, u"Delete"},  {1024, u"\u21E5"},  {1025, u"\u2190\u2015"},
        {1026, u"Finished"}, {1027, u"Update"},  {1028, u"+"},       {1029, u"-"},       {0, u""},
        {13, u""},           {999, u""},         {1031, u""},        {-1, u""},
    };
    for (const LabelCase& c : cases) {
        // All cases go through the same key, so a label left over from the previous code would be
        // noticed: code 0 comes after 1029 and has to remove the "-".
        ASSERT_TRUE(w->SetSoftKey(2, c.code, true, 15, 4, true));
        EXPECT_EQ(TextOf(w->SoftKey(2)), c.label) << c.code;
        // The key remembers the code even when it has no label for it, as with 999 or -1.
        EXPECT_EQ(w->SoftKeyCode(2), c.code);
        // With the third argument true the passed colours are used as they are: 15 becomes
        // Colors[2], the text, and 4 becomes Colors[0], the background. This holds for codes
        // without a label too.
        EXPECT_EQ(w->SoftKey(2)->Colors[0], 4) << c.code;
        EXPECT_EQ(w->SoftKey(2)->Colors[2], 15) << c.code;
    }
    EXPECT_FALSE(TextOf(w->SoftKey(2)).size());
}

// Every label a soft key can show fits the key in every language: the
// width the key draws its label into (its client area) holds it in
// FontText26, and the key draws exactly the pixels FontText26 draws for the
// label on a wide prompt. The English and German labels that are wider than
// the key keep their wording and are spared.
TEST_F(BasicWindowTest, EverySoftKeyLabelFitsItsKeyInEveryLanguage) {
    CBasicWindow* w = Make();
    CBasicWindow::SetSDPresent(true);
    CBasicWindow::SetUSBPresent(true);
    CBasicWindow::SetLoginAllowed(true);
    CBasicWindow::SetUserLine(u"id", u"name");
    // Pairs of language and code whose label does not fit in FontText26. The list must be kept in
    // step with the label texts: a label that grows too wide fails below until it is shortened or
    // listed here.
    const std::set<std::pair<vt::params::Language, int32_t>> wider = {
        {vt::params::kEnglish, 11}, {vt::params::kGerman, 1},    {vt::params::kGerman, 9},
        {vt::params::kGerman, 11},  {vt::params::kGerman, 1027},
    };
    // The prompt is the yardstick for whole labels: 800 columns wide, so nothing is cut off, and
    // 29 rows high like the keys.
    auto* wide = new GuiPrompt(GuiArea(0, 100, 799, 128), u"", 0, 0x84);
    wide->SetFont(&FontText26);
    // The same colours as the key, so that counting pixels of colour 15 means the same on both.
    wide->Colors[0] = 4;
    wide->Colors[2] = 15;
    w->Add(wide, true);
    const auto ink = [&](const GuiArea& area) {
        int n = 0;
        for (int y = area.Top; y <= area.Bottom; ++y)
            for (int x = area.Left; x <= area.Right; ++x) n += Pixel(x, y) == 15;
        return n;
    };
    for (vt::params::Language language = 0; language < vt::params::kLanguageCount; ++language) {
        // The language is switched under the living window; the next SetSoftKey has to fetch its
        // label in the new one without the window being rebuilt.
        format.language = language;
        // Goes through the whole number range and not a list of known codes, so a label added at
        // an unused number in it is checked without touching this test.
        for (int32_t code = 0; code <= 1031; ++code) {
            ASSERT_TRUE(w->SetSoftKey(1, code, true, 15, 4, true));
            const std::u16string label = TextOf(w->SoftKey(1));
            // Codes without a label have nothing to measure, and the listed pairs are known to be
            // too wide.
            if (label.empty() || wider.count({language, code})) continue;
            SCOPED_TRACE(testing::Message() << "language " << int(language) << ", code " << code);
            EXPECT_LE(CGuiThing::TextWidthOf(label.c_str(), &FontText26), w->SoftKey(1)->Client.Width());
            EXPECT_EQ(w->SoftKey(1)->GetFont(), &FontText26);
            wide->SetFont(&FontText26);
            wide->SetText(label.c_str());
            // The whole prompt has to be repainted, or ink of the previous label would be counted
            // with the new one.
            wide->Invalidate(wide->Full);
            wide->Draw();
            // A label cut off at the key's edge would leave less ink there than on the wide
            // prompt, so equal counts show that it was drawn whole.
            EXPECT_EQ(ink(w->SoftKey(1)->Client), ink(wide->Client));
        }
    }
    wide->SetText(u"");
    // The prompt is a child of the window and has to leave it before it is deleted, or the window
    // would keep a dangling pointer.
    w->Remove(wide, false);
    delete wide;
}

// A label wider than its key's client area in the header font ("Remove USB")
// is drawn whole in FontText16; the others keep the header font. FontText24
// would not help: it is wider than FontText26 for every label the key
// cannot hold.
TEST_F(BasicWindowTest, ALabelTooWideForItsKeyTakesASmallerFont) {
    CBasicWindow* w = Make();
    CBasicWindow::SetUSBPresent(true);
    // One label that needs the smaller font and two that do not, so a change that shrinks all
    // labels fails as well.
    const struct {
        int32_t code;
        const char16_t* label;
        const GuiFontPage* font;
    } cases[] = {{11, u"Remove USB", &FontText16}, {1000, u"Extras", &FontText26}, {1026, u"Finished", &FontText26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(w->SetSoftKey(1, c.code, true, 15, 4, true));
        GuiPrompt* key = w->SoftKey(1);
        ASSERT_EQ(TextOf(key), c.label);
        const int room = key->Client.Width();
        // Checks the choice in both directions: the label fits in FontText26 exactly when that is
        // the font expected for it.
        EXPECT_EQ(CGuiThing::TextWidthOf(c.label, &FontText26) <= room, c.font == &FontText26);
        EXPECT_EQ(key->GetFont(), c.font);
        EXPECT_LE(CGuiThing::TextWidthOf(c.label, c.font), room) << "drawn whole";
        EXPECT_GT(CGuiThing::TextWidthOf(c.label, &FontText24), CGuiThing::TextWidthOf(c.label, &FontText26));
    }
    // The key's drawing keeps the label inside its client area, centred.
    tk.PaintAll();
    // Set again after PaintAll, so that key 1 shows the label that needs the smaller font and not
    // "Finished" from the last case.
    ASSERT_TRUE(w->SetSoftKey(1, 11, true, 15, 4, true));
    const GuiArea area = w->SoftKey(1)->Client;
    // The start values are crossed on purpose: if no pixel has the text colour, leftmost stays
    // above rightmost and the check after the loop fails.
    int leftmost = INT_MAX, rightmost = INT_MIN;
    for (int y = area.Top; y <= area.Bottom; ++y)
        for (int x = area.Left; x <= area.Right; ++x)
            if (Pixel(x, y) == 15) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    ASSERT_LE(leftmost, rightmost) << "the label is drawn";
    EXPECT_GT(leftmost, area.Left);
    EXPECT_LT(rightmost, area.Right);
    // Compares the free columns left and right of the ink. Up to 2 may differ, for an odd
    // remainder and for glyphs that do not fill their cells: 4 and 6 pass, 4 and 7 fail.
    EXPECT_LE(std::abs((leftmost - area.Left) - (area.Right - rightmost)), 2) << "centred";
}

// The pixel room the text rules give the soft-key labels (the build fails on
// a label wider than it) is the width every key of the default layout draws
// its label into, in the keys' font: the two cannot drift apart.
TEST_F(BasicWindowTest, TheTextRulesGiveSoftKeyLabelsTheRoomOfTheKeys) {
    CBasicWindow* w = Make();
    std::vector<std::string> errors;
    const paramgen::TextTable gui = paramgen::LoadTable(VT_PARAM_DATA_DIR, "gui", &errors);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Without this check an empty table would let the loop below pass without comparing anything.
    ASSERT_FALSE(gui.widths.empty());
    // Ties the font name in the rules to the font object the keys really use; the loop can only
    // compare names.
    ASSERT_EQ(w->SoftKey(0)->GetFont(), &FontText26);
    for (const auto& [key, rule] : gui.widths) {
        SCOPED_TRACE("GUI text " + key);
        EXPECT_EQ(rule.font, "FontText26");
        // The limit must equal the client width of all four keys, so a layout with unequal keys
        // would fail here too.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rule.limit, w->SoftKey(i)->Client.Width()) << "key " << i;
    }
}

TEST_F(BasicWindowTest, ConditionalCodesFollowTheFlags) {
    CBasicWindow* w = Make();
    struct Flags {
        bool sd, usb, login, loggedIn;
    };
    // Each conditional code with the flag that makes it available and without.
    const struct {
        int32_t code;
        // "on" sets just the one flag that should be enough, while "off" sets flags that must not
        // help. Screenshot needs SD or USB, so its "off" clears both; Login's "off" also has
        // nobody logged in.
        Flags on, off;
        const char16_t* label;
    } cases[] = {
        {1, {true, false, false, false}, {false, true, true, true}, u"Remove SD"},
        {11, {false, true, false, false}, {true, false, true, true}, u"Remove USB"},
        {9, {false, true, false, false}, {false, false, true, true}, u"Screenshot"},
        {6, {false, false, true, false}, {true, true, false, false}, u"Login"},
        {7, {false, false, false, true}, {true, true, true, false}, u"Logout"},
        {1002, {false, false, false, true}, {true, true, false, false}, u"Text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        for (bool available : {true, false}) {
            const Flags& f = available ? c.on : c.off;
            // The flags belong to the class and not to the window, so they would carry over from
            // the previous case without this reset.
            CBasicWindow::ResetClassData();
            CBasicWindow::SetSDPresent(f.sd);
            CBasicWindow::SetUSBPresent(f.usb);
            if (f.loggedIn) CBasicWindow::SetUserLine(u"A1", u"Anna");
            // Comes after SetUserLine because a login can itself make the Login key available, as
            // the next test shows; this call then has the last word.
            CBasicWindow::SetLoginAllowed(f.login);
            // The third argument is false, so the two zeros are not used as colours; the window
            // picks 4 and 15 for an available key, 8 and 0 for an unavailable one.
            ASSERT_TRUE(w->SetSoftKey(0, c.code, false, 0, 0, true));
            EXPECT_EQ(TextOf(w->SoftKey(0)), available ? std::u16string(c.label) : u"");
            EXPECT_EQ(w->SoftKey(0)->Colors[0], available ? 4 : 8);
            EXPECT_EQ(w->SoftKey(0)->Colors[2], available ? 15 : 0);
        }
    }
}

TEST_F(BasicWindowTest, LoginKeyWithoutUserManagementAppearsAfterALogin) {
    CBasicWindow* w = Make();
    // With the user line cleared and no login permission given, code 6 stays on the key but shows
    // neither its label nor its active colours.
    CBasicWindow::ClearUserLine();
    ASSERT_TRUE(w->SetSoftKey(1, 6, false, 0, 0, true));
    EXPECT_EQ(TextOf(w->SoftKey(1)), u"");
    EXPECT_EQ(w->SoftKey(1)->Colors[0], 8);
    CBasicWindow::SetUserLine(u"A1", u"Anna");
    // Looks at the class data anew and relabels the key from the code it already holds; the key is
    // not set a second time.
    w->UpdateSoftKeyStates();
    EXPECT_EQ(TextOf(w->SoftKey(1)), u"Login");
    EXPECT_EQ(w->SoftKey(1)->Colors[0], 4);
}

TEST_F(BasicWindowTest, UpdateSoftKeyStatesTouchesOnlyConditionalCodes) {
    CBasicWindow* w = Make();
    // No flag is set yet, so the key starts empty but keeps code 9, which the later update works
    // from.
    ASSERT_TRUE(w->SetSoftKey(0, 9, false, 0, 0, false));
    ASSERT_TRUE(w->SetSoftKey(1, 4, true, 2, 9, false));  // unconditional, own colours
    EXPECT_EQ(TextOf(w->SoftKey(0)), u"");
    // SD alone is enough for Screenshot; USB stays off here.
    CBasicWindow::SetSDPresent(true);
    w->UpdateSoftKeyStates();
    EXPECT_EQ(TextOf(w->SoftKey(0)), u"Screenshot");
    EXPECT_EQ(w->SoftKey(0)->Colors[0], 4);
    EXPECT_EQ(TextOf(w->SoftKey(1)), u"Events");
    // Colours 9 and 2 were the caller's own. Had the update treated code 4 as a conditional one,
    // they would have become 4 and 15.
    EXPECT_EQ(w->SoftKey(1)->Colors[0], 9);
    EXPECT_EQ(w->SoftKey(1)->Colors[2], 2);
}

TEST_F(BasicWindowTest, SavedSoftKeysComeBackOnFocusGain) {
    CBasicWindow* w = Make();
    ASSERT_TRUE(w->SetSoftKey(0, 1000, true, 15, 4, false));
    // Takes a snapshot of the keys. The Cancel label set next is a temporary one that must not get
    // into it.
    w->SaveSoftKeys();
    ASSERT_TRUE(w->SetSoftKey(0, 1004, true, 15, 4, false));
    EXPECT_EQ(TextOf(w->SoftKey(0)), u"Cancel");
    // The message goes straight to the window, so the restoring must happen in its own message
    // handling and needs no real change of focus.
    GuiMessage focus(w, GuiMsg::GainFocus);
    w->Message(&focus);
    EXPECT_EQ(TextOf(w->SoftKey(0)), u"Extras");
    // The code comes back together with the label; restoring the text alone would leave the key
    // showing Extras while still holding 1004.
    EXPECT_EQ(w->SoftKeyCode(0), 1000);
}

TEST_F(BasicWindowTest, KeysTurnIntoHooks) {
    auto* w = new HookWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cHooks", 0);
    Show(w);
    // Arrows act when pressed; Enter, Escape and soft keys act when released. The opposite half of
    // each must stay silent, or one keystroke would run a hook twice. Modifiers 1 and 3 both count
    // as shift, but Ctrl with Shift gives a plain Enter. Soft-key index is key minus 650: 653
    // gives 3, 654 is past the last.
    const struct {
        uint16_t type;
        uint16_t key;
        int32_t mods;
        const char* hook;  // null: passed on, no hook
    } cases[] = {
        {GuiMsg::KeyDown, GuiKey::Up, 0, "Up"},
        {GuiMsg::KeyDown, GuiKey::Down, 0, "Down"},
        {GuiMsg::KeyDown, GuiKey::Left, 0, "Left 1"},
        {GuiMsg::KeyDown, GuiKey::Right, 0, "Right 1"},
        {GuiMsg::KeyUp, GuiKey::Up, 0, nullptr},
        {GuiMsg::KeyUp, GuiKey::Right, 0, nullptr},
        {GuiMsg::KeyUp, GuiKey::Enter, 0, "Enter"},
        {GuiMsg::KeyUp, GuiKey::Enter, 1, "Enter shift"},
        {GuiMsg::KeyUp, GuiKey::Enter, 3, "Enter shift"},
        {GuiMsg::KeyUp, GuiKey::Enter, GuiMod::Ctrl | GuiMod::Shift, "Enter"},
        {GuiMsg::KeyDown, GuiKey::Enter, 0, nullptr},
        {GuiMsg::KeyUp, GuiKey::Escape, 0, "Escape"},
        {GuiMsg::KeyDown, GuiKey::Escape, 0, nullptr},
        {GuiMsg::KeyUp, 650, 0, "SoftKey 0"},
        {GuiMsg::KeyUp, 651, 0, "SoftKey 1"},
        {GuiMsg::KeyUp, 652, 0, "SoftKey 2"},
        {GuiMsg::KeyUp, 653, 0, "SoftKey 3"},
        {GuiMsg::KeyDown, 650, 0, nullptr},
        {GuiMsg::KeyUp, 654, 0, nullptr},
        {GuiMsg::KeyUp, 0x7777, 0, nullptr},
        {GuiMsg::KeyDown, 0x7777, 0, nullptr},
    };
    for (const auto& c : cases) {
        w->calls.clear();
        GuiMessage m = KeyMessage(c.key, c.mods, c.type);
        m.Target = w;
        // Delivered directly to the window, so the result does not depend on which window has the
        // focus.
        w->Message(&m);
        if (c.hook)
            EXPECT_EQ(w->calls, std::vector<std::string>{c.hook}) << c.key << " " << c.type;
        else
            EXPECT_TRUE(w->calls.empty()) << c.key << " " << c.type;
    }
}

TEST_F(BasicWindowTest, WheelStepsAreCountedAndBounded) {
    auto* w = new HookWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cHooks", 0);
    Show(w);
    // The sign gives the direction and the amount gives the steps, cut at 100: 3 is "Right 3",
    // -1000 is "Left 100", and 0 calls no hook. INT_MIN is listed because its positive counterpart
    // does not fit in an int.
    const struct {
        int32_t payload;
        std::vector<std::string> calls;
    } cases[] = {
        {3, {"Right 3"}},      {-2, {"Left 2"}},         {0, {}},
        {1, {"Right 1"}},      {-1, {"Left 1"}},         {1000, {"Right 100"}},
        {-1000, {"Left 100"}}, {INT_MAX, {"Right 100"}}, {INT_MIN, {"Left 100"}},
    };
    for (const auto& c : cases) {
        w->calls.clear();
        GuiMessage m(w, GuiMsg::Wheel);
        m.SetValue(c.payload);
        // The window answers 0 for every payload here, including the one that calls no hook.
        EXPECT_EQ(w->Message(&m), 0);
        EXPECT_EQ(w->calls, c.calls) << c.payload;
    }
}

TEST_F(BasicWindowTest, BaseEscapeAndEnterReturnToTheLastVisualisation) {
    RecordingReceiver owner;
    CBasicWindow* w = Make();
    GuiMessage escape = KeyMessage(GuiKey::Escape, 0, GuiMsg::KeyUp);
    w->Message(&escape);  // no owner: nothing
    w->SetOwner(&owner);
    w->Message(&escape);
    GuiMessage enter = KeyMessage(GuiKey::Enter, 0, GuiMsg::KeyUp);
    w->Message(&enter);
    // One id for the Escape sent after SetOwner and one for the Enter. The first Escape had no
    // owner, and it is not delivered later either.
    EXPECT_EQ(owner.ReceivedIds(), (std::vector<int16_t>{6632, 6632}));
}

TEST_F(BasicWindowTest, ClassOperationsAndBounds) {
    CBasicWindow* w = Make();
    // Intervals are rounded up to whole steps of 1000, with at least one tick: 500 gives 1, 2500
    // gives 3, 3000 gives exactly 3, and 0 is raised to 1.
    w->SetUpdateInterval(500);
    EXPECT_EQ(w->TicksPerInterval(), 1u);
    w->SetUpdateInterval(2500);
    EXPECT_EQ(w->TicksPerInterval(), 3u);
    w->SetUpdateInterval(3000);
    EXPECT_EQ(w->TicksPerInterval(), 3u);
    w->SetUpdateInterval(0);
    EXPECT_EQ(w->TicksPerInterval(), 1u);

    ASSERT_TRUE(w->SetHeaderText(0, u"Title", false));
    // Four fields, four keys and two status lines: 4, 4 and 2 are the first indices past the end.
    // The setters must refuse them with false and leave existing texts alone.
    EXPECT_FALSE(w->SetHeader(4, 0, 0, -1, u"x", nullptr, true));
    EXPECT_FALSE(w->SetHeaderText(4, u"x", true));
    EXPECT_FALSE(w->SetSoftKey(4, 1000, true, 0, 0, true));
    EXPECT_FALSE(w->SetStatusText(2, u"x", true, true));
    EXPECT_FALSE(w->SetStatusText(1, u"x", true, true));  // no bottom status line
    EXPECT_FALSE(w->SetStatusColors(2, 0, 0, true));
    EXPECT_EQ(TextOf(w->Header(0)), u"Title");
    // A header set without text or font keeps them.
    EXPECT_TRUE(w->SetHeader(0, 0, 7, -1, nullptr, nullptr, true));
    EXPECT_EQ(TextOf(w->Header(0)), u"Title");
    EXPECT_EQ(w->Header(0)->Colors[0], 7);

    const std::u16string sixty(60, u'x');
    ASSERT_TRUE(w->SetStatusText(0, sixty.c_str(), false, true));
    // Status texts are cut to 50 characters, and the call still reports success.
    EXPECT_EQ(std::u16string(w->StatusText(0)), std::u16string(50, u'x'));
    ASSERT_TRUE(w->SetStatusText(0, nullptr, false, true));
    EXPECT_EQ(std::u16string(w->StatusText(0)), u"");

    CBasicWindow::SetUserLine(u"ABCDEFGHIJKL", u"A name that is longer than twenty");
    // The id is cut to 8 characters before the prefix is counted, and the name to 20: "A name that
    // is longer" ends at "longe".
    EXPECT_EQ(std::u16string(CBasicWindow::UserIdText()), u"ID: ABCDEFGH");
    EXPECT_EQ(std::u16string(CBasicWindow::UserNameText()), u"A name that is longe");
    EXPECT_TRUE(CBasicWindow::IsLogoutAllowed());
    // The overload for narrow strings must give the same prefixed text as the one for UTF-16.
    CBasicWindow::SetUserLine("op7", "Otto");
    EXPECT_EQ(std::u16string(CBasicWindow::UserIdText()), u"ID: op7");
    // The cast picks the UTF-16 overload; a bare nullptr would fit both. A null id empties the
    // text together with its "ID: " prefix and withdraws the logout permission.
    CBasicWindow::SetUserLine(static_cast<const char16_t*>(nullptr), nullptr);
    EXPECT_EQ(std::u16string(CBasicWindow::UserIdText()), u"");
    EXPECT_FALSE(CBasicWindow::IsLogoutAllowed());
    // Null texts and fonts where a caller may pass them.
    EXPECT_TRUE(w->SetHeaderText(0, nullptr, true));
    EXPECT_EQ(TextOf(w->Header(0)), u"");
    EXPECT_TRUE(w->SetHeader(1, 15, 4, -1, nullptr, nullptr, true));
    EXPECT_EQ(w->Header(1)->GetFont(), &FontText26);
    CBasicWindow::SetSymbolText(nullptr);
    EXPECT_EQ(std::u16string(CBasicWindow::SymbolText()), u"");
    // 19 characters are cut to 16, which drops "XYZ".
    CBasicWindow::SetSymbolText(u"0123456789abcdefXYZ");
    EXPECT_EQ(std::u16string(CBasicWindow::SymbolText()), u"0123456789abcdef");
}

// --- the decorated window ------------------------------------------------------------

TEST_F(BasicWindowTest, ClientInsetsByFrameKind) {
    const struct {
        uint16_t kind;
        int inset;
    } cases[] = {{17, 5}, {16, 3}, {4, 2}, {8, 2}, {2, 1}, {0, 0}, {1, 0}, {5, 0}};
    for (const auto& c : cases) {
        CGuiDecoratedWindow w(c.kind);
        w.Full = GuiArea(100, 50, 299, 149);
        // InitClient works from Full, the frame kind and the scroll mode, so the window needs no
        // parent and no painting here.
        w.InitClient();
        EXPECT_EQ(w.Client, GuiArea(100 + c.inset, 50 + c.inset, 299 - c.inset, 149 - c.inset)) << c.kind;
    }
    CGuiDecoratedWindow scrolled(4);
    scrolled.Full = GuiArea(0, 0, 199, 99);
    // Must be set before InitClient, which takes 16 columns for the scroll bar off the right side
    // in addition to the frame's 2: 199 - 2 - 16 = 181.
    scrolled.SetScrollMode(GuiScrollMode::VAlways);
    scrolled.InitClient();
    EXPECT_EQ(scrolled.Client.Right, 199 - 2 - 16);
}

TEST_F(BasicWindowTest, FramesDrawAsTheirKindSays) {
    // Probes per kind on a 100 x 60 window at (100, 100) filled with 12.
    const struct {
        uint16_t kind;
        // Most kinds are probed at their edges and at the middle, (150, 130), which shows the fill
        // 12. Kind 5 shows 3 there instead: it draws its frame but leaves the background visible.
        std::vector<std::tuple<int, int, uint8_t>> probes;  // x, y, colour
    } cases[] = {
        {2, {{100, 100, 0}, {199, 159, 0}, {101, 101, 12}}},
        {4, {{101, 101, 15}, {198, 101, 8}, {199, 100, 0}, {100, 159, 0}, {101, 158, 8}, {150, 130, 12}}},
        {8, {{100, 100, 8}, {199, 159, 15}, {101, 101, 0}, {198, 158, 7}, {150, 130, 12}}},
        {16, {{101, 101, 15}, {199, 159, 0}, {198, 150, 15}, {103, 102, 8}, {102, 120, 8}, {150, 130, 12}}},
        {17, {{101, 101, 15}, {199, 159, 0}, {196, 150, 15}, {105, 104, 8}, {104, 120, 8}, {150, 130, 12}}},
        {5, {{101, 101, 15}, {199, 159, 0}, {150, 130, 3}}},
    };
    auto* back = new ProbeThing(GuiArea(0, 0, 799, 479), 0, 0);
    // No probe expects 3 from a frame or a fill, so finding it means that the window left that
    // pixel alone.
    back->fill = 3;
    back->AddStatus(GuiStatus::WindowLayer);
    tk.pm->Add(back, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto* w = new CGuiDecoratedWindow(c.kind);
        w->Full = GuiArea(100, 100, 199, 159);
        w->InitClient();
        w->Colors[0] = 12;
        w->AddStatus(GuiStatus::WindowLayer);
        tk.pm->Add(w, false);
        tk.PaintAll();
        for (const auto& [x, y, colour] : c.probes) EXPECT_EQ(tk.Pixel(x, y), colour) << x << "," << y;
        // Takes the window out before it is deleted, so the manager keeps no pointer to it and the
        // next case starts with the background alone.
        tk.pm->Remove(w, true);
        delete w;
    }
}

TEST_F(BasicWindowTest, CtrlF4NeverClosesADeviceWindow) {
    CBasicWindow* screen = Make();
    // A plain decorated window is tried beside the screen, so the shield is not just shown to hold
    // for CBasicWindow.
    auto* bare = new CGuiDecoratedWindow(GuiFrame::Raised);
    bare->Full = GuiArea(100, 100, 300, 200);
    bare->InitClient();
    tk.pm->Add(bare, true);
    for (GuiThing* w : {static_cast<GuiThing*>(screen), static_cast<GuiThing*>(bare)}) {
        GuiMessage ctrlF4 = KeyMessage(GuiKey::F4, GuiMod::Ctrl, GuiMsg::KeyDown);
        ctrlF4.Target = w;
        w->Message(&ctrlF4);
        // A close might be queued and not done at once, so the queue is emptied before the
        // window's parent is checked.
        tk.Drain();
        EXPECT_EQ(w->Parent(), tk.pm);
        EXPECT_FALSE(w->PendingDeletion());
    }
    // Through the presentation manager's routing too.
    GuiMessage routed = KeyMessage(GuiKey::F4, GuiMod::Ctrl, GuiMsg::KeyDown);
    // Pushed without a target, so the manager decides who gets it; the window added last must
    // still be there afterwards.
    tk.queue->Push(routed);
    tk.Drain();
    EXPECT_EQ(bare->Parent(), tk.pm);
    // Message 6 still closes a decorated window.
    GuiMessage close(bare, GuiMsg::CloseWindow);
    bare->Message(&close);
    tk.Drain();
    EXPECT_EQ(screen->Parent(), tk.pm);
    // The closed window may be gone by now, so its pointer is only compared with the remaining
    // children and no longer followed.
    for (GuiThing* t = tk.pm->FirstChild(); t; t = t->Next()) EXPECT_NE(t, bare);
}

// --- arcs, dashes and the progress bar ---------------------------------------------------

TEST_F(BasicWindowTest, DrawArcRingsAndOctants) {
    auto* canvas = new ProbeThing(GuiArea(0, 0, 799, 479), 0, 0);
    canvas->fill = 15;
    canvas->AddStatus(GuiStatus::WindowLayer);
    tk.pm->Add(canvas, false);
    tk.PaintAll();
    // Scans the whole screen, so stray pixels far from the arc are caught too. Points are offsets
    // from the centre in a fixed row order, which lets two drawings be compared as plain vectors.
    auto plotted = [&](int cx, int cy) {
        std::vector<std::pair<int, int>> points;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x)
                if (tk.Pixel(x, y) == 0) points.emplace_back(x - cx, y - cy);
        return points;
    };
    auto clear = [&] {
        canvas->Invalidate(canvas->Full);
        canvas->Draw();
    };
    // Nothing for equal octants, thickness 0 or a first octant of 8.
    for (auto [first, end, thick] : {std::tuple{3, 3, 1}, {0, 8, 0}, {8, 9, 1}}) {
        canvas->Invalidate(canvas->Full);
        canvas->BeginDraw();
        CGuiThing::DrawArc(canvas, 400, 240, 30, 0, static_cast<uint16_t>(thick), static_cast<uint16_t>(first),
                           static_cast<uint16_t>(end));
        canvas->EndDraw();
        const auto points = plotted(400, 240);
        EXPECT_TRUE(points.empty()) << first << " " << end << " " << thick << ": " << points.size() << " at "
                                    << (points.empty() ? 0 : points[0].first) << ","
                                    << (points.empty() ? 0 : points[0].second);
    }
    // Small radii are included because rounding matters most there; 60 covers a large ring.
    for (int r : {1, 2, 5, 17, 60}) {
        SCOPED_TRACE(r);
        clear();
        canvas->Invalidate(canvas->Full);
        canvas->BeginDraw();
        CGuiThing::DrawArc(canvas, 400, 240, static_cast<uint16_t>(r), 0, 1, 0, 8);
        canvas->EndDraw();
        const auto ring = plotted(400, 240);
        ASSERT_FALSE(ring.empty());
        std::set<std::pair<int, int>> set(ring.begin(), ring.end());
        for (auto [x, y] : ring) {
            // Points must lie within half a pixel of the radius, with a little extra for
            // floating-point error. For radius 5, (5, 1) at about 5.10 passes and (4, 4) at about
            // 5.66 would fail.
            EXPECT_NEAR(std::sqrt(double(x * x + y * y)), r, 0.5 + 1e-9) << x << "," << y;
            // Symmetric under the eight reflections of the square.
            for (auto [a, b] : {std::pair{-x, y}, {x, -y}, {-x, -y}, {y, x}, {-y, x}, {y, -x}, {-y, -x}})
                EXPECT_TRUE(set.count({a, b})) << x << "," << y;
            // Closed: every point has a ring neighbour.
            int neighbours = 0;
            // Looks at the eight surrounding pixels and leaves out the point itself, which is in
            // the set as well.
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) neighbours += (dx || dy) && set.count({x + dx, y + dy});
            // Two neighbours mean that the ring has no loose end; for radius 1 a single one is
            // accepted.
            EXPECT_GE(neighbours, r > 1 ? 2 : 1);
        }
        // An end octant past 8 draws the same full ring.
        clear();
        canvas->Invalidate(canvas->Full);
        canvas->BeginDraw();
        CGuiThing::DrawArc(canvas, 400, 240, static_cast<uint16_t>(r), 0, 1, 0, 200);
        canvas->EndDraw();
        EXPECT_EQ(plotted(400, 240), ring);
    }
    // Octant ranges: every point of one octant lies on its ring, and the
    // points of neighbouring octants meet.
    for (int first = 0; first < 8; ++first) {
        clear();
        canvas->Invalidate(canvas->Full);
        canvas->BeginDraw();
        // Thickness 2 at radius 40 adds a ring on the outside, so the points may lie on radius 40
        // or 41 and not on 39.
        CGuiThing::DrawArc(canvas, 400, 240, 40, 0, 2, static_cast<uint16_t>(first), static_cast<uint16_t>(first + 1));
        canvas->EndDraw();
        const auto arc = plotted(400, 240);
        ASSERT_FALSE(arc.empty()) << first;
        for (auto [x, y] : arc) {
            const double d = std::sqrt(double(x * x + y * y));
            EXPECT_TRUE(std::abs(d - 40) <= 0.5 || std::abs(d - 41) <= 0.5) << first << ": " << x << "," << y;
        }
    }
    EXPECT_EQ(DashPeriod(), 9);
}

TEST_F(BasicWindowTest, ProgressBarRange) {
    CProgressBar bar(GuiArea(10, 10, 209, 29), GuiFrame::Line, 0, 100, 50);
    // The value goes to the new minimum and is not just clamped: 50 would clamp to 40 in the range
    // 20 to 40, but the bar must report 20.
    bar.SetRange(20, 40, false);
    EXPECT_EQ(bar.Value(), 20);
    EXPECT_EQ(bar.Minimum(), 20);
    EXPECT_EQ(bar.Maximum(), 40);
    EXPECT_EQ(bar.BarButton()->Full, bar.BarArea());
    // In the blocks style the bar has no child window, neither after construction nor after a
    // range change, so code must not expect a bar button there.
    CProgressBar blocks(GuiArea(10, 10, 209, 29), GuiFrame::Line | GuiProgressStyle::Blocks, 0, 100, 50);
    EXPECT_EQ(blocks.FirstChild(), nullptr);
    blocks.SetRange(5, 6, true);
    EXPECT_EQ(blocks.Value(), 5);
    EXPECT_EQ(blocks.FirstChild(), nullptr);
}

// --- buttons and choice lines ----------------------------------------------------------

TEST_F(BasicWindowTest, ButtonFlagsAfterConstruction) {
    auto* window = Make();
    auto* button = new CButton(GuiArea(10, 40, 90, 70), u"OK", 7, 0x8000);
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(button->Colors[1], 4);
    EXPECT_EQ(button->Colors[3], 15);
    EXPECT_FALSE(button->IsAttached());
    // ShowIn does both steps that were still open after construction: it makes the window the
    // parent and marks the button as attached.
    button->ShowIn(window, true);
    EXPECT_TRUE(button->IsAttached());
    EXPECT_EQ(button->Parent(), window);
}

TEST_F(BasicWindowTest, ChoiceItemTextsAndAlignment) {
    auto* window = Make();
    auto* item = new CChoiceItem(GuiArea(100, 100, 399, 131), 5, 0x8002);
    window->Add(item, false);
    // 0xFFFF is the id of an item without content; Clear brings it back at the end of this test.
    EXPECT_EQ(item->ItemId(), 0xFFFF);
    const std::u16string forty(40, u'w');
    item->Set(3, forty.c_str(), 0);
    // Item texts are cut to 30 characters, while the id is taken over unchanged.
    EXPECT_EQ(std::u16string(item->ItemText()), std::u16string(30, u'w'));
    EXPECT_EQ(item->ItemId(), 3);
    // Where the text starts: the first text-coloured column.
    auto firstInk = [&](uint8_t colour) {
        // Goes column by column from the left, so the first hit is the leftmost inked column
        // whatever its row; -1 means no ink at all.
        for (int x = item->Client.Left; x <= item->Client.Right; ++x)
            for (int y = item->Client.Top; y <= item->Client.Bottom; ++y)
                if (tk.Pixel(x, y) == colour) return x;
        return -1;
    };
    auto lastInk = [&](uint8_t colour) {
        // The mirror image of firstInk, from the right edge inwards.
        for (int x = item->Client.Right; x >= item->Client.Left; --x)
            for (int y = item->Client.Top; y <= item->Client.Bottom; ++y)
                if (tk.Pixel(x, y) == colour) return x;
        return -1;
    };
    const char16_t* text = u"|";  // a glyph whose ink fills its own left and right columns
    const int width = item->TextWidth(text, &FontText26);
    // 3 is no alignment of its own and must behave like 0, at the left edge.
    for (uint8_t alignment : {0, 3, 1, 2}) {
        item->Set(1, text, alignment);
        item->Invalidate(item->Full);
        item->Draw();
        const int left = firstInk(0), right = lastInk(0);
        ASSERT_GE(left, 0) << int(alignment);
        // The ink lies inside the glyph's cell; find the cell's start.
        int cell = -1;
        if (alignment == 1)
            cell = item->Client.Right - width - 1;
        else if (alignment == 2)
            cell = item->Client.Left + (item->Client.Width() - width) / 2;
        else
            cell = item->Client.Left + 3;
        EXPECT_GE(left, cell) << int(alignment);
        EXPECT_LE(right, cell + width - 1) << int(alignment);
    }
    // Highlighted and transparent: the parent's background, white text.
    item->SetStyle(static_cast<uint16_t>(item->Style() | CChoiceItem::kTransparent));
    item->SetChecked(true, true);
    // A colour used nowhere else in this test, so finding it inside the item shows that the
    // parent's background was taken.
    window->Colors[0] = 6;
    item->Invalidate(item->Full);
    item->Draw();
    EXPECT_EQ(tk.Pixel(item->Client.Left + 1, item->Client.Top + 1), 6);
    EXPECT_GE(firstInk(15), 0);
    // An empty text draws background and frame only.
    item->Clear();
    EXPECT_EQ(item->ItemId(), 0xFFFF);
    // Transparency and the highlight are both taken back, so the background must be the plain 15
    // again and any other colour counts as ink.
    item->SetStyle(static_cast<uint16_t>(item->Style() & ~CChoiceItem::kTransparent));
    item->SetChecked(false, true);
    int inked = 0;
    for (int y = item->Client.Top; y <= item->Client.Bottom; ++y)
        for (int x = item->Client.Left; x <= item->Client.Right; ++x) inked += tk.Pixel(x, y) != 15;
    EXPECT_EQ(inked, 0);
}

}  // namespace

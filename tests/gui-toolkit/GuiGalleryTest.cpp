// The gallery: every window kind and control of the toolkit on one 800 x 480
// screen, pinned pixel for pixel by a reviewed golden image.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string_view>

#include "GuiGolden.hpp"
#include "GuiTestSupport.hpp"
#include "firmware/screens/CButton.hpp"
#include "gui-toolkit/GuiBitmapButton.hpp"
#include "gui-toolkit/GuiBuiltinBitmaps.hpp"
#include "gui-toolkit/GuiEditBox.hpp"
#include "gui-toolkit/GuiEditField.hpp"
#include "gui-toolkit/GuiIcon.hpp"
#include "gui-toolkit/GuiProgressBar.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "gui-toolkit/GuiSpinButton.hpp"
#include "gui-toolkit/GuiTextBox.hpp"
#include "gui-toolkit/GuiTextButton.hpp"
#include "gui-toolkit/GuiVertList.hpp"
#include "gui-toolkit/GuiWindow.hpp"

using namespace GuiButtonStyle;

namespace {
// An 8 x 8 picture for the backgrounds: a diagonal of 9 on 11.
std::array<uint8_t, 64> backgroundPixels = [] {
    // Zero-filled first, then each of the 64 pixels is set: 9 on both diagonals, which form an X,
    // and 11 elsewhere.
    std::array<uint8_t, 64> p{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p[y * 8 + x] = (x == y || x == 7 - y) ? 9 : 11;
    return p;
}();
// Points to backgroundPixels, which is defined earlier in this file and is therefore filled before
// this object is initialised.
GuiBitmap background{0, 8, 8, 8, 0, backgroundPixels.data()};

// Adds a top-level window and returns it for further setup; the manager's tree holds it from then
// on.
GuiWindow* NewWindow(GuiToolkit& tk, const GuiArea& area, uint16_t style) {
    auto* w = new GuiWindow(area, style);
    tk.pm->Add(w, false);
    return w;
}

// Builds the scene without painting it: the caller drains the queue and paints. Controls are
// placed in screen coordinates, inside the area of the window they are added to. The order of the
// additions matters, because a later window can take the focus.
void LayOutGallery(GuiToolkit& tk) {
    tk.pm->Colors[0] = 23;
    // Window frames: kinds 2, 4, 8 and 16 (16 sizeable); centred and tiled
    // backgrounds; both scroll bars with their corner square.
    GuiWindow* line = NewWindow(tk, GuiArea(5, 5, 84, 64), GuiFrame::Line);
    line->SetBackground(&background, false);
    GuiWindow* raised = NewWindow(tk, GuiArea(90, 5, 169, 64), GuiFrame::Raised);
    raised->SetBackground(&background, true);
    NewWindow(tk, GuiArea(175, 5, 254, 64), GuiFrame::Sunken);
    NewWindow(tk, GuiArea(260, 5, 339, 64), GuiFrame::Thick | GuiWindowStyle::Sizeable);
    GuiWindow* scrolled = NewWindow(tk, GuiArea(345, 5, 464, 94), GuiFrame::Line);
    // The content is 200 x 180 pixels in a window of 120 x 90, so both automatic scroll bars are
    // needed and their corner appears.
    auto* big = new GuiPrompt(GuiArea(346, 6, 545, 185), u"Big content", 0, GuiFrame::Line);
    scrolled->Add(big, false);
    scrolled->SetScrollMode(GuiScrollMode::VAuto | GuiScrollMode::HAuto);

    // Text buttons in every look.
    GuiWindow* buttons = NewWindow(tk, GuiArea(5, 100, 340, 330), GuiFrame::Raised);
    // One row per button. The row index is also the index into made, which the end of this
    // function relies on.
    struct Look {
        uint16_t style;
        const char16_t* text;
    } looks[] = {
        {Enabled, u"Up"},
        {Enabled | Down, u"Down"},
        {Enabled | FocusLook, u"Focus"},
        {0, u"Disabled"},
        {FocusLook, u"Dis. focus"},
        {Enabled | Flat, u"Flat"},
        {Enabled | Transparent, u"Transparent"},
        {Enabled | InsetEdge, u"Inset"},
        {Enabled | AlignLeft, u"Left"},
        {Enabled | AlignRight, u"Right"},
    };
    int y = 105;
    int x = 10;
    CButton* made[std::size(looks)];
    int n = 0;
    for (const Look& look : looks) {
        made[n++] = new CButton(GuiArea(x, y, x + 100, y + 24), look.text, 0, look.style);
        buttons->Add(made[n - 1], false);
        // Buttons are 25 pixels high in steps of 30. Six of them start at 105 to 255; then y
        // becomes 285, passes 280, and the other four go into a second column at x = 120. That
        // leaves the space from y = 255 in this column for the bitmap button.
        y += 30;
        if (y > 280) {
            y = 105;
            x = 120;
        }
    }
    buttons->Add(new GuiBitmapButton(GuiArea(120, 255, 160, 285), GuiDefaultIconBitmap(), 0, Enabled), false);
    // A null bitmap gives the default icon, which a test of its own also pins. The inclusive area
    // makes it 32 x 29 pixels, the same size as there.
    buttons->Add(new GuiIcon(GuiArea(170, 255, 201, 283), nullptr, 0, 0), false);
    buttons->Add(new GuiSpinButton(GuiArea(230, 105, 249, 144), nullptr, 0, 9, 1, 0,
                                   GuiSpinStyle::Vertical | GuiSpinStyle::Enabled),
                 false);
    buttons->Add(new GuiSpinButton(GuiArea(260, 105, 299, 124), nullptr, 0, 9, 1, 0, GuiSpinStyle::Enabled), false);

    // Progress bars.
    GuiWindow* bars = NewWindow(tk, GuiArea(345, 100, 640, 330), GuiFrame::Line);
    bars->Add(new GuiProgressBar(GuiArea(355, 110, 554, 129), GuiFrame::Line, 0, 100, 40), false);
    bars->Add(new GuiProgressBar(GuiArea(355, 140, 554, 159), GuiFrame::Line | GuiProgressStyle::Pressed, 0, 100, 70),
              false);
    bars->Add(new GuiProgressBar(GuiArea(355, 170, 554, 189), GuiFrame::Line | GuiProgressStyle::Blocks, 0, 100, 55),
              false);
    // The range ends at 200, so the value 100 is 50 percent: the picture shows whether the
    // percentage or the raw value is written.
    auto* cut =
        new GuiProgressBar(GuiArea(355, 200, 554, 224),
                           GuiFrame::Line | GuiProgressStyle::ShowValue | GuiProgressStyle::Percent, 0, 200, 100);
    cut->Colors[2] = 0;
    bars->Add(cut, false);
    // The vertical bars are 200 pixels high, with 3 and 6 of 10 as their values, so both end part
    // of the way up.
    bars->Add(new GuiProgressBar(GuiArea(570, 110, 589, 309), GuiFrame::Line | GuiProgressStyle::Vertical, 0, 10, 3),
              false);
    bars->Add(new GuiProgressBar(GuiArea(600, 110, 619, 309),
                                 GuiFrame::Line | GuiProgressStyle::Vertical | GuiProgressStyle::Blocks, 0, 10, 6),
              false);

    // Prompts.
    GuiWindow* prompts = NewWindow(tk, GuiArea(5, 335, 340, 474), GuiFrame::Sunken);
    prompts->Colors[0] = 7;
    prompts->Add(new GuiPrompt(GuiArea(10, 340, 160, 364), u"Left", 0, GuiFrame::Line | GuiPromptStyle::AlignLeft),
                 false);
    prompts->Add(new GuiPrompt(GuiArea(10, 370, 160, 394), u"Right", 0, GuiFrame::Line | GuiPromptStyle::AlignRight),
                 false);
    prompts->Add(new GuiPrompt(GuiArea(10, 400, 160, 424), u"Centred", 0, GuiFrame::Line), false);
    prompts->Add(
        new GuiPrompt(GuiArea(170, 340, 330, 364), u"Focus look", 0, GuiFrame::Flat | GuiPromptStyle::FocusLook),
        false);
    prompts->Add(
        new GuiPrompt(GuiArea(170, 370, 330, 394), u"Transparent", 0, GuiFrame::Flat | GuiPromptStyle::Transparent),
        false);

    // A vertical list with its selection and an automatic bar.
    auto* list = new GuiVertList(GuiArea(345, 335, 560, 474), 0, GuiFrame::Line);
    list->SetScrollMode(GuiScrollMode::VAuto);
    const char16_t* names[] = {u"Channel 1", u"Channel 2", u"Channel 3", u"Channel 4",
                               u"Channel 5", u"Channel 6", u"Channel 7", u"Channel 8"};
    // All items get the same small area, since the list places them. Eight items of 22 pixels need
    // 176, more than the 140 of the list, so the automatic bar appears.
    for (const char16_t* name : names)
        list->AddToEnd(new CButton(GuiArea(0, 0, 10, 21), name, 0, Enabled | AlignLeft | Flat), false);
    tk.pm->Add(list, false);
    list->SelectIndex(2);
    // The list, added last, holds the focus: its selected item shows the
    // focus look. The two focus-look buttons only show the look.
    made[2]->SetStyle(Enabled | FocusLook);
    made[4]->SetStyle(FocusLook);
}
}  // namespace

TEST(GuiGallery, EqualsTheGoldenImage) {
    GuiToolkit tk;
    LayOutGallery(tk);
    // Draining comes first, so that focus changes still in the queue are part of the painted
    // picture.
    tk.Drain();
    tk.PaintAll();
    uint32_t size = 0;
    // The image is a new array whose length comes back in size, and the caller frees it with
    // delete[].
    uint8_t* image = tk.screen->MakeBmpImage(size, GuiArea(0, 0, 799, 479));
    ASSERT_NE(image, nullptr);
    ExpectGolden("gui_gallery.bmp", image, size);
    delete[] image;
}

TEST(GuiGallery, TheDefaultIconEqualsItsGoldenImage) {
    GuiToolkit tk;
    tk.pm->Colors[0] = 23;
    // The icon stands directly in the manager, and the image is cut to its 32 x 29 pixels, so a
    // change to the icon is reported apart from the large gallery.
    tk.pm->Add(new GuiIcon(GuiArea(0, 0, 31, 28), nullptr, 0, 0), false);
    tk.PaintAll();
    uint32_t size = 0;
    uint8_t* image = tk.screen->MakeBmpImage(size, GuiArea(0, 0, 31, 28));
    ASSERT_NE(image, nullptr);
    ExpectGolden("gui_default_icon.bmp", image, size);
    delete[] image;
}

namespace {
// Takes the message by value, so the target is set on its own copy. The call bypasses the
// manager's routing, which lets several controls show an editing state in one picture although
// there is one input thing.
void Deliver(GuiThing* thing, GuiMessage m) {
    m.Target = thing;
    thing->Message(&m);
}

// The text controls in their states: word wrap with a bar, right and centred
// lines, an edit field marked, with its cursor and scrolled, an edit box with
// a selection over several lines and one with its cursor.
void LayOutTextGallery(GuiToolkit& tk) {
    // Unlike LayOutGallery, this paints the controls once and then changes their states, so the
    // final picture also contains what the controls redraw themselves.
    tk.pm->Colors[0] = 23;
    auto* panel = new GuiWindow(GuiArea(0, 0, 799, 479), 0);
    panel->Colors[0] = 7;
    tk.pm->Add(panel, false);
    auto* wrapped =
        new GuiTextBox(GuiArea(10, 10, 260, 100), 1, GuiFrame::Line | GuiTextBoxStyle::WordWrap, nullptr, 1000);
    wrapped->SetScrollMode(GuiScrollMode::VAuto);
    // Holds a "\r\n" break, while the next two boxes use a bare '\n' and the edit boxes '\r', so
    // the three kinds of line end are covered.
    wrapped->SetText(
        u"The recorder keeps its measured values in rings of battery-backed memory, "
        u"and hands complete blocks to the internal memory, which copies them to "
        u"the card or the stick on request.\r\nA second paragraph follows here.");
    panel->Add(wrapped, false);
    panel->Add(new GuiTextBox(GuiArea(270, 10, 430, 80), 2, GuiFrame::Sunken | GuiTextBoxStyle::AlignRight,
                              u"right\nand right again", 100),
               false);
    panel->Add(new GuiTextBox(GuiArea(440, 10, 600, 80), 3, GuiFrame::Raised | GuiTextBoxStyle::Centred,
                              u"centred\nlines, centred", 100),
               false);

    auto* marked = new GuiEditField(GuiArea(10, 150, 129, 173), u"12.5", 4, GuiFrame::Line | 0x0100, 8);
    auto* typed = new GuiEditField(GuiArea(140, 150, 259, 173), u"-4.2", 5, GuiFrame::Line | 0x0100, 8);
    // Thirteen characters in a field 80 pixels wide: the End key sent below has to scroll it to
    // show the cursor.
    auto* scrolled = new GuiEditField(GuiArea(270, 150, 349, 173), u"0123456789.75", 6, GuiFrame::Sunken | 0x0100, 30);
    for (GuiThing* f :
         {static_cast<GuiThing*>(marked), static_cast<GuiThing*>(typed), static_cast<GuiThing*>(scrolled)})
        panel->Add(f, false);

    auto* selected = new GuiEditBox(GuiArea(10, 190, 260, 300), 7, GuiFrame::Line | 0x0100,
                                    u"first line\rsecond line\rthird line\rfourth line", 1000);
    auto* editing = new GuiEditBox(GuiArea(270, 190, 520, 300), 8, GuiFrame::Sunken | 0x0100, u"one\rtwo", 1000);
    panel->Add(selected, false);
    panel->Add(editing, false);
    // The initial picture has to be complete before the states below are set, because no full
    // paint follows them.
    tk.Drain();
    tk.PaintAll();

    marked->SelectRange(0, 4);
    // Becoming the input thing marks all of "-4.2". End removes the mark and goes to 4, and Left
    // leaves the cursor at 3, in front of the last digit.
    Deliver(typed, GuiMessage(GuiMsg::BecameInput));
    Deliver(typed, KeyMessage(GuiKey::End));
    Deliver(typed, KeyMessage(GuiKey::Left));
    Deliver(scrolled, GuiMessage(GuiMsg::BecameInput));
    Deliver(scrolled, KeyMessage(GuiKey::End));

    // The pointer selection is made by the input thing.
    tk.pm->GiveFocus(selected);
    // As in the edit box tests, text begins 2 pixels inside the client area: offsets 5, 16 + 5 and
    // 32 + 5 hit the first three of the four lines, and the fourth stays unselected.
    const int top = selected->Client.Top + 2, left = selected->Client.Left + 2;
    Deliver(selected, PointerMessage(GuiMsg::PointerDown, left + 30, top + 5));
    Deliver(selected, PointerMessage(GuiMsg::PointerMove, left + 20, top + 16 + 5));
    Deliver(selected, PointerMessage(GuiMsg::PointerMove, left + 40, top + 32 + 5));
    Deliver(selected, PointerMessage(GuiMsg::PointerUp, left + 40, top + 32 + 5));
    // Sent directly, so the manager still regards the box with the selection as its input thing
    // and that selection remains in the picture.
    Deliver(editing, GuiMessage(GuiMsg::BecameInput));
    Deliver(editing, KeyMessage(GuiKey::Enter));
    // Enter opened a third line behind "two"; the word is typed there, and Left then puts the
    // cursor between its last two letters.
    for (char16_t c : std::u16string_view(u"three")) Deliver(editing, KeyMessage(c));
    Deliver(editing, KeyMessage(GuiKey::Left));
    tk.Drain();
}
}  // namespace

TEST(GuiGallery, TextControlsEqualTheirGoldenImage) {
    GuiToolkit tk;
    LayOutTextGallery(tk);
    // No PaintAll before the image is taken: it would cover up mistakes in the partial redraws
    // that this test is meant to pin.
    uint32_t size = 0;
    uint8_t* image = tk.screen->MakeBmpImage(size, GuiArea(0, 0, 799, 479));
    ASSERT_NE(image, nullptr);
    ExpectGolden("gui_text_gallery.bmp", image, size);
    delete[] image;
}

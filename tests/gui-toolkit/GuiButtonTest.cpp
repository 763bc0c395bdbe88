// Buttons: focus look, disabled look, key and pointer paths, repeat by
// timer, transparency, and the firmware button's Enter-only key down.
#include <gtest/gtest.h>

#include <memory>

#include "GuiTestSupport.hpp"
#include "firmware/screens/CButton.hpp"
#include "gui-toolkit/GuiBitmapButton.hpp"
#include "gui-toolkit/GuiTextButton.hpp"

using namespace GuiStatus;
using namespace GuiButtonStyle;

namespace {
// A visible parent that counts the clicks it is sent.
struct ButtonBench {
    GuiToolkit tk;
    ProbeThing* parent;
    ButtonBench() {
        parent = new ProbeThing(GuiArea(0, 0, 400, 300), 9, 0);
        // Colour 2 is none of the colours the tests expect from a button, so a pixel of 2 means
        // that the parent shows through.
        parent->fill = 2;
        tk.pm->Add(parent, true);
    }
    template <class B>
    B* Place(B* button) {
        parent->Add(button, true);
        return button;
    }
    // Draining first delivers the signals still waiting in the queue to the parent. The count runs
    // over the whole test, so an unchanged number after another event means that no new click
    // came.
    int Clicks(uint16_t id) {
        tk.Drain();
        return parent->Count(GuiMsg::Signal(id, 4));
    }
    // The message goes straight to the thing, past the queue, the focus and the hit test, so a key
    // reaches a button that has no focus. The message is taken by value, which keeps the new
    // target out of the caller's copy.
    void Send(GuiThing* to, GuiMessage m) {
        m.Target = to;
        to->Message(&m);
    }
    int CountColour(const GuiArea& a, uint8_t colour) const {
        int n = 0;
        for (int y = a.Top; y <= a.Bottom; ++y)
            for (int x = a.Left; x <= a.Right; ++x) n += tk.Pixel(x, y) == colour;
        return n;
    }
};
}  // namespace

TEST(GuiButton, DefaultColoursNeverTakeTheFocusLook) {
    ButtonBench b;
    auto* plain = b.Place(new GuiTextButton(GuiArea(10, 10, 90, 40), u"Plain", 1, Enabled));
    // Taken before the focus moves: gaining the Focus status must not cause a display copy when
    // the button has no focus look to show.
    const int copies = b.tk.display.copies;
    b.tk.pm->GiveFocus(plain);
    EXPECT_TRUE(plain->HasStatus(Focus));
    EXPECT_FALSE(plain->Style() & FocusLook);
    EXPECT_EQ(b.tk.display.copies, copies);  // nothing redrawn

    auto* firm = b.Place(new CButton(GuiArea(10, 50, 90, 80), u"Firm", 2, Enabled));
    b.tk.pm->GiveFocus(firm);
    EXPECT_TRUE(firm->Style() & FocusLook);
    EXPECT_GT(b.CountColour(firm->Client, 4), 0);   // dark blue fill
    EXPECT_GT(b.CountColour(firm->Client, 15), 0);  // white text
    // Giving the focus away must both clear the style bit and redraw, or the dark blue fill would
    // stay on the screen.
    b.tk.pm->GiveFocus(plain);
    EXPECT_FALSE(firm->Style() & FocusLook);
    EXPECT_EQ(b.CountColour(firm->Client, 4), 0);
}

TEST(GuiButton, ADisabledButtonIsGreyAndSkipped) {
    ButtonBench b;
    auto* on = b.Place(new CButton(GuiArea(10, 10, 90, 40), u"On", 1, Enabled));
    // The style has FocusLook but lacks Enabled, so the two looks compete: the fill keeps colour 4
    // while the text must turn grey, colour 8.
    auto* off = b.Place(new CButton(GuiArea(10, 50, 90, 80), u"Off", 2, FocusLook));
    b.Send(off, GuiMessage(GuiMsg::Draw));
    EXPECT_GT(b.CountColour(off->Client, 8), 0);
    EXPECT_EQ(b.CountColour(off->Client, 15), 0);  // no white text despite the focus look
    EXPECT_GT(b.CountColour(off->Client, 4), 0);
    EXPECT_FALSE(off->HasStatus(TabStop));
    EXPECT_FALSE(off->HasStatus(Active));
    EXPECT_EQ(b.tk.pm->HitTest(b.tk.pm, GuiPos(50, 60)), b.parent);  // the pointer passes through
    EXPECT_EQ(b.tk.pm->HitTest(b.tk.pm, GuiPos(50, 20)), on);
    EXPECT_EQ(on->NextTab(), on);  // the ring holds only the enabled one

    // The firmware's flag and the toolkit's state.
    EXPECT_TRUE(off->IsEnabled());
    // The firmware's flag starts out true even for a button built without the Enabled style.
    // Enable sets the style and the statuses as well, Disable clears the flag and TabStop, and
    // SetStyle alone is enough to bring Active back.
    off->Enable();
    EXPECT_TRUE(off->Style() & Enabled);
    EXPECT_TRUE(off->HasStatus(TabStop | Active));
    off->Disable();
    EXPECT_FALSE(off->IsEnabled());
    EXPECT_FALSE(off->HasStatus(TabStop));
    off->SetStyle(Enabled);
    EXPECT_TRUE(off->HasStatus(Active));
}

TEST(GuiButton, EnterOnAnActOnPressButtonClicksAtKeyDown) {
    ButtonBench b;
    auto* button = b.Place(new GuiTextButton(GuiArea(10, 10, 90, 40), u"Go", 1, Enabled | ActOnPress));
    b.Send(button, KeyMessage(GuiKey::Enter));
    // The click is sent during key down and the button is up again at once, so the key up that
    // follows finds no press to finish and adds no second click.
    EXPECT_FALSE(button->IsDown());
    EXPECT_EQ(b.Clicks(1), 1);
    b.Send(button, KeyMessage(GuiKey::Enter, 0, GuiMsg::KeyUp));
    EXPECT_EQ(b.Clicks(1), 1);
    // Without act-on-press: down at key down, click at key up.
    auto* normal = b.Place(new GuiTextButton(GuiArea(10, 50, 90, 80), u"Go", 2, Enabled));
    b.Send(normal, KeyMessage(GuiKey::Space));
    EXPECT_TRUE(normal->IsDown());
    EXPECT_EQ(b.Clicks(2), 0);
    b.Send(normal, KeyMessage(GuiKey::Space, 0, GuiMsg::KeyUp));
    EXPECT_FALSE(normal->IsDown());
    EXPECT_EQ(b.Clicks(2), 1);
}

TEST(GuiButton, APointerReleasedOutsideSendsNoClick) {
    ButtonBench b;
    auto* button = b.Place(new GuiTextButton(GuiArea(10, 10, 90, 40), u"Go", 1, Enabled));
    GuiMessage down = PointerMessage(GuiMsg::PointerDown, 50, 20);
    // Pointer messages go through the presentation manager, since this test is about the hit test
    // and the capture; Send would pass both by.
    b.tk.pm->Dispatch(b.tk.pm, &down);
    EXPECT_TRUE(button->IsDown());
    EXPECT_TRUE(button->HasStatus(Captured));
    GuiMessage out = PointerMessage(GuiMsg::PointerMove, 200, 200);
    b.tk.pm->Dispatch(b.tk.pm, &out);
    EXPECT_FALSE(button->IsDown());
    GuiMessage back = PointerMessage(GuiMsg::PointerMove, 50, 20);
    b.tk.pm->Dispatch(b.tk.pm, &back);
    EXPECT_TRUE(button->IsDown());  // held by the capture, it goes down again inside
    b.tk.pm->Dispatch(b.tk.pm, &out);
    GuiMessage up = PointerMessage(GuiMsg::PointerUp, 200, 200);
    b.tk.pm->Dispatch(b.tk.pm, &up);
    // A release outside must still give up the capture, otherwise later pointer messages would
    // keep going to this button.
    EXPECT_FALSE(button->HasStatus(Captured));
    EXPECT_EQ(b.Clicks(1), 0);
    b.tk.pm->Dispatch(b.tk.pm, &down);
    GuiMessage upInside = PointerMessage(GuiMsg::PointerUp, 50, 20);
    b.tk.pm->Dispatch(b.tk.pm, &upInside);
    // The total is 1 after two presses, so only the one released inside has clicked.
    EXPECT_EQ(b.Clicks(1), 1);
}

TEST(GuiButton, ARepeatButtonClicksEveryTwoTicksWhileHeld) {
    ButtonBench b;
    auto* button = b.Place(new GuiTextButton(GuiArea(10, 10, 90, 40), u"+", 1, Enabled | Repeat | ActOnPress));
    GuiMessage down = PointerMessage(GuiMsg::PointerDown, 50, 20);
    b.tk.pm->Dispatch(b.tk.pm, &down);
    EXPECT_EQ(b.Clicks(1), 1);
    // The press itself gives the first click. The first tick adds nothing, and from then on every
    // second tick adds one, at ticks 1, 3 and 5 of the loop, up to 4.
    const int expected[] = {1, 2, 2, 3, 3, 4};
    for (int tick = 0; tick < 6; ++tick) {
        b.tk.queue->TimerTick();
        EXPECT_EQ(b.Clicks(1), expected[tick]) << tick;
    }
    b.Send(button, PointerMessage(GuiMsg::PointerUp, 50, 20));
    // The release has to remove the timer. The two further ticks would otherwise add a click, and
    // the total must stay at 4, so the release itself does not click either.
    EXPECT_EQ(b.tk.queue->TimerCount(), 0);
    b.tk.queue->TimerTick();
    b.tk.queue->TimerTick();
    EXPECT_EQ(b.Clicks(1), 4);
    EXPECT_FALSE(button->IsDown());
}

TEST(GuiButton, ATransparentButtonDrawsOnlyItsContent) {
    ButtonBench b;
    auto* text = b.Place(new GuiTextButton(GuiArea(10, 10, 90, 40), u"Go", 1, Enabled | Transparent));
    static uint8_t dot[] = {9, 9, 9, 9};
    // Static storage keeps the bitmap and its pixels valid for as long as the button may draw
    // them.
    static GuiBitmap square{0, 8, 2, 2, 0, dot};
    auto* picture = b.Place(new GuiBitmapButton(GuiArea(10, 50, 29, 69), &square, 2, Enabled | Transparent));
    b.tk.PaintAll();
    // No fill and no edges: the parent's colour 2 shows around the content.
    for (GuiThing* t : {static_cast<GuiThing*>(text), static_cast<GuiThing*>(picture)}) {
        EXPECT_EQ(b.tk.Pixel(t->Full.Left, t->Full.Top), 2);
        EXPECT_EQ(b.tk.Pixel(t->Full.Right, t->Full.Bottom), 2);
        EXPECT_EQ(b.CountColour(t->Full, 7), 0);
    }
    EXPECT_GT(b.CountColour(text->Full, 0), 0);  // the text
    // The bitmap centred in the client area given at construction.
    EXPECT_EQ(b.CountColour(picture->Full, 9), 4);
    // The area is 20 pixels wide and the bitmap 2, which leaves 9 on each side, so the bitmap's
    // top left pixel lands at (19, 59).
    EXPECT_EQ(b.tk.Pixel(10 + (20 - 2) / 2, 50 + (20 - 2) / 2), 9);
}

TEST(CButton, IgnoresSpaceAtKeyDownButReleasesAtKeyUp) {
    ButtonBench b;
    auto* button = b.Place(new CButton(GuiArea(10, 10, 90, 40), u"OK", 1, Enabled));
    EXPECT_EQ(button->Colors[1], 4);
    EXPECT_EQ(button->Colors[3], 15);
    b.Send(button, KeyMessage(GuiKey::Space));
    EXPECT_FALSE(button->IsDown());
    b.Send(button, KeyMessage(GuiKey::Space, 0, GuiMsg::KeyUp));
    EXPECT_EQ(b.Clicks(1), 0);
    b.Send(button, KeyMessage(GuiKey::Enter));
    EXPECT_TRUE(button->IsDown());
    // Key up is less strict than key down: Space ends a press that Enter began, and the click is
    // sent. The earlier Space key up found the button up and sent nothing.
    b.Send(button, KeyMessage(GuiKey::Space, 0, GuiMsg::KeyUp));
    EXPECT_FALSE(button->IsDown());
    EXPECT_EQ(b.Clicks(1), 1);
}

TEST(CButton, FlagsAfterConstruction) {
    GuiToolkit tk;
    for (uint16_t style : {uint16_t{0}, Enabled, uint16_t(Enabled | Flat)}) {
        CButton button(GuiArea(0, 0, 10, 10), u"x", 1, style);
        EXPECT_TRUE(button.IsEnabled());
        EXPECT_FALSE(button.IsAttached());
        // TabStop follows the Enabled bit of the style, while IsEnabled is true for all three
        // styles, including 0.
        EXPECT_EQ(button.HasStatus(TabStop), (style & Enabled) != 0);
        EXPECT_EQ(button.Type(), GuiType::TextButton);
        button.SetAttached(true);
        EXPECT_TRUE(button.IsAttached());
    }
}

TEST(GuiButton, EdgesAndClientAreaFollowThePress) {
    ButtonBench b;
    auto* button = b.Place(new GuiTextButton(GuiArea(10, 10, 49, 29), nullptr, 1, Enabled));
    const int L = 10, T = 10, R = 49, B = 29;
    // Each entry gives a point on the border with its colour while up and while down. Pressing
    // swaps 15 with 0 on the outer lines and 7 with 8 on the inner ones.
    struct Pixel {
        int x, y;
        uint8_t up, down;
    } pixels[] = {{L, T, 15, 0}, {R, B, 0, 15}, {R - 1, T + 5, 8, 7}, {L + 1, T + 1, 7, 8}, {L + 5, B - 1, 8, 7}};
    b.Send(button, GuiMessage(GuiMsg::Draw));
    for (const Pixel& p : pixels) EXPECT_EQ(b.tk.Pixel(p.x, p.y), p.up) << p.x << "," << p.y;
    EXPECT_EQ(button->Client, GuiArea(L + 1, T + 1, R - 2, B - 2));
    b.Send(button, KeyMessage(GuiKey::Enter));
    for (const Pixel& p : pixels) EXPECT_EQ(b.tk.Pixel(p.x, p.y), p.down) << p.x << "," << p.y;
    // The client area keeps its size of 37 by 17 and moves one pixel right and down, so the
    // content follows the press.
    EXPECT_EQ(button->Client, GuiArea(L + 2, T + 2, R - 1, B - 1));
    button->SetStyle(Enabled | InsetEdge);
    b.Send(button, GuiMessage(GuiMsg::Draw));
    // An inset edge takes two pixels on all four sides, which makes the client area one pixel
    // narrower and lower than that of a normal button.
    EXPECT_EQ(button->Client, GuiArea(L + 2, T + 2, R - 2, B - 2));
}

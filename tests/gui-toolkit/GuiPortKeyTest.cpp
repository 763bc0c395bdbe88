// The device window's procedure at the level of window messages: what the
// front panel sends for each key, wheel step and button, and what reaches
// the toolkit queue; the port's paint, timer, move and close handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTestSupport.hpp"
#include "gui-toolkit/GuiKeyPresses.hpp"
#include "gui-toolkit/win32/GuiWin32.hpp"
#include "platform/KeyboardState.hpp"
#include "platform/window/DeviceGui.hpp"

namespace win = platform::window;

namespace {

// One call of the window procedure, without the window handle, for which the tests pass 0.
struct WinMsg {
    uint32_t message;
    win::WParam wParam;
    win::LParam lParam;
};

// The part of a toolkit message that the tests compare. For keys value holds the modifier bits,
// for the wheel the direction of the step.
struct Queued {
    uint16_t type;
    uint16_t param;
    int32_t value;
    bool operator==(const Queued&) const = default;
};

// GoogleTest prints a mismatch with this. It finds the operator through the type's namespace, so
// it has to stay in the same one as Queued.
std::ostream& operator<<(std::ostream& out, const Queued& q) {
    return out << "{" << q.type << ", " << q.param << ", " << q.value << "}";
}

// What the panel sends for a key with a character, and for one without.
std::vector<WinMsg> CharKey(uint32_t vk, uint32_t character) {
    // Three window messages give two toolkit messages: the key-down of such a key queues nothing,
    // the character becomes the KeyDown, and the key-up takes the character remembered from it.
    // The character must therefore come between the other two.
    return {{win::WM_KEYDOWN, vk, win::KeyData(1)},
            {win::WM_CHAR, character, win::KeyData(1)},
            {win::WM_KEYUP, vk, win::KeyData(1)}};
}
// With no character to wait for, the key-down itself is translated to the toolkit's own key code.
std::vector<WinMsg> PlainKey(uint32_t vk) {
    return {{win::WM_KEYDOWN, vk, win::KeyData(1)}, {win::WM_KEYUP, vk, win::KeyData(1)}};
}
// The delta sits in the high word. Going through uint16_t first keeps a negative delta from
// spreading its sign into higher bits: -120 becomes 0xFF88 and then 0xFF880000.
win::WParam WheelDelta(int16_t delta) { return static_cast<win::WParam>(static_cast<uint16_t>(delta)) << 16; }

// Keyboard states to set before the messages are sent, as the procedure looks up the modifiers
// while it handles each message.
constexpr win::KeyboardState None{};
constexpr win::KeyboardState Shift{.shift = true};
constexpr win::KeyboardState Ctrl{.ctrl = true};
constexpr win::KeyboardState CtrlShift{.shift = true, .ctrl = true};
constexpr win::KeyboardState Alt{.alt = true};
constexpr win::KeyboardState Locks{.capsLock = true, .numLock = true, .scrollLock = true};

// The name becomes part of the test's name, so it must be unique and consist of letters, digits
// and underscores.
struct PageKeyCase {
    std::string name;
    win::KeyboardState keyboard;
    std::vector<WinMsg> sent;
    std::vector<Queued> queued;
};

// In the queued values Shift counts 3, Ctrl 4 and Alt 8, so Ctrl with Shift gives 7; the three
// locks together give 16 + 32 + 64 = 112. A clipboard key replaces just the KeyDown by Copy, Cut
// or Paste, and its KeyUp still follows. With both modifiers held, Insert copies, so Ctrl goes
// before Shift.
std::vector<PageKeyCase> PageKeyCases() {
    using namespace GuiMsg;
    // Some rows pin down less obvious results. Alt with F1 queues neither a down nor an up. A
    // character above 255 keeps its low byte, 0x20AC becoming 0xAC. A repeat count of 3 queues
    // three KeyDowns but one KeyUp. The right button acts as Enter and ignores a held Shift. A
    // positive wheel delta gives -1. The Shift JIS code 0x82A0 becomes U+3042, while an IME code
    // that cannot be converted is still queued, as character 0.
    std::vector<PageKeyCase> cases = {
        {"typed_a", None, CharKey(0x41, 'a'), {{KeyDown, 97, 0}, {KeyUp, 97, 0}}},
        {"escape", None, CharKey(0x1B, 27), {{KeyDown, 27, 0}, {KeyUp, 27, 0}}},
        {"enter", None, CharKey(0x0D, 13), {{KeyDown, 13, 0}, {KeyUp, 13, 0}}},
        {"backspace", None, CharKey(0x08, 8), {{KeyDown, 8, 0}, {KeyUp, 8, 0}}},
        {"shift_tab", Shift, CharKey(0x09, 9), {{KeyDown, 9, 3}, {KeyUp, 9, 3}}},
        {"ctrl_tab", Ctrl, PlainKey(0x09), {{KeyDown, 9, 4}, {KeyUp, 9, 4}}},
        {"ctrl_c", Ctrl, CharKey(0x43, 3), {{Copy, 3, 4}, {KeyUp, 3, 4}}},
        {"ctrl_v", Ctrl, CharKey(0x56, 22), {{Paste, 22, 4}, {KeyUp, 22, 4}}},
        {"ctrl_x", Ctrl, CharKey(0x58, 24), {{Cut, 24, 4}, {KeyUp, 24, 4}}},
        {"shift_insert", Shift, PlainKey(0x2D), {{Paste, 601, 3}, {KeyUp, 601, 3}}},
        {"ctrl_insert", Ctrl, PlainKey(0x2D), {{Copy, 601, 4}, {KeyUp, 601, 4}}},
        {"ctrl_shift_insert", CtrlShift, PlainKey(0x2D), {{Copy, 601, 7}, {KeyUp, 601, 7}}},
        {"insert", None, PlainKey(0x2D), {{KeyDown, 601, 0}, {KeyUp, 601, 0}}},
        {"delete", None, PlainKey(0x2E), {{KeyDown, 600, 0}, {KeyUp, 600, 0}}},
        {"shift_itself", Shift, PlainKey(0x10), {{KeyDown, 612, 3}, {KeyUp, 612, 3}}},
        {"key_message_with_alt", Alt, CharKey(0x41, 'a'), {{KeyDown, 97, 8}, {KeyUp, 97, 8}}},
        {"alt_f1_refused", Alt, PlainKey(0x70), {}},
        {"alt_f4_is_a_system_key", Alt, {{win::WM_SYSKEYDOWN, 0x73, win::KeyData(1)}}, {}},
        {"lock_keys", Locks, CharKey(0x41, 'A'), {{KeyDown, 65, 112}, {KeyUp, 65, 112}}},
        {"non_ascii_low_byte", None, CharKey(0xDE, 0x20AC), {{KeyDown, 0xAC, 0}, {KeyUp, 0xAC, 0}}},
        {"repeat_count_3",
         None,
         {{win::WM_KEYDOWN, 0x28, win::KeyData(3)}, {win::WM_KEYUP, 0x28, win::KeyData(1)}},
         {{KeyDown, 607, 0}, {KeyDown, 607, 0}, {KeyDown, 607, 0}, {KeyUp, 607, 0}}},
        {"arrows",
         None,
         {{win::WM_KEYDOWN, 0x26, 1},
          {win::WM_KEYDOWN, 0x28, 1},
          {win::WM_KEYDOWN, 0x25, 1},
          {win::WM_KEYDOWN, 0x27, 1}},
         {{KeyDown, 606, 0}, {KeyDown, 607, 0}, {KeyDown, 608, 0}, {KeyDown, 609, 0}}},
        {"right_button_without_modifiers",
         Shift,
         {{win::WM_RBUTTONDOWN, 0, 0}, {win::WM_RBUTTONUP, 0, 0}},
         {{KeyDown, 13, 0}, {KeyUp, 13, 0}}},
        {"wheel_away", None, {{win::WM_MOUSEWHEEL, WheelDelta(120), 0}}, {{Wheel, 0xFFFF, -1}}},
        {"wheel_towards", None, {{win::WM_MOUSEWHEEL, WheelDelta(-120), 0}}, {{Wheel, 0xFFFF, 1}}},
        {"ime_hiragana_a", Shift, {{win::WM_IME_CHAR, 0x82A0, 1}}, {{KeyDown, 0x3042, 3}}},
        {"ime_overline", None, {{win::WM_IME_CHAR, 0x7F, 1}}, {{KeyDown, 0x203E, 0}}},
        {"ime_unknown_code", None, {{win::WM_IME_CHAR, 0x8200, 1}}, {{KeyDown, 0, 0}}},
    };
    // The function keys follow one another in both numberings, so key 0x70 + i must come out as
    // 650 + i.
    for (uint16_t i = 0; i < 4; ++i)
        cases.push_back({"f" + std::to_string(i + 1),
                         None,
                         PlainKey(0x70 + i),
                         {{KeyDown, static_cast<uint16_t>(650 + i), 0}, {KeyUp, static_cast<uint16_t>(650 + i), 0}}});
    return cases;
}

// Each case gets a fresh toolkit and so an empty queue. The keyboard state outlives the fixture
// and has to be reset, or the modifiers of one case would carry over into the next test.
class GuiPortKeys : public testing::TestWithParam<PageKeyCase> {
protected:
    void TearDown() override { win::SetKeyboardState({}); }
    GuiToolkit gui;
};

// Takes the messages out without dispatching them, so the queue is empty afterwards and no window
// has acted on them.
std::vector<Queued> Waiting(GuiMessageQueue& queue) {
    std::vector<Queued> out;
    GuiMessage msg;
    while (queue.TryPop(msg)) out.push_back({msg.Type, msg.Param, msg.Value()});
    return out;
}

}  // namespace

TEST_P(GuiPortKeys, PanelMessagesBecomeToolkitMessages) {
    const PageKeyCase& c = GetParam();
    // The state has to be in place before the first message, since the modifiers are read during
    // the call.
    win::SetKeyboardState(c.keyboard);
    for (const WinMsg& m : c.sent) GuiWin32WndProc(0, m.message, m.wParam, m.lParam);
    EXPECT_EQ(Waiting(*gui.queue), c.queued);
}

INSTANTIATE_TEST_SUITE_P(Page, GuiPortKeys, testing::ValuesIn(PageKeyCases()),
                         [](const testing::TestParamInfo<PageKeyCase>& info) { return info.param.name; });

TEST(GuiPortTranslate, ModifierBitsAndTheCharacterMemory) {
    // Two different bits each stand for Ctrl (0x08, 0x04) and for Alt (0x02, 0x01), and setting
    // both adds nothing: 0xFF gives 3 + 4 + 8 + 16 + 32 + 64 = 127.
    struct Row {
        uint32_t win32Bits;
        int32_t toolkit;
    } rows[] = {{0x10, 3}, {0x08, 4}, {0x04, 4}, {0x02, 8}, {0x01, 8}, {0x80, 64}, {0x20, 32}, {0x40, 16}, {0xFF, 127}};
    for (const Row& row : rows) {
        GuiMessage out;
        ASSERT_TRUE(GuiWin32TranslateKey(out, 'x', true, 0, row.win32Bits));
        EXPECT_EQ(out.Value(), row.toolkit) << "bits " << row.win32Bits;
    }
    // A key up without a character takes the remembered one once.
    GuiMessage out;
    // The 'q' replaces the 'x' remembered from the loop above. The first key-up uses it up, so the
    // second one has no character left and gets 0.
    ASSERT_TRUE(GuiWin32TranslateKey(out, 'q', true, 0, 0));
    ASSERT_TRUE(GuiWin32TranslateKey(out, 0, false, 0x51, 0));
    EXPECT_EQ(out.Param, 'q');
    ASSERT_TRUE(GuiWin32TranslateKey(out, 0, false, 0x51, 0));
    EXPECT_EQ(out.Param, 0);
    // A key down without a character or table entry yields nothing.
    EXPECT_FALSE(GuiWin32TranslateKey(out, 0, true, 0x51, 0));
}

TEST(GuiPortKeyModifiers, ReadTheKeyboardStateOfTheMessage) {
    win::SetKeyboardState(
        {.shift = true, .ctrl = true, .alt = true, .capsLock = true, .numLock = true, .scrollLock = true});
    // These are the Win32-side bits that GuiWin32TranslateKey takes as its last argument, not yet
    // the toolkit's values. Ctrl and Alt each show up as one bit of their pair.
    EXPECT_EQ(GuiWin32KeyModifiers(), 0x10u | 0x08u | 0x02u | 0x80u | 0x20u | 0x40u);
    win::SetKeyboardState({.numLock = true});
    EXPECT_EQ(GuiWin32KeyModifiers(), 0x20u);
    // This also leaves no lock or modifier set for the tests that follow.
    win::SetKeyboardState({});
    EXPECT_EQ(GuiWin32KeyModifiers(), 0u);
}

TEST(GuiPortWindowProc, AKeyFloodKeepsTheFirst41InOrderAndDropsTheRest) {
    GuiToolkit gui;
    // Each character queues one KeyDown. The queue holds 41, so 100 - 41 = 59 are dropped.
    for (int i = 0; i < 100; ++i) GuiWin32WndProc(0, win::WM_CHAR, 'A' + i % 26, win::KeyData(1));
    // A held key with the largest repeat count costs no more than a full queue.
    GuiWin32WndProc(0, win::WM_KEYDOWN, 0x70, win::KeyData(0xFFFF));
    // Each of the 65,535 repeats counts as a drop of its own, although none of them finds room.
    EXPECT_EQ(gui.queue->DroppedCount(), 59u + 0xFFFFu);
    const auto waiting = Waiting(*gui.queue);
    ASSERT_EQ(waiting.size(), 41u);
    // The newest messages are the ones refused, so the letters still start at 'A' and run on:
    // number 40 is 'A' + 14, or 'O'.
    for (int i = 0; i < 41; ++i) EXPECT_EQ(waiting[i].param, 'A' + i % 26) << i;
}

TEST(GuiPortWindowProc, PaintTimerMoveAndClose) {
    GuiToolkit gui;
    auto* probe = new ProbeThing(GuiArea(0, 0, 99, 99), 1, 0);
    probe->AddStatus(GuiStatus::WindowLayer | GuiStatus::AcceptsFocus | GuiStatus::Visible);
    gui.pm->Add(probe, false);
    gui.pm->GiveFocus(probe);
    ASSERT_EQ(gui.pm->GetInputThing(), probe);
    // Empties the queue of what adding the probe and moving the focus left behind, so that each
    // TryPop below sees just the result of the window message before it.
    gui.Drain();

    // Paint: the whole screen is drawn by the toolkit.
    GuiWin32WndProc(0, win::WM_PAINT, 0, 0);
    GuiMessage msg;
    ASSERT_TRUE(gui.queue->TryPop(msg));
    EXPECT_EQ(msg.Type, GuiMsg::Draw);
    EXPECT_EQ(msg.Target, gui.pm);

    // Timer: every window timer, whatever its id, ticks the toolkit timers.
    probe->SetTimer(7, 2, 0);
    // The toolkit timer was set to 2 ticks, so the first window timer message queues nothing and
    // the second one makes it fire.
    GuiWin32WndProc(0, win::WM_TIMER, 1, 0);
    EXPECT_FALSE(gui.queue->TryPop(msg));
    GuiWin32WndProc(0, win::WM_TIMER, 99, 0);
    ASSERT_TRUE(gui.queue->TryPop(msg));
    EXPECT_EQ(msg.Type, GuiMsg::Timer);
    EXPECT_EQ(msg.Param, 7);
    EXPECT_EQ(msg.Target, probe);

    // Move: the position words are kept unsigned.
    GuiWin32WndProc(0, win::WM_MOVE, 0, win::MakeLParam(static_cast<uint16_t>(-10), 300));
    // -10 as a 16-bit word is 65536 - 10 = 65526.
    EXPECT_EQ(win::DeviceGui().x.load(), 65526);
    EXPECT_EQ(win::DeviceGui().y.load(), 300);

    // Close: the presentation manager takes the focus back at once.
    GuiWin32WndProc(0, win::WM_CLOSE, 0, 0);
    // There is no Drain before this check: the focus has to be gone when the window procedure
    // returns.
    EXPECT_EQ(gui.pm->GetInputThing(), nullptr);
}

// Each press the panel sends is noted as the GUI dispatches its end, with
// the front-level window that took it or as lost; the program's test probe
// reports them, and a test presses a key again only when it was lost.
TEST(GuiPortWindowProc, EachPressIsNotedWithTheWindowThatTookItOrAsLost) {
    // The field has the focus but is not a window itself; the window layer status belongs to its
    // parent, and a press is to be noted with that window.
    GuiToolkit gui;
    auto* window = new ProbeThing(GuiArea(0, 0, 99, 99), 1, 0);
    window->AddStatus(GuiStatus::WindowLayer | GuiStatus::AcceptsFocus | GuiStatus::Visible);
    auto* field = new ProbeThing(GuiArea(10, 10, 20, 20), 2, 0);
    field->AddStatus(GuiStatus::AcceptsFocus | GuiStatus::Visible);
    gui.pm->Add(window, false);
    window->Add(field, false);
    gui.pm->GiveFocus(field);
    ASSERT_EQ(gui.pm->GetInputThing(), field);
    gui.Drain();
    const auto send = [](const std::vector<WinMsg>& messages) {
        for (const WinMsg& m : messages) GuiWin32WndProc(0, m.message, m.wParam, m.lParam);
    };
    // Fetches the newest press along with the counters. An empty result yields a default press, so
    // a failed expectation does not lead to back() on an empty vector.
    const auto last = [] {
        GuiKeyPresses::Counts counts;
        const auto presses = GuiKeyPresses::Last(1, counts);
        EXPECT_EQ(presses.size(), 1u);
        return std::pair(counts, presses.empty() ? GuiKeyPresses::Press{} : presses.back());
    };
    // The counters are reached without a toolkit object and need not begin at zero, so the checks
    // below compare against this starting point.
    GuiKeyPresses::Counts start;
    GuiKeyPresses::Last(0, start);

    // Queued, not yet dispatched: begun and not noted.
    GuiWin32WndProc(0, win::WM_KEYDOWN, 0x70, win::KeyData(1));
    GuiKeyPresses::Counts counts;
    GuiKeyPresses::Last(0, counts);
    EXPECT_TRUE(counts.begun);
    EXPECT_EQ(counts.noted, start.noted);
    // The key-up ends the press, which raises queued at once; noted follows when the GUI
    // dispatches that key-up.
    GuiWin32WndProc(0, win::WM_KEYUP, 0x70, win::KeyData(1));
    GuiKeyPresses::Last(0, counts);
    EXPECT_FALSE(counts.begun);
    EXPECT_EQ(counts.queued, start.queued + 1);
    EXPECT_EQ(counts.noted, start.noted);
    gui.Drain();
    auto [after, press] = last();
    EXPECT_EQ(after.noted, start.noted + 1);
    // Equal counters mean that no finished press is still waiting in the queue.
    EXPECT_EQ(after.queued, after.noted);
    EXPECT_EQ(press.key, GuiKey::F1);
    EXPECT_EQ(press.taker, &typeid(ProbeThing)) << "the window of the focused field";

    // Nothing has the focus: Enter is lost.
    gui.pm->GiveFocus(gui.pm);
    // Focus on the presentation manager itself leaves no thing to receive input.
    ASSERT_EQ(gui.pm->GetInputThing(), nullptr);
    send(CharKey(0x0D, 13));
    gui.Drain();
    std::tie(after, press) = last();
    EXPECT_EQ(after.noted, start.noted + 2);
    EXPECT_EQ(press.key, GuiKey::Enter);
    EXPECT_EQ(press.taker, nullptr);

    // A press whose key-down reached a thing was taken, though its key-up
    // found no focus.
    gui.pm->GiveFocus(field);
    GuiWin32WndProc(0, win::WM_KEYDOWN, 0x28, win::KeyData(1));
    gui.Drain();
    // The focus is taken away between the two halves of the press, after the Drain has delivered
    // the key-down to the field.
    gui.pm->GiveFocus(gui.pm);
    GuiWin32WndProc(0, win::WM_KEYUP, 0x28, win::KeyData(1));
    gui.Drain();
    std::tie(after, press) = last();
    EXPECT_EQ(press.key, GuiKey::Down);
    EXPECT_EQ(press.taker, &typeid(ProbeThing));

    // A press whose end the full queue drops is noted lost at once.
    for (int i = 0; i < 41; ++i) GuiWin32WndProc(0, win::WM_CHAR, 'a', win::KeyData(1));
    send(PlainKey(0x71));
    std::tie(after, press) = last();
    // F1, Enter, Down and now F2 make four; the 41 characters that filled the queue had no key-up
    // and add no press. There is no Drain in between, since a key-up that was never queued will
    // never be dispatched.
    EXPECT_EQ(after.noted, start.noted + 4);
    EXPECT_EQ(after.queued, after.noted);
    EXPECT_EQ(press.key, GuiKey::F1 + 1);
    EXPECT_EQ(press.taker, nullptr);
    gui.Drain();
}

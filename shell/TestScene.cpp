/*
 * Draws a fixed test picture whose status line and colour box depend on the input received so far.
 * Show puts a scene in front of the presentation manager and focuses it; from then on Message
 * records each input, prints it and calls Draw. Draw and StatusText read only what Message has
 * stored, so the fields must be set before drawing.
 */
#include "shell/TestScene.hpp"

#include <cstdio>

#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace shell {
namespace {

// Palette indices of the default palette: 16 standard colours, then the
// 6 x 6 x 6 cube from 16 (blue the slowest), then greys from 232.
constexpr std::uint8_t Cube(int r, int g, int b) { return static_cast<std::uint8_t>(16 + 36 * b + 6 * g + r); }
// Each part of a cube colour runs from 0 to 5, which gives 16 to 231: this one is 16 + 180 + 30 +
// 5 = 231, and the title's is 16 + 108 + 6 = 130.
constexpr std::uint8_t kBackground = Cube(5, 5, 5);
constexpr std::uint8_t kTitle = Cube(0, 1, 3);
constexpr std::uint8_t kText = Cube(0, 0, 0);
constexpr std::uint8_t kFooter = 244;

const GuiArea kScreen(0, 0, 799, 479);
const GuiArea kTitleBar(0, 0, 799, 39);
const GuiArea kStatus(20, 130, 779, 189);
const GuiArea kBox(20, 200, 99, 279);
const GuiArea kFooterBar(0, 440, 799, 479);

// Copies character by character, which is right for ASCII only; the status text is nothing else.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Relies on the numeric order of the message types: whatever lies between KeyDown and Paste counts
// as input. Wheel is tested by itself.
bool IsInput(std::uint16_t type) { return (type >= GuiMsg::KeyDown && type <= GuiMsg::Paste) || type == GuiMsg::Wheel; }

}  // namespace

TestScene::TestScene() : GuiThing(kScreen, 1, 0) { InitClient(); }

// Needs a non-null manager. The flags are set first, so the scene already accepts the focus when
// it is given.
void TestScene::Show(GuiPresentationManager* pm) {
    auto* scene = new TestScene();
    scene->AddStatus(GuiStatus::WindowLayer | GuiStatus::AcceptsFocus | GuiStatus::Visible);
    pm->Add(scene, true);
    pm->GiveFocus(scene);
}

int32_t TestScene::Message(GuiMessage* msg) {
    if (!IsInput(msg->Type)) return GuiThing::Message(msg);
    ++inputs;
    lastType = msg->Type;
    lastParam = msg->Param;
    lastValue = msg->Value();
    std::printf("test scene: input %u %u %d\n", static_cast<unsigned>(lastType), static_cast<unsigned>(lastParam),
                static_cast<int>(lastValue));
    std::fflush(stdout);
    // These two areas are the only ones whose look depends on the input.
    Invalidate(kStatus);
    Invalidate(kBox);
    Draw();
    return 0;  // the scene takes every key: no focus moves
}

std::u16string TestScene::StatusText() const {
    if (inputs == 0) return u"No input yet";
    char text[96];
    // At most 61 characters, with all numbers at their longest, so the buffer is ample.
    std::snprintf(text, sizeof text, "Input %u: message %u, key %u, value %d", static_cast<unsigned>(inputs),
                  static_cast<unsigned>(lastType), static_cast<unsigned>(lastParam), static_cast<int>(lastValue));
    return Wide(text);
}

// Paints from back to front, so the order of the calls matters. The visibility check comes before
// BeginDraw, which keeps it paired with EndDraw.
void TestScene::Draw() {
    if (!IsVisible()) return;
    BeginDraw();
    Rectangle(Full, GuiColorSet(kBackground, kBackground, GuiFill), 0);
    Rectangle(kTitleBar, GuiColorSet(kTitle, kTitle, GuiFill), 0);
    DrawText(GuiPos(12, 12), u"Varentide M - test screen", GuiColorSet(kBackground, kTitle, 0), &GuiFont16);
    // One box for each standard colour, 43 pixels wide with gaps of 4: the first spans 20 to 62,
    // the last 725 to 767.
    for (int i = 0; i < 16; ++i) {
        const auto colour = static_cast<std::uint8_t>(i);
        Rectangle(GuiArea(20 + i * 47, 60, 20 + i * 47 + 42, 109), GuiColorSet(kText, colour, GuiFill), 1);
    }
    const std::u16string status = StatusText();
    DrawText(GuiPos(kStatus.Left, kStatus.Top + 8), status.c_str(), GuiColorSet(kText, kBackground, 0), &GuiFont16);
    // Walks through the colour cube and stays inside it: 0 inputs give 16, 215 give 231 and 216
    // give 16 again, so consecutive inputs change the colour.
    const auto boxColour = static_cast<std::uint8_t>(16 + inputs % 216);
    Rectangle(kBox, GuiColorSet(kText, boxColour, GuiFill), 2);
    DrawText(GuiPos(240, 300), u"Keys, wheel and right button go to this screen.", GuiColorSet(kText, kBackground, 0),
             &GuiFont13);
    Line(240, 330, 779, 419, GuiColorSet(kTitle, kTitle, 0), 3);
    Rectangle(kFooterBar, GuiColorSet(kFooter, kFooter, GuiFill), 0);
    DrawChildren();
    EndDraw();
}

}  // namespace shell

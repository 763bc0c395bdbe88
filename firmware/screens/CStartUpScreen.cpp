/*
 * Builds the start-up screen once, in the constructor, from top to bottom: each text line is
 * placed from the bottom of the line before, and the bar goes below the last one. Afterwards
 * NextStep only moves the bar, and Close leaves the removal to the message loop. The window owns
 * the children, so pPgb is a borrowed pointer.
 */
#include "firmware/screens/CStartUpScreen.hpp"

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiBitmap.hpp"
#include "gui-toolkit/GuiIcon.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiProgressBar.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "gui-toolkit/GuiScreen.hpp"

namespace {
constexpr int kNameTop = 140;
constexpr int kLineGap = 16;
constexpr int kBandHeight = 16;
constexpr uint8_t kWhite = 15;
constexpr uint8_t kNameColour = 4;

// The font's height: the prompts are exactly one line high.
int FontHeight() { return FontText24.Height; }

// Widens an 8-bit text into out at position, keeping room for the end.
int Append(char16_t* out, int position, int size, const char* text) {
    // Calls are chained through the returned position. With size 30 the text stops at position 29,
    // where the end mark goes, so longer text is cut; a null text adds nothing. The cast through
    // unsigned char keeps a byte such as 0xB0 at 0x00B0 instead of extending its sign.
    for (; text != nullptr && *text != 0 && position + 1 < size; ++text)
        out[position++] = static_cast<char16_t>(static_cast<unsigned char>(*text));
    out[position] = 0;
    return position;
}
}  // namespace

CStartUpScreen::CStartUpScreen(int16_t x, int16_t y, uint16_t width, uint16_t height, const char16_t* name1,
                               const char16_t* name2, const char* firmwareId, const char* version, uint8_t bitmapFlag,
                               const GuiBitmap* bitmap, int16_t bitmapX, int16_t bitmapY, int32_t steps,
                               RtThread* thread)
    : RtReactive(thread), CGuiDecoratedWindow(kStyle) {
    Colors[0] = kWhite;
    Build(x, y, width, height, name1, name2, firmwareId, version, bitmapFlag, bitmap, bitmapX, bitmapY, steps);
}

// The children go with the window part.
CStartUpScreen::~CStartUpScreen() { pPgb = nullptr; }

void CStartUpScreen::Build(int16_t x, int16_t y, uint16_t width, uint16_t height, const char16_t* name1,
                           const char16_t* name2, const char* firmwareId, const char* version, uint8_t bitmapFlag,
                           const GuiBitmap* bitmap, int16_t bitmapX, int16_t bitmapY, int32_t steps) {
    // Must be set before the bar is created below, which receives it.
    stepCount = steps;
    currentStep = 0;
    // Right edges are inclusive: x = 0 and width 800 give 799.
    const int right = x + width - 1;
    PlaceAt(x, y, width, height);
    const int fontHeight = FontHeight();

    if (bitmapFlag != 0 && bitmap != nullptr) {
        const GuiArea iconArea(x + bitmapX, y + bitmapY, x + bitmapX + bitmap->Width, y + bitmapY + bitmap->Height);
        if (auto* icon =
                TaggedNewObject<GuiIcon>("CStartUpScreen::pBmp", 1, iconArea, bitmap, uint16_t{0}, uint16_t{1}))
            Add(icon, false);
    }

    auto addPrompt = [&](const char* tag, int top, const char16_t* text, bool nameColour) {
        auto* prompt = TaggedNewObject<GuiPrompt>(tag, 1, GuiArea(x, top, right, top + fontHeight), text, uint16_t{0},
                                                  kPromptStyle);
        // Returns the same bottom as a successful call, so the lines below keep their places when
        // a prompt cannot be created.
        if (prompt == nullptr) return top + fontHeight;
        prompt->SetFont(&FontText24);
        if (nameColour) prompt->Colors[2] = kNameColour;
        Add(prompt, false);
        return top + fontHeight;
    };
    // With y = 0 and a font height of 24, the first name spans 140 to 164 and the second starts at
    // 180. A missing name becomes an empty line, and the layout stays the same.
    int bottom = addPrompt("CStartUpScreen::pName1", y + kNameTop, name1 != nullptr ? name1 : u"", true);
    bottom = addPrompt("CStartUpScreen::pName2", bottom + kLineGap, name2 != nullptr ? name2 : u"", false);

    int position = Append(versionText, 0, kVersionLength, "SW: ");
    // The parts share one buffer: a firmware id of 24 characters after the four of the prefix,
    // plus the space, already reaches position 29 and leaves no room for the version.
    position = Append(versionText, position, kVersionLength, firmwareId);
    position = Append(versionText, position, kVersionLength, " ");
    // "00.01.06_BETA" shows as 0.01.06_BETA; a version "0.9" stays whole.
    if (version != nullptr && version[0] == '0' && version[1] != 0 && version[1] != '.') ++version;
    Append(versionText, position, kVersionLength, version);
    bottom = addPrompt("CStartUpScreen::pProg", bottom + kLineGap, versionText, false);

    pPgb = TaggedNewObject<GuiProgressBar>(
        "CStartUpScreen::pPgb", 1, GuiArea(x + 12, bottom + 30, right - 16, bottom + 46), kBarStyle, 0, stepCount, 0);
    if (pPgb != nullptr) {
        pPgb->Colors[0] = kWhite;
        Add(pPgb, false);
    }
}

// The count goes on even if the bar could not be created; at the last step the bar is just set to
// the same value again.
void CStartUpScreen::NextStep() {
    if (currentStep < stepCount) ++currentStep;
    if (pPgb != nullptr) pPgb->SetValue(currentStep, true);
}

bool CStartUpScreen::Close() {
    GuiMessageQueue* queue = MessageQueue();
    // A missing queue is reported like a refused message, so the caller can try again in both
    // cases.
    if (queue == nullptr) return false;
    return queue->PushMessage(GuiMessage(this, GuiMsg::CloseWindow));
}

void CStartUpScreen::Draw() {
    BeginDraw();
    // Calls GuiWindow directly, which passes over any drawing of the decorated window. The bands
    // come afterwards so that the window's background does not cover them.
    GuiWindow::Draw();
    const GuiColorSet band(kBandColour, kBandColour, GuiFill);
    // Both edges count, hence the 1: with Top at 0 the band fills rows 0 to 15, sixteen in all.
    Rectangle(GuiArea(Full.Left, Full.Top, Full.Right, Full.Top + kBandHeight - 1), band);
    Rectangle(GuiArea(Full.Left, Full.Bottom - kBandHeight + 1, Full.Right, Full.Bottom), band);
    Invalidate(Full);
    EndDraw();
}

int32_t CStartUpScreen::Message(GuiMessage* msg) {
    // Timer messages end here and do not reach the base class.
    if (msg->Type == GuiMsg::Timer) return 0;
    return CGuiDecoratedWindow::Message(msg);
}

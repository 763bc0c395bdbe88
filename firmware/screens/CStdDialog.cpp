/*
 * Gives dialogs a common frame and turns toolkit messages into virtual hooks. Message lets the
 * base class deal with show, hide and focus first and calls the hook afterwards, while keys that
 * belong to a hook stop here. The screen underneath is looked up through a pointer to a pointer at
 * each use, so the dialog follows a change of the current screen and copes with there being none.
 */
#include "firmware/screens/CStdDialog.hpp"

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
constexpr int kScreenWidth = 800, kScreenHeight = 480;
}

void CenterWindowOnScreen(GuiThing* window) {
    if (!window) return;
    // For a dialog, the Resize below takes the same lock again, so the lock must allow nesting on
    // one thread.
    GuiLockGuard lock;
    // A window 400 wide and 200 high goes to 200, 140.
    const int dx = (kScreenWidth - window->Full.Width()) / 2;
    const int dy = (kScreenHeight - window->Full.Height()) / 2;
    GuiArea area = window->Full;
    area.MoveTo(dx, dy);
    window->Resize(area);
}

CStdDialog::CStdDialog(int16_t x, int16_t y, int16_t width, int16_t height, const vt::params::ModuleFormat* fmt,
                       CBasicWindow* const* screen, const char* dialogName, uint8_t ownerFlag, uint16_t style,
                       uint8_t centre)
    : CGuiDecoratedWindow(style), format(fmt), screenRef(screen) {
    CopyName(name, dialogName);
    Colors[0] = 7;
    PlaceAt(x, y, width, height);
    // Centred before the title exists: Resize skips the null title, and the title is then created
    // from the client area in its final place.
    if (centre) CenterWindowOnScreen(this);
    title = TaggedNewObject<GuiPrompt>("CStdDialog::cTitle", ownerFlag,
                                       GuiArea(Client.Left, Client.Top, Client.Right, Client.Top + kTitleHeight), u"",
                                       static_cast<uint16_t>(0), static_cast<uint16_t>(0x41));
    if (title) {
        title->SetFont(&FontText26);
        title->Colors[0] = 4;
        title->Colors[2] = 15;
        Add(title, true);
        titleHeight = kTitleHeight;
    }
    // Holds 50 characters and the end mark, zeroed so that it is a terminated text from the start.
    // The dialog owns it until the destructor.
    statusText = new char16_t[kStatusLength + 1]();
}

CStdDialog::~CStdDialog() {
    GuiLockGuard lock;
    DeletePart(this, title);
    delete[] statusText;
}

void CStdDialog::Resize(const GuiArea& area) {
    GuiLockGuard lock;
    // The base class goes first, because the title is laid out from the client area that belongs
    // to the new size.
    CGuiDecoratedWindow::Resize(area);
    if (title) {
        const int height = title->GetFont() ? title->GetFont()->Height : kTitleHeight;
        title->Resize(GuiArea(Client.Left, Client.Top, Client.Right, Client.Top + height));
    }
}

void CStdDialog::DimScreenSoftKeys() {
    CBasicWindow* screen = CurrentScreen();
    if (!screen) return;
    for (uint8_t i = 0; i < 4; ++i) screen->SetSoftKey(i, 0, true, 0, 8, false);
    // The keys are changed in either case; the redraw needs a toolkit screen.
    if (GuiThing::Screen()) {
        screen->Invalidate(screen->Full);
        screen->Draw();
    }
}

void CStdDialog::RestoreStatusText() {
    if (CBasicWindow* screen = CurrentScreen()) screen->SetStatusText(0, statusText, false, true);
}

int32_t CStdDialog::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    switch (msg->Type) {
        case GuiMsg::KeyDown:
            // Only arrow keys that reached a hook end here; other presses, Enter and Escape
            // included, go to the base class, and their hooks run on release.
            return ArrowKeyToHook(*this, msg->Param) ? 0 : CGuiDecoratedWindow::Message(msg);
        case GuiMsg::KeyUp:
            if (msg->Param == GuiKey::Enter) {
                OnEnter(0);
                return 0;
            }
            if (msg->Param == GuiKey::Escape) {
                OnEscape();
                return 0;
            }
            if (msg->Param >= GuiKey::F1 && msg->Param <= GuiKey::F4) {
                // Relies on the codes F1 to F4 being consecutive: F3 gives 2.
                OnSoftKey(static_cast<uint16_t>(msg->Param - GuiKey::F1));
                return 0;
            }
            return CGuiDecoratedWindow::Message(msg);
        case GuiMsg::Wheel:
            WheelToHook(*this, msg->Value());
            return 0;
        case GuiMsg::Hide: {
            // The result is kept because the hook runs after the base class and returns nothing.
            const int32_t result = CGuiDecoratedWindow::Message(msg);
            OnHide();
            return result;
        }
        case GuiMsg::Show: {
            const int32_t result = CGuiDecoratedWindow::Message(msg);
            OnShow();
            return result;
        }
        case GuiMsg::GainFocus: {
            const int32_t result = CGuiDecoratedWindow::Message(msg);
            DimScreenSoftKeys();
            RestoreStatusText();
            // Comes last, so a derived dialog can put its own soft keys and status text over the
            // ones just set.
            OnFocus();
            return result;
        }
        default:
            return CGuiDecoratedWindow::Message(msg);
    }
}

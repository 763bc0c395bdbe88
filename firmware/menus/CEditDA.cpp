#include "firmware/menus/CEditDA.hpp"

#include <string>

#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/IEditorOwner.hpp"
#include "firmware/parameters/SharedLists.hpp"
#include "firmware/screens/CButton.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

CEditDA::CEditDA(GuiThing* owner, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* fmt,
                 CBasicWindow* const* keys, uint8_t flag)
    : CEditInt(owner, x, y, width, height, fmt, keys, flag) {
    GuiLockGuard lock;
    // A code has no sign and no decimals: those keys leave the pad.
    DetachKeys({kPlusKey, kMinusKey, kCommaKey});
}

void CEditDA::Open(const Record*, uint16_t, const char16_t* newTitle, bool redraw) {
    GuiLockGuard lock;
    parameter = nullptr;
    instance = 0;
    cursor = 0;
    target = nullptr;
    positions = kCodeLength;
    text = kBlankText;
    mask = kCodeMask;
    if (cEdit) cEdit->Resize(FieldArea());
    ShowText();
    FinishOpen(newTitle, redraw);
}

void CEditDA::ClearValue() {
    GuiLockGuard lock;
    text = kBlankText;
    ShowText();
    cursor = 0;
    CursorMoved(true);
}

void CEditDA::CursorRight(bool redraw) { StepRight('/', redraw); }

void CEditDA::CursorLeft(bool redraw) { StepLeft('/', redraw); }

void CEditDA::UpdateKeys(bool redraw) {
    for (int i = 0; i <= 9; ++i) SetKeyEnabled(i, true);
    SetKeyEnabled(kBackKey, cursor > 0);
    BuildTabOrder();
    if (redraw) {
        Invalidate(Full);
        Draw();
    }
}

bool CEditDA::ValidateValue() {
    target = nullptr;
    std::string code;
    for (std::size_t i = 0; i < 5 && i < text.size(); ++i) code.push_back(static_cast<char>(text[i] & 0xFF));
    uint32_t number = 0;
    for (std::size_t i = 6; i < kCodeLength && i < text.size(); ++i)
        number = number * 10 + (text[i] >= u'0' && text[i] <= u'9' ? static_cast<uint32_t>(text[i] - u'0') : 0u);
    // The one resolver of the setup: unknown codes, "00000", instances beyond
    // the count and hidden or read-only lines are refused there.
    target = vt::params::ResolveDirectAccess(code, number);
    targetInstance = static_cast<uint16_t>(number);
    return target != nullptr;
}

void CEditDA::OpenTarget() {
    IEditorOwner* owner = GetItsCMenu();
    GuiPresentationManager* pm = Presentation();
    if (!ValidateValue() || !owner) {
        PostRefresh();
        return;
    }
    // Off the screen first, without an event: the target's answer goes
    // straight to the menu's page.
    if (pm && Parent() == pm) pm->Remove(this, true);
    if (owner->OpenTargetEditor(target, targetInstance)) return;
    // Refused by the menu's access check: as any other refusal.
    if (pm && Parent() != pm) pm->Add(this, true);
    PostRefresh();
}

void CEditDA::OnSoftKey(int16_t key) {
    if (key == 3) {
        if (cOK) cOK->CheckSendSignal(4);
        return;
    }
    CEditInt::OnSoftKey(key);
}

int32_t CEditDA::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    if (msg->Type == GuiMsg::Signal(kOkId, 4)) {
        OpenTarget();
        return 0;
    }
    return CEditInt::Message(msg);
}

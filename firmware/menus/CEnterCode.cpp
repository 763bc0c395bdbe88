/*
 * Runs an access-code entry on top of the integer editor. OpenCode resets the field and stores the
 * mode with its two setup codes; OK, from the button or the soft key, goes through OnOk to
 * CheckCode, which parses the shown text, asks LevelOf and closes with the level or refuses.
 */
#include "firmware/menus/CEnterCode.hpp"

#include "firmware/core/Events.hpp"
#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/IEditorOwner.hpp"
#include "firmware/screens/CButton.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {
constexpr const char16_t* kEmptyCode = u"0000";
}

CEnterCode::CEnterCode(GuiThing* owner, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* fmt,
                       CBasicWindow* const* keys, uint8_t flag)
    : CEditInt(owner, x, y, width, height, fmt, keys, flag) {
    GuiLockGuard lock;
    SetServiceCodes(vt::core::ServiceCodes{});
    mask = "9999";
    if (cEdit) cEdit->SetMasked(true, false);
    // The mask takes digits alone, so the sign and comma keys of the inherited pad are hidden.
    for (const int key : {kPlusKey, kMinusKey, kCommaKey})
        if (cKeys[key]) cKeys[key]->HideFrom(this, false);
}

CEnterCode::~CEnterCode() {
    GuiLockGuard lock;
    RemoveChildren(false);
}

void CEnterCode::RemoveChildren(bool keepMenuLink) {
    GuiLockGuard lock;
    CEditInt::RemoveChildren(keepMenuLink);
}

void CEnterCode::SetServiceCodes(const vt::core::ServiceCodes& codes) {
    service1 = vt::core::ServiceCodeValue(codes.service1);
    service2 = vt::core::ServiceCodeValue(codes.service2);
    highService = vt::core::ServiceCodeValue(codes.highService);
}

void CEnterCode::OpenCode(const char16_t* newTitle, uint32_t accessMode, uint16_t release, uint16_t setPoint,
                          bool redraw) {
    GuiLockGuard lock;
    parameter = nullptr;
    instance = 0;
    enteredCode = 0;
    mode = accessMode;
    releaseCode = release;
    setPointCode = setPoint;
    cursor = 0;
    positions = 4;
    mask = "9999";
    text = kEmptyCode;
    skipSeparator = 1;
    RefreshDecimalSign();
    ShowText();
    ShowUnit();
    // Named explicitly: this class overrides Open with an empty body, so a plain call would show
    // nothing.
    CEditor::Open(nullptr, 0, newTitle, true);
    ResetCursor(redraw);
}

void CEnterCode::ClearValue() {
    GuiLockGuard lock;
    text = kEmptyCode;
    ShowText();
    ResetCursor(true);
}

// The first match wins: in mode 2 with both setup codes 1234, entering 1234 gives 1, not 0. Level
// 0 is a success, so callers must test for level >= 0.
int32_t CEnterCode::LevelOf(uint32_t entered) const {
    // The setup's codes compare as numbers, so a release code of 0 (the
    // factory setup) is opened by "0000". A built-in code is 1 to 9999 when
    // configured; 0 there stands for none and matches nothing.
    const auto builtIn = [entered](uint16_t code) { return code != 0 && entered == code; };
    const bool service = builtIn(service1) || builtIn(service2);
    switch (mode) {
        case 1:
            if (entered == releaseCode) return 0;
            return service ? 2 : -1;
        case 2:
            if (entered == setPointCode) return 1;
            if (entered == releaseCode) return 0;
            return service ? 2 : -1;
        case 3:
            return service ? 2 : -1;
        case 4:
            if (service) return 2;
            return builtIn(highService) ? 3 : -1;
        default:
            return -1;
    }
}

bool CEnterCode::CheckCode() {
    // The built-in codes as the settings file holds them now.
    if (serviceCodeSource) SetServiceCodes(serviceCodeSource());
    enteredCode = 0;
    const char16_t* shown = cEdit ? cEdit->GetShownText() : text.c_str();
    const char16_t* p = shown;
    if (*p == u'+' || *p == u'-') ++p;
    // Stops at the first non-digit, so "0042" becomes 42. The bound keeps the value at or below
    // 999999, whatever the text length.
    for (; *p >= u'0' && *p <= u'9' && enteredCode < 100000; ++p) enteredCode = enteredCode * 10 + (*p - u'0');
    if (mode < 1 || mode > 4) {
        CancelEdit();
        // True means finished here, not accepted; OnOk then posts no refresh to the closed entry.
        return true;
    }
    const int32_t level = LevelOf(enteredCode);
    enteredCode = 0;  // the code is not kept beyond its check
    if (level >= 0) {
        // The accepted code stays in no field of the entry.
        text = kEmptyCode;
        ShowText();
        Close();
        SendToMenu(new evCodeValid(static_cast<uint32_t>(level)));
        return true;
    }
    ShowInvalidMessage(0, kInvalidCode);
    text = kEmptyCode;
    ShowText();
    return false;
}

void CEnterCode::OnOk() {
    if (!CheckCode()) PostRefresh();
}

// Key 3 must not reach the base's ConfirmValue: after an accepted code it would close again and
// send evReturn behind evCodeValid.
void CEnterCode::OnSoftKey(int16_t key) {
    if (key == 3)
        OnOk();
    else
        CEditInt::OnSoftKey(key);
}

int32_t CEnterCode::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    // Caught before the base class for the same reason as soft key 3.
    if (msg->Type == GuiMsg::Signal(kOkId, 4)) {
        OnOk();
        return 0;
    }
    return CEditInt::Message(msg);
}

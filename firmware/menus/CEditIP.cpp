/*
 * Edits an IPv4 address as four zero-padded groups of three digits. Open reads the stored bytes
 * into address and BuildText formats them into the text; ValidateValue parses the text back into
 * address and asks the handler, and StoreValue writes address, so validation has to come first.
 */
#include "firmware/menus/CEditIP.hpp"

#include <cstdio>

#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/screens/CButton.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {
constexpr unsigned kGroupLimit = 255;
}  // namespace

CEditIP::CEditIP(GuiThing* owner, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* fmt,
                 CBasicWindow* const* keys, uint8_t flag)
    : CEditInt(owner, x, y, width, height, fmt, keys, flag) {
    GuiLockGuard lock;
    // An address has no sign and no decimals: those keys leave the pad.
    DetachKeys({kPlusKey, kMinusKey, kCommaKey});
}

void CEditIP::Open(const Record* r, uint16_t inst, const char16_t* newTitle, bool redraw) {
    GuiLockGuard lock;
    parameter = r;
    instance = inst;
    cursor = 0;
    mask = kAddressMask;
    positions = kAddressLength;
    // Without a record or menu functions the editor opens on 000.000.000.000.
    std::fill(std::begin(address), std::end(address), uint8_t{0});
    if (CMenuFkts* fkts = GetItsCMenuFkts(); fkts && r) fkts->GetValueIP(r, inst, &address);
    if (cEdit) cEdit->Resize(FieldArea());
    BuildText();
    FinishOpen(newTitle, redraw);
}

void CEditIP::BuildText() {
    char out[20] = {};
    std::snprintf(out, sizeof out, "%03u.%03u.%03u.%03u", address[0], address[1], address[2], address[3]);
    text.assign(out, out + kAddressLength);
    ShowText();
}

void CEditIP::ClearValue() {
    GuiLockGuard lock;
    std::fill(std::begin(address), std::end(address), uint8_t{0});
    BuildText();
    HighlightCursor(false);
    UpdateKeys(false);
    Invalidate(Full);
    Draw();
}

void CEditIP::CursorRight(bool redraw) { StepRight('.', redraw); }

void CEditIP::CursorLeft(bool redraw) { StepLeft('.', redraw); }

void CEditIP::UpdateKeys(bool redraw) {
    // Only a group's first digit is limited, so 299 can still be typed; ParseText refuses it.
    const bool groupStart = MaskAt(cursor) == '2';
    for (int i = 0; i <= 9; ++i) SetKeyEnabled(i, !groupStart || i == 9 || i < 2);  // "1", "2" and "0"
    SetKeyEnabled(kBackKey, cursor > 0);
    BuildTabOrder();
    if (redraw) {
        Invalidate(Full);
        Draw();
    }
}

// Works through all groups even after one is too large. A last group of "256" is stored as 255 and
// makes the result false; a missing or non-digit character counts as 0.
bool CEditIP::ParseText(uint8_t (&bytes)[4]) const {
    bool fits = true;
    for (std::size_t group = 0; group < 4; ++group) {
        unsigned value = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t at = group * 4 + k;
            const char16_t c = at < text.size() ? text[at] : u'0';
            value = value * 10 + (c >= u'0' && c <= u'9' ? static_cast<unsigned>(c - u'0') : 0u);
        }
        fits = fits && value <= kGroupLimit;
        bytes[group] = static_cast<uint8_t>(value > kGroupLimit ? kGroupLimit : value);
    }
    return fits;
}

bool CEditIP::ValidateValue() {
    uint8_t bytes[4] = {};
    if (!ParseText(bytes)) {
        ShowLimitMessage(true, u"255");
        return false;
    }
    // The address changes only once all groups fit, but before the handler has agreed.
    std::copy(std::begin(bytes), std::end(bytes), std::begin(address));
    return AskHandler(address);
}

void CEditIP::StoreValue() {
    CMenuFkts* fkts = GetItsCMenuFkts();
    if (!fkts || !parameter) return;
    fkts->SetValueIP(parameter, instance, address);
}

/*
 * Edits one number as a text that is overwritten character by character under a mask. Open formats
 * the stored value into the text and picks the mask; pad clicks, typed characters and soft keys
 * then come in through Message and OnSoftKey and change the text or the cursor. Typed digits and
 * signs only press a pad key, whose click returns to Message as a signal, so both ways share one
 * path. ValidateValue reads the text into value, exact and countedDigits, checks the range of the
 * type and asks the handler. StoreValue writes those three fields and reads no text, so it must
 * follow ValidateValue.
 */
#include "firmware/menus/CEditInt.hpp"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/CPadKey.hpp"
#include "firmware/menus/ValueTextScan.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace params = vt::params;

namespace {

// The last pad column ends at offset 4 * 44 + 36 = 212, the same as the right edge of the OK
// button at 132 + 80. A change of the key sizes has to keep both within this width.
constexpr int kWorkWidth = 212, kWorkHeight = 198;
constexpr int kKeyWidth = 37, kKeyHeight = 33, kColumnStep = 44, kRowStep = 40;
constexpr uint16_t kFieldStyle = 0x8028, kDimStyle = 0x4041;
constexpr uint16_t kGuiTextAtMost = 320, kGuiTextAtLeast = 321, kGuiTextStatus = 360;
constexpr const char* kExponentMask = "v999999ev99";

struct KeySpec {
    const char16_t* label;
    uint16_t id;
    uint8_t textColour;
};
// The position in this table is the key index: "1" to "9" at 0 to 8, "0" at 9, then the keys that
// kPlusKey to kDelKey name. Message compares signals with these ids and with kPlusId to kDelId, so
// the two sets must stay equal.
constexpr KeySpec kKeys[CEditInt::kKeyCount] = {
    {u"1", 20, 4},  {u"2", 21, 4},  {u"3", 22, 4},  {u"4", 23, 4},       {u"5", 24, 4},
    {u"6", 25, 4},  {u"7", 26, 4},  {u"8", 27, 4},  {u"9", 28, 4},       {u"0", 29, 4},
    {u"+", 110, 4}, {u"-", 111, 4}, {u",", 112, 4}, {u"\u2190", 113, 0}, {u"del", 114, 9},
};

// Index of the key of a digit.
int DigitKey(char16_t digit) { return digit == u'0' ? 9 : digit - u'1'; }

// Relies on the numbering of the types: the integer types come first and kU64 is the last of them.
bool IsIntegerType(uint8_t type) { return type <= params::kU64; }
// The types whose number is held as a float, so that a double typed into them can be too large.
bool IsSingleType(uint8_t type) { return type == params::kF32 || type == params::kNumber || type == params::kF32Exp; }

// Cuts spaces and control characters at both ends. The cast to unsigned keeps bytes above 0x7F
// from counting as negative and being cut too.
std::string Trimmed(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= 0x20) ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 0x20) --b;
    return std::string(s.substr(a, b - a));
}

std::u16string Trimmed(std::u16string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] <= 0x20) ++a;
    while (b > a && s[b - 1] <= 0x20) --b;
    return std::u16string(s.substr(a, b - a));
}

// Copies the bytes instead of assigning through a pointer, because a value's offset in the record
// need not be aligned for T.
template <class T>
void Put(std::byte* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// The text the library gives for a value the instance does not hold: it
// formats a scratch copy of the record in which the instance holds it, so
// the text follows every rule of the parameter (mask, decimals parameter).
template <class Fill>
std::u16string FormatScratch(const CMenuFkts& fkts, const params::Record* r, uint16_t instance, bool zeroPad,
                             Fill fill) {
    const params::ValueRecord* values = fkts.GetValues();
    if (!values || !r) return {};
    const std::span<std::byte> bytes = values->Bytes();
    std::vector<std::byte> copy(bytes.begin(), bytes.end());
    // The scratch record gets change flags of its own, so filling it marks nothing as changed in
    // the real one.
    std::vector<std::uint8_t> changed(values->Module().changedSize);
    params::ValueRecord scratch(values->Module(), copy, changed);
    // The instances of a parameter lie one after another: with offset 100 and width 4, instance 2
    // starts at byte 108. An instance that would reach past the record gives an empty text.
    const std::size_t at = r->offset + static_cast<std::size_t>(instance) * r->width;
    if (at + r->width > copy.size()) return {};
    fill(copy.data() + at, static_cast<std::size_t>(r->width));
    CMenuFkts scratchFkts(fkts.GetFormat(), &scratch, 0);
    char16_t text[CMenuFkts::kInterfaceTextCapacity] = {};
    scratchFkts.FormatValue(r, instance, zeroPad ? 1 : 0, text);
    return text;
}

}  // namespace

// The virtual calls here reach the versions of this class, even when a derived editor is being
// built, so a derived editor has to adapt the pad in its own constructor. Layout goes first
// because the fields and keys are placed in the work area it sizes. The field area is noted last,
// after the centring, as ShowUnit later measures from it.
CEditInt::CEditInt(GuiThing* owner, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* fmt,
                   CBasicWindow* const* keys, uint8_t flag)
    : CEditor(owner, x, y, width, height, fmt, keys, flag) {
    GuiLockGuard lock;
    if (fmt) decimalSign = fmt->decimalSeparator;
    decimalSignText[0] = static_cast<unsigned char>(decimalSign);
    Layout();
    BuildFields();
    BuildKeys();
    BuildExtras();
    if (GuiThing* window = OwnerWindow()) window->Center(this);
    if (cEdit) fieldArea = cEdit->Full;
}

// During destruction the call reaches this class's version of RemoveChildren, not that of a
// derived editor.
CEditInt::~CEditInt() {
    GuiLockGuard lock;
    RemoveChildren(false);
}

void CEditInt::RemoveChildren(bool keepMenuLink) {
    GuiLockGuard lock;
    TakeOffScreen();
    DeletePart(this, cEdit);
    DeletePart(this, cDim);
    // A key that DetachKeys took off the pad is no longer a child of the editor but is still held
    // in this array, so it is deleted here with the others.
    for (CButton*& key : cKeys) {
        if (key && key->Parent() != this) key->SetAttached(false);
        DeletePart(this, key);
    }
    CEditor::RemoveChildren(keepMenuLink);
}

void CEditInt::Layout() {
    const int width = kWorkWidth + 2 + kShadow + 16;
    const int height = kWorkHeight + 2 + kShadow + kFontHeight + 16;
    Resize(GuiArea(Full.Left, Full.Top, Full.Left + width - 1, Full.Top + height - 1));
    // The pad starts at kFontHeight + 12 and its third row ends 80 + 32 further down, at
    // kFontHeight + 124; the buttons at 136 stay clear of it.
    const int top = workArea.Top + kFontHeight + 136;
    const int left = workArea.Left;
    if (cHelp) cHelp->Resize(GuiArea(left, top, left + 36, top + 32));
    if (cCancel) cCancel->Resize(GuiArea(left + 44, top, left + 44 + 80, top + 32));
    if (cOK) cOK->Resize(GuiArea(left + 132, top, left + 132 + 80, top + 32));
}

void CEditInt::Resize(const GuiArea& area) {
    GuiLockGuard lock;
    CEditor::Resize(area);
    workArea.Bottom = static_cast<int16_t>(workArea.Bottom - 3);
}

void CEditInt::BuildFields() {
    const GuiArea area(workArea.Left, workArea.Top, workArea.Right, workArea.Top + kFontHeight + 4);
    cEdit = TaggedNewObject<CEdit>("cEditInt::cEdit", OwnerFlag(), area, u"", static_cast<uint16_t>(0), kFieldStyle,
                                   static_cast<int32_t>(kMaxText), static_cast<uint16_t>(u'*'));
    if (cEdit) {
        cEdit->SetFont(&FontText26);
        Add(cEdit, false);
    }
    // The unit label is created but not added to the editor: ShowUnit adds it when the parameter
    // has a unit.
    cDim = TaggedNewObject<GuiPrompt>("cEditInt::cDim", OwnerFlag(), area, u"", static_cast<uint16_t>(0), kDimStyle);
    if (cDim) {
        cDim->MakeCopy();
        cDim->SetFont(&FontText26);
    }
}

void CEditInt::BuildKeys() {
    const int top = workArea.Top + kFontHeight + 12;
    for (int i = 0; i < kKeyCount; ++i) {
        // Five keys to a row: index 12, the decimal sign, falls in column 2 of row 2, at 88 right
        // of the work area's left edge and 80 below the first row.
        const int x = workArea.Left + (i % 5) * kColumnStep, y = top + (i / 5) * kRowStep;
        cKeys[i] = TaggedNewObject<CPadKey>("cEditInt::cKeys[i]", OwnerFlag(),
                                            GuiArea(x, y, x + kKeyWidth - 1, y + kKeyHeight - 1), u"", kKeys[i].id,
                                            static_cast<uint16_t>(0x8000));
        if (CButton* key = cKeys[i]) {
            key->SetFont(&FontSymbol26);
            key->MakeCopy();
            // The table's comma is only a placeholder; the key shows the sign of the format.
            key->SetText(i == kCommaKey ? decimalSignText : kKeys[i].label);
            key->Colors[0] = 7;
            key->Colors[2] = kKeys[i].textColour;
            key->ShowIn(this, false);
        }
    }
}

// The sign was read in the constructor, but the format may have another one by the next opening.
// Without a format the present sign stays.
void CEditInt::RefreshDecimalSign() {
    const char sign = Format() ? Format()->decimalSeparator : decimalSign;
    if (sign == decimalSign) return;
    decimalSign = sign;
    decimalSignText[0] = static_cast<unsigned char>(sign);
    if (cKeys[kCommaKey]) cKeys[kCommaKey]->SetText(decimalSignText);
}

// Sets every field of the previous edit back before reading the new parameter, because one editor
// serves many openings. With no parameter the text stays "0" and the mask is empty, so the first
// step to the right already confirms.
void CEditInt::Open(const Record* r, uint16_t inst, const char16_t* newTitle, bool redraw) {
    GuiLockGuard lock;
    parameter = r;
    instance = inst;
    cursor = 0;
    value = 0.0;
    // With -1 the padding loop in ValidateValue adds no zeros; only the types in the default
    // branch below get a real count.
    decimals = -1;
    countedDigits = 0;
    skipSeparator = 1;
    text = u"0";
    mask.clear();
    CEditor::Open(r, inst, newTitle, false);
    RefreshDecimalSign();
    CMenuFkts* fkts = GetItsCMenuFkts();
    if (fkts && r) {
        char16_t shown[CMenuFkts::kInterfaceTextCapacity] = {};
        // The 1 asks for leading zeros, so that the text fills its mask and each position has a
        // character to overwrite.
        fkts->FormatValue(r, inst, 1, shown);
        text = Trimmed(std::u16string_view(shown));
    }
    if (r) {
        switch (r->type) {
            case params::kNumber:
            case params::kNumber64:
                mask = Trimmed(r->Mask());
                // In these types the user may move the decimal sign, so the cursor must be able to
                // stop on it.
                skipSeparator = 0;
                break;
            case params::kF32Exp:
            case params::kF64Exp:
                mask = kExponentMask;
                break;
            default:
                mask = Trimmed(r->Mask());
                if (fkts) decimals = fkts->GetDecimals(r, inst);
                break;
        }
    }
    // The number of cursor positions comes from the mask, not from the text, which may be shorter.
    positions = static_cast<uint16_t>(mask.size());
    // A stored value too long for its mask (only files or the service
    // protocol write one) would have positions no cursor reaches: the edit
    // starts from 0 as after "del"; the stored value stays until OK.
    if (fkts && r && text.size() > mask.size()) ZeroText();
    ShowText();
    ShowUnit();
    ResetCursor(redraw);
}

void CEditInt::ShowText() {
    if (cEdit) cEdit->SetText(text.c_str());
}

// The unit is either a fixed text of the parameter, cut to 30 characters, or the shown value of
// another parameter, and that one only if it is a list value or a text. In all other cases the
// unit is empty.
void CEditInt::ShowUnit() {
    unit.clear();
    const CMenuFkts* fkts = GetItsCMenuFkts();
    if (parameter && parameter->unitSource == 1) {
        unit = std::u16string(params::UnitText(*parameter, ShownLanguage()).substr(0, 30));
    } else if (parameter && parameter->unitSource == 2 && fkts && Module() && parameter->unitParam >= 0 &&
               static_cast<std::size_t>(parameter->unitParam) < Module()->records.size()) {
        const Record& unitRecord = Module()->At(parameter->unitParam);
        if (unitRecord.type == params::kListValue || unitRecord.type == params::kText) {
            char16_t shown[CMenuFkts::kMaxTextLength + 2] = {};
            fkts->FormatValue(&unitRecord, instance, 0, shown);
            unit = shown;
        }
    }
    if (!cEdit) return;
    // An earlier opening may have narrowed the field for its unit, so without one the field gets
    // its full width back.
    if (unit.empty() || !cDim) {
        if (cDim && cDim->Parent() == this) Remove(cDim, false);
        cEdit->Resize(fieldArea);
        return;
    }
    // For a unit 40 pixels wide the label starts at Right - 40 and the field ends at Right - 48,
    // which leaves a gap between them. Both are measured from the stored field area, so repeated
    // calls do not shrink the field further.
    const int w = TextWidth(unit.c_str(), &FontText26);
    cEdit->Resize(GuiArea(fieldArea.Left, fieldArea.Top, fieldArea.Right - (w + 8), fieldArea.Bottom));
    cDim->SetText(unit.c_str());
    cDim->Resize(GuiArea(fieldArea.Right - w, fieldArea.Top, fieldArea.Right, fieldArea.Bottom));
    if (cDim->Parent() != this) Add(cDim, false);
}

// Only the text changes: the zero is written to a scratch copy and the stored value is left alone.
// Without a parameter or its functions the text stays as it is.
void CEditInt::ZeroText() {
    const CMenuFkts* fkts = GetItsCMenuFkts();
    if (!fkts || !parameter) return;
    const uint8_t type = parameter->type;
    // The reals with their own decimals keep them: only the number is zeroed.
    const std::size_t keep = type == params::kNumber || type == params::kNumber64 ? 0 : 1;
    text = Trimmed(FormatScratch(*fkts, parameter, instance, true, [type, keep](std::byte* at, std::size_t width) {
        if (keep == 0)
            std::memset(at, 0, type == params::kNumber ? sizeof(float) : sizeof(double));
        else
            std::memset(at, 0, width);
    }));
}

void CEditInt::ClearValue() {
    GuiLockGuard lock;
    ZeroText();
    ShowText();
    ResetCursor(true);
}

void CEditInt::ResetCursor(bool redraw) {
    cursor = 0;
    HighlightCursor(false);
    // The keys are updated before the focus is set, because FocusKeyForCursor falls back to OK
    // when the wanted key is disabled.
    UpdateKeys(false);
    FocusKeyForCursor();
    Invalidate(Full);
    if (redraw) Draw();
}

// A refresh keeps the edited text and only takes the cursor back to the start.
void CEditInt::OnRefresh() { ResetCursor(false); }

void CEditInt::HighlightCursor(bool redraw) {
    // The mark covers exactly one character, the one that the next key overwrites.
    if (cEdit) cEdit->SetMark(cursor, cursor + 1, redraw);
}

// Steps over characters that cannot be edited. In "v999999ev99" a step from 6 meets the 'e' at 7
// and goes on to 8; in the text "12,50" a step from 1 passes the comma at 2 and ends at 3.
void CEditInt::CursorRight(bool redraw) {
    ++cursor;
    if (MaskAt(cursor) == 'e') ++cursor;
    if (skipSeparator && cursor < text.size() && text[cursor] == static_cast<unsigned char>(decimalSign)) ++cursor;
    if (cursor >= positions) {
        // The cursor goes back to the last position before OK is signalled, so it is still on the
        // text if the value is refused and editing goes on.
        cursor = positions ? static_cast<uint16_t>(positions - 1) : 0;
        if (cOK) cOK->CheckSendSignal(4);  // confirmed as with OK
        return;
    }
    HighlightCursor(false);
    UpdateKeys(false);
    FocusKeyForCursor();
    if (redraw) {
        Invalidate(Full);
        Draw();
    }
}

// The mirror of CursorRight: from the exponent's sign at 8 the cursor passes the 'e' at 7 and
// stops at 6. The tests for 0 keep the unsigned cursor from wrapping round.
void CEditInt::CursorLeft(bool redraw) {
    if (cursor > 0) {
        --cursor;
        if (MaskAt(cursor) == 'e' && cursor > 0) --cursor;
    }
    if (skipSeparator && cursor < text.size() && text[cursor] == static_cast<unsigned char>(decimalSign) && cursor > 0)
        --cursor;
    HighlightCursor(false);
    UpdateKeys(false);
    // The back key is disabled at position 0 and cannot keep the focus there. Elsewhere the focus
    // stays where it is, so that the back key can be pressed again.
    if (cursor == 0) FocusKeyForCursor();
    if (redraw) {
        Invalidate(Full);
        Draw();
    }
}

// Enables the keys that fit the mask at the cursor: digits at '9', signs at 'v', neither at 'e'.
// Any other mask character, or a position past the mask, leaves digits and signs as they were, so
// a derived editor with other masks has to set them itself.
void CEditInt::UpdateKeys(bool redraw) {
    auto setKey = [this](int index, bool on) {
        if (CButton* key = cKeys[index]) {
            if (on && !key->IsEnabled()) key->Enable();
            if (!on && key->IsEnabled()) key->Disable();
        }
    };
    auto setDigits = [&](bool on) {
        for (int i = 0; i <= 9; ++i) setKey(i, on);
    };
    switch (MaskAt(cursor)) {
        case '9':
            setDigits(true);
            setKey(kPlusKey, false);
            setKey(kMinusKey, false);
            setKey(kCommaKey, false);
            break;
        case 'v':
            setDigits(false);
            setKey(kPlusKey, true);
            setKey(kMinusKey, true);
            setKey(kCommaKey, false);
            break;
        case 'e':
            setDigits(false);
            setKey(kPlusKey, false);
            setKey(kMinusKey, false);
            setKey(kCommaKey, false);
            break;
        default:
            break;
    }
    // Overrides the mask for the types whose decimal sign can be moved. It is allowed from
    // position 1, or from 2 if the mask starts with a sign, so that at least one digit stands
    // before it.
    if (parameter && (parameter->type == params::kNumber || parameter->type == params::kNumber64))
        setKey(kCommaKey, cursor >= (MaskAt(0) == 'v' ? 2 : 1));
    setKey(kBackKey, cursor > 0);
    setKey(kDelKey, true);
    if (cKeys[kCommaKey]) cKeys[kCommaKey]->SetText(decimalSignText);
    // The tab order holds only enabled keys, so it has to be rebuilt after each change above.
    BuildTabOrder();
    if (redraw) {
        Invalidate(Full);
        Draw();
    }
}

void CEditInt::BuildTabOrder() {
    // Room for the 15 pad keys, the three buttons and the 0 that ends the list.
    uint16_t ids[kKeyCount + 4] = {};
    std::size_t n = 0;
    for (CButton* key : cKeys)
        if (key && key->Parent() == this && key->IsEnabled()) ids[n++] = key->Id();
    for (CButton* button : {cHelp, cCancel, cOK})
        if (button && button->Parent() == this) ids[n++] = button->Id();
    ids[n] = 0;
    SetTabOrder(ids);
}

// Puts the focus on the key that matches the character under the cursor: on a '7' the key "7" is
// focused, so the wheel starts from the present digit and a press keeps it. Characters without a
// key, and positions past the text, focus OK.
void CEditInt::FocusKeyForCursor() {
    GuiPresentationManager* pm = Presentation();
    if (!pm) return;
    const char16_t c = cursor < text.size() ? text[cursor] : u'\0';
    GuiThing* target = cOK;
    if (c >= u'0' && c <= u'9')
        target = cKeys[DigitKey(c)];
    else if (c == u'+')
        target = cKeys[kPlusKey];
    else if (c == u'-')
        target = cKeys[kMinusKey];
    else if (c == u',' || c == u'.')
        target = cKeys[kCommaKey];
    // A key that is not on the pad or not enabled cannot hold the focus.
    auto* key = static_cast<CButton*>(target);
    if (!key || key->Parent() != this || !key->IsEnabled()) target = cOK;
    if (target && pm->GetInputThing() != target && IsOpen()) pm->GiveFocus(target);
}

void CEditInt::ClickKey(int index) {
    if (index >= 0 && index < kKeyCount && cKeys[index]) cKeys[index]->CheckSendSignal(4);
}

bool CEditInt::IsKeyAllowed(uint16_t c) {
    const char m = MaskAt(cursor);
    // A digit in the mask is the highest one allowed there: '9' takes all ten digits, '2' only 0
    // to 2.
    if (m >= '0' && m <= '9' && c >= u'0' && c <= static_cast<uint16_t>(m)) return true;
    if (m == 'v' && (c == u'+' || c == u'-')) return true;
    // The decimal sign passes at every position; whether it has an effect depends on its key being
    // enabled, which Message checks.
    if (c == static_cast<unsigned char>(decimalSign)) return true;
    return parameter && (parameter->type == params::kF32Exp || parameter->type == params::kF64Exp) &&
           (c == u'e' || c == u'E');
}

// Overwrites and never inserts, so a text that fills its mask keeps its length. A shorter text is
// first filled with zeros up to the cursor: "0" with the cursor at 3 becomes "0000" before the
// character is written. The character is not checked against the mask here; the callers do that
// through the enabled keys.
void CEditInt::InsertChar(char16_t c) {
    if (cursor >= positions) return;
    if (cursor >= text.size()) text.resize(cursor + 1u, u'0');
    text[cursor] = c;
    ShowText();
    CursorRight(true);
}

void CEditInt::GotoExponent() {
    if (!parameter || (parameter->type != params::kF32Exp && parameter->type != params::kF64Exp)) return;
    // Position 7 is the 'e' of kExponentMask; the step to the right then lands on the exponent's
    // sign at 8.
    cursor = 7;
    CursorRight(true);
}

void CEditInt::InsertDecimalSign() {
    if (cursor >= positions) return;
    const char16_t sign = static_cast<unsigned char>(decimalSign);
    const std::size_t p = text.find(sign);
    if (cursor >= text.size()) text.resize(cursor + 1u, u'0');
    // The digits between the old and the new place of the sign move by one, so none is lost and
    // the length stays. In "12,50" with the cursor at 1 the 2 moves right and gives "1,250"; with
    // the cursor at 3 the 5 moves left and gives "125,0". Without a sign in the text, the
    // character at the cursor is overwritten.
    if (p != std::u16string::npos && p > 0) {
        if (p > cursor) {
            for (std::size_t i = p; i > cursor; --i) text[i] = text[i - 1];
        } else {
            for (std::size_t i = p; i < cursor; ++i) text[i] = text[i + 1];
        }
    }
    text[cursor] = sign;
    ShowText();
    CursorRight(true);
}

void CEditInt::OnSoftKey(int16_t key) {
    switch (key) {
        case 0:
            CancelEdit();
            break;
        case 1:
            CursorLeft(true);
            break;
        case 2:
            CursorRight(true);
            break;
        case 3:
            ConfirmValue();
            break;
        default:
            break;
    }
}

void CEditInt::OnWheel(int32_t step) {
    GuiPresentationManager* pm = Presentation();
    if (!pm || step == 0) return;
    GuiThing* focus = pm->GetInputThing();
    // When the focus is outside the editor, or on the editor itself, the walk along the tab stops
    // begins at OK.
    if (!focus || !IsAncestorOf(focus) || focus == this) focus = cOK;
    const int32_t steps = WheelSteps(step);
    for (int32_t i = 0; i < (steps > 0 ? steps : -steps) && focus; ++i)
        focus = steps > 0 ? focus->NextTabStop() : focus->PreviousTabStop();
    if (focus && focus != pm->GetInputThing()) pm->GiveFocus(focus);
}

void CEditInt::SetSoftKeys() { SetCursorSoftKeys(); }

void CEditInt::SetStatusLine() {
    CBasicWindow* window = SoftKeyWindow();
    if (!window) return;
    const std::u16string status(params::GuiText(ShownLanguage(), kGuiTextStatus));
    window->SetStatusText(0, status.c_str(), false, Screen() != nullptr);
}

// The limit is formatted like a stored value, so the message shows it with the parameter's own
// decimals. Only the bytes of the number are replaced in the copy.
std::u16string CEditInt::LimitText(long double limit) const {
    const CMenuFkts* fkts = GetItsCMenuFkts();
    if (!fkts || !parameter) return {};
    const uint8_t type = parameter->type;
    return FormatScratch(*fkts, parameter, instance, false, [type, limit](std::byte* at, std::size_t) {
        switch (type) {
            case params::kI8:
                Put(at, static_cast<int8_t>(limit));
                break;
            case params::kI16:
                Put(at, static_cast<int16_t>(limit));
                break;
            case params::kI32:
                Put(at, static_cast<int32_t>(limit));
                break;
            case params::kI64:
                // The 64-bit limits are taken from the type and not cast back: where a long double
                // is no wider than a double, the largest value rounds up to 2^63 and the cast
                // would overflow.
                Put(at, limit < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max());
                break;
            case params::kU8:
                Put(at, static_cast<uint8_t>(limit));
                break;
            case params::kU16:
                Put(at, static_cast<uint16_t>(limit));
                break;
            case params::kU32:
                Put(at, static_cast<uint32_t>(limit));
                break;
            case params::kU64:
                Put(at, limit <= 0 ? uint64_t{0} : std::numeric_limits<uint64_t>::max());
                break;
            default:  // the single reals; the value comes first in every layout
                Put(at, static_cast<float>(limit));
                break;
        }
    });
}

// Works on value and exact as ValidateValue has just set them. The types held as a double have no
// narrower range to check and pass at once.
bool CEditInt::CheckTypeRange() {
    if (!parameter) return true;
    const uint8_t type = parameter->type;
    long double low = 0, high = 0;
    bool above = false, below = false;
    const long double v = value;
    switch (type) {
        case params::kI8:
            low = INT8_MIN, high = INT8_MAX;
            break;
        case params::kI16:
            low = INT16_MIN, high = INT16_MAX;
            break;
        case params::kI32:
            low = INT32_MIN, high = INT32_MAX;
            break;
        case params::kU8:
            high = UINT8_MAX;
            break;
        case params::kU16:
            high = UINT16_MAX;
            break;
        case params::kU32:
            high = UINT32_MAX;
            break;
        case params::kI64:
            low = static_cast<long double>(INT64_MIN), high = static_cast<long double>(INT64_MAX);
            // As a long double the upper limit may itself be rounded up to 2^63, and then a test
            // with > would let 2^63 through.
            above = v >= 9223372036854775808.0L;
            break;
        case params::kU64:
            high = 18446744073709551615.0L;
            above = v >= 18446744073709551616.0L;
            break;
        default:
            if (!IsSingleType(type)) return true;
            low = -FLT_MAX, high = FLT_MAX;
            // The test is the conversion itself: 1e39 becomes infinite as a single and is refused,
            // while a value just above FLT_MAX that rounds down to it is accepted.
            if (std::isfinite(static_cast<float>(value))) return true;
            // Written as a negation so that a value that is not a number also counts as above and
            // gets a message.
            above = !(value < 0);
            below = value < 0;
            break;
    }
    // The exact integer overrules the comparison of doubles above. For kU64 the text
    // 18446744073709551615 reads as 2^64 in a double, which sets above, yet it fits. For kU8 the
    // text 300 does not fit and is not negative, so the message names 255.
    if (IsIntegerType(type) && exact.wellFormed) {
        const bool fits =
            !exact.overflow &&
            exact.InRange(static_cast<int64_t>(low), type == params::kU64 ? UINT64_MAX : static_cast<uint64_t>(high));
        above = !fits && !exact.negative;
        below = !fits && exact.negative;
    } else if (IsIntegerType(type)) {
        above = above || v > high;
        below = v < low;
    }
    if (!above && !below) return true;
    ShowLimitMessage(above, LimitText(above ? high : low));
    return false;
}

// The keys leave the editor but stay in cKeys, so RemoveChildren still deletes them. The tab order
// and the focus pass over them because their parent is no longer the editor.
void CEditInt::DetachKeys(std::initializer_list<int> indexes) {
    for (const int index : indexes) {
        CButton* key = Key(index);
        if (!key) continue;
        if (key->Parent() == this) key->HideFrom(this, false);
        key->SetAttached(false);
    }
}

void CEditInt::SetKeyEnabled(int index, bool on) {
    CButton* key = Key(index);
    if (!key) return;
    if (on && !key->IsEnabled()) key->Enable();
    if (!on && key->IsEnabled()) key->Disable();
}

void CEditInt::CursorMoved(bool redraw) {
    HighlightCursor(false);
    UpdateKeys(false);
    FocusKeyForCursor();
    if (redraw) {
        Invalidate(Full);
        Draw();
    }
}

// Opens the base with the parameter and instance fields, so the caller must have set them, as well
// as the text, mask, positions and cursor.
void CEditInt::FinishOpen(const char16_t* newTitle, bool redraw) {
    CEditor::Open(parameter, instance, newTitle, false);
    HighlightCursor(false);
    UpdateKeys(false);
    FocusKeyForCursor();
    Invalidate(Full);
    if (redraw) Draw();
}

void CEditInt::StepRight(char separator, bool redraw) {
    ++cursor;
    if (MaskAt(cursor) == separator) ++cursor;
    if (cursor >= positions) {
        cursor = positions ? static_cast<uint16_t>(positions - 1) : 0;
        if (cOK) cOK->CheckSendSignal(4);  // confirmed as with OK
        return;
    }
    CursorMoved(redraw);
}

void CEditInt::StepLeft(char separator, bool redraw) {
    if (cursor > 0) --cursor;
    if (MaskAt(cursor) == separator && cursor > 0) --cursor;
    CursorMoved(redraw);
}

void CEditInt::ShowLimitMessage(bool above, const std::u16string& limit) {
    if (!GetItsCMenuFkts()) return;
    const std::u16string pattern(GetItsCMenuFkts()->GetGuiText(above ? kGuiTextAtMost : kGuiTextAtLeast));
    const std::span<char16_t, params::kUsageBufferLength> usage = params::UsageBuffer();
    params::FormatBounded(pattern, 0, usage.data(), static_cast<uint16_t>(usage.size()), limit);
    ShowInvalidMessage(0, kUsageText);
}

bool CEditInt::ValidateValue() {
    std::string number;
    for (const char16_t c : text) number.push_back(static_cast<char>(c & 0xFF));
    const std::size_t sign = number.find(decimalSign);
    // Counts the digits after the decimal sign: "12,50" has 5 characters and the sign at 2, which
    // gives 5 - 2 - 1 = 2. A sign at the very end counts as 0 digits.
    countedDigits = sign != std::string::npos && number.size() - sign >= 2
                        ? static_cast<int16_t>(number.size() - sign - 1)
                        : int16_t{0};
    const uint8_t type = parameter ? parameter->type : uint8_t{params::kI32};
    if (IsIntegerType(type)) {
        // An integer with decimals is stored scaled. With 2 decimals "1,5" is first padded to
        // "1,50" and then loses its sign, which gives 150; without the padding it would be stored
        // as 15.
        for (int i = countedDigits; i < decimals; ++i) number.push_back('0');
        std::erase_if(number, [](char c) { return c == '.' || c == ','; });
    } else {
        // The number parser expects a point, whatever sign the format shows.
        std::replace(number.begin(), number.end(), ',', '.');
    }
    value = std::strtod(number.c_str(), nullptr);
    // Integers are read exactly: a double cannot tell the 64-bit limits
    // from their neighbours.
    exact = IsIntegerType(type) ? vt::menus::ScanInteger(std::u16string(number.begin(), number.end()))
                                : vt::menus::ScannedInteger{};
    if (!GetItsCMenuFkts() || !parameter) return true;
    // The range comes before the handler, so the handler is not asked about a value that the type
    // cannot hold.
    if (!CheckTypeRange()) return false;
    return AskHandler(&value);
}

void CEditInt::StoreValue() {
    CMenuFkts* fkts = GetItsCMenuFkts();
    if (!fkts || !parameter) return;
    const Record* r = parameter;
    // Within the type's range (checked before): truncated toward zero, or
    // the exact integer where the text gave one.
    const double v = std::trunc(value);
    const bool whole = IsIntegerType(r->type) && exact.wellFormed && !exact.overflow;
    // Converting a double outside the integer's range is undefined, so the fallback is clamped
    // first, to round numbers just below 2^63 and 2^64.
    const int64_t s64 = whole ? exact.Signed() : static_cast<int64_t>(std::clamp(v, -9.2e18, 9.2e18));
    const uint64_t u64 = whole ? exact.magnitude : static_cast<uint64_t>(std::clamp(v, 0.0, 1.8e19));
    // Limited before the cast, so the count cannot exceed kMaxDecimals: 12 typed decimals are
    // stored as 10.
    const auto digits = static_cast<int8_t>(std::min<int>(countedDigits, kMaxDecimals));
    switch (r->type) {
        case params::kI8:
            fkts->SetValueI8(r, instance, static_cast<int8_t>(s64));
            break;
        case params::kI16:
            fkts->SetValueI16(r, instance, static_cast<int16_t>(s64));
            break;
        case params::kI32:
            fkts->SetValueI32(r, instance, static_cast<int32_t>(s64));
            break;
        case params::kI64:
            fkts->SetValueI64(r, instance, s64);
            break;
        case params::kU8:
            fkts->SetValueU8(r, instance, static_cast<uint8_t>(u64));
            break;
        case params::kU16:
            fkts->SetValueU16(r, instance, static_cast<uint16_t>(u64));
            break;
        case params::kU32:
            fkts->SetValueU32(r, instance, static_cast<uint32_t>(u64));
            break;
        case params::kU64:
            fkts->SetValueU64(r, instance, u64);
            break;
        case params::kF32:
        case params::kF32Exp:
            fkts->SetValueF32(r, instance, static_cast<float>(value));
            break;
        case params::kF64:
        case params::kF64Exp:
            fkts->SetValueF64(r, instance, value);
            break;
        case params::kNumber:
            // The number of typed decimals is stored with the value, so moving the decimal sign
            // also changes how many decimals the parameter has.
            fkts->SetValueF32Dec(r, instance, static_cast<float>(value), digits);
            break;
        case params::kNumber64:
            fkts->SetValueF64Dec(r, instance, value, digits);
            break;
        default:
            break;
    }
}

int32_t CEditInt::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    const uint16_t type = msg->Type;
    for (int i = 0; i < kKeyCount; ++i) {
        // A click queued before the cursor moved on counts no more once
        // its key is disabled there.
        if (type == GuiMsg::Signal(kKeys[i].id, 4) && (!cKeys[i] || !cKeys[i]->IsEnabled())) return 0;
        // The first ten indexes are the digits, and the first character of the label is what gets
        // written.
        if (i <= 9 && type == GuiMsg::Signal(kKeys[i].id, 4)) {
            InsertChar(kKeys[i].label[0]);
            return 0;
        }
    }
    switch (type) {
        case GuiMsg::Signal(kPlusId, 4):
            InsertChar(u'+');
            return 0;
        case GuiMsg::Signal(kMinusId, 4):
            InsertChar(u'-');
            return 0;
        case GuiMsg::Signal(kCommaId, 4):
            InsertDecimalSign();
            return 0;
        case GuiMsg::Signal(kBackId, 4):
            OnBackKey();
            return 0;
        case GuiMsg::Signal(kDelId, 4):
            ClearValue();
            return 0;
        case GuiMsg::Hide:
            // The unit belongs to one opening only; the next one adds the label again through
            // ShowUnit if it needs it.
            if (cDim && cDim->Parent() == this) Remove(cDim, false);
            return CEditor::Message(msg);
        case GuiMsg::KeyDown:
            break;
        default:
            return CEditor::Message(msg);
    }
    const uint16_t key = msg->Param;
    // The Up and Down keys are consumed here and do not reach the base.
    if (key == GuiKey::Up || key == GuiKey::Down) return 0;
    if (key == GuiKey::Backspace) {
        if (cKeys[kBackKey] && cKeys[kBackKey]->IsEnabled()) ClickKey(kBackKey);
        return 0;
    }
    // Clears the whole value like the pad's "del" key, not just the character at the cursor.
    if (key == GuiKey::Delete) {
        ClickKey(kDelKey);
        return 0;
    }
    if (!IsKeyAllowed(key)) return 0;
    // Nothing is written to the text here: the click comes back as a signal, and the loop at the
    // top drops it if the key is disabled.
    if (key >= u'0' && key <= u'9')
        ClickKey(DigitKey(static_cast<char16_t>(key)));
    else if (key == u'+')
        ClickKey(kPlusKey);
    else if (key == u'-')
        ClickKey(kMinusKey);
    else if (key == u',' || key == u'.') {
        // IsKeyAllowed lets the decimal sign through everywhere, so the state of the key decides
        // whether it may stand at the cursor.
        if (cKeys[kCommaKey] && cKeys[kCommaKey]->IsEnabled()) ClickKey(kCommaKey);
    } else if (key == u'e' || key == u'E')
        GotoExponent();
    return 0;
}

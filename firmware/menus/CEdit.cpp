/*
 * Keeps the entered text apart from the text on display. While the field is masked, hidden holds
 * the entry and the base field holds an equally long run of mask characters. Text set from outside
 * goes through SetMaskedText, while HandleKey swaps the entry in, lets the toolkit edit it, and
 * masks the result again. processingKey routes SetText calls made during that swap straight to the
 * base field.
 */
#include "firmware/menus/CEdit.hpp"

#include <algorithm>

#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {
constexpr uint16_t kRightAligned = 0x0020;

std::u16string Cut(const char16_t* text, int32_t maxLength) {
    std::u16string s = text ? std::u16string(text) : std::u16string();
    // A negative limit means no limit; with a limit of 4, "12345" becomes "1234".
    if (maxLength >= 0 && static_cast<int32_t>(s.size()) > maxLength) s.resize(static_cast<std::size_t>(maxLength));
    return s;
}
}  // namespace

CEdit::CEdit(const GuiArea& area, const char16_t* text, uint16_t id, uint16_t style, int32_t maxLength, uint16_t mask)
    : GuiEditField(area, text, id, style, maxLength), maskChar(mask) {
    Client.Left = static_cast<int16_t>(Client.Left + 2);
}

CEdit::~CEdit() = default;

const char16_t* CEdit::GetShownText() const {
    if (masked) return hidden.c_str();
    return Text ? Text : u"";
}

bool CEdit::IsCharAllowed(uint16_t c) const {
    if (c < 0x20 || GuiCharWidth(Font, c) <= 0) return false;
    if (!allowed || !*allowed) return true;
    for (const char16_t* p = allowed; *p; ++p)
        if (*p == c) return true;
    return false;
}

void CEdit::ShowMaskFor(const std::u16string& entered) {
    const std::u16string mask(entered.size(), static_cast<char16_t>(maskChar));
    GuiTextThing::SetText(mask.c_str());
}

void CEdit::SetMaskedText(const char16_t* text) {
    GuiLockGuard lock;
    // Cut before the mask is built, so that hidden and the mask have the same length and one
    // cursor index fits both.
    hidden = Cut(text, MaxLength());
    const std::u16string mask(hidden.size(), static_cast<char16_t>(maskChar));
    // The qualified call matters: the override of SetText would come straight back here while
    // masked.
    GuiEditField::SetText(mask.c_str());
}

void CEdit::SetText(const char16_t* text) {
    if (masked && !processingKey)
        SetMaskedText(text);
    else
        GuiEditField::SetText(text);
}

void CEdit::SetMasked(bool on, bool redraw) {
    GuiLockGuard lock;
    if (on) {
        // Copied before masked is set, because GetShownText then reads hidden instead of the
        // field's text.
        const std::u16string entered = GetShownText();
        masked = 1;
        SetMaskedText(entered.c_str());
    } else if (masked) {
        const std::u16string entered = hidden;
        masked = 0;
        hidden.clear();
        GuiEditField::SetText(entered.c_str());
    }
    if (redraw && IsVisible()) {
        InvalidateClient();
        Draw();
    }
}

bool CEdit::HandleKey(uint16_t key) {
    // Only printable keys are filtered; editing keys go on to the toolkit.
    if (IsPrintable(key) && !IsCharAllowed(key)) return false;
    if (!masked) return GuiEditField::HandleKey(key);
    // The toolkit's processing runs on the entered text; the field then
    // shows its mask characters again with the cursor where it ended.
    processingKey = true;
    GuiTextThing::SetText(hidden.c_str());
    const bool handled = GuiEditField::HandleKey(key);
    hidden = Text ? std::u16string(Text) : std::u16string();
    ShowMaskFor(hidden);
    processingKey = false;
    KeepCursorInside();
    // The caret's pixel position is taken again once the mask is back, as mask characters can
    // differ in width from the entered ones.
    cursorPos.X = static_cast<int16_t>(Client.Left + Width(scrollOffset, cursor));
    return handled;
}

void CEdit::SetMark(int32_t start, int32_t end, bool redraw) {
    GuiLockGuard lock;
    const int32_t length = TextLength();
    flags &= static_cast<uint8_t>(~(CursorShown | AllMarked));
    // The end is exclusive: with five characters, 0 to 5 marks all of them and 2 to 2 clears the
    // mark.
    if (start >= 0 && start < end && end <= length) {
        markStart = start;
        markEnd = end;
        flags |= MarkShown;
    } else {
        markStart = markEnd = -1;
        flags &= static_cast<uint8_t>(~MarkShown);
    }
    if (redraw && IsVisible()) {
        InvalidateClient();
        Draw();
    }
}

int32_t CEdit::Message(GuiMessage* msg) {
    const int32_t result = GuiEditField::Message(msg);
    if (msg->Type == GuiMsg::BecameInput && masked && savedText) {
        // Escape brings back what was entered, not the mask characters.
        delete[] savedText;
        savedText = new char16_t[hidden.size() + 1];
        std::copy(hidden.c_str(), hidden.c_str() + hidden.size() + 1, savedText);
    }
    return result;
}

void CEdit::Draw() {
    if ((Style() & kRightAligned) || !caretAlwaysShown || (flags & CursorShown)) {
        GuiEditField::Draw();
        return;
    }
    // The flag is lent to the base only for this drawing, so the real caret state stays as it was.
    flags |= CursorShown;
    GuiEditField::Draw();
    flags &= static_cast<uint8_t>(~CursorShown);
}

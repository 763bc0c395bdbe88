/*
 * Edits a single line of text that may be wider than its field. The cursor and the first shown
 * character are indices, and a pixel place is carried along with them, so a change to one has to
 * be matched in the others. Typing, pasting and most deletions go through ReplaceText to SetText,
 * which cuts to the maximum length and may move the cursor, so callers save the index first and
 * settle the cursor afterwards. On gaining input the text is marked and copied; Escape restores
 * that copy and losing input frees it.
 */
#include "gui-toolkit/GuiEditField.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

using namespace GuiStatus;

namespace {
constexpr uint16_t EditableStyle = 0x0100;
constexpr uint16_t RightAligned = 0x0020;
constexpr uint8_t CursorColour = 12;

// Copies the terminator too, hence n + 1. The caller owns the array and releases it with delete[].
char16_t* CopyOf(const char16_t* text) {
    const int n = GuiWStrLen(text);
    auto* copy = new char16_t[n + 1];
    std::copy(text, text + n + 1, copy);
    return copy;
}
}  // namespace

GuiEditField::GuiEditField(const GuiArea& area, const char16_t* text, uint16_t id, uint16_t style, int32_t maxLength)
    : GuiTextThing(area, id, static_cast<uint16_t>(style | 0x2100), text, 7) {
    // The initial text is stored by the base constructor, before this class and its SetText take
    // part, so the cut to maxLength does not apply to it.
    InitEditField(style);
    this->maxLength = maxLength;
    InitClient();
    Client.Left = static_cast<int16_t>(Client.Left + 1);
    Client.Right = static_cast<int16_t>(Client.Right - 1);
    cursorPos = GuiPos(Client.Left, Client.Top);
}

GuiEditField::~GuiEditField() { delete[] savedText; }

void GuiEditField::InitEditField(uint16_t style) {
    SetType(GuiType::EditField);
    delete[] savedText;
    savedText = nullptr;
    // An editable field becomes a tab stop; any other loses the status bits for being active and
    // taking the focus. SetStyle keeps the same bits in step when the style changes later.
    if (style & EditableStyle) {
        AddStatus(TabStop);
        SetSignals(0x0400);
    } else {
        RemoveStatus(Active | AcceptsFocus);
        SetSignals(0);
    }
    Colors[0] = 15;
    Colors[1] = 4;
    Colors[2] = 0;
    Colors[3] = 15;
    scrollOffset = 0;
    flags = 0;
    markStart = markEnd = -1;
    cursor = 0;
}

void GuiEditField::SetStyle(uint16_t value) {
    GuiThing::SetStyle(value);
    if (value & EditableStyle)
        AddStatus(Active | AcceptsFocus | TabStop);
    else
        RemoveStatus(Active | AcceptsFocus | TabStop);
}

// --- measuring -----------------------------------------------------------------

bool GuiEditField::IsPrintable(uint16_t key) const { return key >= 32 && GuiCharWidth(Font, key) != 0; }

// Sums the half-open range from..to. Indices outside the text add nothing and an empty or reversed
// range gives 0, so callers need not clamp first.
int GuiEditField::Width(int32_t from, int32_t to) const {
    int width = 0;
    for (int32_t i = std::max(0, from); i < to && i < TextLength(); ++i) width += GuiCharWidth(Font, Text[i]);
    return width;
}

GuiPos GuiEditField::TextPosition() {
    // Right-aligned text starts as far left of the right edge as the shown characters are wide.
    if (Style() & RightAligned) return GuiPos(Client.Right - Width(scrollOffset, TextLength()) - 1, Client.Top);
    return GuiPos(Client.Left + 1, Client.Top);
}

// Expects the cursor index to be past c already, because the loop stops at it. When the pixel
// place reaches the right edge, characters are dropped from the left: with Client.Right 100, place
// 96 and a width of 8 the cursor comes to 104; dropping a first character 6 wide brings it to 98
// and raises scrollOffset by 1.
void GuiEditField::AdvanceCursor(char16_t c) {
    cursorPos.X = static_cast<int16_t>(cursorPos.X + GuiCharWidth(Font, c));
    while (cursorPos.X >= Client.Right && scrollOffset < cursor) {
        cursorPos.X = static_cast<int16_t>(cursorPos.X - GuiCharWidth(Font, Text[scrollOffset]));
        ++scrollOffset;
    }
}

// Counterpart of AdvanceCursor: while the cursor lies left of the field, characters are brought
// back from the left. It reads Text, so it must run before the character is removed from the text.
void GuiEditField::RetreatCursor(char16_t c) {
    cursorPos.X = static_cast<int16_t>(cursorPos.X - GuiCharWidth(Font, c));
    while (cursorPos.X < Client.Left && scrollOffset != 0) {
        --scrollOffset;
        cursorPos.X = static_cast<int16_t>(cursorPos.X + GuiCharWidth(Font, Text[scrollOffset]));
    }
}

// Repairs the indices after an edit that may have shortened the text. The pixel place is measured
// again just when scrollOffset had to change; otherwise the value carried along by the callers
// stands.
void GuiEditField::KeepCursorInside() {
    cursor = std::clamp(cursor, 0, TextLength());
    if (scrollOffset > cursor || scrollOffset < 0) {
        scrollOffset = std::clamp(scrollOffset, 0, cursor);
        cursorPos.X = static_cast<int16_t>(Client.Left + Width(scrollOffset, cursor));
    }
}

void GuiEditField::CursorToEnd() {
    const int32_t length = TextLength();
    if (!length) return;
    cursor = length;
    scrollOffset = 0;
    cursorPos.X = static_cast<int16_t>(Client.Left + Width(0, length));
    // Each step drops the first shown character; a field too narrow for any
    // character stops with the cursor as the first shown one.
    while (cursorPos.X >= Client.Right && scrollOffset < cursor) {
        RetreatCursor(Text[scrollOffset]);
        ++scrollOffset;
    }
}

void GuiEditField::SetCursorFromX(int x) {
    const int32_t length = TextLength();
    if (!length) {
        cursor = 0;
        cursorPos.X = static_cast<int16_t>(Client.Left + 1);
        return;
    }
    const int target = x - Client.Left;
    // Starts at 1 because TextPosition draws the first character one pixel inside the client area.
    int width = 1;
    int32_t i = scrollOffset;
    for (; i < length; ++i) {
        const int w = GuiCharWidth(Font, Text[i]);
        if (width + w <= target) {
            width += w;
            continue;
        }
        // Rounds to the nearer edge of the character. With widths of 8 and a target of 14, the
        // second character spans 9 to 17; its right edge is 3 pixels away and its left 5, so the
        // cursor goes behind it.
        if (width + w - target < target - width) {
            width += w;
            ++i;
        }
        break;
    }
    cursor = i;
    cursorPos.X = static_cast<int16_t>(Client.Left + width);
}

// --- the text ------------------------------------------------------------------

void GuiEditField::SetText(const char16_t* text) {
    const int n = text ? GuiWStrLen(text) : 0;
    // A negative maxLength means no limit, and 0 stores an empty text.
    if (maxLength >= 0 && n > maxLength) {
        const std::u16string cut(text, text + maxLength);
        GuiTextThing::SetText(cut.c_str());
    } else {
        GuiTextThing::SetText(text);
    }
    const int32_t length = TextLength();
    if (!length) {
        cursor = 0;
        scrollOffset = 0;
        cursorPos = GuiPos(Client.Left, Client.Top);
    } else if (length < cursor) {
        cursor = length;
        cursorPos.X = static_cast<int16_t>(Client.Left + Width(0, length));
        scrollOffset = 0;
    }
    // A field whose whole text was marked keeps that state, so the new text is marked whole as
    // well. Otherwise a mark is dropped, since its indices belong to the old text.
    if ((flags & AllMarked) && length) {
        MarkAll();
        cursor = 0;
        scrollOffset = 0;
        flags &= ~CursorShown;
    } else {
        flags &= ~(MarkShown | AllMarked);
        if (HasStatus(Focus))
            flags |= CursorShown;
        else
            flags &= ~CursorShown;
    }
    // Callers that edit set Edited after this returns; setting it before would be lost here.
    flags &= ~Edited;
    if (IsVisible()) Invalidate(Full);
}

// Replaces the characters from..to by count characters of insert, through
// SetText (which cuts to the maximum).
void GuiEditField::ReplaceText(int32_t from, int32_t to, const char16_t* insert, int32_t count) {
    // Builds the new text in a separate string, as the stored one is replaced by SetText. The
    // range must lie inside the text. Equal ends insert: from 2, to 2 and "X" turn "abcd" into
    // "abXcd".
    const int32_t length = TextLength();
    std::u16string text;
    if (Text) text.assign(Text, Text + from);
    text.append(insert, insert + count);
    if (Text && to < length) text.append(Text + to, Text + length);
    SetText(text.c_str());
}

// Sets MarkShown alone. Callers add AllMarked when the mark stands for the whole text, the state
// that SetText carries over to a new text.
void GuiEditField::MarkAll() {
    markStart = 0;
    markEnd = TextLength();
    flags |= MarkShown;
}

void GuiEditField::SelectRange(int32_t start, int32_t end) {
    const int32_t length = TextLength();
    if (!length) return;
    flags &= ~(CursorShown | AllMarked);
    // The range is half open. In a text of 5 characters 1 to 5 is accepted, while 5 to 5 is not; a
    // refused range removes the mark that was there.
    if (start >= 0 && start < length && start < end && end <= length) {
        markStart = start;
        markEnd = end;
        flags |= MarkShown;
        DrawMarked();
    } else {
        flags &= ~MarkShown;
        InvalidateClient();
        Draw();
    }
}

void GuiEditField::SelectPointerRange(const char16_t* start, const char16_t* end) {
    const int32_t length = TextLength();
    if (!length || !start || !end) return;
    // std::less orders pointers even when they belong to different arrays, where a plain < has no
    // specified result.
    const std::less<const char16_t*> before;
    const char16_t* last = Text + length - 1;
    if (before(start, Text) || !before(start, last) || !before(start, end) || before(last, end)) return;
    SelectRange(static_cast<int32_t>(start - Text), static_cast<int32_t>(end - Text));
}

// --- clipboard -----------------------------------------------------------------

void GuiEditField::CopySelection() {
    const int32_t length = TextLength();
    if (!(flags & MarkShown) || !length || !Presentation()) return;
    const int32_t a = std::clamp(markStart, 0, length), b = std::clamp(markEnd, 0, length);
    if (a == 0 && b >= length) {
        Presentation()->SetClipboardText(Text);
        return;
    }
    // The max turns a reversed range into an empty string; without it the two pointers would not
    // form a valid range.
    const std::u16string marked(Text + a, Text + std::max(a, b));
    Presentation()->SetClipboardText(marked.c_str());
}

void GuiEditField::DeleteSelection() {
    if (!(flags & MarkShown)) return;
    const int32_t length = TextLength();
    const int32_t a = std::clamp(markStart, 0, length), b = std::clamp(markEnd, a, length);
    cursorPos.Y = Client.Top;
    flags &= ~MarkShown;
    flags |= CursorShown;
    if (!(a == 0 && b >= length)) {
        // The cursor can be settled before the text changes, because the characters in front of
        // the mark, which Width measures, stay the same.
        cursor = a;
        if (scrollOffset > a) scrollOffset = a;
        cursorPos.X = static_cast<int16_t>(Client.Left + Width(scrollOffset, a));
        ReplaceText(a, b, u"", 0);
    } else {
        SetText(nullptr);
        cursor = 0;
        scrollOffset = 0;
        cursorPos.X = Client.Left;
    }
}

void GuiEditField::ReplaceSelection(char16_t c) {
    const int32_t length = TextLength();
    const int32_t a = std::clamp(markStart, 0, length), b = std::clamp(markEnd, a, length);
    cursorPos.Y = Client.Top;
    if (!(a == 0 && b >= length)) {
        ReplaceText(a, b, &c, 1);
        // A cut to the maximum can leave the character out: the cursor then
        // ends at the end of what was stored.
        cursor = std::min(a + 1, TextLength());
        if (scrollOffset > cursor) scrollOffset = cursor;
        cursorPos.X = static_cast<int16_t>(Client.Left + Width(scrollOffset, cursor));
    } else {
        const char16_t alone[2] = {c, 0};
        SetText(alone);
        // The length is 1 here, or 0 when the maximum is 0 and the character was not stored.
        cursor = TextLength();
        scrollOffset = 0;
        cursorPos.X = static_cast<int16_t>(Client.Left + Width(0, cursor));
    }
    flags &= ~MarkShown;
    flags |= CursorShown;
}

void GuiEditField::Paste() {
    const char16_t* clip = Presentation() ? Presentation()->ClipboardText() : nullptr;
    if (!clip || !*clip) return;
    if (!TextLength()) {
        SetText(clip);
        CursorToEnd();
    } else {
        if (flags & (MarkShown | AllMarked)) {
            // DeleteSelection does nothing unless MarkShown is set, so it is set here in case
            // AllMarked stands alone.
            flags |= MarkShown;
            DeleteSelection();
        }
        // Read after the deletion, which moves the cursor to the start of the mark.
        const int32_t at = cursor;
        if (!TextLength())
            SetText(clip);
        else
            ReplaceText(at, at, clip, GuiWStrLen(clip));
        cursor = std::min(at, TextLength());
        KeepCursorInside();
    }
    flags &= ~MarkShown;
    flags |= CursorShown;
    Draw();
}

// --- keys ----------------------------------------------------------------------

bool GuiEditField::HandleKey(uint16_t key) {
    const bool printable = IsPrintable(key);
    if (flags & MarkShown) {
        if (printable) {
            ReplaceSelection(key);
            flags &= ~AllMarked;
            flags |= Edited;
            return true;
        }
        // Leaving a mark by a cursor key goes to one end of the text: Right acts as End and Left
        // as Home, and the rewritten key goes on to the switch below. Keys not listed, such as
        // Enter and Escape, return false and are handled in Message.
        if (key == GuiKey::End || key == GuiKey::Right) {
            key = GuiKey::End;
        } else if (key == GuiKey::Home || key == GuiKey::Left) {
            key = GuiKey::Home;
        } else if (key == GuiKey::Backspace || key == GuiKey::Delete) {
            DeleteSelection();
            flags &= ~AllMarked;
            return true;
        } else {
            return false;
        }
        flags |= CursorShown;
        flags &= ~(MarkShown | AllMarked);
    }
    const int32_t length = TextLength();
    if (printable) {
        if (maxLength > 0 && length >= maxLength) return false;
        const int32_t at = cursor;
        const char16_t c = key;
        ReplaceText(at, at, &c, 1);
        // A maximum of 0 stores nothing: the cursor stays where the text ends.
        if (TextLength() > length) {
            cursor = at + 1;
            AdvanceCursor(c);
        }
        KeepCursorInside();
        flags |= Edited;
        return true;
    }
    switch (key) {
        case GuiKey::Backspace:
            if (cursor > 0 && length) {
                // Measured while the character is still in the text. The new index is kept in a
                // local because SetText may change the cursor.
                RetreatCursor(Text[cursor - 1]);
                const int32_t at = --cursor;
                ReplaceText(at, at + 1, u"", 0);
            }
            break;
        case GuiKey::Delete:
            if (length > cursor) {
                auto* text = const_cast<char16_t*>(Text);
                // Closes the gap in the stored buffer itself, moving the terminator along; the
                // cursor and its pixel place stay. Length counts the terminator, so a value of 1
                // means that no character is left and the text becomes null.
                std::copy(text + cursor + 1, text + length + 1, text + cursor);
                --Length;
                if (Length == 1) GuiTextThing::SetText(nullptr);
                InvalidateClient();
            }
            break;
        case GuiKey::Home:
            if (cursor > 0) {
                cursor = 0;
                scrollOffset = 0;
                cursorPos.X = Client.Left;
                InvalidateClient();
            }
            break;
        case GuiKey::End:
            if (length) {
                CursorToEnd();
                InvalidateClient();
            }
            break;
        case GuiKey::Right:
            if (length > cursor) {
                // The index goes first because AdvanceCursor scrolls no further than the cursor.
                ++cursor;
                AdvanceCursor(Text[cursor - 1]);
                InvalidateClient();
            }
            break;
        case GuiKey::Left:
            if (cursor > 0 && length) {
                RetreatCursor(Text[cursor - 1]);
                --cursor;
                InvalidateClient();
            }
            break;
        default:
            return false;
    }
    KeepCursorInside();
    flags |= Edited;
    return true;
}

bool GuiEditField::HandleShiftedKey(uint16_t key, int32_t modifiers) {
    if (!(modifiers & GuiMod::Shift)) return false;
    const int32_t length = TextLength();
    if (key == GuiKey::Right) {
        if (length > cursor) {
            const int32_t oldScroll = scrollOffset;
            // A mark made with Shift is the marked state (0x02 alone): the whole
            // text is no longer what typing or pasting replaces.
            flags &= ~AllMarked;
            // Starting a mark fixes the end opposite to the movement; further Shift+Right moves
            // markEnd and Shift+Left moves markStart.
            if (!(flags & MarkShown)) {
                markStart = cursor;
                flags |= MarkShown;
            }
            ++cursor;
            AdvanceCursor(Text[cursor - 1]);
            markEnd = cursor;
            // Without scrolling, repainting the text is enough. A changed scroll offset repaints
            // the whole field.
            if (scrollOffset == oldScroll) {
                DrawMarked();
            } else {
                InvalidateClient();
                Draw();
            }
            CheckSendSignal(8);
        }
        return true;
    }
    if (key == GuiKey::Left) {
        if (cursor > 0 && length) {
            flags &= ~AllMarked;
            if (!(flags & MarkShown)) {
                markEnd = cursor;
                flags |= MarkShown;
            }
            RetreatCursor(Text[cursor - 1]);
            --cursor;
            KeepCursorInside();
            markStart = cursor;
            DrawMarked();
            CheckSendSignal(8);
        }
        return true;
    }
    return false;
}

int32_t GuiEditField::Message(GuiMessage* msg) {
    switch (msg->Type) {
        case GuiMsg::BecameInput:
            GuiThing::Message(msg);
            if (TextLength()) {
                MarkAll();
                delete[] savedText;
                // Escape goes back to this copy. An empty field makes none, so Escape there is
                // passed to the base class.
                savedText = CopyOf(Text);
                flags |= MarkShown | AllMarked;
                cursor = 0;
                scrollOffset = 0;
                flags &= ~(CursorShown | Edited);
            } else {
                cursor = 0;
                flags &= ~(MarkShown | AllMarked | Edited);
                flags |= CursorShown;
                cursorPos = GuiPos(Client.Left + 1, Client.Top);
            }
            InvalidateClient();
            Draw();
            return 0;
        case GuiMsg::NoLongerInput:
            GuiThing::Message(msg);
            // Edited has to be tested before the flags are cleared on the next line.
            if (flags & Edited) CheckSendSignal(10);
            flags = 0;
            Invalidate(Full);
            Draw();
            delete[] savedText;
            savedText = nullptr;
            return 0;
        case GuiMsg::Hide:
            GuiThing::Message(msg);
            flags = 0;
            return 0;
        case GuiMsg::Cut:
            CopySelection();
            DeleteSelection();
            flags |= Edited;
            Draw();
            return 0;
        case GuiMsg::Copy:
            CopySelection();
            return 0;
        case GuiMsg::Paste:
            Paste();
            // Set after Paste because the SetText inside it clears the flag.
            flags |= Edited;
            return 0;
        case GuiMsg::KeyDown:
            break;
        default:
            return GuiThing::Message(msg);
    }
    const uint16_t key = msg->Param;
    // Tested before the editable style, so Shift with Left or Right can mark text in a field that
    // does not accept edits.
    if ((msg->Value() & (GuiMod::Shift | GuiMod::Ctrl)) && HandleShiftedKey(key, msg->Value())) return 0;
    if (!(Style() & EditableStyle)) return 0;
    if (HandleKey(key)) {
        Draw();
        CheckSendSignal(9);
        return 0;
    }
    if (key == GuiKey::Enter) {
        // Enter signals the edit and then marks the whole text, so that the next typed character
        // replaces it.
        if (flags & (CursorShown | AllMarked)) {
            CheckSendSignal(10);
            flags &= ~Edited;
            if (TextLength()) {
                MarkAll();
                flags |= MarkShown | AllMarked;
                flags &= ~CursorShown;
            }
            InvalidateClient();
            Draw();
        }
        return 0;
    }
    if (key == GuiKey::Escape && savedText) {
        // Drops the mark and moves the cursor and the view to the start before the old text comes
        // back. SetText clears Edited, so losing the input right afterwards sends no signal 10.
        HandleKey(GuiKey::Home);
        SetText(savedText);
        MarkAll();
        flags |= MarkShown | AllMarked;
        flags &= ~CursorShown;
        cursor = 0;
        scrollOffset = 0;
        Draw();
        return 0;
    }
    return GuiThing::Message(msg);
}

// --- drawing -------------------------------------------------------------------

void GuiEditField::Draw() {
    if (!Parent()) return;
    BeginDraw();
    DrawFrame(Colors[0]);
    // The text and cursor are clipped to the client area. The old clip is put back before
    // DrawChildren, so that the children are not cut to it.
    const GuiArea saved = Clip;
    Clip.Intersect(Client);
    if (TextLength()) {
        if (flags & MarkShown)
            DrawMarked();
        else
            DrawText(TextPosition(), Text + scrollOffset, GuiColorSet(Colors[2], Colors[0], 0), Font);
    }
    // cursorPos is measured from the left edge and would not match right-aligned text, so no
    // cursor is drawn there.
    if ((flags & CursorShown) && !(Style() & RightAligned))
        Line(cursorPos.X, Client.Top, cursorPos.X, Client.Bottom, GuiColorSet(CursorColour, CursorColour, 0));
    Clip = saved;
    DrawChildren();
    EndDraw();
}

void GuiEditField::DrawMarked() {
    const int32_t length = TextLength();
    InvalidateClient();
    BeginDraw();
    const GuiArea saved = Clip;
    Clip.Intersect(Client);
    GuiPos at = TextPosition();
    // Limits the mark to the part that is scrolled into view. With scrollOffset 2, a mark from 0
    // to 4 and 6 characters, nothing plain comes before the mark, 2 to 4 is marked and 4 to 6 is
    // plain.
    const int32_t first = std::clamp(markStart, scrollOffset, std::max(scrollOffset, length));
    const int32_t last = std::clamp(markEnd, first, std::max(first, length));
    const struct {
        int32_t from, to;
        bool marked;
    } pieces[] = {{scrollOffset, first, false}, {first, last, true}, {last, length, false}};
    for (const auto& piece : pieces) {
        if (piece.to <= piece.from) continue;
        const GuiColorSet colours =
            piece.marked ? GuiColorSet(Colors[3], Colors[1], GuiFill) : GuiColorSet(Colors[2], Colors[0], GuiFill);
        DrawText(at, Text + piece.from, colours, Font, piece.to - piece.from);
        at.X = static_cast<int16_t>(at.X + Width(piece.from, piece.to));
    }
    Clip = saved;
    EndDraw();
}

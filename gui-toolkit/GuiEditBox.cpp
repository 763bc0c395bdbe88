/*
 * Turns pointer, key and clipboard messages into cursor moves, selections and edits of multi-line
 * text. An edit converts the line and column places to character indices, splices a new string,
 * stores it, rebuilds the line table and converts an index back to a cursor. The order matters: a
 * line and column mean something only against the line table they were taken from. The pixel place
 * of the cursor is kept from its last update and used to erase it, so erasing comes before the
 * cursor moves. Cursor, selection and flags are shared by the editing, drawing and message code,
 * which repaints single lines where it can and the whole client area otherwise.
 */
#include "gui-toolkit/GuiEditBox.hpp"

#include <algorithm>
#include <string>

#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiVScroll.hpp"

using namespace GuiStatus;
using namespace GuiTextBoxStyle;

namespace {
constexpr uint8_t CursorColour = 12;

// The text with the characters from keepTo to keepFrom replaced by count
// characters of insert.
std::u16string Spliced(const char16_t* text, int32_t length, int32_t keepTo, const char16_t* insert, int32_t count,
                       int32_t keepFrom) {
    // Equal keepTo and keepFrom make a pure insertion, and a count of 0 makes a pure deletion.
    // With "abcd", keepTo 1, insert "X" and keepFrom 3 the result is "aXd". A null text
    // contributes nothing, so the result is then just the insert.
    std::u16string result;
    if (text) result.assign(text, text + keepTo);
    result.append(insert, insert + count);
    if (text && keepFrom < length) result.append(text + keepFrom, text + length);
    return result;
}

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
}  // namespace

GuiEditBox::GuiEditBox(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, int32_t maxChars)
    : GuiTextBox(area, id, style, text, maxChars) {
    // The cursor and the pointer hit test both measure from Client.Left + 2, so whatever alignment
    // the caller asked for is replaced by left alignment. Another alignment would put the cursor
    // away from the characters.
    GuiThing::SetStyle(static_cast<uint16_t>((Style() & ~AlignMask) | AlignLeft));
    SetType(GuiType::EditBox);
}

GuiEditBox::~GuiEditBox() = default;

// --- places in the text ------------------------------------------------------------

bool GuiEditBox::IsPrintable(uint16_t key) const { return key >= 32 && GuiCharWidth(Font, key) != 0; }

int32_t GuiEditBox::LineLength(int32_t line) {
    int32_t length = 0;
    return GetLineStart(line, length) < 0 ? 0 : length;
}

int32_t GuiEditBox::IndexOf(const GuiTextPos& pos) {
    const int32_t start = LineStartIndex(pos.Line);
    if (start < 0) return TextLength();
    return std::clamp(start + pos.Column, 0, TextLength());
}

// At the end of the text this points at the terminator, and for a line that does not exist it is
// null. EraseCursor tests both before it draws the character.
const char16_t* GuiEditBox::CursorCharPointer() {
    const int32_t start = LineStartIndex(cursor.Line);
    return start < 0 ? nullptr : Text + std::min(start + cursor.Column, TextLength());
}

// selectionStart is the fixed anchor and selectionEnd follows the cursor, so a selection made
// backwards has its end before its start. Code that needs a range calls this first; equal places
// come out as an empty range.
void GuiEditBox::GetSelectionOrder(GuiTextPos& first, GuiTextPos& last) {
    const GuiTextPos& s = selectionStart;
    const GuiTextPos& e = selectionEnd;
    if (s.Line < e.Line || (s.Line == e.Line && s.Column < e.Column)) {
        first = s;
        last = e;
    } else {
        first = e;
        last = s;
    }
}

void GuiEditBox::SetCursorFromPoint(GuiPos point) {
    int32_t n = 0;
    // Counts the rows from the top of the view down to the point. With Client.Top 0 and a line
    // height of 10, Y 12 is still row 0 and Y 13 is row 1. A point above the text gives row 0, the
    // top line. Without the test for a positive height a height of 0 would make the loop endless.
    if (lineHeight > 0)
        while (point.Y > Client.Top + 2 + (n + 1) * lineHeight) ++n;
    const int32_t line = topLine + n;
    // A point below the last line puts the cursor at the end of that line, or at the origin when
    // there are no lines.
    if (line >= lineCount) {
        cursor = lineCount > 0 ? GuiTextPos{LineLength(lineCount - 1), lineCount - 1} : GuiTextPos{};
        return;
    }
    int32_t length = 0;
    const int32_t start = GetLineStart(line, length);
    if (start < 0) {
        cursor = GuiTextPos{};
        return;
    }
    const int target = point.X - Client.Left - 2;
    int x = 0;
    int32_t column = 0;
    for (; column < length; ++column) {
        const int w = GuiCharWidth(Font, Text[start + column]);
        if (x + w > target) {
            // Chooses the nearer edge of the character under the point. With widths of 8 and a
            // target of 13, the second character spans 8 to 16; 3 pixels to its right edge are
            // fewer than 5 to its left, so the column is 2. The last character of a line is not
            // rounded this way: the place after it needs a point at or beyond its right edge.
            if (column + 1 < length && x + w - target < target - x) ++column;
            break;
        }
        x += w;
    }
    cursor = GuiTextPos{column, line};
}

void GuiEditBox::UpdateCursorPixel() {
    int x = Client.Left + 2;
    int32_t length = 0;
    const int32_t start = GetLineStart(cursor.Line, length);
    if (start >= 0)
        for (int32_t i = 0; i < cursor.Column && start + i < TextLength(); ++i)
            x += GuiCharWidth(Font, Text[start + i]);
    cursorPixel = GuiPos(x, Client.Top + 2 + (cursor.Line - topLine) * lineHeight);
}

void GuiEditBox::SetCursorIndex(int32_t index) {
    cursor = GuiTextPos{};
    if (!Text) return;
    int32_t start = 0;
    for (int32_t line = 0;; ++line) {
        const int32_t s = LineStartIndex(line);
        if (s < 0 || s > index) break;
        cursor.Line = line;
        start = s;
    }
    cursor.Column = index - start;
}

// --- the text ----------------------------------------------------------------------

void GuiEditBox::SetText(const char16_t* text) {
    GuiTextThing::SetText(text);
    AfterSetText();
}

// Brings everything that depends on the text back in step: layout, view, bars, cursor and
// selection. The cursor keeps its line and column, not its character, so editing methods that know
// the right index call SetCursorIndex afterwards.
void GuiEditBox::AfterSetText() {
    UpdateLayout();
    // A shorter text can leave the scrolled view reaching past the last line; the view then moves
    // back to the end of the text.
    if (topLine != 0 && topLine + visibleLines >= lineCount) ScrollToEnd(true);
    // When UpdateScrollBars reports true, the layout runs again before the bars are refreshed from
    // it.
    if (HasAutoBar() && UpdateScrollBars()) {
        UpdateLayout();
        UpdateBars();
    }
    if (IsVisible()) InvalidateClient();
    flags &= ~SelectionShown;
    // A line that no longer exists sends the cursor to the origin; otherwise the column is cut to
    // the line's new length, so that the cursor stays on a real place.
    if (!Text || cursor.Line >= lineCount)
        cursor = GuiTextPos{};
    else
        cursor.Column = std::min(cursor.Column, LineLength(cursor.Line));
    // A text set while the pointer selects (a paste, a cut) leaves the anchor
    // in the old text: the selection starts again at the cursor.
    if (flags & Selecting) selectionStart = selectionEnd = cursor;
    UpdateCursorPixel();
}

void GuiEditBox::Append(const char16_t* text, bool redraw) {
    EraseCursor();
    cursor = GuiTextPos{};
    // The base class is told not to redraw, because the cursor has not reached its new place yet.
    // The one redraw follows once SetCursorIndex has put it at the end.
    GuiTextBox::Append(text, false);
    SetCursorIndex(TextLength());
    if (redraw) Draw();
}

// Adds one character at the cursor and picks the smallest repaint that is still correct: one line
// if the following lines kept their breaks, the whole client area if they did not or if the scroll
// bars changed.
void GuiEditBox::InsertChar(char16_t c) {
    EraseCursor();
    // Taken before the text changes, to be compared with the new line table at the end.
    const int32_t oldLineStart = LineStartIndex(cursor.Line);
    if (!Text) {
        if (maxChars == 0) {
            // The cursor was erased on entry, so a refused character has to put it back. The test
            // against maxChars further down does the same.
            DrawCursor();
            return;
        }
        const char16_t alone[2] = {c, 0};
        // Calls the base storage directly and so skips AfterSetText, which would invalidate the
        // client area and adjust the cursor. The line table must then be built here before
        // SetCursorIndex can use it.
        GuiTextThing::SetText(alone);
        BuildLineTable(0, true);
        SetCursorIndex(1);
        BeginDraw();
        // SetCursorIndex has moved the cursor but not cursorPixel, which still marks the place of
        // the new character. DrawCharAtCursor relies on that, so it has to run before DrawCursor
        // moves the pixel place on.
        DrawCharAtCursor(c);
        DrawCursor();
        EndDraw();
        return;
    }
    if (TextLength() >= maxChars) {
        DrawCursor();
        return;
    }
    const int32_t oldNextStart = LineStartIndex(cursor.Line + 1);
    const int32_t index = IndexOf(cursor);
    GuiTextThing::SetText(Spliced(Text, TextLength(), index, &c, 1, index).c_str());
    UpdateLayout();
    if (HasAutoBar() && UpdateScrollBars()) {
        UpdateLayout();
        // The second layout may have broken the lines elsewhere, so the cursor is set from the
        // index and not from its old line, and everything is repainted.
        SetCursorIndex(index + 1);
        if (VScroll) ScrollDownToCursor();
        InvalidateClient();
        Draw();
        return;
    }
    SetCursorIndex(index + 1);
    if (VScroll && ScrollDownToCursor()) {
        // The scroll means that the cursor is now on a line below the old view. The line above it
        // can have changed through the insertion, so it is painted as well.
        RedrawLine(cursor.Line - 1);
        DrawCursor();
        return;
    }
    const int32_t nextStart = LineStartIndex(cursor.Line + 1);
    // Following lines look the same when the next line merely starts one character later. If it
    // started at 20 and now starts at 21, only the cursor line is repainted; any other start means
    // that characters moved across a line break. A cursor line with a different start means that
    // the cursor left its old line.
    if (LineStartIndex(cursor.Line) == oldLineStart && (nextStart < 0 || nextStart == oldNextStart + 1)) {
        RedrawLine(cursor.Line);
        DrawCursor();
    } else {
        InvalidateClient();
        Draw();
    }
}

void GuiEditBox::DeleteChar(bool backward) {
    if (!Text) return;
    const int32_t length = TextLength();
    const int32_t at = IndexOf(cursor);
    // Removing the sole character stores null instead of an empty string, which returns the box to
    // the no-text state that InsertChar and Paste treat separately.
    if (length == 1 && ((backward && at == 1) || (!backward && at == 0))) {
        SetText(nullptr);
        Draw();
        return;
    }
    // With the cursor at index 3, Backspace removes character 2 and Delete removes character 3. In
    // both cases the cursor ends at the index of the removed character.
    const int32_t index = backward ? at - 1 : at;
    // Delete at the end of the text has nothing to remove: the terminator stays.
    if (index < 0 || index >= length) return;
    // A backspace at column 0 or a changed line break can move the cursor to another line, so the
    // old line, the start of its successor and the top of the view are remembered for the
    // comparison below.
    const int32_t oldLine = cursor.Line;
    const int32_t oldNextStart = LineStartIndex(oldLine + 1);
    const int32_t oldTop = topLine;
    GuiTextThing::SetText(Spliced(Text, length, index, u"", 0, index + 1).c_str());
    UpdateLayout();
    if (HasAutoBar() && UpdateScrollBars()) {
        UpdateLayout();
        SetCursorIndex(index);
        InvalidateClient();
        Draw();
        return;
    }
    SetCursorIndex(index);
    // The lines after the remembered cursor line are unchanged exactly when
    // the first of them now starts one character earlier (or is still absent).
    const int32_t nextStart = LineStartIndex(oldLine + 1);
    if (topLine == oldTop &&
        ((oldNextStart < 0 && nextStart < 0) || (oldNextStart >= 0 && nextStart == oldNextStart - 1))) {
        // When the cursor left its line, both that line and the new one have changed and need
        // painting.
        if (cursor.Line != oldLine) RedrawLine(oldLine);
        RedrawLine(cursor.Line);
        DrawCursor();
    } else {
        InvalidateClient();
        Draw();
    }
}

// Puts the typed character in place of the selection. In "hello" with characters 1 and 2 selected,
// typing X gives "hXlo" and a cursor at index 2. HandleKey sets CursorShown and draws the cursor
// after this returns.
void GuiEditBox::ReplaceSelection(char16_t c) {
    GuiTextPos first, last;
    GetSelectionOrder(first, last);
    // Both indices are taken before SetText, which rebuilds the line table that the places refer
    // to. The max keeps b from falling before a, which Spliced would turn into repeated
    // characters.
    const int32_t a = IndexOf(first), b = std::max(a, IndexOf(last));
    const int32_t length = TextLength();
    if (a == 0 && b >= length) {
        const char16_t alone[2] = {c, 0};
        SetText(alone);
    } else {
        SetText(Spliced(Text, length, a, &c, 1, b).c_str());
    }
    SetCursorIndex(a + 1);
    UpdateLayout();
    UpdateBars();
    InvalidateClient();
    Draw();
}

void GuiEditBox::CopySelection() {
    if (!(flags & SelectionShown) || !Text || !Presentation()) return;
    GuiTextPos first, last;
    GetSelectionOrder(first, last);
    // The range is half open: the character at the last place is not copied. An empty range leaves
    // the clipboard as it was.
    const int32_t a = IndexOf(first), b = IndexOf(last);
    if (b <= a) return;
    Presentation()->SetClipboardText(std::u16string(Text + a, Text + b).c_str());
}

void GuiEditBox::DeleteSelection() {
    if (!(flags & SelectionShown)) return;
    GuiTextPos first, last;
    GetSelectionOrder(first, last);
    const int32_t a = IndexOf(first), b = std::max(a, IndexOf(last));
    const int32_t length = TextLength();
    if (a == 0 && b >= length) {
        SetText(nullptr);
        cursor = GuiTextPos{};
    } else {
        SetText(Spliced(Text, length, a, u"", 0, b).c_str());
    }
    UpdateLayout();
    UpdateBars();
    // Editing goes on with a cursor in place of the selection. It lands where the selection began:
    // removing 5 to 11 from "hello world" leaves "hello" with the cursor at 5.
    flags |= CursorShown;
    flags &= ~SelectionShown;
    SetCursorIndex(std::min(a, TextLength()));
    if (cursor.Line >= lineCount && lineCount > 0) cursor = GuiTextPos{LineLength(lineCount - 1), lineCount - 1};
    InvalidateClient();
    Draw();
}

void GuiEditBox::Paste() {
    const char16_t* clip = Presentation() ? Presentation()->ClipboardText() : nullptr;
    if (!clip) return;
    const int32_t pasted = GuiWStrLen(clip);
    if (!Text) {
        SetText(std::u16string(clip, clip + std::min(pasted, maxChars)).c_str());
        Draw();
        return;
    }
    EraseCursor();
    const int32_t length = TextLength();
    // Cuts the pasted text to the room that is left. With maxChars 100, a length of 95 and 10
    // characters on the clipboard, 5 are inserted. A full box gives a count of 0 or less, and the
    // redraw then restores the cursor erased above.
    const int32_t count = length + pasted > maxChars ? maxChars - length : pasted;
    if (count <= 0) {
        Draw();
        return;
    }
    // Read before SetText, because AfterSetText may change the cursor. The cursor is then put
    // behind the inserted characters.
    const int32_t index = IndexOf(cursor);
    SetText(Spliced(Text, length, index, clip, count, index).c_str());
    SetCursorIndex(index + count);
    Draw();
    ScrollDownToCursor();
}

// --- scrolling -----------------------------------------------------------------------

void GuiEditBox::ScrollTo(int32_t newTop) {
    GuiScrollInfo info;
    GetVScrollInfo(info);
    info.Current = newTop;
    VScroll->SetInfo(info);
    VScroll->Invalidate(VScroll->Full);
    VScroll->Draw();
    GuiMessage scroll(this, GuiMsg::VScroll);
    scroll.Param = static_cast<uint16_t>(topLine);
    scroll.SetValue(newTop);
    Message(&scroll);
}

int GuiEditBox::ScrollDownToCursor() {
    if (!VScroll || topLine + visibleLines > cursor.Line) return 0;
    ScrollTo(cursor.Line - visibleLines + 1);
    return 1;
}

int GuiEditBox::ScrollUpToCursor() {
    if (!VScroll || topLine == 0 || cursor.Line >= topLine) return 0;
    ScrollTo(cursor.Line);
    return 1;
}

// --- selection -----------------------------------------------------------------------

void GuiEditBox::ExtendSelection() {
    if (cursor == selectionEnd) return;
    BeginTextClip();
    InvalidateClient();
    BeginDraw();
    // The old end is needed below to find the changed lines, while DrawLine reads the new end to
    // decide what to mark. So selectionEnd and the flags must be set before the painting starts.
    const GuiTextPos oldEnd = selectionEnd;
    selectionEnd = cursor;
    flags &= ~CursorShown;
    flags |= SelectionShown;
    if (selectionEnd.Line > oldEnd.Line) {
        for (int32_t line = oldEnd.Line; line <= selectionEnd.Line; ++line) {
            // Lines below the view are brought in by scrolling one line at a time; the visible
            // ones are repainted in place.
            if (line >= topLine + visibleLines)
                ScrollLineDown();
            else
                RedrawLine(line);
        }
    } else if (selectionEnd.Line < oldEnd.Line) {
        for (int32_t line = oldEnd.Line; line >= selectionEnd.Line; --line) RedrawLine(line);
    } else {
        const GuiTextPos& s = selectionStart;
        const GuiTextPos& e = selectionEnd;
        const bool endAfterStart = e.Line > s.Line || (e.Line == s.Line && e.Column >= s.Column);
        const bool grew = oldEnd.Column < e.Column;
        // After the anchor, moving right marks and moving left unmarks; before the anchor it is
        // the reverse. With the anchor at 5, an end going from 8 to 6 paints 6 to 8 plain, and one
        // going from 3 to 2 paints 2 to 3 marked. An end returning from 3 to 5 leaves an empty
        // selection, so that stretch becomes plain.
        const bool highlighted = endAfterStart ? grew && !(s == e) : !grew;
        DrawPartialLine(e.Line, oldEnd.Column, e.Column, highlighted);
    }
    EndDraw();
    EndTextClip();
}

void GuiEditBox::DrawPartialLine(int32_t line, int32_t from, int32_t to, bool highlighted) {
    const int32_t length = CopyLine(line);
    if (length <= 0) return;
    // The two columns may come in either order. Clamping them to the copied line keeps the reads
    // inside lineBuffer.
    const int32_t a = std::clamp(std::min(from, to), 0, length), b = std::clamp(std::max(from, to), 0, length);
    const int y = Client.Top + 2 + (line - topLine) * lineHeight;
    Invalidate(GuiArea(Client.Left + 2, y, Client.Right - 2, y + lineHeight - 1));
    int x = Client.Left + 2;
    for (int32_t i = 0; i < a; ++i) x += GuiCharWidth(Font, lineBuffer[i]);
    const GuiColorSet colours =
        highlighted ? GuiColorSet(Colors[3], Colors[1], GuiFill) : GuiColorSet(Colors[2], Colors[0], GuiFill);
    BeginDraw();
    DrawText(GuiPos(x, y), lineBuffer + a, colours, Font, b - a);
    EndDraw();
}

// --- drawing -------------------------------------------------------------------------

void GuiEditBox::Draw() {
    BeginDraw();
    GuiTextBox::Draw();
    DrawCursor();
    EndDraw();
}

// Sends lines touched by the selection to DrawSelectedLine. The test includes both end lines
// whatever the columns, so DrawSelectedLine must cope with an empty marked part.
void GuiEditBox::DrawLine(int32_t line, GuiPos position, bool fill) {
    if (flags & SelectionShown) {
        const int32_t low = std::min(selectionStart.Line, selectionEnd.Line);
        const int32_t high = std::max(selectionStart.Line, selectionEnd.Line);
        if (line >= low && line <= high) {
            DrawSelectedLine(line, position);
            return;
        }
    }
    GuiTextBox::DrawLine(line, position, fill);
}

void GuiEditBox::DrawSelectedLine(int32_t line, GuiPos position) {
    GuiTextPos first, last;
    GetSelectionOrder(first, last);
    const int32_t length = CopyLine(line);
    if (length < 0) return;
    BeginTextClip();
    const GuiColorSet plain(Colors[2], Colors[0], GuiFill);
    const GuiColorSet marked(Colors[3], Colors[1], GuiFill);
    const int right = Client.Right - 2;
    const int bottom = position.Y + lineHeight - 1;
    int x = position.X;
    // A selected empty line has no character to mark, so it shows a mark as wide as one space;
    // otherwise a selected blank line would look unselected.
    if (length == 0) {
        Rectangle(GuiArea(x, position.Y, right, bottom), GuiColorSet(Colors[0], Colors[0], GuiFill), 0);
        Rectangle(GuiArea(x, position.Y, x + GuiCharWidth(Font, u' ') - 1, bottom),
                  GuiColorSet(Colors[1], Colors[1], GuiFill), 0);
        EndTextClip();
        return;
    }
    const int32_t a = line == first.Line ? std::clamp(first.Column, 0, length) : 0;
    const int32_t b = line == last.Line ? std::clamp(last.Column, a, length) : length;
    const struct {
        int32_t from, to;
        const GuiColorSet& colours;
    } pieces[] = {{0, a, plain}, {a, b, marked}, {b, length, plain}};
    for (const auto& piece : pieces) {
        if (piece.to <= piece.from) continue;
        DrawText(GuiPos(x, position.Y), lineBuffer + piece.from, piece.colours, Font, piece.to - piece.from);
        for (int32_t i = piece.from; i < piece.to; ++i) x += GuiCharWidth(Font, lineBuffer[i]);
    }
    // Clears the rest of the row to the background, so that characters of a longer earlier line do
    // not remain.
    if (x < right) Rectangle(GuiArea(x, position.Y, right, bottom), GuiColorSet(Colors[0], Colors[0], GuiFill), 0);
    EndTextClip();
}

void GuiEditBox::RedrawLine(int32_t line) {
    const GuiPos position(Client.Left + 2, Client.Top + 2 + (line - topLine) * lineHeight);
    Invalidate(GuiArea(position.X, position.Y, Client.Right - 2, position.Y + lineHeight - 1));
    BeginTextClip();
    BeginDraw();
    DrawLine(line, position, true);
    EndDraw();
    EndTextClip();
}

// Updates cursorPixel just before drawing, which is what a later EraseCursor relies on.
void GuiEditBox::DrawCursor() {
    if (!(flags & CursorShown)) return;
    UpdateCursorPixel();
    BeginTextClip();
    BeginDraw();
    InvalidateClient();
    Line(cursorPixel.X, cursorPixel.Y, cursorPixel.X, cursorPixel.Y + lineHeight - 1,
         GuiColorSet(CursorColour, CursorColour, 0));
    EndDraw();
    EndTextClip();
}

// The cursor is a thin line over the left edge of a character, so painting that character again
// with its background removes it. At a line end or a line break there is no character, and a
// background line covers it instead. The CursorShown flag stays set, so callers can move the
// cursor and call DrawCursor directly.
void GuiEditBox::EraseCursor() {
    if (!(flags & CursorShown)) return;
    BeginTextClip();
    BeginDraw();
    Invalidate(GuiArea(cursorPixel.X, cursorPixel.Y, cursorPixel.X + 2, cursorPixel.Y + lineHeight));
    const char16_t* at = CursorCharPointer();
    if (at && *at && !IsLineBreak(*at) && cursor.Column < LineLength(cursor.Line))
        DrawText(cursorPixel, at, GuiColorSet(Colors[2], Colors[0], GuiFill), Font, 1);
    else
        Line(cursorPixel.X, cursorPixel.Y, cursorPixel.X, cursorPixel.Y + lineHeight,
             GuiColorSet(Colors[0], Colors[0], 0));
    EndDraw();
    EndTextClip();
}

void GuiEditBox::DrawCharAtCursor(char16_t c) {
    if (IsLineBreak(c)) return;
    const char16_t alone[2] = {c, 0};
    BeginTextClip();
    Invalidate(GuiArea(cursorPixel.X, cursorPixel.Y, cursorPixel.X + GuiCharWidth(Font, c) - 1,
                       cursorPixel.Y + lineHeight - 1));
    DrawText(cursorPixel, alone, GuiColorSet(Colors[2], Colors[0], 0), Font);
    EndTextClip();
}

// --- keys and messages ---------------------------------------------------------------

void GuiEditBox::EndEdit() {
    flags &= ~CursorShown;
    CheckSendSignal(10);
}

bool GuiEditBox::HandleKey(uint16_t key) {
    const bool printable = IsPrintable(key);
    // While a selection shows, a printable key replaces it and Delete removes it. A cursor key,
    // Home or End drops it and then goes on below to make its normal move; other keys are left to
    // the caller. The test for cursor keys needs Up to Right to be one run of key codes.
    if (flags & SelectionShown) {
        if (printable) {
            ReplaceSelection(key);
            flags |= CursorShown;
            flags &= ~SelectionShown;
            DrawCursor();
            return true;
        }
        if (key == GuiKey::Delete) {
            DeleteSelection();
            return true;
        }
        if (key != GuiKey::Home && key != GuiKey::End && (key < GuiKey::Up || key > GuiKey::Right)) return false;
        flags |= CursorShown;
        flags &= ~SelectionShown;
        InvalidateClient();
        Draw();
    }
    if (printable) {
        InsertChar(key);
        return true;
    }
    switch (key) {
        case GuiKey::Backspace:
            if (!(cursor == GuiTextPos{})) DeleteChar(true);
            return true;
        case GuiKey::Delete:
            if (Text) DeleteChar(false);
            return true;
        case GuiKey::Home:
            if (cursor.Column != 0) {
                EraseCursor();
                cursor.Column = 0;
                DrawCursor();
            }
            return true;
        case GuiKey::End:
            EraseCursor();
            cursor.Column = LineLength(cursor.Line);
            DrawCursor();
            return true;
        case GuiKey::Up:
            if (cursor.Line > topLine) {
                EraseCursor();
                // Aims half a line above the top of the cursor, which falls in the middle of the
                // previous row while keeping the horizontal place. Down adds one and a half lines
                // for the same reason: with a height of 16 and the cursor on row 2, 32 + 24 = 56
                // lies in row 3.
                SetCursorFromPoint(GuiPos(cursorPixel.X, cursorPixel.Y - lineHeight / 2));
                DrawCursor();
            } else if (cursor.Line != 0 && topLine != 0 && VScroll) {
                EraseCursor();
                // On the top row there is no visible row above to hit, so the cursor goes to the
                // start of the previous line, which is then scrolled into view.
                cursor = GuiTextPos{0, cursor.Line - 1};
                ScrollUpToCursor();
                DrawCursor();
            }
            return true;
        case GuiKey::Down:
            if (cursor.Line < lineCount - 1) {
                EraseCursor();
                SetCursorFromPoint(GuiPos(cursorPixel.X, cursorPixel.Y + lineHeight * 3 / 2));
                ScrollDownToCursor();
                DrawCursor();
            }
            return true;
        case GuiKey::Right:
            EraseCursor();
            if (cursor.Column < LineLength(cursor.Line)) {
                ++cursor.Column;
            } else if (LineStartIndex(cursor.Line + 1) >= 0) {
                cursor = GuiTextPos{0, cursor.Line + 1};
                ScrollDownToCursor();
            }
            DrawCursor();
            return true;
        case GuiKey::Left:
            if (cursor.Column != 0) {
                EraseCursor();
                --cursor.Column;
                DrawCursor();
            } else if (cursor.Line != 0) {
                EraseCursor();
                if (cursor.Line > topLine) {
                    --cursor.Line;
                    cursor.Column = LineLength(cursor.Line);
                } else if (topLine != 0 && VScroll) {
                    --cursor.Line;
                    cursor.Column = LineLength(cursor.Line);
                    ScrollUpToCursor();
                }
                DrawCursor();
            }
            return true;
        case GuiKey::Enter:
            InsertChar(u'\r');
            cursor.Column = 0;
            DrawCursor();
            return true;
        default:
            return false;
    }
}

bool GuiEditBox::HandleShiftedKey(uint16_t key, int32_t modifiers) {
    if (!(modifiers & GuiMod::Shift)) return false;
    const bool shown = flags & SelectionShown;
    // The anchor is set when the selection starts; further shifted keys leave it and move just the
    // end.
    if (!shown) selectionStart = selectionEnd = cursor;
    bool handled = true;
    switch (key) {
        case GuiKey::Home:
            if (cursor.Column != 0)
                cursor.Column = 0;
            else
                handled = false;
            break;
        case GuiKey::Up:
            if (cursor.Line > topLine) {
                SetCursorFromPoint(GuiPos(cursorPixel.X, cursorPixel.Y - lineHeight / 2));
                // DrawCursor does nothing while a selection shows, so cursorPixel is updated here
                // for the next Up or Down to start from.
                UpdateCursorPixel();
            } else if (cursor.Line != 0 && topLine != 0 && VScroll) {
                // A cursor on line 0 above a scrolled view has no line before it.
                cursor = GuiTextPos{0, cursor.Line - 1};
                ScrollUpToCursor();
            }
            break;
        case GuiKey::Down:
            if (cursor.Line < lineCount - 1) {
                SetCursorFromPoint(GuiPos(cursorPixel.X, cursorPixel.Y + lineHeight * 5 / 4));
                ScrollDownToCursor();
                UpdateCursorPixel();
            }
            break;
        case GuiKey::Right:
            if (!Text) {
                handled = false;
            } else if (cursor.Column < LineLength(cursor.Line)) {
                ++cursor.Column;
            } else if (LineStartIndex(cursor.Line + 1) >= 0) {
                cursor = GuiTextPos{0, cursor.Line + 1};
                ScrollDownToCursor();
            }
            break;
        case GuiKey::Left:
            if (cursor.Column != 0) {
                --cursor.Column;
            } else if (cursor.Line != 0) {
                const bool wasTop = cursor.Line == topLine;
                --cursor.Line;
                // The max keeps the column at 0 instead of -1 when the previous line is empty.
                cursor.Column = std::max(0, LineLength(cursor.Line) - 1);
                if (wasTop && topLine != 0 && VScroll) ScrollUpToCursor();
            }
            break;
        default:
            handled = false;
            break;
    }
    if (!handled) return false;
    if (!shown) {
        EraseCursor();
        flags &= ~CursorShown;
        flags |= SelectionShown;
    }
    ExtendSelection();
    return true;
}

int32_t GuiEditBox::Message(GuiMessage* msg) {
    const bool editable = Style() & Editable;
    switch (msg->Type) {
        case GuiMsg::PointerDown:
            if (!editable) return GuiWindow::Message(msg);
            if (flags & CursorShown) {
                EraseCursor();
            } else if (flags & SelectionShown) {
                flags &= ~SelectionShown;
                InvalidateClient();
                Draw();
            }
            CapturePointer();
            SetCursorFromPoint(msg->Pos());
            selectionStart = selectionEnd = cursor;
            // While the button is held neither a cursor nor a selection shows, until a move
            // extends it. Selecting tells AfterSetText to restart the anchor and BecameInput to
            // leave the cursor alone.
            flags &= ~(CursorShown | SelectionShown);
            flags |= Selecting;
            return 0;
        case GuiMsg::PointerMove:
            if (!HasStatus(Captured)) return GuiWindow::Message(msg);
            // Dragging above the client area scrolls one line up for a move message;
            // SetCursorFromPoint then picks the new top line.
            if (!(selectionStart == selectionEnd) && msg->Pos().Y < Client.Top) ScrollLineUp();
            SetCursorFromPoint(msg->Pos());
            ExtendSelection();
            return 0;
        case GuiMsg::PointerUp:
            if (!HasStatus(Captured)) return GuiWindow::Message(msg);
            flags &= ~Selecting;
            // A press and release at the same place is a click and leaves a cursor. Otherwise the
            // selection stays and is signalled.
            if (selectionStart == selectionEnd) {
                flags |= CursorShown;
                flags &= ~SelectionShown;
                DrawCursor();
            } else {
                flags &= ~CursorShown;
                flags |= SelectionShown;
                CheckSendSignal(8);
            }
            ReleasePointer();
            if ((flags & PointerSet) && !Full.Contains(msg->Pos())) {
                SetPointerType(0);
                flags &= ~PointerSet;
            }
            return 0;
        case GuiMsg::PointerEntered:
            if (!editable) return GuiWindow::Message(msg);
            SetPointerType(5);
            flags |= PointerSet;
            return 0;
        case GuiMsg::PointerLeft:
            if (flags & PointerSet) {
                SetPointerType(0);
                flags &= ~PointerSet;
            }
            return 0;
        case GuiMsg::BecameInput:
            GuiTextBox::Message(msg);
            // If the input arrives while the pointer is selecting, the cursor stays where the
            // press put it; otherwise it goes to the end of the text. A read-only box with
            // SelectAll marks its whole text instead.
            if (editable && !(flags & Selecting)) {
                SetCursorIndex(TextLength());
                flags |= CursorShown;
                flags &= ~SelectionShown;
                DrawCursor();
            } else if (!editable && (Style() & SelectAll) && Text) {
                SetCursorIndex(0);
                selectionStart = cursor;
                SetCursorIndex(TextLength());
                selectionEnd = cursor;
                flags |= SelectionShown;
                InvalidateClient();
                Draw();
            }
            return 0;
        case GuiMsg::NoLongerInput:
            GuiTextBox::Message(msg);
            if (flags & PointerSet) {
                SetPointerType(0);
                flags &= ~PointerSet;
            }
            if (flags & CursorShown) {
                EraseCursor();
                EndEdit();
            } else if (flags & SelectionShown) {
                flags &= ~SelectionShown;
                InvalidateClient();
                Draw();
            }
            return 0;
        case GuiMsg::Hide:
            if (flags & CursorShown) EndEdit();
            if (flags & PointerSet) {
                SetPointerType(0);
                flags &= ~PointerSet;
            }
            GuiTextBox::Message(msg);
            return 0;
        case GuiMsg::Cut:
            // The copy has to come first, because DeleteSelection removes the text and clears the
            // selection flag.
            CopySelection();
            DeleteSelection();
            CheckSendSignal(9);
            return 0;
        case GuiMsg::Copy:
            CopySelection();
            return 0;
        case GuiMsg::Paste:
            Paste();
            CheckSendSignal(9);
            return 0;
        case GuiMsg::KeyDown:
            if (editable && (flags & (CursorShown | SelectionShown))) {
                const uint16_t key = msg->Param;
                // Shifted keys are tried as selection keys first. Those that HandleShiftedKey
                // refuses, such as shifted letters, go on to HandleKey as normal typing.
                if ((msg->Value() & (GuiMod::Shift | GuiMod::Ctrl)) && HandleShiftedKey(key, msg->Value())) return 0;
                if (HandleKey(key)) {
                    CheckSendSignal(9);
                    return 0;
                }
            }
            return GuiTextBox::Message(msg);
        default:
            return GuiTextBox::Message(msg);
    }
}

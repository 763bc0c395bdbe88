/*
 * Shows a text as lines, broken at line ends and, if asked, wrapped to the width. NextLine finds
 * where lines begin, and BuildLineTable stores a stretch of those starts around the view, so that
 * drawing need not walk the text from its beginning. A change of text, font or size must go
 * through UpdateLayout, which refreshes the line count and table, before the scroll bars are
 * updated from them. The bars answer with scroll messages that move topLine and horizontalOffset.
 */
#include "gui-toolkit/GuiTextBox.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <string>

#include "gui-toolkit/GuiHScroll.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiScreen.hpp"
#include "gui-toolkit/GuiVScroll.hpp"

using namespace GuiStatus;
using namespace GuiTextBoxStyle;

namespace {
// The tallest page in the chain counts; without a font the result is 0, which UpdateLayout handles
// apart.
int FontHeight(const GuiFontPage* font) {
    int height = 0;
    for (; font; font = font->Next) height = std::max<int>(height, font->Height);
    return height;
}

bool IsBreak(char16_t c) { return c == u' ' || c == u',' || c == u'-'; }
}  // namespace

GuiTextBox::GuiTextBox(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, int32_t maxChars)
    : GuiWindow(area, static_cast<uint16_t>(style | 0x2100)), maxChars(maxChars) {
    assert(maxChars >= 0 && "a text box keeps a limit of characters that is not negative");
    SetId(id);
    Colors[0] = 15;
    Colors[1] = 4;
    Colors[2] = 0;
    Colors[3] = 15;
    SetType(GuiType::TextBox);
    // SetText below lays out the text, so the line height and the table must exist by then.
    lineHeight = FontHeight(Font);
    if (!(style & Editable)) RemoveStatus(TabStop | AcceptsFocus);
    if (style & Transparent) RemoveStatus(WindowLayer);
    lineTable = new int32_t[TableSize];
    std::fill(lineTable, lineTable + TableSize, -1);
    SetText(text);
    SetFont(GuiDefaultFont(8));
}

GuiTextBox::~GuiTextBox() {
    delete[] lineTable;
    delete[] lineBuffer;
}

// --- lines -------------------------------------------------------------------

int32_t GuiTextBox::NextLine(int32_t p, int32_t maxWidth) {
    const char16_t* t = Text;
    if (!t || !t[p]) return -1;
    const bool wrap = Style() & WordWrap;
    // Widths matter only for wrapping and for widestLine, which sets the range of the horizontal
    // bar.
    const bool measure = wrap || (scrollMode & (GuiScrollMode::HAlways | GuiScrollMode::HAuto));
    int32_t width = 0;
    int32_t lastBreak = -1;
    for (int32_t i = p;; ++i) {
        const char16_t c = t[i];
        if (!c) return -1;
        if (IsBreak(c)) {
            if (i != p) lastBreak = i;
        } else if (c == u'\r') {
            return t[i + 1] == u'\n' ? i + 2 : i + 1;
        } else if (c == u'\n') {
            // A line feed that closes the text starts no further line.
            return t[i + 1] ? i + 1 : -1;
        }
        if (!measure) continue;
        width += GuiCharWidth(Font, c);
        widestLine = std::max(widestLine, width);
        // With characters 10 wide and maxWidth 50, "abc defgh" overflows at d and breaks after the
        // space, giving 4. The next line has no break character, so it is cut before h, giving 8.
        // A first character that is too wide still takes a line of its own, so the walk moves on.
        if (wrap && width >= maxWidth) {
            const int32_t next = lastBreak >= 0 ? lastBreak + 1 : (i == p ? p + 1 : i);
            // A wrap right before a line break or the end would leave a line
            // without characters: the line break ends this line instead.
            if (t[next] && t[next] != u'\r' && t[next] != u'\n') return next;
        }
    }
}

// Walks from the start of the text, so the cost grows with the line number; -1 means the text has
// fewer lines.
int32_t GuiTextBox::FindLineStart(int32_t line) {
    int32_t p = 0;
    const int32_t maxWidth = WrapWidth();
    for (int32_t n = 0; n < line; ++n) {
        p = NextLine(p, maxWidth);
        if (p < 0) return -1;
    }
    return p;
}

// Fills the table from line start on; with recount it walks on to the end of the text to renew
// lineCount. An empty text counts as one line, a null one as none.
void GuiTextBox::BuildLineTable(int32_t start, bool recount) {
    if (start < 0) start = 0;
    firstTableLine = lastTableLine = start;
    // NextLine only ever raises this width, so it has to start again from 0.
    widestLine = 0;
    std::fill(lineTable, lineTable + TableSize, -1);
    if (!Text) {
        if (recount) lineCount = 0;
        return;
    }
    int32_t p = FindLineStart(start);
    if (p < 0) {
        // A text shorter than the table's start: the count must still be that
        // of the text, or a box scrolled far down would keep lines and a bar
        // for a text that no longer has them.
        if (!recount) return;
        start = 0;
        firstTableLine = lastTableLine = 0;
        widestLine = 0;
        p = 0;
    }
    const int32_t maxWidth = WrapWidth();
    // FindLineStart has already passed start lines; those from here on are added one by one.
    if (recount) lineCount = start;
    for (int32_t i = 0; i < TableSize && p >= 0; ++i) {
        lineTable[i] = p;
        if (recount) ++lineCount;
        lastTableLine = start + i;
        p = NextLine(p, maxWidth);
    }
    if (!recount) return;
    for (; p >= 0; p = NextLine(p, maxWidth)) ++lineCount;
}

int32_t GuiTextBox::GetLineStart(int32_t line, int32_t& length) {
    length = 0;
    if (!Text) return -1;
    // A line outside the table moves the table, leaving some lines before the wanted one so that
    // nearby lines are found without another rebuild.
    if (line < firstTableLine)
        BuildLineTable(line - 25, false);
    else if (line > lastTableLine)
        BuildLineTable(line - 50, false);
    if (line < firstTableLine || line > lastTableLine) return -1;
    const int32_t start = lineTable[line - firstTableLine];
    if (start < 0) return -1;
    int32_t end = line < lastTableLine ? lineTable[line - firstTableLine + 1] : -1;
    // The table's last line has no entry after it, so its end is looked up, and the text's last
    // line ends with the text.
    if (end < 0) end = NextLine(start, WrapWidth());
    if (end < 0) end = TextLength();
    if (end > start && Text[end - 1] == u'\n') --end;
    if (end > start && Text[end - 1] == u'\r') --end;
    length = end - start;
    return start;
}

int32_t GuiTextBox::LineStartIndex(int32_t line) {
    int32_t length = 0;
    return GetLineStart(line, length);
}

// The buffer is shared and holds the line until the next call. On -1 it keeps its former content.
int32_t GuiTextBox::CopyLine(int32_t line) {
    int32_t length = 0;
    const int32_t start = GetLineStart(line, length);
    if (start < 0) return -1;
    if (length + 1 > lineBufferSize) {
        delete[] lineBuffer;
        lineBufferSize = length + 8;
        lineBuffer = new char16_t[lineBufferSize];
    }
    std::copy(Text + start, Text + start + length, lineBuffer);
    lineBuffer[length] = 0;
    return length;
}

// --- layout ------------------------------------------------------------------

void GuiTextBox::UpdateLayout() {
    // Whole lines only, with 4 pixels taken off the height: a height of 100 and lines of 16 give
    // 6.
    visibleLines = lineHeight ? (Client.Height() - 4) / lineHeight : 1;
    BuildLineTable(topLine - 25, true);
    GuiScrollInfo info;
    GetVScrollInfo(info);
    // Text that has become shorter pulls the view back: 10 lines, 4 visible and topLine 8 give 6.
    if (topLine + info.Visible > lineCount) topLine = std::max(0, lineCount - info.Visible);
}

void GuiTextBox::UpdateBars() {
    // A bar that is always there follows the text too.
    GuiScrollInfo info;
    if (VScroll && !(scrollMode & GuiScrollMode::VAuto)) {
        GetVScrollInfo(info);
        VScroll->SetInfo(info);
    }
    if (HScroll && !(scrollMode & GuiScrollMode::HAuto)) {
        GetHScrollInfo(info);
        HScroll->SetInfo(info);
    }
    if (!(scrollMode & (GuiScrollMode::VAuto | GuiScrollMode::HAuto))) return;
    if (UpdateScrollBars()) UpdateLayout();
}

void GuiTextBox::TextChanged() {
    UpdateLayout();
    // A scrolled view that reaches the end stays at the end; one at the top stays at the top.
    if (topLine != 0 && topLine + visibleLines >= lineCount) ScrollToEnd(true);
    if (scrollMode & (GuiScrollMode::VAlways | GuiScrollMode::VAuto | GuiScrollMode::HAlways | GuiScrollMode::HAuto)) {
        if (UpdateScrollBars()) {
            // The new layout can change the line count, so the bars are brought up to date once
            // more.
            UpdateLayout();
            UpdateScrollBars();
        }
    }
    if (IsVisible()) InvalidateClient();
}

void GuiTextBox::SetText(const char16_t* text) {
    GuiTextThing::SetText(text);
    TextChanged();
}

void GuiTextBox::SetFont(const GuiFontPage* font) {
    Font = font;
    // The line height has to follow the font before the layout divides by it.
    lineHeight = FontHeight(font);
    UpdateLayout();
    UpdateBars();
    if (IsVisible()) InvalidateClient();
}

void GuiTextBox::Resize(const GuiArea& area) {
    GuiWindow::Resize(area);
    UpdateLayout();
    UpdateBars();
}

void GuiTextBox::SetTopLine(int32_t line, bool redraw) {
    topLine = line;
    // The check against 0 comes second, so a text shorter than the view starts at its first line:
    // 3 lines with 4 visible give -1, then 0.
    if (topLine + visibleLines >= lineCount) topLine = lineCount - visibleLines;
    if (topLine < 0) topLine = 0;
    UpdateLayout();
    UpdateBars();
    if (IsVisible() && redraw) {
        InvalidateClient();
        Draw();
    }
}

// The line count lies past the last possible top line; SetTopLine cuts it back.
void GuiTextBox::ScrollToEnd(bool redraw) { SetTopLine(lineCount, redraw); }

int GuiTextBox::ScrollLineUp() {
    if (!VScroll || topLine == 0) return 0;
    // Acting as a click on the bar's arrow moves the bar's own position too; its message then
    // scrolls the text.
    GuiMessage click(VScroll, GuiMsg::Signal(1000, 4));
    click.Param = 1000;
    VScroll->Message(&click);
    return 1;
}

int GuiTextBox::ScrollLineDown() {
    if (!VScroll) return 0;
    const GuiScrollInfo& info = VScroll->GetScrollInfo();
    // With 10 lines Max is 9: at Current 6 with 4 visible, 10 exceeds 9 and the end is reached.
    if (static_cast<int64_t>(info.Current) + info.Visible > info.Max) return 0;
    GuiMessage click(VScroll, GuiMsg::Signal(1001, 4));
    click.Param = 1001;
    VScroll->Message(&click);
    return 1;
}

void GuiTextBox::GetVScrollInfo(GuiScrollInfo& info) {
    info.Min = 0;
    info.Max = 1;
    info.Step = 1;
    info.Current = topLine;
    info.Visible = visibleLines;
    // Max is the index of the last line, but never less than 1.
    if (Text && lineCount > 2) info.Max = lineCount - 1;
}

void GuiTextBox::GetHScrollInfo(GuiScrollInfo& info) {
    info.Min = 0;
    info.Max = widestLine + 18;
    info.Current = horizontalOffset;
    // The horizontal bar counts in pixels; the added 1 keeps the step above 0 in a narrow box.
    info.Step = Client.Width() / 16 + 1;
    info.Visible = Client.Width() - 4;
}

void GuiTextBox::Append(const char16_t* text, bool redraw) {
    if (!text || !*text) return;
    if (!IsCopy()) MakeCopy();
    const int32_t appended = GuiWStrLen(text);
    if (!Text) {
        SetText(text + std::max(0, appended - maxChars));
        return;
    }
    const int32_t current = TextLength();
    int32_t dropCurrent = 0, dropAppended = 0;
    // The oldest characters go first. With maxChars 100 and 90 present, adding 30 drops 20 old
    // ones; adding 150 drops all 90 and the first 50 new ones.
    if (current + appended >= maxChars) {
        const int32_t excess = current + appended - maxChars;
        if (current >= excess) {
            dropCurrent = excess;
        } else {
            dropCurrent = current;
            if (appended > maxChars) dropAppended = appended - maxChars;
        }
    }
    std::u16string joined(Text + dropCurrent, Text + current);
    joined.append(text + dropAppended, text + appended);
    // The base version is called so that TextChanged does not run; the layout and the scroll to
    // the end follow here once.
    GuiTextThing::SetText(joined.c_str());
    UpdateLayout();
    UpdateBars();
    ScrollToEnd(false);
    if (redraw) Draw();
}

// --- drawing -------------------------------------------------------------------

void GuiTextBox::BeginTextClip() {
    // Calls nest, as when Draw calls DrawAllLines; only the outermost pair saves and restores
    // Clip.
    if (textClipDepth++ > 0) return;
    savedClip = Clip;
    Clip.Intersect(TextArea());
}

void GuiTextBox::EndTextClip() {
    if (textClipDepth == 0) return;
    if (--textClipDepth == 0) Clip = savedClip;
}

void GuiTextBox::Draw() {
    if (!IsVisible()) return;
    BeginDraw();
    DrawFrame(!(Style() & Transparent));
    BeginTextClip();
    DrawAllLines();
    EndTextClip();
    DrawChildren();
    EndDraw();
}

void GuiTextBox::DrawAllLines() {
    if (!Text) return;
    const int x = Client.Left + 2 - horizontalOffset;
    int y = Client.Top + 2;
    BeginTextClip();
    // A line that would not fit whole above the bottom margin is left out.
    for (int32_t line = topLine; y + lineHeight - 1 <= Client.Bottom - 2 && line < lineCount; ++line) {
        const GuiArea band(Client.Left, y, Client.Right, y + lineHeight - 1);
        if (Screen() && Screen()->IsInvalid(band)) DrawLine(line, GuiPos(x, y), false);
        y += lineHeight;
    }
    EndTextClip();
}

void GuiTextBox::DrawLine(int32_t line, GuiPos position, bool fill) {
    const GuiColorSet colours(Colors[2], Colors[0], GuiFill);
    // The wipe precedes the lookup, so a row past the end of the text is cleared as well.
    if (fill)
        Rectangle(GuiArea(Client.Left + 2, position.Y, Client.Right - 2, position.Y + lineHeight - 1),
                  GuiColorSet(Colors[0], Colors[0], GuiFill), 0);
    if (CopyLine(line) < 0) return;
    int x = position.X;
    const uint16_t align = Style() & AlignMask;
    // Right-aligned and centred lines replace the x passed in, and with it the horizontal offset.
    if (align == AlignRight)
        x = Client.Right - TextWidth(lineBuffer, Font) - 2;
    else if (align == Centred)
        x = Client.Left + (Client.Width() - TextWidth(lineBuffer, Font)) / 2;
    DrawText(GuiPos(x, position.Y), lineBuffer, colours, Font);
}

// --- messages ----------------------------------------------------------------

void GuiTextBox::ScrollToLine(int32_t newTop) {
    if (newTop == topLine) return;
    InvalidateClient();
    // Positive d moves the text down, negative d up.
    const int32_t d = topLine - newTop;
    Scroll(0, d * lineHeight, false);
    topLine = newTop;
    // What lies behind a transparent box must not move with the text, so the parent redraws
    // everything.
    if ((Style() & Transparent) && Parent()) {
        Parent()->Draw();
        return;
    }
    // No line shown before stays in view, so there is nothing worth moving.
    if (std::abs(d) >= visibleLines) {
        Draw();
        return;
    }
    BeginTextClip();
    BeginDraw();
    const GuiArea text = TextArea();
    if (BlockMove(text, text, 0, d * lineHeight)) {
        const int x = Client.Left + 2 - horizontalOffset;
        // Only uncovered lines are drawn: with 6 visible, d -2 draws rows 4 and 5, and d 2 draws
        // rows 0 and 1. topLine must already be the new one.
        const int32_t first = d < 0 ? visibleLines + d : 0;
        const int32_t last = d < 0 ? visibleLines - 1 : d - 1;
        for (int32_t k = first; k <= last; ++k) DrawLine(topLine + k, GuiPos(x, Client.Top + 2 + k * lineHeight), true);
        // The rows below the last whole line are never drawn by a line: what
        // the move brought into them is wiped as a full redraw leaves them.
        const int stripTop = Client.Top + 2 + visibleLines * lineHeight;
        if (stripTop <= Client.Bottom - 2)
            Rectangle(GuiArea(Client.Left + 2, stripTop, Client.Right - 2, Client.Bottom - 2),
                      GuiColorSet(Colors[0], Colors[0], GuiFill), 0);
    } else {
        Draw();
    }
    EndDraw();
    EndTextClip();
}

int32_t GuiTextBox::Message(GuiMessage* msg) {
    switch (msg->Type) {
        case GuiMsg::VScroll:
            ScrollToLine(msg->Value());
            return 0;
        case GuiMsg::HScroll: {
            const int32_t offset = msg->Value();
            if (offset == horizontalOffset) return 0;
            const int32_t d = horizontalOffset - offset;
            horizontalOffset = offset;
            // The clip keeps the shifted pixels inside the text area.
            BeginTextClip();
            Scroll(d, 0, true);
            EndTextClip();
            return 0;
        }
        case GuiMsg::KeyDown:
            if (msg->Param == GuiKey::PageUp) {
                // SetTopLine limits the result, so paging past either end stops there.
                SetTopLine(topLine - visibleLines, true);
                return 0;
            }
            if (msg->Param == GuiKey::PageDown) {
                SetTopLine(topLine + visibleLines, true);
                return 0;
            }
            return GuiWindow::Message(msg);
        default:
            return GuiWindow::Message(msg);
    }
}

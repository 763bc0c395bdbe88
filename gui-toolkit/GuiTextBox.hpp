// GuiTextBox: a multi-line, read-only text inside a window. The text breaks
// into lines at carriage returns and line feeds and, with word wrap, at the
// client width; the box scrolls by whole lines with the vertical bar and by
// pixels with the horizontal one, and Append keeps only the newest
// characters.
//
// Finding a line start means walking the text from its beginning, so the box
// keeps a table of 100 line starts around the view and rebuilds it only when
// a line outside it is asked for.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiWindow.hpp"

class GuiTextBox : public GuiWindow {
public:
    static constexpr int TableSize = 100;

    // maxChars is the limit Append keeps; it must not be negative.
    GuiTextBox(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, int32_t maxChars);
    ~GuiTextBox() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;
    void Resize(const GuiArea& area) override;
    void SetText(const char16_t* text) override;
    void SetFont(const GuiFontPage* font) override;
    void GetVScrollInfo(GuiScrollInfo& info) override;
    void GetHScrollInfo(GuiScrollInfo& info) override;

    virtual void Append(const char16_t* text, bool redraw);
    virtual void DrawAllLines();
    virtual void DrawLine(int32_t line, GuiPos position, bool fill);

    void SetTopLine(int32_t line, bool redraw);
    void ScrollToEnd(bool redraw);
    int ScrollLineUp();
    int ScrollLineDown();

    // The character index of a line's start and its length without the line
    // break; -1 when the line does not exist.
    int32_t GetLineStart(int32_t line, int32_t& length);
    int32_t LineStartIndex(int32_t line);

    int32_t TopLine() const { return topLine; }
    int32_t LineCount() const { return lineCount; }
    int32_t VisibleLines() const { return visibleLines; }
    int32_t LineHeight() const { return lineHeight; }
    int32_t HorizontalOffset() const { return horizontalOffset; }
    int32_t WidestLine() const { return widestLine; }
    int32_t FirstTableLine() const { return firstTableLine; }
    int32_t LastTableLine() const { return lastTableLine; }
    int32_t MaxChars() const { return maxChars; }
    // Characters of the text without its terminator.
    int32_t TextLength() const { return Length > 0 ? Length - 1 : 0; }
    // The area the lines are drawn in: the client area less 2 pixels a side.
    GuiArea TextArea() const { return GuiArea(Client.Left + 2, Client.Top + 2, Client.Right - 2, Client.Bottom - 2); }

protected:
    // The start of the line after the one starting at index p, or -1.
    int32_t NextLine(int32_t p, int32_t maxWidth);
    int32_t FindLineStart(int32_t line);
    void BuildLineTable(int32_t start, bool recount);
    void UpdateLayout();
    // The bar update after a layout change: an automatic bar may come or
    // go, which changes the client width and so the layout once more.
    void UpdateBars();
    void TextChanged();
    void BeginTextClip();
    void EndTextClip();
    // Vertical scroll to a new top line, moving the pixels already drawn.
    void ScrollToLine(int32_t newTop);
    int32_t WrapWidth() const { return Client.Width() - 5; }
    // Copies a line into the line buffer; its length, or -1.
    int32_t CopyLine(int32_t line);

    char16_t* lineBuffer = nullptr;
    GuiArea savedClip;
    int32_t textClipDepth = 0;
    int32_t widestLine = 0;
    int32_t horizontalOffset = 0;
    int32_t lineCount = 0;
    int32_t visibleLines = 0;
    int32_t firstTableLine = 0;
    int32_t lastTableLine = 0;
    int32_t lineHeight = 0;
    int32_t lineBufferSize = 0;
    int32_t maxChars = 0;
    int32_t* lineTable = nullptr;
    int32_t topLine = 0;
};

// Basic value types of the embedded GUI toolkit: areas, points, colour sets,
// status bits, message types and key codes.
#pragma once

#include <cstdint>

// A point in screen pixels. Where a point travels in one 32-bit word, X is the
// low half and Y the high half.
struct GuiPos {
    int16_t X = 0;
    int16_t Y = 0;

    constexpr GuiPos() = default;
    constexpr GuiPos(int x, int y) : X(static_cast<int16_t>(x)), Y(static_cast<int16_t>(y)) {}
    static constexpr GuiPos FromWord(int32_t word) {
        return GuiPos(static_cast<int16_t>(word & 0xFFFF),
                      static_cast<int16_t>((static_cast<uint32_t>(word) >> 16) & 0xFFFF));
    }
    constexpr int32_t ToWord() const {
        return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(Y)) << 16) | static_cast<uint16_t>(X));
    }
    constexpr bool operator==(const GuiPos&) const = default;
};

// A rectangle of four inclusive signed 16-bit edges. An area whose Right is
// below its Left (or Bottom above Top) is empty; nothing normalises it.
struct GuiArea {
    int16_t Left = 0;
    int16_t Top = 0;
    int16_t Right = 0;
    int16_t Bottom = 0;

    constexpr GuiArea() = default;
    constexpr GuiArea(int l, int t, int r, int b)
        : Left(static_cast<int16_t>(l)),
          Top(static_cast<int16_t>(t)),
          Right(static_cast<int16_t>(r)),
          Bottom(static_cast<int16_t>(b)) {}

    constexpr void Set(int l, int t, int r, int b) { *this = GuiArea(l, t, r, b); }
    constexpr int Width() const { return Right - Left + 1; }
    constexpr int Height() const { return Bottom - Top + 1; }
    constexpr bool IsEmpty() const { return Right < Left || Bottom < Top; }
    constexpr bool Contains(int x, int y) const { return Left <= x && x <= Right && Top <= y && y <= Bottom; }
    constexpr bool Contains(GuiPos p) const { return Contains(p.X, p.Y); }
    constexpr bool Contains(const GuiArea& a) const {
        return a.Left >= Left && a.Right <= Right && a.Top >= Top && a.Bottom <= Bottom;
    }
    constexpr bool Overlaps(const GuiArea& a) const {
        return a.Left <= Right && a.Top <= Bottom && Top <= a.Bottom && Left <= a.Right;
    }
    constexpr GuiArea MoveTo(int x, int y) {
        *this = GuiArea(x, y, x + Width() - 1, y + Height() - 1);
        return *this;
    }
    constexpr GuiArea Shift(int dx, int dy) {
        *this = GuiArea(Left + dx, Top + dy, Right + dx, Bottom + dy);
        return *this;
    }
    constexpr GuiArea Intersect(const GuiArea& a) {
        *this = Intersection(*this, a);
        return *this;
    }
    static constexpr GuiArea Intersection(const GuiArea& a, const GuiArea& b) {
        return GuiArea(a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
                       a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom);
    }
    constexpr GuiArea Unite(const GuiArea& a) {
        *this = GuiArea(Left < a.Left ? Left : a.Left, Top < a.Top ? Top : a.Top, Right > a.Right ? Right : a.Right,
                        Bottom > a.Bottom ? Bottom : a.Bottom);
        return *this;
    }
    constexpr GuiArea Grow(int n) {
        *this = GuiArea(Left - n, Top - n, Right + n, Bottom + n);
        return *this;
    }
    // Never leaves less than one pixel.
    constexpr GuiArea Shrink(int n) {
        GuiArea a(Left + n, Top + n, Right - n, Bottom - n);
        if (a.Right < a.Left) a.Right = a.Left;
        if (a.Bottom < a.Top) a.Bottom = a.Top;
        *this = a;
        return *this;
    }
    constexpr GuiArea ShrinkOne() { return Shrink(1); }
    constexpr bool Equals(const GuiArea& a) const {
        return Left == a.Left && Top == a.Top && Right == a.Right && Bottom == a.Bottom;
    }
    constexpr bool Differs(const GuiArea& a) const { return !Equals(a); }
    constexpr bool operator==(const GuiArea& a) const { return Equals(a); }
};

// What a scroll bar shows: the content runs from Min to Max (inclusive),
// Visible units of it are shown from Current on, and an arrow moves Step.
// Units are pixels for windows and lines for text boxes.
struct GuiScrollInfo {
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Current = 0;
    int32_t Step = 1;
    int32_t Visible = 0;
};

// The colour record of every drawing call.
struct GuiColorSet {
    uint8_t Line = 0;   // lines, outlines and text
    uint8_t Fill = 0;   // fills and text background
    uint8_t Flags = 0;  // GuiFill: fill the shape; GuiPatternFill: pattern fill of polygons

    constexpr GuiColorSet() = default;
    constexpr GuiColorSet(uint8_t line, uint8_t fill, uint8_t flags) : Line(line), Fill(fill), Flags(flags) {}
    constexpr void Set(uint8_t line, uint8_t fill, uint8_t flags) { *this = GuiColorSet(line, fill, flags); }
    constexpr void Clear() { *this = GuiColorSet(); }
};
static_assert(sizeof(GuiColorSet) == 3);

inline constexpr uint8_t GuiFill = 0x01;
inline constexpr uint8_t GuiPatternFill = 0x08;

// Status bits of a thing.
namespace GuiStatus {
inline constexpr uint16_t Visible = 0x0001;
inline constexpr uint16_t Focus = 0x0002;
inline constexpr uint16_t Active = 0x0004;
inline constexpr uint16_t Sizeable = 0x0008;
inline constexpr uint16_t Movable = 0x0010;
inline constexpr uint16_t NonClient = 0x0020;
inline constexpr uint16_t AcceptsFocus = 0x0040;
inline constexpr uint16_t KeepsFocus = 0x0080;
inline constexpr uint16_t LastFocused = 0x0100;
inline constexpr uint16_t LiveScroll = 0x0200;
inline constexpr uint16_t TabStop = 0x0400;
inline constexpr uint16_t Captured = 0x0800;
inline constexpr uint16_t TopLayer = 0x4000;
inline constexpr uint16_t WindowLayer = 0x8000;
}  // namespace GuiStatus

// Object type codes.
namespace GuiType {
inline constexpr uint8_t Thing = 1;
inline constexpr uint8_t TitleBar = 2;
inline constexpr uint8_t Button = 5;
inline constexpr uint8_t HScroll = 6;
inline constexpr uint8_t VScroll = 7;
inline constexpr uint8_t Icon = 8;
inline constexpr uint8_t MenuBar = 9;
inline constexpr uint8_t TextButton = 11;
inline constexpr uint8_t BitmapButton = 12;
inline constexpr uint8_t StatusBar = 16;
inline constexpr uint8_t Prompt = 17;
inline constexpr uint8_t ProgressBar = 19;
inline constexpr uint8_t EditField = 22;
inline constexpr uint8_t SpinButton = 24;
inline constexpr uint8_t ToolBar = 28;
inline constexpr uint8_t Window = 150;  // every code from here up is a window
inline constexpr uint8_t TextBox = 154;
inline constexpr uint8_t DecoratedWindow = 156;
inline constexpr uint8_t List = 161;
inline constexpr uint8_t VertList = 162;
inline constexpr uint8_t HorzList = 163;
inline constexpr uint8_t EditBox = 165;
}  // namespace GuiType

// Frame kinds: the low five bits of a thing's style.
namespace GuiFrame {
inline constexpr uint16_t Mask = 0x001F;
inline constexpr uint16_t Flat = 1;
inline constexpr uint16_t Line = 2;
inline constexpr uint16_t Raised = 4;
inline constexpr uint16_t Sunken = 8;
inline constexpr uint16_t Thick = 16;
}  // namespace GuiFrame

// Style bits of a text thing.
namespace GuiTextStyle {
inline constexpr uint16_t Copy = 0x2000;  // the thing keeps its own copy of the text
}  // namespace GuiTextStyle

// Style bits of a window (besides its frame kind).
namespace GuiWindowStyle {
inline constexpr uint16_t Sizeable = 0x0010;  // sizeable and movable
}  // namespace GuiWindowStyle

// Style bits of the push buttons.
namespace GuiButtonStyle {
inline constexpr uint16_t Flat = 0x0001;
inline constexpr uint16_t Repeat = 0x0002;
inline constexpr uint16_t Down = 0x0004;
inline constexpr uint16_t ActOnPress = 0x0008;
inline constexpr uint16_t InsetEdge = 0x0010;
inline constexpr uint16_t AlignRight = 0x0020;
inline constexpr uint16_t AlignLeft = 0x0040;
inline constexpr uint16_t FocusLook = 0x1000;
inline constexpr uint16_t Transparent = 0x4000;
inline constexpr uint16_t Enabled = 0x8000;
}  // namespace GuiButtonStyle

// Style bits of the progress bar.
namespace GuiProgressStyle {
inline constexpr uint16_t ShowValue = 0x0100;
inline constexpr uint16_t Pressed = 0x0200;
inline constexpr uint16_t Blocks = 0x0400;
inline constexpr uint16_t Vertical = 0x0800;
inline constexpr uint16_t Percent = 0x1000;
inline constexpr uint16_t NoFrame = 0x4000;
}  // namespace GuiProgressStyle

// Style bits of the prompt.
namespace GuiPromptStyle {
inline constexpr uint16_t AlignRight = 0x0020;
inline constexpr uint16_t AlignLeft = 0x0040;
inline constexpr uint16_t FocusLook = 0x1000;
inline constexpr uint16_t Transparent = 0x4000;
inline constexpr uint16_t TabStop = 0x8000;
}  // namespace GuiPromptStyle

// Style bits of the spin button and the list.
namespace GuiSpinStyle {
inline constexpr uint16_t Vertical = 0x1000;
inline constexpr uint16_t Enabled = 0x8000;
}  // namespace GuiSpinStyle
namespace GuiListStyle {
inline constexpr uint16_t Wrap = 0x2000;
inline constexpr uint16_t Selected = 0x1000;  // the style bit an item carries while selected
}  // namespace GuiListStyle

// Style bits of the text box, the edit box and the edit field.
namespace GuiTextBoxStyle {
inline constexpr uint16_t AlignRight = 0x0020;
inline constexpr uint16_t AlignLeft = 0x0040;
inline constexpr uint16_t Centred = 0x0080;
inline constexpr uint16_t AlignMask = 0x00E0;
inline constexpr uint16_t Editable = 0x0100;  // a tab stop that takes the focus
inline constexpr uint16_t WordWrap = 0x0400;
inline constexpr uint16_t Transparent = 0x4000;
inline constexpr uint16_t SelectAll = 0x8000;  // a read-only edit box selects its text as input thing
}  // namespace GuiTextBoxStyle

// Scroll-bar mode bits of a window.
namespace GuiScrollMode {
inline constexpr uint8_t VAlways = 0x01;
inline constexpr uint8_t VAuto = 0x02;
inline constexpr uint8_t HAlways = 0x04;
inline constexpr uint8_t HAuto = 0x08;
inline constexpr uint8_t Live = 0x80;
}  // namespace GuiScrollMode

// Border and drag codes of a window: edges, combined for corners.
namespace GuiBorder {
inline constexpr uint8_t Top = 1;
inline constexpr uint8_t Bottom = 2;
inline constexpr uint8_t Left = 4;
inline constexpr uint8_t Right = 8;
inline constexpr uint8_t Move = 0x80;
}  // namespace GuiBorder

// Message types.
namespace GuiMsg {
inline constexpr uint16_t AddChild = 1;
inline constexpr uint16_t RemoveChild = 2;
inline constexpr uint16_t Delete = 3;
inline constexpr uint16_t Resize = 4;
inline constexpr uint16_t CloseWindow = 6;
inline constexpr uint16_t Hide = 7;
inline constexpr uint16_t Show = 8;
inline constexpr uint16_t PointerMove = 9;
inline constexpr uint16_t PointerDown = 10;
inline constexpr uint16_t PointerUp = 11;
inline constexpr uint16_t RightPointerDown = 12;
inline constexpr uint16_t RightPointerUp = 13;
inline constexpr uint16_t Draw = 14;
inline constexpr uint16_t GainFocus = 15;
inline constexpr uint16_t LoseFocus = 16;
inline constexpr uint16_t BecameInput = 17;
inline constexpr uint16_t NoLongerInput = 18;
inline constexpr uint16_t PointerEntered = 19;
inline constexpr uint16_t PointerLeft = 20;
inline constexpr uint16_t CloseGui = 21;
inline constexpr uint16_t PlaceIcon = 22;
inline constexpr uint16_t StartDrag = 23;
inline constexpr uint16_t ParentResized = 24;
inline constexpr uint16_t VScroll = 25;
inline constexpr uint16_t HScroll = 26;
inline constexpr uint16_t Maximise = 27;
inline constexpr uint16_t Minimise = 28;
inline constexpr uint16_t Restore = 29;
inline constexpr uint16_t Timer = 31;
inline constexpr uint16_t KeyDown = 32;
inline constexpr uint16_t KeyUp = 33;
inline constexpr uint16_t Cut = 34;
inline constexpr uint16_t Copy = 35;
inline constexpr uint16_t Paste = 36;
inline constexpr uint16_t Refocus = 41;
inline constexpr uint16_t SignalBase = 128;
inline constexpr uint16_t User = 16384;
inline constexpr uint16_t Wheel = 20480;
// The message type of signal n of a child with the given id.
constexpr uint16_t Signal(uint16_t id, uint8_t n) { return static_cast<uint16_t>(SignalBase + id * 16 + n); }
}  // namespace GuiMsg

// Key codes of keys without a character (characters are their UTF-16 units).
namespace GuiKey {
inline constexpr uint16_t Backspace = 8;
inline constexpr uint16_t Tab = 9;
inline constexpr uint16_t Enter = 13;
inline constexpr uint16_t Escape = 27;
inline constexpr uint16_t Delete = 600;
inline constexpr uint16_t Insert = 601;
inline constexpr uint16_t Home = 602;
inline constexpr uint16_t End = 603;
inline constexpr uint16_t PageUp = 604;
inline constexpr uint16_t PageDown = 605;
inline constexpr uint16_t Up = 606;
inline constexpr uint16_t Down = 607;
inline constexpr uint16_t Left = 608;
inline constexpr uint16_t Right = 609;
inline constexpr uint16_t Alt = 610;
inline constexpr uint16_t Ctrl = 611;
inline constexpr uint16_t Shift = 612;
inline constexpr uint16_t CapsLock = 613;
inline constexpr uint16_t NumLock = 614;
inline constexpr uint16_t ScrollLock = 615;
inline constexpr uint16_t Space = 32;
inline constexpr uint16_t F1 = 650;
inline constexpr uint16_t F4 = 653;
inline constexpr uint16_t F12 = 661;
}  // namespace GuiKey

// Modifier bits of key messages (first payload word).
namespace GuiMod {
inline constexpr int32_t Shift = 3;
inline constexpr int32_t Ctrl = 4;
inline constexpr int32_t Alt = 8;
inline constexpr int32_t ScrollLock = 16;
inline constexpr int32_t NumLock = 32;
inline constexpr int32_t CapsLock = 64;
}  // namespace GuiMod

/*
 * Lays out and paints one bar for a display channel, either a scaled bar or an on/off box. Setup
 * places it and runs Layout for the frame, the scale and the two end positions, then
 * ComputeMarkers and Update, which both go through PositionOf and so depend on Layout having run.
 * Update stores the value, status and pixel position, and Draw paints from these stored results
 * without fetching anything. A caller therefore runs Update before Draw to show fresh data.
 */
#include "firmware/screens/CBargraph.hpp"

#include <cmath>

#include "firmware/core/IMeasurement.hpp"
#include "firmware/screens/ScreenFonts.hpp"

namespace {
constexpr int kTextTop = 20;  // FontText16 and 4 pixels above the frame
constexpr int kVerticalFrame = 56, kHorizontalFrame = 50;

// Narrows [low, high] to size pixels when it is wider: half the surplus
// (rounded towards zero) goes from the low side and the rest from the high
// side, so an odd surplus still leaves exactly size pixels.
void Narrow(int16_t& low, int16_t& high, int size) {
    // Both ends are inclusive, hence the + 1. With low 12, high 100 and size 56 the width is 89
    // and the surplus 33, so low becomes 28 and high 28 + 55 = 83.
    const int surplus = (high - low + 1) - size;
    if (surplus <= 0) return;
    low = static_cast<int16_t>(low + surplus / 2);
    high = static_cast<int16_t>(low + size - 1);
}

int LabelWidth(const char16_t* text) { return CGuiThing::TextWidthOf(text, &FontText16); }
}  // namespace

CBargraph::CBargraph(const vt::params::ModuleFormat* format, bool bordersEnabled)
    : CGuiThing(0, GuiFrame::Flat), bordersEnabled(bordersEnabled), format(format) {
    Colors[0] = kBackground;
    Colors[1] = kBackground;
    Colors[2] = 0;
    Colors[3] = 0;
}

// The measurement link is borrowed: it is dropped here, not deleted.
CBargraph::~CBargraph() { measurement = nullptr; }

void CBargraph::SetColor(uint8_t index, uint8_t colour) {
    if (index >= 4) return;
    Colors[index] = colour;
    if (index <= 1) background.Set(kBorderColour, Colors[0], GuiFill);
}

void CBargraph::Setup(const GuiArea& area, const TDispChannel* channelRecord, int32_t type, uint8_t barColour,
                      uint8_t borders) {
    PlaceWithBorders(area, borders, bordersEnabled);
    borderFlags = borders;
    channel = channelRecord;
    channelNumber = channel ? channel->number : 0;
    barType = type;
    // Layout reads Client, the channel and the bar type, so it comes after they are set; Numeric
    // below needs the channel too.
    Layout();
    Colors[2] = barColour;
    if (Numeric()) {
        frame.Set(barColour, 15, GuiFill);
        labels.Set(0, barColour, 0);
    } else {
        // Line and fill both get 15, so DrawBinary can use frame to blank the middle of the box.
        frame.Set(15, 15, GuiFill);
    }
    bar.Set(barColour, barColour, GuiFill);
    markerColours.Set(0, 0, 0);
    ComputeMarkers();
    Update();
}

void CBargraph::Layout() {
    const GuiArea& K = Client;
    frameArea = K;
    frameArea.Top = static_cast<int16_t>(frameArea.Top + kTextTop);
    if (barType == 0 || barType == 1 || barType == 4) {
        frameArea.Bottom = static_cast<int16_t>(frameArea.Bottom - 18);
        frameArea.Left = static_cast<int16_t>(frameArea.Left + 12);
        frameArea.Right = static_cast<int16_t>(frameArea.Right - 12);
        Narrow(frameArea.Left, frameArea.Right, kVerticalFrame);
    } else {
        frameArea.Left = static_cast<int16_t>(frameArea.Left + 12);
        frameArea.Right = static_cast<int16_t>(frameArea.Right - 12);
        frameArea.Top = static_cast<int16_t>(frameArea.Top - 2);
        frameArea.Bottom = static_cast<int16_t>(frameArea.Bottom - 11);
        Narrow(frameArea.Top, frameArea.Bottom, kHorizontalFrame);
    }
    barArea = GuiArea(frameArea.Left + 1, frameArea.Top + 1, frameArea.Right - 1, frameArea.Bottom - 1);
    const GuiArea& B = barArea;
    const int h = B.Height(), w = B.Width();
    // The scale is in pixels per unit of the value. A zero span would make it infinite, but
    // PositionOf settles values at or outside the range ends before it uses the scale.
    const double span = channel ? static_cast<double>(channel->rangeEnd) - channel->rangeStart : 1.0;
    const char16_t* startText = channel ? channel->startText : u"";
    const char16_t* endText = channel ? channel->endText : u"";
    auto centred = [&](const char16_t* text, int y) { return GuiPos(K.Left + (K.Width() - LabelWidth(text)) / 2, y); };
    auto setGrid = [&](int base, int size, int sign) {
        // Quarter lines: the offset is truncated before the sign is applied, so both directions
        // get the same spacing. A size of 54 gives offsets 13, 27 and 40.
        for (int i = 0; i < 3; ++i) grid[i] = static_cast<int16_t>(base + sign * (size * (i + 1) / 4));
    };
    // Defaults for the cases below that do not set them: types 4 and 5 keep the grid and text
    // positions at -1, unknown types the scale as well.
    scale = -1.0;
    grid[0] = grid[1] = grid[2] = -1;
    startTextAt = endTextAt = GuiPos(-1, -1);
    switch (barType) {
        case 0:
            scale = h / span;
            zeroPosition = B.Bottom;
            fullPosition = B.Top;
            setGrid(B.Top, h, 1);
            startTextAt = centred(startText, K.Bottom - 18);
            endTextAt = centred(endText, K.Top + 2);
            break;
        case 1:
            scale = h / span;
            zeroPosition = B.Top;
            fullPosition = B.Bottom;
            setGrid(B.Bottom, h, -1);
            endTextAt = centred(endText, K.Bottom - 18);
            startTextAt = centred(startText, K.Top + 2);
            break;
        case 2:
            scale = w / span;
            zeroPosition = B.Left;
            fullPosition = B.Right;
            setGrid(B.Left, w, 1);
            startTextAt = GuiPos(frameArea.Left, frameArea.Top - 18);
            endTextAt = GuiPos(frameArea.Right - LabelWidth(endText), frameArea.Top - 18);
            break;
        case 3:
            scale = w / span;
            zeroPosition = B.Right;
            fullPosition = B.Left;
            setGrid(B.Right, w, -1);
            endTextAt = GuiPos(frameArea.Left, frameArea.Top - 18);
            startTextAt = GuiPos(frameArea.Right - LabelWidth(startText), frameArea.Top - 18);
            break;
        case 4:
            scale = h / span;
            zeroPosition = B.Top;
            fullPosition = B.Bottom;
            break;
        case 5:
            scale = w / span;
            zeroPosition = B.Left;
            fullPosition = B.Right;
            break;
        default:
            zeroPosition = fullPosition = -1;
            break;
    }
}

// Checks the error code in the low three bits, then the range ends, and only then scales. With a
// range of 0 to 100 over 200 pixels, 25 gives 50 pixels, subtracted from the zero position for
// types 0 and 3 and added for 1 and 2.
int16_t CBargraph::PositionOf(double v, uint16_t valueStatus) const {
    const int error = valueStatus & 7;
    if (error == 2) return fullPosition;
    // A value that is no number reads as an error: the bar stays empty.
    if (error != 0 || !channel || std::isnan(v)) return zeroPosition;
    if (v <= channel->rangeStart) return zeroPosition;
    if (v >= channel->rangeEnd) return fullPosition;
    const double d = std::round((v - channel->rangeStart) * scale);
    // Converting a double outside the target's range is undefined, so oversized or non-finite
    // distances are caught before the cast.
    if (!std::isfinite(d) || std::fabs(d) > 32767.0) return zeroPosition;
    const int pixels = static_cast<int>(d);
    switch (barType) {
        case 0:
        case 3:
            return static_cast<int16_t>(zeroPosition - pixels);
        case 1:
        case 2:
            return static_cast<int16_t>(zeroPosition + pixels);
        default:
            return zeroPosition;
    }
}

// Slot k belongs to limit k of the channel, so a null limit leaves a gap with position 0, which
// DrawNumeric passes over.
void CBargraph::ComputeMarkers() {
    for (Marker& m : markers) m = Marker();
    if (!channel) return;
    for (int k = 0; k < channel->limitCount && k < 4; ++k) {
        const TDispLimit* limit = channel->limits[k];
        if (!limit) continue;
        Marker& m = markers[k];
        // Status 0 means no error, so a limit outside the range lands on one of the ends.
        int p = PositionOf(limit->value, 0);
        if (barType == 0 || barType == 4) p += 1;
        if (barType == 1) p -= 11;
        m.position = static_cast<int16_t>(p);
        m.otherWay = limit->type == 2;
        const int X = frameArea.Right, Y = frameArea.Bottom;
        int s = 0;
        switch (barType) {
            case 0:
            case 1:
                // The tip touches the right side of the frame and the body leans towards the zero
                // end, or towards the full end for limit type 2. Without that reversal it is 6
                // pixels down for bar type 0 and 6 up for bar type 1.
                s = (barType == 0) != (m.otherWay != 0) ? 6 : -6;
                m.triangle[0] = GuiPos(X + 1, p);
                m.triangle[1] = GuiPos(X + 11, p + s);
                m.triangle[2] = GuiPos(X + 11, p);
                break;
            case 2:
            case 3:
                s = (barType == 2) != (m.otherWay != 0) ? -6 : 6;
                m.triangle[0] = GuiPos(p, Y + 1);
                m.triangle[1] = GuiPos(p + s, Y + 11);
                m.triangle[2] = GuiPos(p, Y + 11);
                break;
            default:
                break;
        }
    }
}

void CBargraph::Update() {
    // Without a link or a channel the previous value and status stay. The initial status 4 counts
    // as an error, so a bar that has never been read sits at its zero position.
    if (measurement && channel)
        measurement->GetActValue(static_cast<uint32_t>(channel->kind), channelNumber, 1, &value, &status);
    barPosition = PositionOf(value, status);
}

void CBargraph::Draw() {
    if (!IsVisible()) return;
    BeginDraw();
    Rectangle(Full, GuiColorSet(background.Fill, background.Fill, GuiFill), 0);
    if (bordersEnabled) DrawBorderLines(borderFlags, kBorderColour);
    if (Numeric())
        DrawNumeric();
    else if (channel)
        DrawBinary();
    DrawChildren();
    EndDraw();
}

void CBargraph::DrawNumeric() {
    Rectangle(frameArea, frame, 2);
    if (barType < 0 || barType > 3) return;  // centred bars show their empty frame only
    const GuiArea& B = barArea;
    const int p = barPosition;
    GuiArea filled;
    switch (barType) {
        case 0:
            filled = GuiArea(B.Left, p + 1, B.Right, B.Bottom);
            break;
        case 1:
            filled = GuiArea(B.Left, B.Top, B.Right, p - 1);
            break;
        case 2:
            filled = GuiArea(B.Left, B.Top, p, B.Bottom);
            break;
        default:
            filled = GuiArea(p, B.Top, B.Right, B.Bottom);
            break;
    }
    if (!filled.IsEmpty()) Rectangle(filled, bar, 0);
    // Grid lines are drawn after the fill, which would otherwise cover them.
    for (const int16_t g : grid) {
        if (barType <= 1)
            Line(B.Left + 1, g, B.Right - 1, g, gridColours);
        else
            Line(g, B.Top + 1, g, B.Bottom - 1, gridColours);
    }
    const GuiColorSet black(0, 0, 0);
    DrawText(startTextAt, channel->startText, black, &FontText16);
    DrawText(endTextAt, channel->endText, black, &FontText16);
    for (const Marker& m : markers) {
        if (m.position == 0) continue;
        Line(m.triangle[0].X, m.triangle[0].Y, m.triangle[1].X, m.triangle[1].Y, markerColours);
        Line(m.triangle[1].X, m.triangle[1].Y, m.triangle[2].X, m.triangle[2].Y, markerColours);
        Line(m.triangle[2].X, m.triangle[2].Y, m.triangle[0].X, m.triangle[0].Y, markerColours);
    }
}

// Paints the full box first, then blanks all but a 5 pixel rim when the value is not above 0.5. A
// box too small to have an inside stays filled.
void CBargraph::DrawBinary() {
    Rectangle(barArea, bar, 0);
    if (value > 0.5) return;
    GuiArea inner = barArea;
    inner = GuiArea(inner.Left + 5, inner.Top + 5, inner.Right - 5, inner.Bottom - 5);
    if (!inner.IsEmpty()) Rectangle(inner, frame, 0);
}

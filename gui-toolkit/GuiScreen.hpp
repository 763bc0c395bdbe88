// GuiScreen: the toolkit's one drawing surface. Every primitive names the
// thing it draws for; the screen clips it to that thing's Clip, to the
// pending invalid area and to the visible rectangles (viewports) of the
// window that holds the thing, and hands the pieces to the driver operations
// of the frame-buffer screen.
//
// Reached under the GUI lock only.
#pragma once

#include <cstdint>
#include <vector>

#include "gui-toolkit/GuiBitmap.hpp"
#include "gui-toolkit/GuiThing.hpp"
#include "gui-toolkit/GuiTypes.hpp"

// Turns drawing calls into writes on a pixel surface reached through a row table, which is either
// the screen or a bitmap. A shape call made for a thing narrows its area, finds the visible pieces
// through the viewports of the owning window, and runs a worker on each piece. In bitmap mode
// there are no viewports to walk and the work is done once. A derived screen supplies the pure
// virtual primitives, such as HorizontalLine and ClippedBitmap, and the shape workers decide which
// pixels and spans reach them. The row table, mode, pattern bitmap and pie span buffer are object
// state, so one drawing call must finish before another starts.
class GuiScreen {
public:
    // Size of pointerTable, so an index into that table must lie in the range 0 to 11.
    static constexpr int PointerTypes = 12;
    struct PointerEntry {
        // A plain pointer: the entry does not free the bitmap, which therefore has to outlive its
        // use here.
        const GuiBitmap* Bitmap = nullptr;
        int32_t HotX = 0;
        int32_t HotY = 0;
    };

    explicit GuiScreen(const GuiArea& screenArea);
    virtual ~GuiScreen();
    // Copying is barred because the object holds raw pointers to viewport nodes, row tables and
    // the span buffer, which two copies would otherwise share.
    GuiScreen(const GuiScreen&) = delete;
    GuiScreen& operator=(const GuiScreen&) = delete;

    // --- driver operations (frame-buffer screen) ---------------------------
    virtual void BeginDraw(GuiThing* thing) = 0;
    virtual void EndDraw() = 0;
    virtual void BeginBitmapDraw(GuiBitmap* bitmap) = 0;
    virtual void EndBitmapDraw() = 0;
    virtual void SetPointerType(uint8_t type) = 0;
    virtual void DrawPointer(GuiPos position) = 0;
    virtual void Capture(GuiCapture& capture, GuiArea& area) = 0;
    virtual void SetPalette(int first, int count, const uint8_t* rgbTriples) = 0;
    virtual const uint8_t* GetPalette(int& count) = 0;
    virtual void ResetPalette() = 0;

    // --- drawing for a thing -------------------------------------------------
    virtual uint8_t GetPixel(GuiThing* thing, int x, int y);
    virtual void PutPixel(GuiThing* thing, int x, int y, uint8_t colour);
    virtual GuiBitmap* CreateBitmap(int width, int height, bool transparent);
    virtual void DestroyBitmap(GuiBitmap* bitmap);
    virtual void Line(GuiThing* thing, int x1, int y1, int x2, int y2, const GuiColorSet& colours, int width);
    virtual void PolyLine(GuiThing* thing, const GuiPos* points, int count, const GuiColorSet& colours, int width);
    virtual void Rectangle(GuiThing* thing, const GuiArea& area, const GuiColorSet& colours, int width);
    virtual void Bitmap(GuiThing* thing, GuiPos position, const GuiBitmap* bitmap, bool onTop);
    virtual void BitmapFill(GuiThing* thing, const GuiArea& area, const GuiBitmap* bitmap);
    // Keeps the pointer and not the pixels, so the bitmap must stay alive for as long as pattern
    // fills may use it. With null, or a bitmap of zero width or height, ClippedPatternFill draws
    // nothing.
    virtual void SetPatternBitmap(const GuiBitmap* bitmap) { patternBitmap = bitmap; }
    virtual void DrawCapture(GuiThing* thing, const GuiCapture& capture, bool onTop);
    virtual bool RectMove(GuiThing* thing, GuiArea area, const GuiArea& clip, int dx, int dy);
    virtual void DrawText(GuiThing* thing, GuiPos position, const char16_t* text, const GuiColorSet& colours,
                          const GuiFontPage* font, int count);
    virtual int TextHeight(const char16_t* text, const GuiFontPage* font);
    virtual int TextWidth(const char16_t* text, const GuiFontPage* font, int count);
    virtual void ShowPointer(bool show);

    // --- shapes ----------------------------------------------------------------
    virtual void Polygon(GuiThing* thing, const GuiPos* points, int count, const GuiColorSet& colours, int width);
    virtual void Circle(GuiThing* thing, int x, int y, int radius, const GuiColorSet& colours, int width);
    virtual void Ellipse(GuiThing* thing, const GuiArea& area, const GuiColorSet& colours, int width);
    virtual void PatternLine(GuiThing* thing, int x1, int y1, int x2, int y2, const GuiColorSet& colours, int width,
                             uint32_t pattern);
    // Angles are degrees that start at the right of the centre and grow towards the top of the
    // screen. The colours come by value, so the caller's set cannot change during the call.
    virtual void Arc(GuiThing* thing, int x, int y, int radius, int start, int end, GuiColorSet colours, int width);

    // --- per-clip driver primitives; callers have clipped to the surface ------
    virtual void ClippedText(GuiPos position, const char16_t* text, const GuiColorSet& colours, const GuiFontPage* font,
                             int count, const GuiArea& clip) = 0;
    virtual void ClippedLine(int x1, int y1, int x2, int y2, const GuiArea& clip, uint8_t colour, int width) = 0;
    // The position may lie outside clip: the pattern fill passes the corner of a whole tile
    // together with a clip that is one row high.
    virtual void ClippedBitmap(GuiPos position, const GuiBitmap* bitmap, const GuiArea& clip) = 0;
    virtual void CopyRect(GuiThing* thing, const GuiArea& area, int dx, int dy) = 0;
    // The shape fills pass inclusive ends with x1 <= x2 and a row count of 1. A span that could
    // leave the clip is cut before the call.
    virtual void HorizontalLine(int x1, int x2, int y, uint8_t colour, int rows) = 0;
    virtual void VerticalLine(int y1, int y2, int x, uint8_t colour, int columns) = 0;
    virtual void HorizontalXorLine(int x1, int x2, int y) = 0;
    virtual void VerticalXorLine(int y1, int y2, int x) = 0;
    virtual uint8_t ReadPixel(int x, int y) = 0;
    virtual void HidePointer() = 0;
    virtual void FreeDriverBitmap(uint8_t* /*pixels*/) {}
    virtual bool WideLine(GuiThing* thing, int x1, int y1, int x2, int y2, const GuiColorSet& colours, int width);
    virtual void ClippedRectangle(const GuiArea& area, GuiArea clip, const GuiColorSet& colours, int width);

    // --- invalidation, viewports, images --------------------------------------
    void Invalidate(const GuiArea& area);
    // The count is tested first, so the answer is false when nothing is pending, whatever
    // invalidArea still holds.
    bool IsInvalid(const GuiArea& area) const { return invalidCount != 0 && area.Overlaps(invalidArea); }
    void GenerateViewports(GuiThing* thing);
    void FreeViewports(GuiThing* thing);
    // The BMP file image of a screen area; the caller frees it with delete[].
    uint8_t* MakeBmpImage(uint32_t& size, GuiArea area);
    void XorRectangle(GuiThing* thing, const GuiArea& area);

    // Width and Height give the resolution of the screen in bitmap mode too; the extent of the
    // surface in use comes from SurfaceArea.
    int Width() const { return horizontalResolution; }
    int Height() const { return verticalResolution; }
    const GuiArea& InvalidArea() const { return invalidArea; }
    int InvalidCount() const { return invalidCount; }
    int Nesting() const { return nesting; }
    bool InBitmapMode() const { return bitmapMode != 0; }
    int ViewportNodesAllocated() const { return viewportNodesAllocated; }

protected:
    // The area of the surface being drawn: the screen, or the bitmap in bitmap mode.
    GuiArea SurfaceArea() const {
        // Edges are inclusive, hence the minus one: a 640 by 480 screen gives 0, 0, 639, 479.
        return bitmapMode ? bitmapArea : GuiArea(0, 0, horizontalResolution - 1, verticalResolution - 1);
    }
    bool Drawable(const GuiThing* thing) const;
    // When this yields null there is no window to draw in, and the shape methods leave the screen
    // untouched.
    static GuiThing* ViewportOwner(GuiThing* thing);
    // Narrows area in place. The shape methods return at once on false, so area must not be used
    // after that.
    bool ClipToInvalid(const GuiThing* thing, GuiArea& area) const;
    // The viewport rule after ClipToInvalid: one call in bitmap mode, else one
    // per viewport piece of the owner.
    template <class Draw>
    void ForEachPiece(GuiThing* thing, const GuiArea& clipped, Draw&& draw);
    // Writes without a bounds test, so x and y must lie on the current surface. The unclipped
    // workers may use it only after the whole box of the shape was found inside the clip.
    void PutSurfacePixel(int x, int y, uint8_t colour) { rows[y][x] = colour; }
    // The point is tested against clip alone, so clip itself must already lie within the surface,
    // or the row table is read out of range.
    void PlotClipped(int x, int y, uint8_t colour, const GuiArea& clip) {
        if (clip.Contains(x, y)) rows[y][x] = colour;
    }

    // shape workers
    void PolygonFill(GuiThing* thing, const GuiArea& box, const GuiPos* points, int count, uint8_t colour);
    void PatternPolygonFill(GuiThing* thing, const GuiArea& box, const GuiPos* points, int count);
    void ClippedPolygonFill(const GuiArea& clip, const GuiPos* points, int count, uint8_t colour);
    void ClippedPatternFill(const GuiArea& clip, const GuiPos* points, int count);
    template <class Span>
    void ScanConvert(const GuiArea& clip, const GuiPos* points, int count, Span&& span);
    void ClippedCircle(const GuiArea& clip, int x, int y, int r, const GuiColorSet& colours, int width);
    // Quicker partner of ClippedCircle that tests no pixel. Circle chooses it only when the
    // narrowed box still contains the full box of the circle.
    void UnclippedCircle(int x, int y, int r, const GuiColorSet& colours, int width);
    void ClippedDisc(const GuiArea& clip, int cx, int cy, int r, uint8_t colour);
    void Disc(int cx, int cy, int r, uint8_t colour);
    void ClippedRing(const GuiArea& clip, int cx, int cy, int r, uint8_t colour, int width);
    void Ring(int cx, int cy, int r, uint8_t colour, int width);
    void ClippedPatternLine(int x1, int y1, int x2, int y2, const GuiArea& clip, const GuiColorSet& colours, int width,
                            uint32_t pattern);
    void ClippedEllipse(const GuiArea& area, const GuiColorSet& colours, int width, const GuiArea& clip);
    void UnclippedEllipse(const GuiArea& area, const GuiColorSet& colours, int width);
    // The ellipse walk both workers share: plot(x, y) for the outline pixels,
    // span(row, left, right) for the rows of the fill.
    template <class Plot, class Span>
    void DrawEllipse(const GuiArea& area, const GuiColorSet& colours, int width, Plot&& plot, Span&& span);
    // The caller provides two integers for each row of area; the pair for a row starts at 2 * (row
    // - area.Top).
    void EllipseSpans(const GuiArea& area, int32_t* spans);
    void ClippedArc(int x, int y, int r, int start, int end, uint8_t colour, int width, const GuiArea& clip);
    void ClippedPie(int x, int y, int r, int start, int end, const GuiColorSet& colours, const GuiArea& clip);
    // The along value is a coordinate whose sign is chosen so that it grows with the angle inside
    // its octant. That lets one set of comparisons serve all eight octants.
    void PiePoint(int x, int y, int along, int rule, int sref, int eref);
    void PieEdge(int x1, int y1, int x2, int y2, const GuiArea& clip);
    void ArcPoint(int x, int y, int along, int rule, uint8_t colour, int sref, int eref, const GuiArea& clip);
    static void SnapToCircle(int cx, int cy, int r, int& px, int& py);
    void RecordSpan(int x, int y);

    std::vector<GuiViewport*> viewportBlocks;  // every node block, freed with the screen
    GuiViewport* freeHead = nullptr;
    GuiViewport* freeTail = nullptr;
    // Right below Left and Bottom below Top mark an empty area, so nothing counts as invalid at
    // the start.
    GuiArea invalidArea{0, 0, -1, -1};
    GuiArea bitmapArea{0, 0, -1, -1};
    int32_t horizontalResolution = 0;
    int32_t verticalResolution = 0;
    int32_t numberOfColours = 0;
    int32_t viewportNodesAllocated = 0;
    int32_t nesting = 0;
    int32_t invalidCount = 0;
    int32_t bitmapMode = 0;
    int32_t pointerShown = 0;
    GuiCapture ownCapture;
    GuiPos pointerPosition;
    PointerEntry pointerTable[PointerTypes];
    PointerEntry currentPointer;
    const GuiBitmap* patternBitmap = nullptr;
    uint8_t** rows = nullptr;       // row table of the surface being drawn
    uint8_t** savedRows = nullptr;  // the frame buffer's row table in bitmap mode
    // Pie spans: one (left, right) pair per row, with the recorded row range.
    int32_t* spanBuffer = nullptr;
    // Number of rows spanBuffer can hold. It is zero outside a filled arc, which makes RecordSpan
    // turn every row away.
    int32_t spanRows = 0;
    // Reset by ClippedPie before each pass and then pulled to the smallest and largest row that
    // RecordSpan accepts; only rows in this range are filled.
    int32_t spanLowest = 0;
    int32_t spanHighest = 0;

private:
    void AddViewports(GuiThing* thing, const GuiArea& area);
    void SplitViewport(GuiThing* thing, const GuiArea& cover, const GuiArea& area);
    void AllocateViewportBlock();
    bool IsUncovered(GuiThing* thing, const GuiArea& area) const;
};

// The callback may run many times or not at all, so it must draw the full shape for the piece it
// gets and keep nothing from one piece to the next.
template <class Draw>
void GuiScreen::ForEachPiece(GuiThing* thing, const GuiArea& clipped, Draw&& draw) {
    if (bitmapMode) {
        draw(clipped);
        return;
    }
    GuiThing* owner = ViewportOwner(thing);
    if (!owner) return;
    for (GuiViewport* v = owner->Viewports; v; v = v->Next) {
        // Once a single viewport holds the whole area, the rest of the list cannot add anything,
        // so the area is drawn uncut and the walk ends.
        if (v->Area.Contains(clipped)) {
            draw(clipped);
            return;
        }
        // Each viewport that overlaps gets its own share: an area over columns 10 to 50 and a
        // viewport over columns 30 to 90 give a piece over columns 30 to 50.
        if (v->Area.Overlaps(clipped)) draw(GuiArea::Intersection(v->Area, clipped));
    }
}

/*
 * Draws for the things in the tree and limits each drawing to what may be seen. Every window layer
 * has a list of viewports, the rectangles of it that nothing else covers; GenerateViewports
 * rebuilds them from nodes kept in a free list. Most drawing calls follow one path: Drawable
 * checks the thing, ClipToInvalid cuts the area to the invalid region, and ForEachPiece runs a
 * clipped primitive on each part left. In bitmap mode bitmapArea replaces the invalid region and
 * the thing's clip.
 */
#include "gui-toolkit/GuiScreen.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiThing.hpp"

using namespace GuiStatus;

namespace {
constexpr int ViewportBlock = 32;

// The built-in pointer arrow, 12 x 20, transparent colour 255. The
// frame-buffer screen draws no pointer of its own; the shape is kept for the
// pointer table.
uint8_t arrowPixels[12 * 20];
const GuiBitmap& ArrowBitmap() {
    // The pixels are filled in once, on the first call, and the bitmap keeps pointing at the
    // static array.
    static const GuiBitmap arrow = [] {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 12; ++x) {
                uint8_t c = 255;
                // The row's width grows from 1 to 12 columns over 16 rows. In row 7 the last
                // column is 7 * 11 / 15 = 5, so columns 0 and 5 get colour 0 and columns 1 to 4
                // get 15.
                if (y < 16 && x <= y * 11 / 15) c = (x == 0 || x == y * 11 / 15) ? 0 : 15;
                if (y >= 16 && x >= 4 && x <= 6) c = 0;
                arrowPixels[y * 12 + x] = c;
            }
        return GuiBitmap{GuiBitmapFlags::Transparent, 8, 12, 20, 255, arrowPixels};
    }();
    return arrow;
}
}  // namespace

GuiScreen::GuiScreen(const GuiArea& screenArea)
    : horizontalResolution(screenArea.Width()), verticalResolution(screenArea.Height()) {
    pointerTable[0] = {&ArrowBitmap(), 0, 0};
    currentPointer = pointerTable[0];
    AllocateViewportBlock();
}

GuiScreen::~GuiScreen() {
    // Only whole blocks are owned. Their nodes may sit in any thing's list or in the free list and
    // are not deleted one by one.
    for (auto it = viewportBlocks.rbegin(); it != viewportBlocks.rend(); ++it) delete[] * it;
    delete[] spanBuffer;
}

// --- viewports -------------------------------------------------------------

void GuiScreen::AllocateViewportBlock() {
    GuiViewport* block = new GuiViewport[ViewportBlock];
    block[0].BlockStart = true;
    viewportBlocks.push_back(block);
    for (int i = 0; i < ViewportBlock - 1; ++i) block[i].Next = &block[i + 1];
    block[ViewportBlock - 1].Next = nullptr;
    // freeHead and freeTail are either both null or both set; each change of the free list must
    // keep it so.
    if (freeTail)
        freeTail->Next = block;
    else
        freeHead = block;
    freeTail = &block[ViewportBlock - 1];
    viewportNodesAllocated += ViewportBlock;
}

void GuiScreen::FreeViewports(GuiThing* thing) {
    if (!thing) return;
    if (GuiViewport* list = thing->Viewports) {
        // The whole list is hooked onto the free list's tail in one go, which needs its last node.
        GuiViewport* last = list;
        while (last->Next) last = last->Next;
        if (freeTail)
            freeTail->Next = list;
        else
            freeHead = list;
        freeTail = last;
        thing->Viewports = nullptr;
    }
    // Descends through the same window-layer children to which AddViewports hands areas.
    for (GuiThing* child = thing->FirstChild(); child; child = child->Next())
        if (child->HasStatus(WindowLayer)) FreeViewports(child);
}

void GuiScreen::GenerateViewports(GuiThing* thing) {
    GuiThing* owner = ViewportOwner(thing);
    if (!owner) return;
    FreeViewports(owner);
    GuiThing* pm = GuiThing::Presentation();
    // AddViewports looks only at siblings in front, not at those of ancestors. So the climb finds
    // the highest ancestor that has a sibling in front of it and rebuilds from that ancestor's
    // parent. A window inside the second top-level window therefore rebuilds from the root.
    if (owner != pm && owner->Parent() != pm) {
        GuiThing* regenerate = nullptr;
        for (GuiThing* node = owner; node && node != pm; node = node->Parent())
            if (node->Parent() && node->Parent()->FirstChild() != node) regenerate = node->Parent();
        if (regenerate && regenerate != owner) {
            GenerateViewports(regenerate);
            return;
        }
    }
    AddViewports(owner, owner->Full);
}

void GuiScreen::AddViewports(GuiThing* thing, const GuiArea& area) {
    if (GuiThing* parent = thing->Parent()) {
        for (GuiThing* s = parent->FirstChild(); s && s != thing; s = s->Next()) {
            if (!s->HasStatus(WindowLayer)) continue;
            // Wholly hidden by a sibling in front, so this area yields no viewport.
            if (s->Full.Contains(area)) return;
            if (s->Full.Overlaps(area)) {
                // Each remaining piece runs through all the tests again, so siblings further down
                // the list can cut it too.
                SplitViewport(thing, s->Full, area);
                return;
            }
        }
    }
    for (GuiThing* child = thing->FirstChild(); child; child = child->Next()) {
        if (child->HasStatus(WindowLayer) && child->Clip.Overlaps(area)) {
            // The child's part is cut out of the parent and handed to the child; the pieces around
            // it stay with the parent.
            SplitViewport(thing, child->Clip, area);
            AddViewports(child, GuiArea::Intersection(area, child->Clip));
            return;
        }
    }
    // Nothing covers the area any more, so it becomes a viewport.
    if (!freeHead) AllocateViewportBlock();
    GuiViewport* node = freeHead;
    freeHead = node->Next;
    if (!freeHead) freeTail = nullptr;
    node->Area = area;
    node->Next = thing->Viewports;
    thing->Viewports = node;
}

void GuiScreen::SplitViewport(GuiThing* thing, const GuiArea& cover, const GuiArea& area) {
    // Strips above and below take the full width; right and left fill only the rows between. Area
    // 0,0..99,99 with cover 20,30..59,69 gives 0,0..99,29, then 0,70..99,99, then 60,30..99,69 and
    // 0,30..19,69. Edges are inclusive, hence the steps of one, and the pieces never overlap.
    if (area.Top < cover.Top) AddViewports(thing, GuiArea(area.Left, area.Top, area.Right, cover.Top - 1));
    if (area.Bottom > cover.Bottom) AddViewports(thing, GuiArea(area.Left, cover.Bottom + 1, area.Right, area.Bottom));
    const int top = std::max(area.Top, cover.Top);
    const int bottom = std::min(area.Bottom, cover.Bottom);
    if (area.Right > cover.Right) AddViewports(thing, GuiArea(cover.Right + 1, top, area.Right, bottom));
    if (area.Left < cover.Left) AddViewports(thing, GuiArea(area.Left, top, cover.Left - 1, bottom));
}

GuiThing* GuiScreen::ViewportOwner(GuiThing* thing) {
    while (thing && !thing->HasStatus(WindowLayer)) thing = thing->Parent();
    return thing;
}

// --- clipping --------------------------------------------------------------

void GuiScreen::Invalidate(const GuiArea& area) {
    // The first call replaces the old area, later ones widen it. A single rectangle is kept, so
    // columns 0..9 and 90..99 together invalidate 0..99.
    if (invalidCount == 0)
        invalidArea = area;
    else
        invalidArea.Unite(area);
    ++invalidCount;
}

// Drawing into a bitmap does not need the thing to be visible.
bool GuiScreen::Drawable(const GuiThing* thing) const { return thing && (bitmapMode || thing->IsVisible()); }

bool GuiScreen::ClipToInvalid(const GuiThing* thing, GuiArea& area) const {
    if (bitmapMode) {
        area.Intersect(bitmapArea);
    } else {
        // Outside bitmap mode nothing is drawn while nesting is zero or no area is invalid. On
        // success the caller's area has been cut down in place.
        if (nesting == 0 || invalidCount == 0) return false;
        area.Intersect(invalidArea);
        area.Intersect(thing->Clip);
        // Whatever the tree says, nothing lands outside the frame buffer.
        area.Intersect(SurfaceArea());
    }
    return !area.IsEmpty();
}

// --- pixels ----------------------------------------------------------------

void GuiScreen::PutPixel(GuiThing* thing, int x, int y, uint8_t colour) {
    if (!Drawable(thing)) return;
    GuiArea area(x, y, x, y);
    if (!ClipToInvalid(thing, area)) return;
    ForEachPiece(thing, area, [&](const GuiArea&) { PutSurfacePixel(x, y, colour); });
}

uint8_t GuiScreen::GetPixel(GuiThing* thing, int x, int y) {
    if (!Drawable(thing)) return 0;
    GuiArea area(x, y, x, y);
    if (!ClipToInvalid(thing, area)) return 0;
    // A covered or clipped pixel also reads as 0, so the result does not tell it from colour 0.
    uint8_t colour = 0;
    ForEachPiece(thing, area, [&](const GuiArea&) { colour = ReadPixel(x, y); });
    return colour;
}

// --- lines and rectangles --------------------------------------------------

void GuiScreen::Line(GuiThing* thing, int x1, int y1, int x2, int y2, const GuiColorSet& colours, int width) {
    if (!thing || width < 1 || !Drawable(thing)) return;
    if (width >= 2 && WideLine(thing, x1, y1, x2, y2, colours, width)) return;
    GuiArea box(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    // A slanted wide line reaches beyond the box of its end points.
    if (width > 1) box.Grow(width);
    if (!ClipToInvalid(thing, box)) return;
    ForEachPiece(thing, box, [&](const GuiArea& piece) { ClippedLine(x1, y1, x2, y2, piece, colours.Line, width); });
}

bool GuiScreen::WideLine(GuiThing* thing, int x1, int y1, int x2, int y2, const GuiColorSet& colours, int width) {
    // Sorting x and y separately would turn some slanted lines around, but only level and upright
    // ones are drawn here. Line keeps its own unsorted values for the rest.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const GuiColorSet solid(colours.Line, colours.Line, GuiFill);
    if (y1 == y2) {
        // The thickness grows downwards: y 10 with width 3 covers rows 10 to 12. Upright lines
        // grow to the right.
        Rectangle(thing, GuiArea(x1, y1, x2, y1 + width - 1), solid, 0);
        return true;
    }
    if (x1 == x2) {
        Rectangle(thing, GuiArea(x1, y1, x1 + width - 1, y2), solid, 0);
        return true;
    }
    return false;
}

void GuiScreen::PolyLine(GuiThing* thing, const GuiPos* points, int count, const GuiColorSet& colours, int width) {
    if (!thing || width < 1 || !Drawable(thing) || !points) return;
    GuiThing* owner = ViewportOwner(thing);
    if (!owner) return;
    for (int i = 1; i < count; ++i) {
        const GuiPos a = points[i - 1], b = points[i];
        GuiArea box(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
        // Clipped against the window layer rather than the thing, so segments may run past the
        // thing's own Clip.
        if (!ClipToInvalid(owner, box)) continue;
        ForEachPiece(thing, box,
                     [&](const GuiArea& piece) { ClippedLine(a.X, a.Y, b.X, b.Y, piece, colours.Line, width); });
    }
}

void GuiScreen::Rectangle(GuiThing* thing, const GuiArea& given, const GuiColorSet& colours, int width) {
    if (!Drawable(thing)) return;
    GuiArea area = given;
    if (width >= 2) {
        const GuiColorSet line(colours.Line, colours.Line, 0);
        WideLine(thing, area.Left, area.Top, area.Right, area.Top, line, width);
        // Thick borders lie inside the given area: with Bottom 50 and width 3 this line starts at
        // row 48. The fill below then works on the shrunken area without a border.
        WideLine(thing, area.Left, area.Bottom - width + 1, area.Right, area.Bottom - width + 1, line, width);
        WideLine(thing, area.Left, area.Top, area.Left, area.Bottom, line, width);
        WideLine(thing, area.Right - width + 1, area.Top, area.Right - width + 1, area.Bottom, line, width);
        if (!(colours.Flags & GuiFill)) return;
        area.Shrink(width);
        width = 0;
    }
    GuiArea clipped = area;
    if (!ClipToInvalid(thing, clipped)) return;
    // The full area goes along with each piece, so the border appears only where a piece touches
    // the true edge.
    ForEachPiece(thing, clipped, [&](const GuiArea& piece) { ClippedRectangle(area, piece, colours, width); });
}

void GuiScreen::ClippedRectangle(const GuiArea& area, GuiArea clip, const GuiColorSet& colours, int width) {
    if (width == 1) {
        // Each border line drawn takes its row or column off the clip, so later lines and the fill
        // do not paint over it.
        if (area.Top == clip.Top && clip.Top <= clip.Bottom) {
            HorizontalLine(clip.Left, clip.Right, clip.Top, colours.Line, 1);
            clip.Top = static_cast<int16_t>(clip.Top + 1);
        }
        if (area.Bottom == clip.Bottom && clip.Top <= clip.Bottom) {
            HorizontalLine(clip.Left, clip.Right, clip.Bottom, colours.Line, 1);
            clip.Bottom = static_cast<int16_t>(clip.Bottom - 1);
        }
        if (area.Left == clip.Left && clip.Top <= clip.Bottom) {
            VerticalLine(clip.Top, clip.Bottom, clip.Left, colours.Line, 1);
            clip.Left = static_cast<int16_t>(clip.Left + 1);
        }
        // An area one column wide is used up by the left border, which leaves the clip empty here.
        if (area.Right == clip.Right && clip.Top <= clip.Bottom && clip.Left <= clip.Right) {
            VerticalLine(clip.Top, clip.Bottom, clip.Right, colours.Line, 1);
            clip.Right = static_cast<int16_t>(clip.Right - 1);
        }
    }
    if ((colours.Flags & GuiFill) && clip.Left <= clip.Right && clip.Top <= clip.Bottom)
        HorizontalLine(clip.Left, clip.Right, clip.Top, colours.Fill, clip.Height());
}

void GuiScreen::XorRectangle(GuiThing* thing, const GuiArea& area) {
    if (!Drawable(thing)) return;
    GuiArea clip = area;
    if (!ClipToInvalid(thing, clip)) return;
    // Works on the clipped box without going through the pieces. An edge that clipping has moved
    // inwards is left out, so no false border shows.
    if (area.Top == clip.Top) HorizontalXorLine(clip.Left, clip.Right, clip.Top);
    if (area.Bottom == clip.Bottom) HorizontalXorLine(clip.Left, clip.Right, clip.Bottom);
    if (area.Left == clip.Left) VerticalXorLine(clip.Top, clip.Bottom, clip.Left);
    if (area.Right == clip.Right) VerticalXorLine(clip.Top, clip.Bottom, clip.Right);
}

// --- bitmaps ---------------------------------------------------------------

void GuiScreen::Bitmap(GuiThing* thing, GuiPos position, const GuiBitmap* bitmap, bool onTop) {
    if (!Drawable(thing) || !bitmap || !bitmap->Data || bitmap->Width == 0 || bitmap->Height == 0) return;
    GuiArea box(position.X, position.Y, position.X + bitmap->Width - 1, position.Y + bitmap->Height - 1);
    // On top means regardless of the invalid region and the pieces: only the clip, the client area
    // and the surface limit it.
    if (onTop) {
        box.Intersect(bitmapMode ? bitmapArea : thing->Clip);
        box.Intersect(thing->Client);
        box.Intersect(SurfaceArea());
        if (box.IsEmpty()) return;
        ClippedBitmap(position, bitmap, box);
        return;
    }
    if (!ClipToInvalid(thing, box)) return;
    ForEachPiece(thing, box, [&](const GuiArea& piece) { ClippedBitmap(position, bitmap, piece); });
}

void GuiScreen::BitmapFill(GuiThing* thing, const GuiArea& area, const GuiBitmap* bitmap) {
    if (!thing) return;
    const GuiArea saved = thing->Clip;
    // The narrowed Clip cuts the tiles at the right and bottom edges, and every way out must
    // restore it.
    thing->Clip.Intersect(area);
    if (!Drawable(thing) || !bitmap || bitmap->Width == 0 || bitmap->Height == 0) {
        thing->Clip = saved;
        return;
    }
    int x = area.Left, y = area.Top;
    do {
        Bitmap(thing, GuiPos(x, y), bitmap, false);
        // A 40-wide bitmap over columns 0..99 is placed at 0, 40 and 80 before the next row
        // starts. A zero width or height would never finish, which is why it is refused above.
        x += bitmap->Width;
        if (x > area.Right) {
            x = area.Left;
            y += bitmap->Height;
        }
    } while (y <= area.Bottom);
    thing->Clip = saved;
}

GuiBitmap* GuiScreen::CreateBitmap(int width, int height, bool transparent) {
    // The sizes are stored in 16 bits. The caller gets null for sizes out of range or when memory
    // runs out; otherwise it owns the bitmap and frees it with DestroyBitmap.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return nullptr;
    auto* bitmap = new (std::nothrow) GuiBitmap;
    if (!bitmap) return nullptr;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    bitmap->Data = new (std::nothrow) uint8_t[bytes];
    if (!bitmap->Data) {
        delete bitmap;
        return nullptr;
    }
    bitmap->BitsPerPixel = 8;
    bitmap->Width = static_cast<uint16_t>(width);
    bitmap->Height = static_cast<uint16_t>(height);
    bitmap->TransparentColor = 255;
    bitmap->Flags = transparent ? GuiBitmapFlags::Transparent : 0;
    // A transparent bitmap starts filled with its transparent colour, so nothing of it shows until
    // it is painted.
    std::fill_n(bitmap->Data, bytes, transparent ? 255 : 0);
    return bitmap;
}

void GuiScreen::DestroyBitmap(GuiBitmap* bitmap) {
    if (!bitmap) return;
    // Pixels must return to whoever allocated them; the GuiBitmap itself is deleted either way.
    if (bitmap->Flags & GuiBitmapFlags::DriverOwned)
        FreeDriverBitmap(bitmap->Data);
    else
        delete[] bitmap->Data;
    delete bitmap;
}

void GuiScreen::DrawCapture(GuiThing* thing, const GuiCapture& capture, bool onTop) {
    if (!capture.Valid) return;
    Bitmap(thing, GuiPos(capture.Area.Left, capture.Area.Top), &capture.Bitmap, onTop);
}

bool GuiScreen::IsUncovered(GuiThing* thing, const GuiArea& area) const {
    const GuiThing* node = GuiThing::Presentation();
    while (node) {
        const GuiThing* child = node->FirstChild();
        for (; child; child = child->Next()) {
            if (child == thing) return true;
            // At each level the first child overlapping the area is entered. If that is a cover
            // instead of an ancestor, its branch does not hold the thing and the search ends with
            // false.
            if (child->Full.Overlaps(area)) break;
        }
        if (!child) return false;
        node = child;
    }
    return false;
}

bool GuiScreen::RectMove(GuiThing* thing, GuiArea area, const GuiArea& clip, int dx, int dy) {
    if (!Drawable(thing)) return true;
    GuiArea moved = area;
    moved.Shift(dx, dy);
    GuiArea united = moved;
    united.Unite(area);
    united.Intersect(clip);
    const GuiArea beforeClip = united;
    if (!ClipToInvalid(thing, united)) return true;
    if (bitmapMode) {
        CopyRect(thing, area, dx, dy);
        return true;
    }
    // The source loses on each side what clipping took from the union of old and new place. If the
    // union's left edge moved from 0 to 5, the source starts 5 further right.
    area.Top = static_cast<int16_t>(area.Top + (united.Top - beforeClip.Top));
    area.Left = static_cast<int16_t>(area.Left + (united.Left - beforeClip.Left));
    area.Right = static_cast<int16_t>(area.Right - (beforeClip.Right - united.Right));
    area.Bottom = static_cast<int16_t>(area.Bottom - (beforeClip.Bottom - united.Bottom));
    if (area.IsEmpty()) return true;
    // False tells the caller that nothing was copied: something in front overlaps the old or new
    // place, and its pixels would be moved along.
    if (!IsUncovered(thing, united)) return false;
    CopyRect(thing, area, dx, dy);
    return true;
}

// --- text ------------------------------------------------------------------

int GuiScreen::TextWidth(const char16_t* text, const GuiFontPage* font, int count) {
    if (!text || !font) return 0;
    int width = 0;
    // A negative count measures up to the terminator; otherwise the text ends at whichever comes
    // first.
    for (int i = 0; text[i] && (count < 0 || i < count); ++i) width += GuiCharWidth(font, text[i]);
    return width;
}

int GuiScreen::TextHeight(const char16_t* /*text*/, const GuiFontPage* font) {
    int height = 0;
    // The tallest page in the font's chain decides, whatever the text contains.
    for (; font; font = font->Next) height = std::max<int>(height, font->Height);
    return height;
}

void GuiScreen::DrawText(GuiThing* thing, GuiPos position, const char16_t* text, const GuiColorSet& colours,
                         const GuiFontPage* font, int count) {
    if (!text || !font) return;
    // The box spans the whole text even when count draws less of it; it only serves as a limit.
    GuiArea box(position.X, position.Y, position.X + TextWidth(text, font, -1) - 1,
                position.Y + TextHeight(text, font) - 1);
    if (thing) {
        if (!Drawable(thing) || !ClipToInvalid(thing, box)) return;
        ForEachPiece(thing, box,
                     [&](const GuiArea& piece) { ClippedText(position, text, colours, font, count, piece); });
        return;
    }
    // Without a thing there is no clip or viewport to draw in, so only a bitmap can be the target.
    if (!bitmapMode) return;
    box.Intersect(bitmapArea);
    if (!box.IsEmpty()) ClippedText(position, text, colours, font, count, box);
}

void GuiScreen::ShowPointer(bool show) {
    // This is a switch and not a counter: one hide undoes any number of shows. pointerShown is set
    // while either drawing routine runs.
    if (show && !pointerShown) {
        pointerShown = 1;
        DrawPointer(pointerPosition);
    } else if (!show && pointerShown) {
        HidePointer();
        pointerShown = 0;
    }
}

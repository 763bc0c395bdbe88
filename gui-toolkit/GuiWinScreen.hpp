// GuiWinScreen: the screen of the system, an 8-bit frame buffer (one palette
// index per pixel) that is copied into the device window's display image
// whenever the outermost drawing bracket closes.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiScreen.hpp"

// The device window's side of the screen: its client size, its display
// image and its palette. The port supplies it; tests record what arrives.
class GuiDisplay {
public:
    virtual ~GuiDisplay() = default;
    virtual void ClientSize(int& width, int& height) const = 0;
    // Copies w x h pixels from the frame buffer (rows[srcY + j][srcX + i]) to
    // the display image at (destX + i, destY + j). Called under the GUI lock.
    virtual void CopyRect(const uint8_t* const* rows, int srcX, int srcY, int w, int h, int destX, int destY) = 0;
    // The palette changed: count RGB triples.
    virtual void PaletteChanged(const uint8_t* rgb, int count) = 0;
    // Pointer shapes 0 to 6 (arrow, sizing, text beam, cross).
    virtual void SetCursor(int /*shape*/) {}
};

// The default palette: 16 standard colours, the 6 x 6 x 6 colour cube from
// index 16, 16 greys from 232; 255 entries.
extern const uint8_t* const GuiDefaultPalette;

class GuiWinScreen : public GuiScreen {
public:
    GuiWinScreen(GuiDisplay* window, const GuiArea& area);
    ~GuiWinScreen() override;

    void BeginDraw(GuiThing* thing) override;
    void EndDraw() override;
    void BeginBitmapDraw(GuiBitmap* bitmap) override;
    void EndBitmapDraw() override;
    void SetPointerType(uint8_t type) override;
    void DrawPointer(GuiPos) override {}
    void Capture(GuiCapture& capture, GuiArea& area) override;
    void SetPalette(int first, int count, const uint8_t* rgbTriples) override;
    const uint8_t* GetPalette(int& count) override {
        count = paletteEntries;
        return palette;
    }
    void ResetPalette() override { SetPalette(0, 255, GuiDefaultPalette); }

    void ClippedText(GuiPos position, const char16_t* text, const GuiColorSet& colours, const GuiFontPage* font,
                     int count, const GuiArea& clip) override;
    void ClippedLine(int x1, int y1, int x2, int y2, const GuiArea& clip, uint8_t colour, int width) override;
    void ClippedBitmap(GuiPos position, const GuiBitmap* bitmap, const GuiArea& clip) override;
    void CopyRect(GuiThing* thing, const GuiArea& area, int dx, int dy) override;
    void HorizontalLine(int x1, int x2, int y, uint8_t colour, int rows) override;
    void VerticalLine(int y1, int y2, int x, uint8_t colour, int columns) override;
    void HorizontalXorLine(int x1, int x2, int y) override;
    void VerticalXorLine(int y1, int y2, int x) override;
    uint8_t ReadPixel(int x, int y) override { return rows[y][x]; }
    void HidePointer() override {}

    // Copies the pending invalid area (without the bottom row) to the window.
    void BlitInvalidArea();
    // The window's client size changed.
    void Resize(int width, int height);

    const uint8_t* FrameBuffer() const { return frameBuffer; }
    int XOffset() const { return xOffset; }
    int YOffset() const { return yOffset; }

private:
    void AllocateFrame(int width, int height);
    void FreeFrame();

    int32_t xOffset = 0;
    int32_t yOffset = 0;
    uint8_t palette[256 * 3] = {};
    int32_t paletteEntries = 0;
    uint8_t* frameBuffer = nullptr;
    uint8_t** frameRows = nullptr;
    uint8_t** bitmapRows = nullptr;
    GuiDisplay* window;
};

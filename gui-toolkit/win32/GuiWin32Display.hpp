// GuiWin32Display: the device window's display image. The frame-buffer
// screen copies the invalid area into it at the outermost EndDraw (under the
// GUI lock, on whichever thread drew); the front-panel server reads it from
// its own thread and sends the pages only this image, never the live frame
// buffer. Every copied row remembers the change number that last touched it,
// so a reader can send just the rows that changed since its last look.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "gui-toolkit/GuiWinScreen.hpp"

class GuiWin32Display : public GuiDisplay {
public:
    // A copy of the image as one reader sees it.
    struct Snapshot {
        int Width = 0;
        int Height = 0;
        uint32_t Sequence = 0;              // number of the newest change (0: none yet)
        double ChangeTimeMs = 0;            // wall time of that change, ms since the epoch
        std::vector<uint8_t> Pixels;        // Width x Height palette indices
        std::vector<uint32_t> RowSequence;  // per row: the change that last touched it
        uint32_t PaletteSequence = 0;       // bumped by every palette change
        std::vector<uint8_t> Palette;       // RGB triples
    };
    using Listener = std::function<void()>;

    explicit GuiWin32Display(int width = 800, int height = 480);

    // GuiDisplay (called by the screen under the GUI lock).
    void ClientSize(int& width, int& height) const override;
    void CopyRect(const uint8_t* const* rows, int srcX, int srcY, int w, int h, int destX, int destY) override;
    void PaletteChanged(const uint8_t* rgb, int count) override;

    // The window's client size changed (the port, under the GUI lock). A size
    // that cannot be held keeps the old image.
    void SetClientSize(int width, int height);

    // Any thread.
    void Read(Snapshot& out) const;
    uint32_t Sequence() const;
    // Called after every change of the image or the palette, outside the
    // image's lock, on the thread that changed it; it must not draw. Setting
    // another one (or none) waits for a call in progress, so the old one may
    // be deleted as soon as this returns.
    void SetListener(Listener listener);
    // Wall time source of the change stamps (tests); null: the system clock.
    void SetWallClock(std::function<double()> nowMs);

private:
    void Changed();

    mutable std::mutex mutex;  // leaf: guards everything below
    int width;
    int height;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> rowSequence;
    uint32_t sequence = 0;
    double changeTimeMs = 0;
    std::vector<uint8_t> palette;
    uint32_t paletteSequence = 0;
    std::function<double()> wallClock;

    // Held while the listener runs (never together with the image's lock).
    std::mutex listenerMutex;
    Listener listener;  // guarded by listenerMutex
};

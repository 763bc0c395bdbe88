/*
 * Holds the image as palette indices under one mutex and stamps each written row with the number
 * of the change that wrote it. CopyRect, PaletteChanged and SetClientSize update under that mutex,
 * release it, then call Changed(), which runs the listener under a separate lock. Because the
 * image lock is free by then, a listener may call Read or Sequence on the same thread. Calls that
 * change nothing return early and notify nobody.
 */
#include "gui-toolkit/win32/GuiWin32Display.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {
double SystemNowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

// The cast comes before the multiplication, so the pixel count is computed as size_t rather than
// int. Row numbers start at 0, matching the "none yet" sequence.
GuiWin32Display::GuiWin32Display(int width, int height)
    : width(width),
      height(height),
      pixels(static_cast<size_t>(width) * height, 0),
      rowSequence(static_cast<size_t>(height), 0) {}

void GuiWin32Display::ClientSize(int& w, int& h) const {
    std::lock_guard<std::mutex> guard(mutex);
    w = width;
    h = height;
}

void GuiWin32Display::CopyRect(const uint8_t* const* rows, int srcX, int srcY, int w, int h, int destX, int destY) {
    if (!rows || w <= 0 || h <= 0) return;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Only what lands on the image is copied (a frame smaller than the
        // window sits centred with a negative offset).
        const int left = std::max(destX, 0), right = std::min(destX + w, width);
        const int top = std::max(destY, 0), bottom = std::min(destY + h, height);
        if (left >= right || top >= bottom) return;
        ++sequence;
        if (sequence == 0) sequence = 1;  // 0 means "never changed" to readers
        changeTimeMs = wallClock ? wallClock() : SystemNowMs();
        for (int y = top; y < bottom; ++y) {
            // The source shifts by whatever was clipped off: with destX -10 and w 20, left is 0
            // and right 10, so copying starts at column srcX + 10.
            std::memcpy(pixels.data() + static_cast<size_t>(y) * width + left,
                        rows[srcY + (y - destY)] + srcX + (left - destX), static_cast<size_t>(right - left));
            rowSequence[y] = sequence;
        }
    }
    Changed();
}

void GuiWin32Display::PaletteChanged(const uint8_t* rgb, int count) {
    if (!rgb || count < 0) return;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Extra entries beyond 256 are dropped; a count of 0 empties the palette and still counts
        // as a change.
        palette.assign(rgb, rgb + static_cast<size_t>(std::min(count, 256)) * 3);
        ++paletteSequence;
    }
    Changed();
}

void GuiWin32Display::SetClientSize(int w, int h) {
    if (w <= 0 || h <= 0) return;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (w == width && h == height) return;
        try {
            // Both buffers are allocated before either swap, so a failed allocation leaves the old
            // image, row numbers and size matching each other.
            std::vector<uint8_t> newPixels(static_cast<size_t>(w) * h, 0);
            std::vector<uint32_t> newRows(static_cast<size_t>(h), 0);
            pixels.swap(newPixels);
            rowSequence.swap(newRows);
        } catch (const std::bad_alloc&) {
            return;
        }
        width = w;
        height = h;
        // Every row of the new image counts as changed.
        ++sequence;
        if (sequence == 0) sequence = 1;
        std::fill(rowSequence.begin(), rowSequence.end(), sequence);
        changeTimeMs = wallClock ? wallClock() : SystemNowMs();
    }
    Changed();
}

void GuiWin32Display::Read(Snapshot& out) const {
    std::lock_guard<std::mutex> guard(mutex);
    out.Width = width;
    out.Height = height;
    out.Sequence = sequence;
    out.ChangeTimeMs = changeTimeMs;
    out.Pixels = pixels;
    out.RowSequence = rowSequence;
    out.PaletteSequence = paletteSequence;
    out.Palette = palette;
}

uint32_t GuiWin32Display::Sequence() const {
    std::lock_guard<std::mutex> guard(mutex);
    return sequence;
}

void GuiWin32Display::SetListener(Listener newListener) {
    std::lock_guard<std::mutex> guard(listenerMutex);
    listener = std::move(newListener);
}

// The clock function later runs with the image's mutex held, so it must not call back into this
// object.
void GuiWin32Display::SetWallClock(std::function<double()> nowMs) {
    std::lock_guard<std::mutex> guard(mutex);
    wallClock = std::move(nowMs);
}

void GuiWin32Display::Changed() {
    // The lock stays held during the call, so a listener must not call SetListener itself.
    std::lock_guard<std::mutex> guard(listenerMutex);
    if (listener) listener();
}

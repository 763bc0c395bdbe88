#pragma once
// The graphic object for tests: its screen image is a BMP file image built
// from a byte picture that a test (or a drawing thread, under the GUI lock)
// changes; it takes no lock of its own, so a caller that does not hold the
// GUI lock races with the drawing thread.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "firmware/core/IGraphic.hpp"
#include "gui-toolkit/GuiLock.hpp"

class FakeGraphic : public IGraphic {
public:
    // The picture's bytes; empty: no screen (CaptureScreen gives nothing).
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64, 7);
    std::atomic<int> captures{0};
    std::atomic<int> capturesWithoutGuiLock{0};
    // Runs inside CaptureScreen (a test may throw from it).
    std::function<void()> onCapture;

    std::uint8_t IsReady() override { return 1; }
    std::uint8_t* CaptureScreen(std::uint32_t& size) override {
        ++captures;
        if (!GuiLock::Instance().HeldByMe()) ++capturesWithoutGuiLock;
        if (onCapture) onCapture();
        size = 0;
        if (pixels.empty()) return nullptr;
        const std::vector<std::uint8_t> file = Image();
        auto* image = new std::uint8_t[file.size()];
        std::memcpy(image, file.data(), file.size());
        size = static_cast<std::uint32_t>(file.size());
        return image;
    }
    // The file image CaptureScreen hands out now: "BM", the file size, the
    // offset of the picture (14), then the picture.
    std::vector<std::uint8_t> Image() const {
        std::vector<std::uint8_t> file{'B', 'M'};
        const auto total = static_cast<std::uint32_t>(14 + pixels.size());
        for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(total >> shift));
        file.insert(file.end(), {0, 0, 0, 0, 14, 0, 0, 0});
        file.insert(file.end(), pixels.begin(), pixels.end());
        return file;
    }
};

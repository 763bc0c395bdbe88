// A complete toolkit for tests: an 800 x 480 frame-buffer screen with a
// display that records what reaches it, the queue and the presentation
// manager, installed as the three singletons.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiWinScreen.hpp"

// The device window's display image as the port keeps it.
class RecordingDisplay : public GuiDisplay {
public:
    int clientWidth = 800, clientHeight = 480;
    std::vector<uint8_t> image = std::vector<uint8_t>(800 * 480, 0xEE);
    std::vector<int> cursors;  // every pointer shape set, in order
    int copies = 0;
    int paletteChanges = 0;
    int lastPaletteCount = 0;
    std::vector<GuiArea> copied;

    void ClientSize(int& w, int& h) const override {
        w = clientWidth;
        h = clientHeight;
    }
    void CopyRect(const uint8_t* const* rows, int sx, int sy, int w, int h, int dx, int dy) override {
        ++copies;
        copied.emplace_back(dx, dy, dx + w - 1, dy + h - 1);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (dx + i >= 0 && dx + i < 800 && dy + j >= 0 && dy + j < 480)
                    image[(dy + j) * 800 + dx + i] = rows[sy + j][sx + i];
    }
    void SetCursor(int shape) override { cursors.push_back(shape); }
    void PaletteChanged(const uint8_t*, int count) override {
        ++paletteChanges;
        lastPaletteCount = count;
    }
};

struct GuiToolkit {
    RecordingDisplay display;
    std::unique_ptr<GuiWinScreen> screen;
    std::unique_ptr<GuiMessageQueue> queue;
    GuiPresentationManager* pm = nullptr;

    explicit GuiToolkit(int width = 800, int height = 480) {
        const GuiArea area(0, 0, width - 1, height - 1);
        screen = std::make_unique<GuiWinScreen>(&display, area);
        queue = std::make_unique<GuiMessageQueue>();
        pm = new GuiPresentationManager(area);
        GuiThing::SetSingletons(pm, screen.get(), queue.get());
        queue->SetCloseTarget(pm);
        screen->GenerateViewports(pm);
    }
    ~GuiToolkit() {
        // Things whose deletion is still queued are deleted like the loop would.
        GuiMessage msg;
        while (queue->TryPop(msg))
            if (msg.Type == GuiMsg::Delete && msg.Source) pm->Message(&msg);
        delete pm;
        queue.reset();
        screen.reset();
        GuiThing::SetSingletons(nullptr, nullptr, nullptr);
    }
    // Dispatches every waiting message; returns how many.
    int Drain() {
        int n = 0;
        GuiMessage msg;
        while (queue->TryPop(msg)) {
            pm->Dispatch(pm, &msg);
            ++n;
        }
        return n;
    }
    // Paints the whole screen as a paint request would.
    void PaintAll() {
        GuiMessage draw(pm, GuiMsg::Draw);
        pm->Message(&draw);
    }
    uint8_t Pixel(int x, int y) const { return screen->FrameBuffer()[y * screen->Width() + x]; }
};

// A key message (32 key down, 33 key up) with its modifier bits.
inline GuiMessage KeyMessage(uint16_t code, int32_t mods = 0, uint16_t type = GuiMsg::KeyDown) {
    GuiMessage m(type);
    m.Param = code;
    m.SetValue(mods);
    return m;
}

// A pointer message at (x, y), routed by the presentation manager.
inline GuiMessage PointerMessage(uint16_t type, int x, int y) {
    GuiMessage m(type);
    m.SetPos(GuiPos(x, y));
    return m;
}

// A thing that records the messages it receives.
class ProbeThing : public GuiThing {
public:
    using GuiThing::GuiThing;
    std::vector<GuiMessage> received;
    uint8_t fill = 0xFF;  // draws its Full area in this colour when not 0xFF
    int32_t Message(GuiMessage* msg) override {
        received.push_back(*msg);
        return GuiThing::Message(msg);
    }
    void Draw() override {
        if (!IsVisible()) return;
        BeginDraw();
        if (fill != 0xFF) Rectangle(Full, GuiColorSet(fill, fill, GuiFill), 0);
        DrawChildren();
        EndDraw();
    }
    int Count(uint16_t type) const {
        int n = 0;
        for (const auto& m : received) n += m.Type == type;
        return n;
    }
};

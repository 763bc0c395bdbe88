// GuiWindow: a container with a frame, a background, optional scroll bars,
// moving and sizing by the pointer, maximise, minimise and restore, and a
// modal loop. Screens, dialogs, lists and text boxes are windows.
//
// A window closes by destroying itself through the queue: on message 6, on
// Ctrl+F4 when it is top-level, or on the click of a standard button (ids
// 1000 and 1002 to 1008).
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiTextThing.hpp"

class GuiVScroll;
class GuiHScroll;
class GuiScrollBar;
class GuiIcon;

class GuiWindow : public GuiTextThing {
public:
    static constexpr uint16_t CloseResult = 1000;

    GuiWindow(const GuiArea& area, uint16_t style);
    explicit GuiWindow(uint16_t style);
    ~GuiWindow() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;
    void Add(GuiThing* child, bool redraw) override;
    void Resize(const GuiArea& area) override;
    void InitClient() override;

    // Runs a modal loop on the queue until a dispatch gives a result.
    virtual int32_t Execute();
    virtual void PlaceIcon(GuiIcon* icon);
    virtual void SetScrollMode(uint8_t mode);
    virtual uint8_t ScrollMode() { return scrollMode; }
    virtual void GetVScrollInfo(GuiScrollInfo& info);
    virtual void GetHScrollInfo(GuiScrollInfo& info);
    using GuiThing::DrawFrame;
    virtual void DrawFrame(bool fill);
    virtual const GuiBitmap* GetIcon() { return Icon; }
    virtual void SetIcon(const GuiBitmap* bitmap) { Icon = bitmap; }
    virtual void SetBackground(const GuiBitmap* bitmap, bool tiled);
    virtual uint8_t BorderHit(GuiPos position);
    virtual void Scroll(int32_t dx, int32_t dy, bool redraw);

    // Adds or removes the automatic bars as the content needs them; true
    // when a bar came or went.
    bool UpdateScrollBars();

    GuiVScroll* VerticalBar() const { return VScroll; }
    GuiHScroll* HorizontalBar() const { return HScroll; }
    bool IsModal() const { return Modal != 0; }
    bool IsMaximized() const { return Maximized != 0; }
    uint8_t DragModeNow() const { return DragMode; }
    const GuiArea& RestoreAreaNow() const { return RestoreArea; }

protected:
    const GuiBitmap* Icon = nullptr;
    const GuiBitmap* Background = nullptr;
    GuiVScroll* VScroll = nullptr;
    GuiHScroll* HScroll = nullptr;
    int32_t Modal = 0;
    int32_t Maximized = 0;
    int32_t OutlineShown = 0;
    int32_t Tiled = 0;
    uint8_t scrollMode = 0;
    uint8_t DragMode = 0;
    uint8_t BorderHitCode = 0;
    GuiPos DragStart;
    GuiPos DragLast;
    GuiArea RestoreArea;

private:
    // The close paths share this: a window already on its way out is left alone.
    int32_t CloseSelf(int32_t result);
    void HandlePointerUp();
    void ResizeBy4(const GuiArea& area);
    GuiArea DragArea() const;
    void ToggleOutline();
    void ShowOutline();
    void HideOutline();
    void DrawCorner();
    void DropBar(GuiScrollBar* bar, bool redraw);
};

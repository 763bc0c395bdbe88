// GuiScrollBar: what the vertical and the horizontal scroll bar share. Two
// arrow buttons (ids 1000 and 1001) at the ends, the thumb between them on
// a checkered trough, and the scroll information of the content shown.
//
// A bar inside a window's frame (status 0x0020) tells the window by
// messages 25 (vertical) and 26 (horizontal); a bar placed as an ordinary
// control sends signal 8 instead.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiThing.hpp"

class GuiBitmapButton;
class GuiScrollButton;

class GuiScrollBar : public GuiThing {
public:
    ~GuiScrollBar() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;
    void Resize(const GuiArea& area) override;
    void InitClient() override;

    void Reset();
    void SetInfo(const GuiScrollInfo& info);
    // Takes the parent window's information; a view that runs past the end
    // of the content comes back without ever moving past its start.
    void FetchInfo();
    const GuiScrollInfo& GetScrollInfo() const { return Info; }
    bool IsVertical() const { return Vertical; }
    GuiBitmapButton* LessButton() const { return Less; }
    GuiBitmapButton* MoreButton() const { return More; }
    GuiScrollButton* Thumb() const { return ThumbButton; }
    void PlaceThumb();

protected:
    explicit GuiScrollBar(bool vertical);

private:
    void Clamp();
    void Notify(int32_t old);
    void Step(int32_t delta, bool notifyAlways);
    // Position along the bar: Y for a vertical bar, X for a horizontal one.
    int Near(const GuiArea& a) const { return Vertical ? a.Top : a.Left; }
    int Far(const GuiArea& a) const { return Vertical ? a.Bottom : a.Right; }

    GuiBitmapButton* Less = nullptr;
    GuiBitmapButton* More = nullptr;
    GuiScrollButton* ThumbButton = nullptr;
    GuiScrollInfo Info{0, 1, 0, 1, 1};
    bool Vertical;
};

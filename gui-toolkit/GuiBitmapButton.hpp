// GuiBitmapButton: a push button that shows a bitmap centred on it. The
// bitmap is not owned.
#pragma once

#include "gui-toolkit/GuiButton.hpp"

class GuiBitmapButton : public GuiButton {
public:
    GuiBitmapButton(const GuiArea& area, const GuiBitmap* bitmap, uint16_t id, uint16_t style);
    ~GuiBitmapButton() override;

    void Draw() override;
    void EraseFocusIndicator() override;
    virtual void SetBitmap(const GuiBitmap* bitmap) { Picture = bitmap; }
    const GuiBitmap* GetBitmap() const { return Picture; }

private:
    const GuiBitmap* Picture;
};

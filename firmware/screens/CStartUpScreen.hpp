#pragma once
// The start-up screen: white, with dark blue bands along the top and bottom
// edges, the device's two name lines, the software version line, the logo in
// the lower right corner and a bar that advances once per start step. It
// only displays: no timer, no keys. The graphic manager creates it, advances
// it and closes it once the system runs; the toolkit then deletes it.

#include <cstdint>

#include "firmware/screens/CGuiDecoratedWindow.hpp"
#include "framework/rtreactive.hpp"

class GuiProgressBar;
struct GuiBitmap;

class CStartUpScreen : public RtReactive, public CGuiDecoratedWindow {
public:
    static constexpr int kVersionLength = 30;  // UTF-16 units with the end
    static constexpr uint16_t kStyle = 1;
    static constexpr uint16_t kPromptStyle = 0x4081;
    static constexpr uint16_t kBarStyle = 0x0402;
    static constexpr uint8_t kBandColour = 4;

    // bitmapFlag 0 or a null bitmap: no logo. thread null: the framework's
    // default thread.
    CStartUpScreen(int16_t x, int16_t y, uint16_t width, uint16_t height, const char16_t* name1, const char16_t* name2,
                   const char* firmwareId, const char* version, uint8_t bitmapFlag, const GuiBitmap* bitmap,
                   int16_t bitmapX, int16_t bitmapY, int32_t stepCount, RtThread* thread = nullptr);
    ~CStartUpScreen() override;

    // Advances the bar by one step, never beyond the last, and redraws it.
    void NextStep();
    // Queues the close (message 6) for the toolkit's loop, which removes and
    // deletes the screen; false when the queue took nothing, so that the
    // caller tries again. The screen must not be touched once it was queued.
    bool Close();

    void Draw() override;
    int32_t Message(GuiMessage* msg) override;

    const char16_t* GetVersionText() const { return versionText; }
    int32_t GetStepCount() const { return stepCount; }
    int32_t GetCurrentStep() const { return currentStep; }
    GuiProgressBar* GetBar() const { return pPgb; }

private:
    void Build(int16_t x, int16_t y, uint16_t width, uint16_t height, const char16_t* name1, const char16_t* name2,
               const char* firmwareId, const char* version, uint8_t bitmapFlag, const GuiBitmap* bitmap,
               int16_t bitmapX, int16_t bitmapY, int32_t steps);

    char16_t versionText[kVersionLength] = {};
    int32_t stepCount = 0;
    int32_t currentStep = 0;
    GuiProgressBar* pPgb = nullptr;
};

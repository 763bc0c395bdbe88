// What the device screens' tests share: a toolkit on an 800 x 480 frame
// buffer, the default layout with an English format block, the class data
// and tick counters back at program start, the shutdown-pending flag set
// (every window destructor clears it), and the framework's queue pumped by
// hand.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "firmware/core/Notification.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CStdWindow.hpp"
#include "framework/ManualTick.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiGolden.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "gui-toolkit/GuiTestSupport.hpp"

using fwtest::ManualTickFactory;
ManualTickFactory& ScreenTickFactory();

class ScreenTest : public ::testing::Test {
protected:
    GuiToolkit tk;
    vt::params::ModuleFormat format;
    TWindowLayout layout;

    ScreenTest() {
        SetShutdownPending();
        CBasicWindow::ResetClassData();
        CStdWindow::ResetTickCounters();
        format.language = vt::params::kEnglish;
        layout.format = &format;
    }
    ~ScreenTest() override {
        CBasicWindow::ResetClassData();
        SetShutdownPending();
    }

    // Dispatches every event queued for the reactive object's thread.
    static void Pump(RtReactive* reactive) {
        RtThread* thread = reactive->GetThread();
        while (RtEvent* event = thread->GetEventQueue()->Get()) thread->Dispatch(event);
    }
    // Moves framework time by the ticks (100 ms each), then pumps.
    static void Tick(RtReactive* reactive, int ticks) {
        for (int i = 0; i < ticks; ++i)
            if (auto* timer = ScreenTickFactory().GetTimer()) timer->Fire();
        Pump(reactive);
    }
    // Sends an event to the reactive object and dispatches it.
    static void Send(RtReactive* reactive, RtEvent* event) {
        ASSERT_TRUE(reactive->GenerateDefaultEvent(event));
        Pump(reactive);
    }

    static std::u16string TextOf(const GuiTextThing* thing) {
        return thing && thing->GetText() ? std::u16string(thing->GetText()) : std::u16string();
    }
    uint8_t Pixel(int x, int y) const { return tk.Pixel(x, y); }
};

// Compares the whole screen with a reviewed golden BMP.
inline void ExpectScreenGolden(GuiToolkit& tk, const char* name) {
    uint32_t size = 0;
    uint8_t* image = tk.screen->MakeBmpImage(size, GuiArea(0, 0, 799, 479));
    ASSERT_NE(image, nullptr);
    ExpectGolden(name, image, size);
    delete[] image;
}

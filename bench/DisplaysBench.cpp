// Measured-value screens speed: one refresh of the digital values with 8
// boxes and of the bar graphs with 8 bars and 8 boxes (value fetch,
// formatting, font choice and drawing into the frame buffer), and the analog
// dial's needle change and full draw. Targets: 5 ms per refresh, 0.5 ms per
// needle change, 2 ms per full dial draw.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchGuiToolkit.hpp"
#include "bench/BenchLimit.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CDispBargraph.hpp"
#include "firmware/screens/CDispDigital.hpp"
#include "firmware/screens/CGuiFiniteDial.hpp"
#include "framework/rtframework.hpp"
#include "gui-toolkit/GuiWindow.hpp"

namespace {

// Values that change with every call, so every refresh formats and draws anew.
class MovingMeasurement : public IMeasurement {
public:
    // RtReactive is a virtual base, so this most derived class has to initialise it itself; it is
    // given no thread.
    MovingMeasurement() : RtReactive(nullptr) {}
    // The call count runs over all channels together and repeats after 1,000 calls: call 10 for
    // index 2 gives 1.37 + 2 = 3.37, and the largest addend is 999 * 0.137 = 136.863. Index 3
    // alone reports a non-zero status.
    void GetActValue(std::uint32_t, std::uint16_t index, std::uint32_t, double* value,
                     std::uint16_t* status) const override {
        *value = (calls++ % 1000) * 0.137 + index;
        *status = index == 3 ? 0x40 : 0;
    }

private:
    // Mutable because GetActValue is const yet has to advance the count.
    mutable unsigned calls = 0;
};

// The member order matters: the toolkit comes first, so the singletons are installed before the
// screen is built and cleared after it is gone. Format, layout and measurement are handed to the
// screen by address and therefore stand before it.
template <class Screen>
struct Display {
    BenchGuiToolkit gui;
    vt::params::ModuleFormat format;
    TWindowLayout layout;
    MovingMeasurement measurement;
    std::unique_ptr<Screen> screen;
    Display() {
        // The library may call a benchmark function several times to settle its iteration count.
        // The static keeps RtInit to the first display built for a given Screen type.
        static const bool framework = RtInit(0, 0, 0, 0, 100, 100, true);
        (void)framework;
        SetShutdownPending();
        layout.format = &format;
        // Channels, limits and groups are set through the class, not the screen object, so what an
        // earlier display left is cleared before the new setup.
        CDispBasicWindow::ClearAll();
        CDispBasicWindow::SetFormatBlock(&format);
        uint16_t channels[8];
        const int32_t modes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        for (uint16_t c = 0; c < 8; ++c) {
            CDispBasicWindow::SetChannel(c, c, true, 0, true, false, u"Temperature", u"°C", u"", 2, u"", u"", 0, 0, 0,
                                         200, false, false, false, 0, 0);
            // SetChannel counts channels from 0, but the group's list counts from 1: c = 0 is
            // entered as 1 and c = 7 as 8.
            channels[c] = static_cast<uint16_t>(c + 1);
        }
        CDispBasicWindow::SetLimit(0, 1, 1, 150, 0, 0);
        CDispBasicWindow::SetGroup(0, u"Boiler house", 1, 0, 7, 0, 0, 0, 0, channels, 0, 5, 5, 0, 0, modes);
        CDispBasicWindow::SelectGroup(0);
        screen = std::make_unique<Screen>(0, 0, 800, 480, GuiFrame::Flat, &layout, "cBench", 0, nullptr);
        screen->SetMeasurement(&measurement);
        gui.pm->Add(screen.get(), true);
        screen->Rebuild();
    }
    // The unique_ptr owns the screen, so the manager must let go of it before the members are
    // destroyed.
    ~Display() { gui.pm->Remove(screen.get(), false); }
};

void BM_DigitalValuesRefresh8Boxes(benchmark::State& state) {
    Display<CDispDigital> display;
    for (auto _ : state) display.screen->DrawValues(true);
    // The limit is in milliseconds although the figures are shown in microseconds: 5 here means
    // 5000 in the table.
    bench::LimitTime(state, 5);
}
BENCHMARK(BM_DigitalValuesRefresh8Boxes)->Unit(benchmark::kMicrosecond);

void BM_BarGraphsRefresh8Bars8Boxes(benchmark::State& state) {
    Display<CDispBargraph> display;
    for (auto _ : state) display.screen->DrawValues(true);
    bench::LimitTime(state, 5);
}
BENCHMARK(BM_BarGraphsRefresh8Bars8Boxes)->Unit(benchmark::kMicrosecond);

struct Dial {
    BenchGuiToolkit gui;
    GuiWindow* window;
    CGuiFiniteDial* dial;
    Dial() {
        window = new GuiWindow(GuiArea(0, 0, 799, 479), GuiFrame::Flat);
        window->Colors[0] = 15;
        gui.pm->Add(window, true);
        dial = new CGuiFiniteDial(GuiArea(0, 27, 399, 450), 180, 90, 0.0f, 100.0f, 0x4160);
        dial->SetCentre(389, 420);
        dial->SetRadius(275);
        dial->SetNeedleLength(82);
        dial->SetTickStep(10);
        dial->SetTickLength(20);
        dial->SetScaleColour(4);
        dial->SetNeedleColour(4);
        dial->SetLimitMarker(0, 80, true);
        window->Add(dial, true);
    }
    // The window is taken out of the manager before it is deleted; the toolkit is still alive, as
    // members are destroyed after this body.
    ~Dial() {
        gui.pm->Remove(window, false);
        delete window;
    }
};

void BM_DialValueChange(benchmark::State& state) {
    Dial d;
    float v = 0;
    for (auto _ : state) {
        // The value differs from the previous one in every iteration, so the needle has to move.
        // It climbs in steps of 1.7 from 0 through 98.6 to about 100.3, just past the scale's end,
        // then drops back to 0.
        v = v >= 99 ? 0 : v + 1.7f;
        d.dial->SetValue(v);
    }
    bench::LimitTime(state, 0.5);
}
BENCHMARK(BM_DialValueChange)->Unit(benchmark::kMicrosecond);

void BM_DialFullDraw(benchmark::State& state) {
    Dial d;
    // The value is set once before the loop, so the timed draws all show the same needle position.
    d.dial->SetValue(63);
    for (auto _ : state) d.dial->Draw();
    bench::LimitTime(state, 2);
}
BENCHMARK(BM_DialFullDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

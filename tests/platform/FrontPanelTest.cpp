/*
 * Checks the state a front panel shares between threads and the broker that puts questions to a
 * page. The panel holds sliders, digital inputs, lamps and texts, and its change counter tells a
 * reader whether anything is different. The broker hands each request to a presenter; Ask blocks
 * until an answer or a shutdown, while AskAsync reports through a callback. A request that no page
 * takes is answered at once with ok false. The last test runs the panel from three threads
 * together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/FrontPanel.hpp"
#include "platform/Log.hpp"
#include "platform/LogThrottle.hpp"
#include "platform/ModalBroker.hpp"

using platform::FrontPanel;
using platform::Medium;

TEST(FrontPanel, StartsAtZeroPercentWithDefaultOptionsAndEmptyOutputs) {
    FrontPanel panel;
    platform::PanelInputs inputs;
    panel.ReadInputs(inputs);
    // A slider at rest reads 1000 and not 0; that position is the zero percent of the test's name.
    for (auto position : inputs.sliderPositions) EXPECT_EQ(position, 1000);
    for (auto state : inputs.digitalStates) EXPECT_EQ(state, 0);
    EXPECT_EQ(panel.AnalogOutText(1), "0.0 mA");
    EXPECT_EQ(panel.Options(), platform::HardwareOptions{});
    EXPECT_FALSE(panel.MediumInserted(Medium::SDCard));
    EXPECT_EQ(panel.ChangeCount(), 0u);
}

// The indexes used are mostly the first ones past the end: 20 sliders, 14 digital inputs, 12 relay
// lamps and 2 analog outputs. Getters give no value, setters return false, and the change counter
// stays at 0.
TEST(FrontPanel, IndexesOutOfRangeGiveNoValueAndChangeNothing) {
    FrontPanel panel;
    EXPECT_FALSE(panel.SliderPosition(20));
    EXPECT_FALSE(panel.DigitalInput(14));
    EXPECT_FALSE(panel.DigitalCount(99));
    EXPECT_FALSE(panel.RelayLamp(12));
    EXPECT_FALSE(panel.AnalogOutText(2));
    EXPECT_FALSE(panel.SetRelayLamp(12, true));
    EXPECT_FALSE(panel.SetAnalogOutText(2, "x"));
    EXPECT_FALSE(panel.SetSliderPosition(20, 5));
    EXPECT_FALSE(panel.ClickDigitalInput(14, true));
    // The largest possible index; a bounds check that added to it would wrap round to a small
    // number and let it pass.
    EXPECT_FALSE(panel.SetRelayLamp(static_cast<std::size_t>(-1), true));
    EXPECT_EQ(panel.ChangeCount(), 0u);
}

TEST(FrontPanel, SlidersClampAndClicksCountOnlyTicks) {
    FrontPanel panel;
    // Positions are held to -100 through 1100, ends included: -101 becomes -100 and 5000 becomes
    // 1100, while both limits themselves pass unchanged.
    struct Case {
        std::int32_t in, stored;
    } cases[] = {{730, 730}, {-100, -100}, {-101, -100}, {1100, 1100}, {5000, 1100}, {INT32_MIN, -100}};
    for (auto c : cases) {
        panel.SetSliderPosition(4, c.in);
        EXPECT_EQ(panel.SliderPosition(4), c.stored) << c.in;
    }
    // A click is the change from clear to ticked. Three rounds of ticking and clearing therefore
    // count 3, not 6.
    for (int i = 0; i < 3; ++i) {
        panel.ClickDigitalInput(3, true);
        panel.ClickDigitalInput(3, false);
    }
    panel.ClickDigitalInput(3, false);  // no click: the box was already clear
    EXPECT_EQ(panel.DigitalCount(3), 3u);
    EXPECT_EQ(panel.DigitalInput(3), false);
    panel.ClickDigitalInput(3, true);
    panel.ClickDigitalInput(3, true);
    EXPECT_EQ(panel.DigitalCount(3), 4u) << "ticking a ticked box is no click";
}

TEST(FrontPanel, ChangeCounterMovesOnlyOnChanges) {
    FrontPanel panel;
    panel.SetRelayLamp(2, true);
    const auto after = panel.ChangeCount();
    // The next three calls write what is already there: a lamp that is on, the text from the start
    // and a lamp that is off. A counter that moved for them would report changes that did not
    // happen.
    panel.SetRelayLamp(2, true);
    panel.SetAnalogOutText(0, "0.0 mA");
    panel.SetMediumLamp(Medium::USBStick, false);
    EXPECT_EQ(panel.ChangeCount(), after);
    panel.SetAnalogOutText(0, "   12.00 mA");
    EXPECT_GT(panel.ChangeCount(), after);
    EXPECT_EQ(panel.AnalogOutText(0), "   12.00 mA");
    panel.SetMediumLamp(Medium::SDCard, true);
    EXPECT_TRUE(panel.MediumLamp(Medium::SDCard)) << "the lamp follows the caller, not the box";
    EXPECT_FALSE(panel.MediumInserted(Medium::SDCard));
}

TEST(FrontPanel, ChooserWithoutAnswererIsCancelled) {
    FrontPanel panel;
    EXPECT_FALSE(panel.ChooseParameterFile("/tmp", "QTX003A.rpd").chosen);
    panel.SetChooserHandler([](const std::string& folder, const std::string&) {
        return platform::FileChoice{true, folder + "/a.rpd"};
    });
    EXPECT_EQ(panel.ChooseParameterFile("/x", "").fileName, "/x/a.rpd");
    panel.SetChooserHandler(nullptr);
    EXPECT_FALSE(panel.ChooseParameterFile("/x", "").chosen);
}

TEST(ModalBroker, NoPageCancelsFirstAnswerWinsAndShutdownReleasesWaiters) {
    platform::ModalBroker broker;
    EXPECT_FALSE(broker.Ask({0, "message", "t", "Please restart simulation!", {}}).ok) << "no presenter";

    // The presenter runs on the thread that asks, so the id crosses threads. Zero means nothing is
    // shown yet, which works because the broker replaces the request's 0 with an id of its own.
    std::atomic<std::uint64_t> shown{0};
    std::atomic<int> withdrawn{0};
    bool pagesConnected = false;
    broker.SetPresenter({[&](const platform::ModalRequest& r) {
                             if (!pagesConnected) return false;
                             shown = r.id;
                             return true;
                         },
                         [&](std::uint64_t) { ++withdrawn; }});
    EXPECT_FALSE(broker.Ask({0, "message", "", "x", {}}).ok) << "presenter has no page";

    pagesConnected = true;
    platform::ModalAnswer got;
    // Ask blocks until it is answered, so it needs its own thread. A refused answer leaves the
    // request open, and the next one can still settle it.
    std::thread asker([&] { got = broker.Ask({0, "open", "", "", {"a.rpd", "b.rpd"}}); });
    while (shown == 0) std::this_thread::yield();
    EXPECT_FALSE(broker.Answer(shown, {true, "../etc/passwd"})) << "not an offered file";
    EXPECT_TRUE(broker.Answer(shown, {true, "b.rpd"}));
    EXPECT_FALSE(broker.Answer(shown, {true, "a.rpd"})) << "the first answer won";
    asker.join();
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.choice, "b.rpd");
    EXPECT_EQ(withdrawn, 1);

    // Reset first, or the wait below would end at once on the old id and Shutdown could come
    // before the second request is shown.
    shown = 0;
    std::thread waiter([&] { got = broker.Ask({0, "open", "", "", {"a.rpd"}}); });
    while (shown == 0) std::this_thread::yield();
    broker.Shutdown();
    waiter.join();
    EXPECT_FALSE(got.ok);
    EXPECT_FALSE(broker.Ask({0, "message", "", "x", {}}).ok) << "closed";
}

TEST(ModalBroker, WithNoPageTheCallbackRunsOutsideTheLock) {
    // The callback may ask again (a firmware that retries a message): with
    // the broker's lock still held this would deadlock.
    platform::ModalBroker broker;
    int answers = 0;
    broker.AskAsync({0, "message", "", "x", {}}, [&](const platform::ModalAnswer& first) {
        ++answers;
        EXPECT_FALSE(first.ok);
        // The request has already left the pending list when its callback runs. With no presenter
        // set, both callbacks have run by the time the outer AskAsync returns.
        EXPECT_TRUE(broker.Pending().empty());
        broker.AskAsync({0, "message", "", "again", {}}, [&](const platform::ModalAnswer&) { ++answers; });
    });
    EXPECT_EQ(answers, 2);
}

// A page that repeats a refused action cannot pile up boxes: the same box
// replaces its pending twin, beyond 20 the oldest goes (cancelled, withdrawn
// from the pages, one log line for the burst); the chooser, the options
// dialog and a box something waits for stay.
TEST(ModalBroker, BoxesNobodyWaitsOnAreBoundedTheChooserAndTheOptionsNever) {
    std::string log;
    const platform::LogSink previous =
        platform::SetLogSink([&](std::string_view line) { log += std::string(line) + "\n"; });
    // The fault log is throttled, so lines from earlier tests could hold back the one counted
    // below.
    platform::FaultLog().Reset();
    platform::ModalBroker broker;
    std::vector<std::uint64_t> withdrawn;
    broker.SetPresenter(
        {[](const platform::ModalRequest&) { return true; }, [&](std::uint64_t id) { withdrawn.push_back(id); }});
    std::map<std::string, int> cancelled;
    const auto ask = [&](const std::string& kind, const std::string& text, bool awaited = false) {
        platform::ModalRequest request{0, kind, "Title", text, {"OK"}};
        request.awaited = awaited;
        broker.AskAsync(request, [&cancelled, text](const platform::ModalAnswer& answer) {
            if (!answer.ok) ++cancelled[text];
        });
    };
    ask("open", "chooser");
    ask("options", "options");
    ask("message", "Please restart simulation!", true);
    // Each of the 50 texts comes 20 times. With room for 20 boxes, a text is already pushed out
    // when it returns 50 asks later, so "refused 0" ends up cancelled 20 times.
    for (int i = 0; i < 1000; ++i) ask("message", "refused " + std::to_string(i % 50));
    ask("download", "list");
    ask("download", "list");
    ask("snapshot", "SnapShot_1.bmp");

    std::vector<std::string> texts;
    for (const platform::ModalRequest& request : broker.Pending()) texts.push_back(request.text);
    ASSERT_EQ(texts.size(), 3u + platform::ModalBroker::kMaxBoxes);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{"chooser", "options", "Please restart simulation!"}));
    // The loop leaves 30 to 49 pending. The list and the snapshot push out 30 and 31, so 18
    // refused boxes and these two fill the 20 places behind the three that stay.
    EXPECT_EQ(texts[3], "refused 32") << "the oldest were dropped";
    EXPECT_EQ(texts[20], "refused 49");
    EXPECT_EQ(texts[21], "list") << "one of the two same boxes";
    EXPECT_EQ(texts[22], "SnapShot_1.bmp");
    EXPECT_EQ(cancelled["list"], 1);
    EXPECT_EQ(cancelled["refused 0"], 20);
    EXPECT_EQ(cancelled.count("chooser") + cancelled.count("options") + cancelled.count("Please restart simulation!"),
              0u);
    // Of 1003 bounded requests 20 are still pending, so 983 were withdrawn, whether replaced by a
    // twin or pushed out.
    EXPECT_EQ(withdrawn.size(), 1000u + 3u - platform::ModalBroker::kMaxBoxes);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = log.find("message boxes wait", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u) << log;
    // The sink in use writes to a local string, so the previous one has to be back before this
    // test returns.
    platform::SetLogSink(previous);
    platform::FaultLog().Reset();
}

// Firmware threads switch lamps and read inputs while the shell thread
// applies page events: no data race, no torn state.
TEST(FrontPanelConcurrency, FirmwareThreadsAndPageEvents) {
    FrontPanel panel;
    std::atomic<bool> stop{false};
    std::thread measurement([&] {
        platform::PanelInputs inputs;
        for (int cycle = 0; !stop; ++cycle) {
            panel.ReadInputs(inputs);
            // A failed ASSERT leaves just this lambda, which ends the measuring thread and not the
            // test.
            for (auto p : inputs.sliderPositions) ASSERT_TRUE(p >= -100 && p <= 1100);
            panel.SetRelayLamp(static_cast<std::size_t>(cycle % 12), cycle % 2 == 0);
            panel.SetAnalogOutText(static_cast<std::size_t>(cycle % 2), std::to_string(cycle));
        }
    });
    std::thread media([&] {
        while (!stop) {
            panel.SetMediumLamp(Medium::SDCard, panel.MediumInserted(Medium::SDCard));
            (void)panel.Options();
        }
    });
    std::uint64_t lastCount = 0;
    for (int i = 0; i < 20000; ++i) {
        // Runs from -150 to 1149, so both ends of the clamping are reached while the other thread
        // reads.
        panel.SetSliderPosition(static_cast<std::size_t>(i % 20), i % 1300 - 150);
        panel.ClickDigitalInput(static_cast<std::size_t>(i % 14), (i / 14) % 2 == 0);
        panel.SetMediumInserted(Medium::SDCard, i % 3 == 0);
        auto count = panel.ChangeCount();
        EXPECT_GE(count, lastCount);
        lastCount = count;
        (void)panel.AnalogOutText(0);
    }
    stop = true;
    measurement.join();
    media.join();
}

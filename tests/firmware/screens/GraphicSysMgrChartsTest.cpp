// The graphic manager with its chart screens, memory view, lists, searches
// and signal analysis: what it creates and links, which screen each request
// brings to the front, history mode, and the updates it stops. The manager's
// thread is not started: the test dispatches its queue itself.

#include <cstring>
#include <memory>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CDispAnalysisSearchResults.hpp"
#include "firmware/screens/CDispCircularChart.hpp"
#include "firmware/screens/CDispCurves.hpp"
#include "firmware/screens/CDispEvents.hpp"
#include "firmware/screens/CDispLog.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CDispSearchResults.hpp"
#include "firmware/screens/CDispSignalAnalysis.hpp"
#include "firmware/screens/CDispWaterfall.hpp"
#include "firmware/screens/CEventList.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CSearchEngine.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeLog.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeMeasurementSysMgr.hpp"
#include "support/FakeMemory.hpp"
#include "support/SRAMImage.hpp"

namespace {

using M = CGraphicSysMgr;

// Each test calls Run first, because the manager exists only from then on. The fakes and the store
// are declared before the manager, which keeps plain pointers to them.
class GraphicChartsTest : public ScreenTest {
protected:
    // Must stay declared before the store, since members are initialised in declaration order and
    // the store's initialiser already uses the image. All zeros make a fresh block, from which the
    // start shows the curves.
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(256 * 1024, 0);
    std::unique_ptr<CSRAMMgr> store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
    FakeMainSysMgr main;
    FakeClock clock;
    FakeMemory memory;
    FakeMeasurementSysMgr measurementManager;
    FakeMeasurement measurement;
    FakeLog bootLog, errorLog;
    std::unique_ptr<CGraphicSysMgr> manager;

    // The GUI root, the published store and the class data of CDispBasicWindow are shared by the
    // whole process, so they are brought to a known state before a manager exists. The measurement
    // and the clock are linked to their managers here because the screens later get them through
    // those managers, not from the test.
    GraphicChartsTest() {
        ClearGuiRoot();
        SetSRAMMgr(store.get());
        CDispBasicWindow::ResetClassData();
        measurementManager.LinkItsIMeasurement(&measurement);
        main.LinkItsIClock(&clock);
        main.bootLog = &bootLog;
        main.errorLog = &errorLog;
    }
    // The manager goes first, while everything it points to is still alive and linked. The
    // published store pointer is cleared in the body because the store member is destroyed only
    // after the body ends, and would otherwise leave a dangling global pointer for the next test.
    ~GraphicChartsTest() override {
        manager.reset();
        ClearGuiRoot();
        SetSRAMMgr(nullptr);
        measurementManager.LinkItsIMeasurement(nullptr);
        main.LinkItsIClock(nullptr);
        CDispBasicWindow::ResetClassData();
    }
    // Through the creation of the parts on to Running.
    void Run() {
        manager = std::make_unique<CGraphicSysMgr>(3, 0, store.get(), false);
        manager->LinkItsIMainSysMgr(&main);
        manager->LinkItsIMeasurementSysMgr(&measurementManager);
        manager->StoreItsIMemory(&memory);
        // The qualified call runs the base class version and so bypasses the manager's override,
        // which would start its thread. A failed ASSERT here leaves only Run; the calling test
        // would go on with a half-started manager.
        ASSERT_TRUE(manager->RtReactive::StartBehaviour());
        Pump(manager.get());
        // The root is registered after the default entry and before the ticks: the manager's start
        // waits for the toolkit. The two ticks then lead through the creation of the screens to
        // the state that waits for evGraphicStart.
        RegisterGuiRoot(tk.pm);
        Tick(manager.get(), 2);
        Send(manager.get(), new evGraphicStart());
        // Sent after evGraphicStart, since the start passes through StartingUp and only this event
        // leads on to Running.
        Send(manager.get(), new evSystemStarted());
        PumpAll();
        ASSERT_EQ(manager->GetRunningSubState(), M::kNormal);
    }
    // The parts' queues (they run on the framework main thread).
    void PumpAll() {
        // The parts are fetched anew on each call, so the helper also works when some have not
        // been created; those entries are null and are skipped below.
        RtReactive* const parts[] = {manager->GetDispMemory(),         manager->GetCurvesScreen(),
                                     manager->GetDispWaterfall(),      manager->GetDispCircularChart(),
                                     manager->GetDispEvents(),         manager->GetDispLog(),
                                     manager->GetDispSignalAnalysis(), manager->GetSearchEngine(),
                                     manager->GetDispSearchResults(),  manager->GetDispAnalysisSearchResults()};
        for (RtReactive* part : parts)
            if (part != nullptr) Pump(part);
        // The manager comes after the parts so that what they sent back to it is handled in the
        // same call. It is one pass only: an event the manager sends to a part here waits for the
        // next PumpAll. The toolkit is drained last, when the windows have made their changes.
        Pump(manager.get());
        tk.Drain();
    }
    // Takes an event made with new. Send has the manager handle it, then PumpAll lets the screen
    // concerned act on what the manager passed to it; without the second step a shown window would
    // not have reached its Updating state.
    void Request(RtEvent* event) {
        Send(manager.get(), event);
        PumpAll();
    }
    GuiThing* Shown() const { return manager->GetShownWindow(); }
    // The screen number is kept in the manager's variable block, apart from the window shown, so
    // the two can differ and the tests check both.
    std::uint32_t ScreenNumber() const { return manager->GetVar()->screenNumber; }
};

// Checks the wiring by address: each part must be the very object that its partner points to, in
// both directions, because the parts work with each other through these plain pointers.
TEST_F(GraphicChartsTest, PartsAreCreatedOnceLinkedAndStarted) {
    Run();
    CDispMemory* view = manager->GetDispMemory();
    CSearchEngine* engine = manager->GetSearchEngine();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(manager->GetItsIDispMemory(), view);
    EXPECT_EQ(view->GetMemory(), &memory) << "linked both ways";
    EXPECT_EQ(memory.GetItsIDispMemory(), view);
    // The test never gives the view a clock. It arrives through the main manager, so this also
    // shows that the manager passes on its partner's clock.
    EXPECT_EQ(view->GetClock(), &clock);
    const std::vector<CBasicWindow*> screens = {
        manager->GetCurvesScreen(),      manager->GetDispWaterfall(),
        manager->GetDispCircularChart(), manager->GetDispEvents(),
        manager->GetDispLog(),           manager->GetDispSignalAnalysis(),
        manager->GetDispSearchResults(), manager->GetDispAnalysisSearchResults()};
    // The loop uses the common base class, so one set of checks covers charts, lists and analysis
    // alike. The ASSERT comes first because the following lines dereference the pointer.
    for (CBasicWindow* screen : screens) {
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->Full, GuiArea(0, 0, 799, 479)) << "full screens";
        EXPECT_EQ(screen->GetOwner(), manager.get());
        // A fresh block remembers the curves, which the start shows.
        if (screen != static_cast<CBasicWindow*>(manager->GetCurvesScreen())) {
            EXPECT_EQ(screen->Parent(), nullptr) << "nothing else is shown before it is asked for";
        }
    }
    for (CDispBasicWindow* display : {static_cast<CDispBasicWindow*>(manager->GetCurvesScreen()),
                                      static_cast<CDispBasicWindow*>(manager->GetDispEvents())}) {
        // Clock and measurement reach the displays on two different ways: the clock from the main
        // manager, the measurement from the measurement manager.
        EXPECT_EQ(display->GetItsIClock(), &clock);
        EXPECT_EQ(display->GetMeasurement(), &measurement);
    }
    EXPECT_EQ(engine->GetItsCDispSearchResults(), manager->GetDispSearchResults());
    EXPECT_EQ(manager->GetDispSearchResults()->GetItsCSearchEngine(), engine);
    EXPECT_EQ(engine->GetItsCDispAnalysisSearchResults(), manager->GetDispAnalysisSearchResults());
    EXPECT_EQ(manager->GetDispAnalysisSearchResults()->GetItsCSearchEngine(), engine);
    EXPECT_EQ(engine->State(), CSearchEngine::ChartState::Idle) << "started";
    // Read through the interface, the curves come back as a plain GuiThing, so the expected
    // pointer is converted to that base before the addresses are compared.
    IGraphicSysMgr& asInterface = *manager;
    EXPECT_EQ(asInterface.GetDispCurves(), static_cast<GuiThing*>(manager->GetCurvesScreen()));

    // A second call must keep the same objects, because the memory, the engine and the result
    // screens hold the addresses checked above.
    manager->CreateScreens();  // already there: nothing is made again
    EXPECT_EQ(manager->GetDispMemory(), view);
    EXPECT_EQ(manager->GetSearchEngine(), engine);

    // Deleted inside the test so that the link in the memory can be looked at afterwards. The
    // destructor's own reset then finds an empty pointer and does nothing.
    manager.reset();
    EXPECT_EQ(memory.GetItsIDispMemory(), nullptr) << "the memory keeps no link to a deleted view";
}

// Runs through the requests in one session, so each row also starts from the screen the row before
// it left in front.
TEST_F(GraphicChartsTest, EachRequestBringsItsScreenToTheFront) {
    Run();
    CBasicWindow* const curves = manager->GetCurvesScreen();
    CBasicWindow* const waterfall = manager->GetDispWaterfall();
    CBasicWindow* const circular = manager->GetDispCircularChart();
    CBasicWindow* const events = manager->GetDispEvents();
    CBasicWindow* const log = manager->GetDispLog();
    CBasicWindow* const analysis = manager->GetDispSignalAnalysis();
    // The rows hold functions rather than events, so that an event is made only when its row is
    // sent. The order matters for the rows with false: they follow the event list, so the event
    // list must remain the active window while the result screens are shown.
    const struct {
        RtEvent* (*make)();
        std::uint32_t screenNumber;
        const char* what;
        bool becomesActive;  // the search result screens leave the active window as it was
    } cases[] = {
        {[]() -> RtEvent* { return new evShowDispCurves(); }, M::kScreenCurves, "curves", true},
        {[]() -> RtEvent* { return new evShowDispCurvesZones(); }, M::kScreenCurvesZones, "curves", true},
        {[]() -> RtEvent* { return new evShowWaterfall(); }, M::kScreenWaterfall, "waterfall", true},
        {[]() -> RtEvent* { return new evShowWaterfallZones(); }, M::kScreenWaterfallZones, "waterfall", true},
        {[]() -> RtEvent* { return new evShowCircularChart(); }, M::kScreenCircularChart, "circular", true},
        {[]() -> RtEvent* { return new evShowDispEvents(); }, M::kScreenEvents, "events", true},
        {[]() -> RtEvent* { return new evShowDispSearchResults(); }, M::kScreenSearchResults, "results", false},
        {[]() -> RtEvent* { return new evShowDispAnalysisSearchResults(); }, M::kScreenAnalysisSearchResults,
         "analysis results", false},
        {[]() -> RtEvent* { return new evShowSignalAnalysis(2, 0); }, M::kScreenSignalAnalysis, "analysis", true},
        {[]() -> RtEvent* { return new evShowBootLog(); }, M::kScreenLog, "boot log", true},
        {[]() -> RtEvent* { return new evShowErrorLog(); }, M::kScreenLog, "error log", true},
    };
    // Maps a screen number back to its window. Several numbers share one window: both curves
    // numbers give the curves, both waterfall numbers the waterfall. The log is the default, so a
    // number without its own case would be compared with the log.
    const auto windowOf = [&](std::uint32_t n) -> GuiThing* {
        switch (n) {
            case M::kScreenCurves:
            case M::kScreenCurvesZones:
                return curves;
            case M::kScreenWaterfall:
            case M::kScreenWaterfallZones:
                return waterfall;
            case M::kScreenCircularChart:
                return circular;
            case M::kScreenEvents:
                return events;
            case M::kScreenSearchResults:
                return manager->GetDispSearchResults();
            case M::kScreenAnalysisSearchResults:
                return manager->GetDispAnalysisSearchResults();
            case M::kScreenSignalAnalysis:
                return analysis;
            default:
                return log;
        }
    };
    for (const auto& c : cases) {
        // Read before the request, as it is the expected value for the screens that do not become
        // active. For the row "results" it is the event list, although the window shown is by then
        // the result screen.
        CBasicWindow* const activeBefore = manager->GetActiveWindow();
        Request(c.make());
        GuiThing* const window = windowOf(c.screenNumber);
        EXPECT_EQ(Shown(), window) << c.what;
        // The presentation manager as parent means that the window is really attached to the
        // screen and not merely noted as shown.
        EXPECT_EQ(window->Parent(), tk.pm) << c.what;
        EXPECT_EQ(ScreenNumber(), c.screenNumber) << c.what;
        EXPECT_EQ(manager->GetActiveWindow(), c.becomesActive ? window : activeBefore) << c.what;
        // The casts are unchecked; they hold because windowOf returns nothing but CBasicWindow
        // screens. Updating is reached on the window's own queue, which Request has pumped.
        EXPECT_EQ(static_cast<CStdWindow*>(static_cast<CBasicWindow*>(window))->State(),
                  CStdWindow::ChartState::Updating)
            << c.what;
    }
    // Boot log and error log share window and screen number, so only the log behind the list tells
    // them apart. The error log was asked for last.
    EXPECT_EQ(manager->GetDispLog()->ShownLog(), &errorLog);
}

// Starts from the event list, so that a request served by mistake would show as a different screen
// number.
TEST_F(GraphicChartsTest, RequestsThatCannotBeServedChangeNothing) {
    Run();
    Request(new evShowDispEvents());
    ASSERT_EQ(ScreenNumber(), M::kScreenEvents);
    // An analysis above 3; logs the main control manager does not give.
    main.bootLog = nullptr;
    // Analysis 4 lies just outside the accepted range, while the test above shows analysis 2
    // without trouble.
    Request(new evShowSignalAnalysis(4, 0));
    // With the boot log pointer cleared, the main control manager has nothing to give, and the
    // list in front must not be replaced by an empty log.
    Request(new evShowBootLog());
    EXPECT_EQ(ScreenNumber(), M::kScreenEvents);
    // While a message is in front every request is refused.
    Request(new evMessageShow());
    Request(new evShowDispCurves());
    Request(new evShowHistory());
    EXPECT_EQ(ScreenNumber(), M::kScreenEvents);
    // The history request is checked by the mode as well, since a mode switched on behind the
    // message would not change the screen number.
    EXPECT_FALSE(manager->IsHistoryMode());
    // The same curves request succeeds once the message is gone, which shows that the message
    // alone was the reason for refusing it.
    Request(new evMessageHide());
    Request(new evShowDispCurves());
    EXPECT_EQ(ScreenNumber(), M::kScreenCurves);
}

// The manager and each chart keep their own history flag. The test follows both, because they part
// when the value search ends with the screen kept.
TEST_F(GraphicChartsTest, HistoryModeFollowsTheChartsAndEndsWithTheValueSearch) {
    Run();
    auto* curves = manager->GetCurvesScreen();
    auto* waterfall = manager->GetDispWaterfall();
    Request(new evShowDispEvents());
    // A time found by the search: the curves show it (the event list cannot).
    Request(new evSearchTime(3'900'000'000ull, 1));
    EXPECT_EQ(ScreenNumber(), M::kScreenCurves);
    EXPECT_TRUE(manager->IsHistoryMode());
    // The time is above 2147483647, the largest signed 32-bit value, so it would come back changed
    // if it passed through a signed 32-bit variable on its way. The 1 sent with it must come back
    // as the flag.
    EXPECT_EQ(manager->GetHistoryTime(), 3'900'000'000ull);
    EXPECT_EQ(manager->GetHistoryFlag(), 1);
    EXPECT_TRUE(curves->IsHistoryMode());
    // Moving between the charts keeps the stored data.
    Request(new evShowWaterfall());
    EXPECT_TRUE(waterfall->IsHistoryMode());
    // The end of the value search, keeping the screen: the memory's search ends.
    memory.ClearReceived();
    // Called directly, with true for keeping the screen: the manager leaves history mode and tells
    // the memory, but the waterfall goes on showing its stored data. Having cleared the received
    // events, the test knows that evSearchValuesEnd belongs to this call.
    manager->EndValueSearch(true);
    EXPECT_FALSE(manager->IsHistoryMode());
    EXPECT_NE(memory.Last<evSearchValuesEnd>(), nullptr);
    EXPECT_TRUE(waterfall->IsHistoryMode()) << "kept as it is";
    // Leaving without keeping the screen: live data again.
    memory.ClearReceived();
    // The manager is already out of history mode here, yet the memory must be told again: the call
    // does not return early because its own flag is off.
    manager->EndValueSearch(false);
    PumpAll();
    EXPECT_FALSE(manager->IsHistoryMode());
    EXPECT_NE(memory.Last<evSearchValuesEnd>(), nullptr);
}

// The counterpart of leaving without keeping the screen while a chart is in front: here the window
// in front is a list, and the return to live data must not bring the chart forward.
TEST_F(GraphicChartsTest, AChartEndingItsHistoryBehindAListLeavesTheListInFront) {
    Run();
    auto* curves = manager->GetCurvesScreen();
    Request(new evSearchTime(3'900'000'000ull, 0));
    ASSERT_TRUE(curves->IsHistoryMode());
    Request(new evShowBootLog());
    ASSERT_EQ(ScreenNumber(), M::kScreenLog);
    // Remembered by address, so that the end of the test can compare the window itself as well as
    // its screen number.
    GuiThing* log = Shown();
    // The curves behind the list end their history by themselves (idle
    // ticks): the search ends, the list keeps the front.
    memory.ClearReceived();
    manager->EndValueSearch(false);
    PumpAll();
    EXPECT_FALSE(manager->IsHistoryMode());
    EXPECT_NE(memory.Last<evSearchValuesEnd>(), nullptr);
    EXPECT_EQ(ScreenNumber(), M::kScreenLog);
    EXPECT_EQ(Shown(), log);
}

// One list window serves both logs in all languages, so its title must be set at each request and
// not once at creation.
TEST_F(GraphicChartsTest, TheLogListIsTitledInTheGuiLanguage) {
    Run();
    auto& format = vt::params::SetupFormat();
    // A copy, because the setup format is shared by the whole process; it is put back at the end
    // so that later tests see their usual language.
    const vt::params::Language saved = format.language;
    const struct {
        vt::params::Language language;
        bool errorLog;
        const char16_t* title;
    } cases[] = {
        {vt::params::kGerman, false, u"Startprotokoll"}, {vt::params::kGerman, true, u"Fehlerprotokoll"},
        {vt::params::kCzech, false, u"Záznam startů"},   {vt::params::kEnglish, true, u"Error log"},
        {vt::params::kPolish, true, u"Protokół błędu"},  {vt::params::kRussian, false, u"Стартовый протокол"},
        {vt::params::kNoLanguage, false, u"Boot log"},
    };
    for (const auto& c : cases) {
        // Set before the request, because the title is chosen while the list is being shown. With
        // kNoLanguage the English title is expected.
        format.language = c.language;
        if (c.errorLog)
            Request(new evShowErrorLog());
        else
            Request(new evShowBootLog());
        EXPECT_EQ(TextOf(manager->GetDispLog()->Header(0)), c.title) << int{c.language};
        // Checked beside the title, so that a right heading over the wrong log is noticed too.
        EXPECT_EQ(manager->GetDispLog()->ShownLog(), c.errorLog ? &errorLog : &bootLog);
    }
    format.language = saved;
}

// The manager only passes the request on. The engine changes its state when its own queue is
// pumped, and then asks the memory, whose received event proves that the chain went all the way.
TEST_F(GraphicChartsTest, SearchRequestsGoToTheEngine) {
    Run();
    Request(new evSearchMsg(0, CSearchEngine::kTotalMemory));
    EXPECT_EQ(manager->GetSearchEngine()->State(), CSearchEngine::ChartState::EventSearch);
    EXPECT_NE(memory.Last<evSearchEventInit>(), nullptr) << "the engine asked the memory";
}

// Each row shows a window, stops it and goes on to the next without a new start, so the stop must
// leave the manager able to serve requests.
TEST_F(GraphicChartsTest, TheStopHaltsTheChartOrListInFront) {
    Run();
    const struct {
        RtEvent* (*make)();
        const char* what;
    } cases[] = {
        {[]() -> RtEvent* { return new evShowDispCurvesZones(); }, "curves"},
        {[]() -> RtEvent* { return new evShowWaterfall(); }, "waterfall"},
        {[]() -> RtEvent* { return new evShowCircularChart(); }, "circular"},
        {[]() -> RtEvent* { return new evShowDispEvents(); }, "events"},
        {[]() -> RtEvent* { return new evShowErrorLog(); }, "log"},
    };
    for (const auto& c : cases) {
        Request(c.make());
        // A checked cast, as the manager gives the shown window only as a GuiThing; null here
        // means that something other than a CStdWindow is in front.
        auto* window = dynamic_cast<CStdWindow*>(Shown());
        ASSERT_NE(window, nullptr) << c.what;
        // Without this precondition the Idle state below could simply mean that the window had
        // never started.
        ASSERT_EQ(window->State(), CStdWindow::ChartState::Updating) << c.what;
        Request(new evGraphicStop());
        EXPECT_EQ(window->State(), CStdWindow::ChartState::Idle) << c.what;
        // The stop event reaches the window in front, while the manager itself remains in Running;
        // otherwise the next row's request would not be served.
        ASSERT_EQ(manager->GetState(), M::kRunning);
    }
}

TEST_F(GraphicChartsTest, ClearingTheDisplayedEventsEmptiesTheListAndItsBlock) {
    Run();
    CDispEvents* events = manager->GetDispEvents();
    TEventEntry e{};
    e.time = 3'900'000'000ull;
    // The size includes the terminator: 14 characters and the zero make 15 units, or 30 bytes.
    std::memcpy(e.text, u"System restart", sizeof(u"System restart"));
    events->AddEvent(e, nullptr, false);
    ASSERT_EQ(events->UsedCount(), 1);
    // The argument chooses what is cleared, and the result says whether it was: 1 empties the
    // event list and returns 1, while 2 below returns 0.
    EXPECT_EQ(manager->ClearDisplayedData(1), 1);
    EXPECT_EQ(events->UsedCount(), 0);
    // The list and its stored block must agree. If only the count were reset, the block would
    // still hold the entry as used.
    EXPECT_EQ(events->Block()[0], 0) << "the entry is free in the block";
    EXPECT_EQ(manager->ClearDisplayedData(2), 0);
}

TEST_F(GraphicChartsTest, OnlyARestartAsksTheChartsToReadAfresh) {
    Run();
    // Taking the flag also clears it, so this call both checks the first start and leaves a known
    // state for the restart.
    EXPECT_FALSE(manager->TakeConfigurationChanged()) << "the first start";
    // Digital values in front: no chart takes the flag when the restart
    // brings the remembered display back.
    manager->ShowDispDigital();
    Request(new evGraphicRestart());
    // The first call reports the restart and the second finds nothing, so one restart leads to one
    // fresh read only.
    EXPECT_TRUE(manager->TakeConfigurationChanged());
    EXPECT_FALSE(manager->TakeConfigurationChanged()) << "read and cleared";
}

}  // namespace

namespace {

// Every setup hand-over lays the event list's and the search results'
// columns out for the date format it brings; a changed width empties the
// result page, and the event list's rows offer their details.
TEST_F(GraphicChartsTest, EachSetupLaysTheListColumnsOutForItsDateFormat) {
    Run();
    CDispEvents* events = manager->GetDispEvents();
    CDispSearchResults* results = manager->GetDispSearchResults();
    ASSERT_NE(events, nullptr);
    ASSERT_NE(results, nullptr);
    // Checked before the new format is applied, so the details are offered from the first setup
    // hand-over on.
    EXPECT_TRUE(events->Row(0).GetDetailFlag());
    TEventEntry found{};
    found.time = 3'000'000'000;
    // One result is placed on the page so that the count of 0 further down proves an emptying and
    // not a page that was never filled.
    results->AddResult(found, nullptr);
    ASSERT_EQ(results->ResultCount(), 1);
    // The positions under the old date format. The comparison below is for a difference only, so
    // it holds for any old pattern whose width is not that of the new one.
    const std::int16_t eventsTimeX = events->Row(0).TimeX(), resultsTimeX = results->Row(0).TimeX();

    // Puts the shared setup format back in its destructor, so it is restored even when a failed
    // ASSERT leaves the test early.
    struct FormatBack {
        // The reference has to stand before the copy, because the copy is initialised from it.
        vt::params::ModuleFormat& format = vt::params::SetupFormat();
        vt::params::ModuleFormat saved = format;
        ~FormatBack() { format = saved; }
    } back;
    // Ten characters and the terminator, copied together so that no rest of a longer old pattern
    // stays visible.
    std::memcpy(back.format.datePattern, u"YYYY-MM-DD", sizeof(u"YYYY-MM-DD"));
    // Changing the pattern alone moves nothing; the columns are laid out when the setup is handed
    // over.
    manager->ApplySetup(false);
    EXPECT_NE(events->Row(0).TimeX(), eventsTimeX);
    EXPECT_NE(results->Row(0).TimeX(), resultsTimeX);
    EXPECT_EQ(results->ResultCount(), 0) << "the page is emptied";
    // The row's separator must meet the line drawn by the list itself, so both have to be laid out
    // from the same widths.
    EXPECT_EQ(results->Row(0).SecondSeparatorX(), results->List()->LastSeparator());
}

}  // namespace

// The search engine with a memory played by the test, the event search
// results and the analysis search results: time spans, paging by fifteen,
// the events to the memory, the progress dialog and the manager, searches
// that cannot run, and the two result screens' keys, soft keys and rows.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/screens/CDispAnalysisSearchResults.hpp"
#include "firmware/screens/CDispSearchResults.hpp"
#include "firmware/screens/CEventList.hpp"
#include "firmware/screens/CSearchEngine.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ISignalAnalysisView.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeMessageList.hpp"
#include "support/RecordingReceiver.hpp"

namespace {

// Gives a moment as a day count with the time of day as its fraction, the form the clock and
// SpanStart take as input. Leaving out the time arguments means midnight.
double Days(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0) {
    return EncodeDateDays(y, mo, d) + EncodeTimeDays(h, mi, s, 0);
}
// The same moment in whole seconds, the unit in which SpanStart answers and in which events,
// headers and the memory requests carry their times. Mixing it up with Days compiles without
// complaint, because both are plain numbers.
uint64_t Seconds(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0) {
    return static_cast<uint64_t>(EncodeDateTimeSec(TDate{y, mo, d}, TTime{h, mi, s}));
}

// Spans 0 and 1 go back by hours from now, so 15 December 10:00 less 12 hours is 14 December
// 22:00. Span 2 goes back to midnight of the last Sunday, which is today when today is a Sunday.
// Spans 3 and 4 start on the first of a month: span 4 covers the current month and the two before
// it, so February 2010 gives 1 December 2009. Both the total span and an unknown number give 0,
// which sets no lower limit.
TEST(SearchSpanTest, StartOfEachTimeSpan) {
    struct Case {
        const char* name;
        double now;
        uint32_t span;
        uint64_t start;
    } cases[] = {
        {"last 12 hours", Days(2026, 12, 15, 10), 0, Seconds(2026, 12, 14, 22)},
        {"last 24 hours", Days(2026, 12, 15, 10), 1, Seconds(2026, 12, 14, 10)},
        {"this week on a Sunday", Days(2026, 12, 13, 10), 2, Seconds(2026, 12, 13)},
        {"this week on a Saturday", Days(2026, 12, 19, 10), 2, Seconds(2026, 12, 13)},
        {"this week across a year", Days(2027, 1, 2, 23, 59, 59), 2, Seconds(2026, 12, 27)},
        {"this month", Days(2026, 12, 15, 10), 3, Seconds(2026, 12, 1)},
        {"3 months back in February", Days(2010, 2, 15, 10), 4, Seconds(2009, 12, 1)},
        {"3 months back in January", Days(2010, 1, 31, 10), 4, Seconds(2009, 11, 1)},
        {"3 months back in March", Days(2010, 3, 1), 4, Seconds(2010, 1, 1)},
        {"total memory", Days(2026, 12, 15, 10), 5, 0},
        {"an unknown span", Days(2026, 12, 15, 10), 77, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CSearchEngine::SpanStart(c.now, c.span), c.start) << c.name;
}

// Stands in for the analysis display. It keeps only a count and the kind, so a test may send a
// result whose data pointers are null.
class RecordingAnalysisView : public ISignalAnalysisView {
public:
    int results = 0;
    uint32_t lastKind = 0;
    void SetResult(const evSearchResultAnalysis& result) override {
        ++results;
        lastKind = result.analysisKind;
    }
};

class SearchTest : public ScreenTest {
protected:
    // The clock and the receivers are declared before the engine and the screens, which hold
    // pointers to them. Members are destroyed in reverse order, so the receivers outlive their
    // users.
    FakeClock clock;
    RecordingReceiver memory, manager, progress;
    FakeMessageList messages;
    RecordingAnalysisView analysisView;
    std::unique_ptr<CSearchEngine> engine;
    std::unique_ptr<CDispSearchResults> results;
    std::unique_ptr<CDispAnalysisSearchResults> analyses;

    SearchTest() {
        // The expected search limits in the tests below are worked out from this fixed moment, so
        // changing it means changing them too.
        clock.now = Days(2026, 12, 15, 10);
        // The engine gets its clock and partners before StartBehaviour, and the screens are linked
        // before the first Pump, so no event is handled while a partner is still missing.
        engine = std::make_unique<CSearchEngine>(&format, nullptr);
        engine->SetClock(&clock);
        engine->SetMemory(&memory);
        engine->SetGraphicSysMgr(&manager);
        engine->SetProgressDlg(&progress);
        engine->SetSignalAnalysis(&analysisView);
        engine->StartBehaviour();
        results = std::make_unique<CDispSearchResults>(0, 0, 800, 480, GuiFrame::Flat, &layout, "cDispSearchResults", 0,
                                                       nullptr);
        results->SetOwner(&manager);
        // The link works in both directions: the screen can send its keys to the engine, and the
        // engine can fill the screen with results. Linking to null clears the engine's side as
        // well.
        results->LinkItsCSearchEngine(engine.get());
        results->UpdateColumns();
        results->StartBehaviour();
        analyses = std::make_unique<CDispAnalysisSearchResults>(0, 0, 800, 480, 1, &layout,
                                                                "cDispAnalysisSearchResults", 0, nullptr);
        analyses->SetOwner(&manager);
        analyses->LinkItsCSearchEngine(engine.get());
        analyses->StartBehaviour();
        Pump(engine.get());
    }
    ~SearchTest() override {
        // A screen a test has left in the window manager must be taken out before it is deleted,
        // or the manager would keep a pointer to a dead window. Pending events are worked off
        // next, while their receivers still exist, and the screens go before the engine they are
        // linked to.
        for (CStdWindow* w : {static_cast<CStdWindow*>(results.get()), static_cast<CStdWindow*>(analyses.get())})
            if (w->Parent()) tk.pm->Remove(w, false);
        tk.Drain();
        Pump(engine.get());
        analyses.reset();
        results.reset();
        engine.reset();
    }

    // The engine has already handled the event when this returns, so tests can check its state and
    // what it sent on the very next line.
    void ToEngine(RtEvent* event) { Send(engine.get(), event); }
    // The memory's answers to the event search: matches newest first.
    void Matches(int count, int first = 0) {
        // Match i lies i minutes before 09:00 and carries the letter i places after A. A later
        // page continues the row through first: Matches(1, 15) gives one event at 08:45 named
        // "Match P".
        for (int i = first; i < first + count; ++i) {
            TEventEntry e{};
            e.time = Seconds(2026, 12, 15, 9) - static_cast<uint64_t>(i) * 60;
            const std::u16string text = u"Match " + std::u16string(1, char16_t(u'A' + i % 26));
            // The terminator is not copied; the zeroed entry already supplies it.
            std::memcpy(e.text, text.c_str(), text.size() * sizeof(char16_t));
            ToEngine(new evAddEvent(e));
        }
    }
    // Each call starts again at key 1000 and marker 1, also for a second page. The key and byte 37
    // differ from header to header, which lets a test tell which line was picked, although all of
    // them show the same times.
    void Headers(int count) {
        for (int i = 0; i < count; ++i) {
            TAnalysisHeader h{};
            h.start = Seconds(2005, 12, 24, 6);
            h.end = Seconds(2005, 12, 24, 18);
            h.reserved32[5] = static_cast<uint8_t>(i + 1);  // byte 37
            uint32_t words[10];
            // The event takes the header as ten 32-bit words, that is its first 40 bytes, and so
            // byte 37 travels with it.
            std::memcpy(words, &h, sizeof words);
            ToEngine(new evAddAnalysisHeader(1000 + static_cast<uint64_t>(i), words));
        }
    }
    int Count(const RecordingReceiver& r, int16_t id) const {
        int n = 0;
        for (int16_t i : r.ReceivedIds()) n += i == id;
        return n;
    }
    // Events of other types are skipped, and the texts stay in the order in which they were
    // posted.
    std::vector<std::u16string> PostedTexts() const {
        std::vector<std::u16string> texts;
        for (size_t i = 0; i < messages.ReceivedCount(); ++i)
            if (const auto* m = dynamic_cast<const evAddDisplayMsg*>(messages.Received(i)))
                texts.push_back(m->msg.text);
        return texts;
    }
    // The manager shows a result screen: show, focus, start updating.
    void ShowScreen(CStdWindow* screen) {
        // A screen may be shown several times in one test, so it is added only when it has no
        // parent yet.
        if (!screen->Parent()) tk.pm->Add(screen, true);
        // The focus comes back (from the progress dialog or another screen).
        GuiMessage gain(screen, GuiMsg::GainFocus);
        // Focus and the update start are delivered by hand on every showing, also when the screen
        // was never removed. The soft keys and the selection are checked only after this.
        screen->Message(&gain);
        Send(screen, new evStartUpdate);
        tk.PaintAll();
    }
    // The message goes straight to the screen, whatever has the focus. The screen is pumped before
    // the engine because its reaction to the key may be an event for the engine. Soft keys, Escape
    // and Enter are sent as releases, the default here, while the arrow keys are passed as
    // KeyDown.
    void Key(CStdWindow* screen, uint16_t key, uint16_t type = GuiMsg::KeyUp) {
        GuiMessage m = KeyMessage(key, 0, type);
        m.Target = screen;
        screen->Message(&m);
        Pump(screen);
        Pump(engine.get());
    }
    // Takes the window out and then delivers the hide message itself, since the tests rely on the
    // screen's reaction to it: emptying its page.
    void Hide(CStdWindow* screen) {
        tk.pm->Remove(screen, false);
        GuiMessage hide(screen, GuiMsg::Hide);
        screen->Message(&hide);
        Pump(screen);
    }
    std::u16string KeyText(const CStdWindow* screen, int i) const { return TextOf(screen->SoftKey(i)); }
};

// The search runs from new to old, so startTime is the later limit, one second past now, and
// endTime is the start of the chosen span. The first argument of the request reaches the memory
// unchanged as the filter.
TEST_F(SearchTest, AnEventSearchAsksTheMemoryAndShowsTheProgress) {
    ToEngine(new evSearchMsg(4, CSearchEngine::kThisMonth));
    EXPECT_EQ(engine->State(), CSearchEngine::ChartState::EventSearch);
    const auto* init = memory.Last<evSearchEventInit>();
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->requester, engine.get());
    EXPECT_EQ(init->startTime, Seconds(2026, 12, 15, 10) + 1);
    EXPECT_EQ(init->endTime, Seconds(2026, 12, 1));
    EXPECT_EQ(init->searchFlag, 0);
    EXPECT_EQ(init->direction, 0);
    EXPECT_EQ(init->filter, 4u);
    const auto* dialog = progress.Last<evProgressDlgInit>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->showSecondLine, 0);
    EXPECT_EQ(std::u16string(dialog->text1), u"Search for data ...");
    EXPECT_EQ(dialog->minimum, 0u);
    EXPECT_EQ(dialog->maximum, 5u);
    EXPECT_EQ(dialog->autoStep, 1);
    EXPECT_EQ(progress.ReceivedIds(), (std::vector<int16_t>{evProgressDlgInit::kId, evProgressDlgShow::kId}));
    // A second request while the search runs changes nothing.
    const size_t sent = memory.ReceivedCount();
    // Both kinds of request are dropped while a search is running; neither the memory nor the
    // progress dialog hears of them.
    ToEngine(new evSearchMsg(1, CSearchEngine::kTotalMemory));
    ToEngine(new evSearchAnalysis(1, CSearchEngine::kTotalMemory));
    EXPECT_EQ(memory.ReceivedCount(), sent);
    EXPECT_EQ(progress.ReceivedCount(), 2u);
    EXPECT_EQ(engine->State(), CSearchEngine::ChartState::EventSearch);
}

TEST_F(SearchTest, SixteenMatchesMakeAPageOfFifteenAndAPageOfOne) {
    ToEngine(new evSearchMsg(0, CSearchEngine::kTotalMemory));
    Matches(16);  // the sixteenth arrives only if the engine asked for it
    // The first request is part of the init event, and each of the matches 1 to 14 makes the
    // engine ask for one more. The fifteenth fills the page and ends the search without asking, so
    // the sixteenth reaches an idle engine and is ignored.
    EXPECT_EQ(Count(memory, evSearchEventNext::kId), 14);
    EXPECT_EQ(results->ResultCount(), 15);
    EXPECT_EQ(engine->State(), CSearchEngine::ChartState::Idle);
    // The progress dialog has to go before the result screen is shown, so the order of the two
    // events matters.
    EXPECT_EQ(manager.ReceivedIds(),
              (std::vector<int16_t>{evGraphicProgressDlgHide::kId, evShowDispSearchResults::kId}));
    EXPECT_EQ(progress.ReceivedIds().back(), evProgressDlgHide::kId);
    ShowScreen(results.get());
    EXPECT_EQ(KeyText(results.get(), 0), u"Esc");
    EXPECT_EQ(KeyText(results.get(), 1), u"Go to...");
    // A full page is enough for "Next" to be offered. The engine has not asked for a sixteenth
    // match and cannot know yet whether there is one.
    EXPECT_EQ(KeyText(results.get(), 2), u"Next");
    EXPECT_EQ(std::u16string(results->Row(0).GetRecord().text), u"Match A");
    // "Next" empties the page at once and the engine continues.
    Key(results.get(), GuiKey::F1 + 2);
    EXPECT_EQ(results->ResultCount(), 0);
    EXPECT_EQ(memory.ReceivedIds().back(), evSearchEventNext::kId);
    EXPECT_EQ(engine->State(), CSearchEngine::ChartState::EventSearch);
    // The match ignored before is sent again, now as the answer to the continued search: index 15
    // is "Match P".
    Matches(1, 15);
    // The end of the memory's data closes a page that is not full. With one row found the page is
    // shown and no message is posted.
    ToEngine(new evNoSearchResults);
    EXPECT_EQ(results->ResultCount(), 1);
    EXPECT_EQ(Count(manager, evShowDispSearchResults::kId), 2);
    ShowScreen(results.get());
    EXPECT_EQ(std::u16string(results->Row(0).GetRecord().text), u"Match P");
    EXPECT_EQ(KeyText(results.get(), 1), u"Go to...");
    // One row is less than a full page, so nothing can follow and the key stays blank.
    EXPECT_EQ(KeyText(results.get(), 2), u"");
    EXPECT_EQ(results->List()->SelectedIndex(), 0);
    EXPECT_TRUE(PostedTexts().empty());
}

// With exactly fifteen matches "Next" is offered but leads nowhere. The continued search then ends
// with the message, and the count of shown result screens stays at the one from the first page.
TEST_F(SearchTest, ExactlyFifteenMatchesThenNextFindsNothing) {
    ToEngine(new evSearchMsg(0, CSearchEngine::kTotalMemory));
    Matches(15);
    ShowScreen(results.get());
    Key(results.get(), GuiKey::F1 + 2);
    ToEngine(new evNoSearchResults);
    EXPECT_EQ(results->ResultCount(), 0);
    EXPECT_EQ(Count(manager, evShowDispSearchResults::kId), 1);
    EXPECT_EQ(PostedTexts(), (std::vector<std::u16string>{u"No data found in memory."}));
    const auto* message = static_cast<const evAddDisplayMsg*>(messages.Received(0));
    EXPECT_EQ(message->msg.msgClass, 3u);
    EXPECT_EQ(message->msg.limit, -1);
}

// This event ends a search just like the end of the data: the three rows already collected are
// kept and shown.
TEST_F(SearchTest, AConfigurationChangeEndsTheSearchWithTheResultsSoFar) {
    ToEngine(new evSearchMsg(0, CSearchEngine::kTotalMemory));
    Matches(3);
    ToEngine(new evNoSearchResults_configIDchanged);
    EXPECT_EQ(results->ResultCount(), 3);
    EXPECT_EQ(manager.ReceivedIds().back(), evShowDispSearchResults::kId);
    EXPECT_EQ(engine->State(), CSearchEngine::ChartState::Idle);
}

TEST_F(SearchTest, WithoutAClockOrAMemoryNoSearchStarts) {
    for (int missing = 0; missing < 2; ++missing) {
        SCOPED_TRACE(missing == 0 ? "no clock" : "no memory");
        // Each pass takes away one partner and puts the other back, so the second pass runs with
        // the clock in place again. The counts of 0 therefore hold over both passes.
        engine->SetClock(missing == 0 ? nullptr : &clock);
        engine->SetMemory(missing == 1 ? nullptr : &memory);
        const size_t posted = messages.ReceivedCount();
        ToEngine(new evSearchMsg(0, CSearchEngine::kTotalMemory));
        ToEngine(new evSearchAnalysis(0, CSearchEngine::kTotalMemory));
        EXPECT_EQ(engine->State(), CSearchEngine::ChartState::Idle);
        EXPECT_EQ(progress.ReceivedCount(), 0u);
        EXPECT_EQ(memory.ReceivedCount(), 0u);
        // Each of the two refused requests posts one message, so the user is told even though no
        // dialog appears.
        EXPECT_EQ(messages.ReceivedCount(), posted + 2);
    }
}

TEST_F(SearchTest, LeavingTheResultsEndsTheMemorysSearch) {
    ToEngine(new evSearchMsg(0, CSearchEngine::kTotalMemory));
    Matches(2);
    ToEngine(new evNoSearchResults);
    ShowScreen(results.get());
    Key(results.get(), GuiKey::Escape);
    EXPECT_EQ(manager.ReceivedIds().back(), evReturnToLastVisualisation::kId);
    // The engine is idle by now, yet the memory is still told to end its search, because it had to
    // stay ready for "Next" until the user left.
    EXPECT_EQ(memory.ReceivedIds().back(), evSearchEventEnd::kId);
    // "Go to..." opens the history at the selected row's time and leaves.
    ShowScreen(results.get());
    // Down moves from the match at 09:00 to the one at 08:59, and that is the time the history is
    // asked for below.
    Key(results.get(), GuiKey::Down, GuiMsg::KeyDown);
    Key(results.get(), GuiKey::F1 + 1);
    const auto* search = manager.Last<evSearchTime>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->time, Seconds(2026, 12, 15, 8, 59));
    EXPECT_EQ(manager.ReceivedIds().back(), evReturnToLastVisualisation::kId);
    // One end event for Escape and one for "Go to...": both ways out close the memory's search.
    EXPECT_EQ(Count(memory, evSearchEventEnd::kId), 2);
    // Hiding empties the page.
    Hide(results.get());
    EXPECT_EQ(results->ResultCount(), 0);
}

TEST_F(SearchTest, ResultRowsHaveNoSymbolColumnAndADateFormatChangeEmptiesThePage) {
    EXPECT_EQ(TextOf(results->Header(0)), u"Search in trace");
    EXPECT_EQ(results->Colors[0], 7);
    TEventEntry e{};
    e.time = Seconds(2026, 12, 15, 9);
    e.detail = 3;
    std::memcpy(e.text, u"Limit 1 exceeded", 16 * sizeof(char16_t));
    // Rows are added directly here, without a search. An entry with an empty text still makes a
    // row, but one with time 0 is refused, so three calls leave two rows.
    results->AddResult(e, nullptr);
    TEventEntry blank{};
    blank.time = Seconds(2026, 12, 15, 8);
    results->AddResult(blank, nullptr);
    TEventEntry noTime{};
    results->AddResult(noTime, nullptr);
    EXPECT_EQ(results->ResultCount(), 2);
    // Without a symbol column the text starts four pixels inside the list and the first separator
    // stays at 0.
    EXPECT_EQ(results->Row(0).TextX(), results->List()->Client.Left + 4);
    EXPECT_EQ(results->Row(0).FirstSeparatorX(), 0);
    ShowScreen(results.get());
    ExpectScreenGolden(tk, "search_results.bmp");
    // The size of the literal includes its terminator, so the new pattern ends correctly whatever
    // stood there before.
    std::memcpy(format.datePattern, u"YYYY-MM-DD", sizeof(u"YYYY-MM-DD"));
    const int16_t before = results->Row(0).TimeX();
    // The new pattern changes the column positions, and the rows shown under the old one are
    // dropped. Row objects remain readable on an empty page, which is why Row(0) can still be
    // asked for its positions.
    results->UpdateColumns();
    EXPECT_EQ(results->ResultCount(), 0);
    EXPECT_NE(results->Row(0).TimeX(), before);
    EXPECT_EQ(results->Row(0).SecondSeparatorX(), results->List()->LastSeparator());
    // The page itself holds the limit too: the sixteenth entry is dropped even when no engine is
    // counting.
    for (int i = 0; i < 16; ++i) results->AddResult(e, nullptr);
    EXPECT_EQ(results->ResultCount(), 15);
}

// ---- analysis search -----------------------------------------------------------------------

TEST_F(SearchTest, AnAnalysisSearchPagesByFifteenAndLoadsThePickedAnalysis) {
    ToEngine(new evSearchAnalysis(2, CSearchEngine::kLast24Hours));
    const auto* init = memory.Last<evSearchAnalysisHeaderInit>();
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->analysisKind, 2u);
    EXPECT_EQ(init->endTime, Seconds(2026, 12, 14, 10));
    EXPECT_EQ(analyses->AnalysisNumber(), 2u);
    // Headers 16 to 20 arrive after the page is full and are ignored, as with events.
    Headers(20);
    EXPECT_EQ(analyses->ResultCount(), 15);
    EXPECT_EQ(manager.ReceivedIds().back(), evShowDispAnalysisSearchResults::kId);
    ShowScreen(analyses.get());
    EXPECT_EQ(KeyText(analyses.get(), 0), u"Esc");
    EXPECT_EQ(KeyText(analyses.get(), 1), u"Go to...");
    EXPECT_EQ(KeyText(analyses.get(), 2), u"Next");
    EXPECT_EQ(std::u16string(analyses->Line(0).LineText()), u"24.12.2005 06:00:00 .. 24.12.2005 18:00:00");
    EXPECT_EQ(analyses->List()->Full, GuiArea(5, 35, 794, 442));
    ExpectScreenGolden(tk, "analysis_search_results.bmp");
    // Down on the last line keeps it; a focus gain after a full page too.
    for (int i = 0; i < 16; ++i) Key(analyses.get(), GuiKey::Down, GuiMsg::KeyDown);
    EXPECT_EQ(analyses->List()->SelectedIndex(), 14);
    GuiMessage gain(analyses.get(), GuiMsg::GainFocus);
    analyses->Message(&gain);
    EXPECT_EQ(analyses->List()->SelectedIndex(), 14);
    // "Next" whose continuation finds three.
    Key(analyses.get(), GuiKey::F1 + 2);
    EXPECT_EQ(analyses->ResultCount(), 0);
    // Numbering starts again, so the new page holds the keys 1000 to 1002 with the markers 1 to 3.
    Headers(3);
    ToEngine(new evNoSearchResults);
    EXPECT_EQ(analyses->ResultCount(), 3);
    ShowScreen(analyses.get());
    EXPECT_EQ(analyses->List()->SelectedIndex(), 0);
    EXPECT_EQ(KeyText(analyses.get(), 2), u"");
    Key(analyses.get(), GuiKey::Up, GuiMsg::KeyDown);
    EXPECT_EQ(analyses->List()->SelectedIndex(), 0);
    // Enter leaves and asks for the analysis of line 1.
    Key(analyses.get(), GuiKey::Down, GuiMsg::KeyDown);
    Key(analyses.get(), GuiKey::Enter);
    EXPECT_EQ(manager.ReceivedIds().back(), evReturnToLastVisualisation::kId);
    const auto* load = memory.Last<evSearchAnalysisInit>();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->startTime, 1001u);
    EXPECT_EQ(load->endTime, 0u);
    EXPECT_EQ(load->searchFlag, 2);  // byte 37 of the header
    EXPECT_EQ(load->analysisKind, 2u);
    // The memory's answer goes to the analysis view first as data, and the manager is then asked
    // to show that view. The engine is idle again afterwards.
    ToEngine(new evSearchResultAnalysis(0, 2, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(analysisView.results, 1);
    const auto* show = manager.Last<evShowSignalAnalysis>();
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->analysisKind, 2u);
    EXPECT_EQ(show->number, 1);
    EXPECT_EQ(engine->State(), CSearchEngine::ChartState::Idle);
}

TEST_F(SearchTest, AHiddenAnalysisPageIsEmptyAndAFailedLoadOffersOnlyEsc) {
    ToEngine(new evSearchAnalysis(0, CSearchEngine::kTotalMemory));
    Headers(4);
    ToEngine(new evNoSearchResults);
    ShowScreen(analyses.get());
    EXPECT_EQ(KeyText(analyses.get(), 2), u"");
    Key(analyses.get(), GuiKey::F1 + 1);  // "Go to..."
    // The page is emptied while the load is still open, so a failed load has no rows to come back
    // to.
    Hide(analyses.get());
    EXPECT_EQ(analyses->ResultCount(), 0);
    EXPECT_EQ(analyses->List()->CountSelectable(), 0);
    // The memory cannot load it: the results come back, empty.
    ToEngine(new evNoSearchResults);
    EXPECT_EQ(manager.ReceivedIds().back(), evShowDispAnalysisSearchResults::kId);
    ShowScreen(analyses.get());
    EXPECT_EQ(KeyText(analyses.get(), 0), u"Esc");
    // "Go to..." needs a row to pick and "Next" needs a full page, so an empty page leaves only
    // "Esc".
    EXPECT_EQ(KeyText(analyses.get(), 1), u"");
    EXPECT_EQ(KeyText(analyses.get(), 2), u"");
    // A search that finds nothing shows no screen but the message.
    const size_t shown = Count(manager, evShowDispAnalysisSearchResults::kId);
    ToEngine(new evSearchAnalysis(0, CSearchEngine::kTotalMemory));
    ToEngine(new evNoSearchResults);
    EXPECT_EQ(Count(manager, evShowDispAnalysisSearchResults::kId), static_cast<int>(shown));
    EXPECT_EQ(PostedTexts().back(), u"No data found in memory.");
}

TEST_F(SearchTest, WithoutAnEngineGoToOnlyLeavesAndNextDoesNothing) {
    analyses->LinkItsCSearchEngine(nullptr);
    results->LinkItsCSearchEngine(nullptr);
    // Unlinking from the screen's side has also cleared the engine's pointer to the screen.
    EXPECT_EQ(engine->GetItsCDispAnalysisSearchResults(), nullptr);
    TAnalysisHeader h{};
    // Fifteen rows make the page full, so the key press below meets an offered "Next". Without an
    // engine to continue the search the page must stay as it is and not be emptied.
    for (int i = 0; i < 15; ++i) analyses->AddResult(static_cast<uint64_t>(i), &h);
    ShowScreen(analyses.get());
    Key(analyses.get(), GuiKey::F1 + 2);
    EXPECT_EQ(analyses->ResultCount(), 15);
    Key(analyses.get(), GuiKey::F1 + 1);
    EXPECT_EQ(manager.ReceivedIds().back(), evReturnToLastVisualisation::kId);
    EXPECT_EQ(memory.ReceivedCount(), 0u);
}

TEST_F(SearchTest, HeadersWithExtremeTimesStayWithinTheLine) {
    // The smallest and the largest time are tried at both ends, which also covers a start that
    // lies after its end.
    struct Case {
        uint64_t start, end;
    } cases[] = {{0, std::numeric_limits<uint64_t>::max()}, {std::numeric_limits<uint64_t>::max(), 0}};
    for (const Case& c : cases) {
        TAnalysisHeader h{};
        h.start = c.start;
        h.end = c.end;
        analyses->AddResult(7, &h);
    }
    for (int i = 0; i < 2; ++i) {
        const std::u16string line = analyses->Line(i).LineText();
        // Strictly less, so that the terminator still fits into the line. Finding the separator
        // shows that the second time was not lost to an overlong first one.
        EXPECT_LT(line.size(), size_t{CAnalysisSearchItem::kLineUnits});
        EXPECT_NE(line.find(u" .. "), std::u16string::npos);
    }
    const TAnalysisHeader blank{};
    // Two rows are already there, so only 13 of these 20 fit. Unlike the event page, this one
    // accepts entries whose times are 0.
    for (int i = 0; i < 20; ++i) analyses->AddResult(7, &blank);
    EXPECT_EQ(analyses->ResultCount(), 15);
}

}  // namespace

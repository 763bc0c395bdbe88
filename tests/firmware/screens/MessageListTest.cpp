// The message list and its lines: the text breaking, the header, the list's
// window, adding and merging, timeouts, confirmations with logging, limits
// and logins, the persistent block over restarts and bad slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CMessageItem.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/IConfirmationLogin.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "firmware/screens/TVarMessages.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/SRAMImage.hpp"
#include "support/StoreTrace.hpp"

namespace {

TDisplayMsg Record(const std::u16string& text, uint32_t kind = 3, uint32_t seconds = 0, uint8_t confirm = 0,
                   int16_t limit = -1, double time = 0.0, const char16_t* code = u"") {
    // The braces zero the whole record, which ends text and code and fills the unused places with
    // zeros. Tests that compare records byte by byte depend on that.
    TDisplayMsg m{};
    m.time = time;
    m.msgClass = kind;
    m.seconds = seconds;
    m.confirm = confirm;
    m.limit = limit;
    // Text is cut at 120 characters and code at 4, which leaves the last place of each field for
    // the terminator.
    for (size_t i = 0; i < text.size() && i < 120; ++i) m.text[i] = text[i];
    for (size_t i = 0; i < 4 && code[i]; ++i) m.code[i] = code[i];
    return m;
}

// Widths are measured with the real font, so the expected limits and breaks below move along if
// the font changes.
int Width(const std::u16string& text) { return GuiThing::Screen()->TextWidth(text.c_str(), &FontText26, -1); }

// ---- the line ------------------------------------------------------------------------

class MessageItemTest : public ScreenTest {
protected:
    CMessageItem item;
    MessageItemTest() {
        // The three areas are for one, two and three lines of text; each further line adds 26
        // pixels, giving heights of 55, 81 and 107.
        item.SetSizes(GuiArea(0, 0, 607, 54), GuiArea(0, 0, 607, 80), GuiArea(0, 0, 607, 106));
        item.SetFormatBlock(&format);
    }
    // A text of characters c that is exactly w pixels wide or, when that
    // cannot be, the widest below.
    static std::u16string Filled(char16_t c, int w) {
        // The loop stops before the first character that would pass w, so the result is empty if
        // even one doesn't fit.
        std::u16string text;
        while (Width(text + c) <= w) text += c;
        return text;
    }
};

TEST_F(MessageItemTest, ColumnsFollowTheFirstSize) {
    // Of the 608 pixels of the area, 16 and the width of a hyphen are kept free. The code column
    // then lies one "M999" to the left of that limit.
    EXPECT_EQ(item.TextWidthLimit(), 608 - 16 - Width(u"-"));
    EXPECT_EQ(item.CodeColumn(), item.TextWidthLimit() - Width(u"M999"));
    EXPECT_EQ(item.Full, GuiArea(0, 0, 607, 54));
}

TEST_F(MessageItemTest, BreakText) {
    const int limit = item.TextWidthLimit();
    // "i" is narrow: build texts at and just past the limit from it.
    std::u16string exact;
    while (Width(exact + u"i") <= limit) exact += u"i";
    // Whether a row of "i" can hit the limit exactly depends on the font. If not, exact is the
    // widest text below it, the cases still hold, and the test only logs the difference.
    const bool exactHits = Width(exact) == limit;
    // The word is just under twice the limit wide and still needs three lines, because a line cut
    // inside a word stays narrower than the limit.
    const std::u16string word = Filled(u'm', limit * 2);  // no break character
    // Room for the feed and two more characters is left, so the line feed falls shortly before the
    // limit. The text is then made longer than the limit, since a text that fits isn't broken at
    // its line feed ("Two\nparts" above takes one line).
    std::u16string withFeed = Filled(u'm', limit - Width(u"\nxx"));
    const size_t feedAt = withFeed.size();
    withFeed += u"\nmmmm mmmm";
    while (Width(withFeed) <= limit) withFeed += u"m";
    const struct {
        const char* name;
        std::u16string text;
        int lines;
    } cases[] = {
        {"short", u"Short text", 1},
        {"short with a line feed", u"Two\nparts", 1},
        {"as wide as the limit", exact, 1},
        {"one pixel more", exact + u"i", 2},
        {"long word", word, 3},
        {"line feed near the limit", withFeed, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        item.SetMessage(Record(c.text), 45000.0, false);
        EXPECT_EQ(item.LineCount(), c.lines);
        EXPECT_EQ(item.Full.Height(), c.lines == 1 ? 55 : c.lines == 2 ? 81 : 107);
    }
    if (!exactHits) GTEST_LOG_(INFO) << "no text of \"i\" is exactly as wide as the limit";

    // A word without break characters is cut after the characters that fit.
    item.SetMessage(Record(word), 45000.0, false);
    const std::u16string first = word.substr(0, item.FirstBreak());
    // A cut line must be strictly narrower than the limit, whereas an uncut text may be as wide as
    // the limit. With one character more it would reach the limit, so the cut is as late as it can
    // be.
    EXPECT_LT(Width(first), limit);
    EXPECT_GE(Width(word.substr(0, item.FirstBreak() + 1)), limit);
    // The line feed near the limit is the break and stays on the first line.
    item.SetMessage(Record(withFeed), 45000.0, false);
    // FirstBreak is the index of the first character of the second line, hence one past the line
    // feed.
    EXPECT_EQ(item.FirstBreak(), static_cast<int16_t>(feedAt + 1));
    // Breaks at a space keep the space at the end of the first line.
    std::u16string spaced;
    while (Width(spaced) <= limit) spaced += u"word ";
    item.SetMessage(Record(spaced), 45000.0, false);
    EXPECT_EQ(spaced[item.FirstBreak() - 1], u' ');
    // Only the part before the space has to fit; the space itself may hang over the limit, as it
    // shows nothing.
    EXPECT_LE(Width(spaced.substr(0, item.FirstBreak() - 1)), limit);
}

TEST_F(MessageItemTest, TimeHeaderAgeAndTerminators) {
    const double when = EncodeDateDays(2026, 12, 15) + EncodeTimeDays(3, 4, 5, 0);
    item.SetMessage(Record(u"Arrived", 0), when, false);
    EXPECT_EQ(item.GetRecord().time, when);  // 0.0 takes the time of adding
    EXPECT_EQ(std::u16string(item.HeaderText()), u"15.12.2026 03:04:05: Error");
    // A time other than 0.0 is kept as it is, so a message that was stored earlier doesn't take
    // the time of its reloading.
    item.SetMessage(Record(u"Restored", 7, 0, 0, -1, EncodeDateDays(2026, 1, 2)), when, false);
    EXPECT_EQ(std::u16string(item.HeaderText()), u"02.01.2026 00:00:00");  // kind 7: no kind
    const std::u16string kinds[] = {u"Error", u"Confirmation", u"Warning", u"Information"};
    for (uint32_t kind = 0; kind < 4; ++kind) {
        item.SetMessage(Record(u"x", kind), when, false);
        EXPECT_EQ(std::u16string(item.HeaderText()), u"15.12.2026 03:04:05: " + kinds[kind]);
    }

    // A timeout of 10 is over when the age exceeds it: at age 10 the line is still valid, at 11 it
    // has expired.
    item.SetMessage(Record(u"Aging", 3, 10), when, false);
    for (int i = 0; i < 10; ++i) item.IncrementAge();
    EXPECT_FALSE(item.IsExpired());
    item.IncrementAge();
    EXPECT_TRUE(item.IsExpired());
    // The age stays at its maximum instead of wrapping round, which would make an old message
    // young again.
    item.SetAge(CMessageItem::kMaxAge);
    item.IncrementAge();
    EXPECT_EQ(item.Age(), CMessageItem::kMaxAge);

    // Texts and codes that fill their fields are ended within them.
    TDisplayMsg full = Record(u"");
    // Every place is filled, the last one included, so the record has no terminator at all.
    // SetMessage must put one in the last place, which leaves 120 characters of text and 4 of
    // code.
    std::fill(std::begin(full.text), std::end(full.text), u'x');
    std::fill(std::begin(full.code), std::end(full.code), u'C');
    item.SetMessage(full, when, false);
    EXPECT_EQ(std::u16string(item.GetRecord().text), std::u16string(120, u'x'));
    EXPECT_EQ(std::u16string(item.GetRecord().code), u"CCCC");
}

// ---- the list ------------------------------------------------------------------------

class FakeLogin : public IConfirmationLogin {
public:
    std::vector<std::u16string> built;
    CMessages* list = nullptr;
    void BuildDialog(const char16_t* userId, uint8_t mode) override {
        // Each request is kept as user id, slash and mode, so one string checks both arguments.
        // The mode has to be a single digit for this.
        built.push_back(std::u16string(userId) + u"/" + static_cast<char16_t>(u'0' + mode));
    }
    void SetMessageList(CMessages* value) override { list = value; }
};

// The image outlives the store and the list, and that makes a restart possible: Make drops both
// and builds new ones over the same bytes. Tests post records as events, let time pass with
// Seconds and confirm with Ok or OkAll, then compare the lines on display with the used flags in
// the block and with what the fakes received.
class MessageListTest : public ScreenTest {
protected:
    std::vector<uint8_t> image = std::vector<uint8_t>(64 * 1024, 0);
    std::unique_ptr<CSRAMMgr> store;
    FakeClock clock;
    FakeMeasurement measurement;
    FakeGraphicSysMgr manager;
    FakeEventList eventList;
    FakeLogin login;
    CBasicWindow* screen = nullptr;
    CBasicWindow* visualisation = nullptr;
    std::unique_ptr<CMessages> list;

    MessageListTest() {
        clock.now = EncodeDateDays(2026, 12, 15) + EncodeTimeDays(10, 0, 0, 0);
        screen = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0);
        tk.pm->Add(screen, true);
        visualisation = screen;
    }
    ~MessageListTest() override {
        Stop();
        tk.Drain();
        tk.pm->Remove(screen, false);
        delete screen;
        // The manager is set globally, so it is cleared here; otherwise the next test would find a
        // pointer to a destroyed store.
        SetSRAMMgr(nullptr);
    }
    void Stop() {
        if (!list) return;
        Pump(list.get());
        // The list goes first, because its block lies in the memory of the store.
        list.reset();
        store.reset();
    }
    // A new store over the same memory and a new list: a restart.
    CMessages& Make(bool restore = true) {
        Stop();
        // The global pointer still names the store that Stop has just destroyed, so it is cleared
        // before the new one is built.
        SetSRAMMgr(nullptr);
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        SetSRAMMgr(store.get());
        list = std::make_unique<CMessages>(10, 30, 672, 360, GuiFrame::Thick, &format, &visualisation, 0, nullptr,
                                           store.get());
        // Clock, measurement and login are linked before StartBehaviour and Restore, so the list
        // has its partners before it handles its first event.
        list->LinkItsIGraphicSysMgr(&manager);
        list->SetClock(&clock);
        list->SetMeasurement(&measurement);
        list->LinkLogin(&login);
        list->StartBehaviour();
        Pump(list.get());
        // With restore false the stored messages stay unread. Tests use this to begin with an
        // empty list or to write the block by hand.
        if (restore) list->Restore();
        return *list;
    }
    void Start(bool loginRequired = false, uint32_t option = 1, bool merge = false, bool log = true) {
        list->Start(loginRequired, option, merge, log);
        Pump(list.get());
    }
    void Post(const TDisplayMsg& m) { Send(list.get(), new evAddDisplayMsg(m)); }
    void Seconds(int n) {
        // Ten ticks make a second. They are sent one at a time, so timeouts fall due as they would
        // in operation.
        for (int i = 0; i < n * 10; ++i) Tick(list.get(), 1);
    }
    bool Shown() const { return list->Parent() == tk.pm; }
    // The pending texts in list order.
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        for (GuiThing* t = list->List()->FirstChild(); t; t = t->Next())
            if (!t->HasStatus(GuiStatus::NonClient)) texts.push_back(static_cast<CMessageItem*>(t)->GetRecord().text);
        return texts;
    }
    void Select(int indexInList) { list->List()->SelectIndex(indexInList); }
    // The button's signal first passes through the window queue and may then raise an event for
    // the list, so Drain has to come before Pump.
    void Ok() {
        list->OkButton()->SendSignal(4);
        tk.Drain();
        Pump(list.get());
    }
    void OkAll() {
        // Confirming all goes through the second soft key, which acts on KeyUp.
        GuiMessage key = KeyMessage(GuiKey::F1 + 1, 0, GuiMsg::KeyUp);
        key.Target = list.get();
        list->Message(&key);
        Pump(list.get());
    }
    // The block begins with one flag byte for each of its 50 slots, so the slot number is also the
    // byte offset.
    uint8_t UsedFlag(int slot) const { return list->Block()[slot]; }
    int UsedCount() const {
        int n = 0;
        for (int i = 0; i < 50; ++i) n += UsedFlag(i) ? 1 : 0;
        return n;
    }
    std::vector<std::u16string> LoggedTexts() const {
        std::vector<std::u16string> texts;
        // Other events may be among those received, so the cast picks out the log entries and
        // skips the rest.
        for (size_t i = 0; i < eventList.ReceivedCount(); ++i)
            if (const auto* e = dynamic_cast<const evAddEvent*>(eventList.Received(i))) texts.push_back(e->entry.text);
        return texts;
    }
};

TEST_F(MessageListTest, WindowGeometryAndLook) {
    Make();
    EXPECT_EQ(list->Full.Width(), 672);
    EXPECT_EQ(list->Full.Height(), 319);
    // The window is centred, whatever position it was given: (800 - 672) / 2 is 64, and (480 -
    // 319) / 2 is 80 rounded down. The asked 10 and 30 don't count. The height shrinks from 360 to
    // 319 so that the list holds whole rows of 55 pixels.
    EXPECT_EQ(list->Full.Left, 64);
    EXPECT_EQ(list->Full.Top, 80);
    EXPECT_EQ(list->List()->Client.Height() % 55, 0);
    EXPECT_EQ(TextOf(list->Header()), u"Event Message");
    EXPECT_EQ(list->Header()->Colors[0], 4);
    EXPECT_EQ(list->Header()->Colors[2], 15);
    EXPECT_EQ(list->OkButton()->Full.Bottom + 8, list->Client.Bottom);
}

TEST_F(MessageListTest, PostedBeforeTheStartShowsAtTheStart) {
    Make();
    // Without Start the list takes in messages but stays off the display; Start then shows what
    // has been collected.
    Post(Record(u"Early"));
    EXPECT_EQ(list->State(), CMessages::ChartState::Collecting);
    EXPECT_FALSE(Shown());
    Start();
    EXPECT_EQ(list->State(), CMessages::ChartState::Shown);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Early"});
    EXPECT_EQ(manager.Last<evMessageShow>() != nullptr, true);
}

TEST_F(MessageListTest, NewMessagesAtTheBottomRowsAlternate) {
    Make();
    Start();
    EXPECT_EQ(list->State(), CMessages::ChartState::Hidden);
    Post(Record(u"One"));
    EXPECT_TRUE(Shown());
    Post(Record(u"Two"));
    Post(Record(u"Three"));
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"One", u"Two", u"Three"}));
    // Only client rows are counted, so that a NonClient child between them can't upset the
    // alternation of 15 and 159.
    int k = 0;
    for (GuiThing* t = list->List()->FirstChild(); t; t = t->Next())
        if (!t->HasStatus(GuiStatus::NonClient)) {
            EXPECT_EQ(t->Colors[0], k++ % 2 ? 159 : 15);
        }
    // The focus puts "OK, all" on soft key 2 of the screen.
    GuiMessage focus(list.get(), GuiMsg::GainFocus);
    list->Message(&focus);
    EXPECT_EQ(screen->SoftKeyCode(1), 1010);
    EXPECT_EQ(TextOf(screen->SoftKey(1)), u"OK, all");
    EXPECT_EQ(screen->SoftKeyCode(0), 0);
    EXPECT_EQ(screen->SoftKeyCode(3), 0);
}

TEST_F(MessageListTest, MergeDuplicates) {
    const struct {
        bool merge;
        std::vector<std::u16string> texts;
    } cases[] = {{true, {u"B", u"C"}}, {false, {u"B", u"C", u"C"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.merge ? "merge" : "no merge");
        Make(false);
        // The second case runs over the image of the first, whose messages are still stored there,
        // so they are cleared before counting.
        list->RemoveAll(true);
        Start(false, 1, c.merge);
        Post(Record(u"A"));
        Post(Record(u"B"));
        Post(Record(u"C"));
        // Slot 0 becomes free, before the pending duplicate's slot 2: the
        // duplicate is still found.
        Select(0);
        Ok();
        // An hour passes, so the two times differ. When merged, the line that is already there
        // takes the new time; when not, a new line carries it.
        clock.now = clock.now + 1.0 / 24;
        Post(Record(u"C"));
        EXPECT_EQ(Texts(), c.texts);
        const auto* last = static_cast<CMessageItem*>(list->List()->GetItem(static_cast<int32_t>(c.texts.size()) - 1));
        EXPECT_DOUBLE_EQ(last->GetRecord().time, clock.now.load());
        // A merged message must not take a second slot, or it would come back twice after a
        // restart.
        EXPECT_EQ(UsedCount(), static_cast<int>(c.texts.size()));
    }
}

TEST_F(MessageListTest, TimeoutRemovesAtTheEleventhTick) {
    Make();
    Start();
    Post(Record(u"Goes", 3, 10));
    // The message on display has already sent events, so these are dropped; the hide event found
    // below then comes from the timeout.
    manager.ClearReceived();
    Seconds(10);
    EXPECT_EQ(Texts().size(), 1u);
    // The eleventh second takes the age from 10 to 11, past the timeout. With the last message
    // gone the window hides as well.
    Seconds(1);
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(Shown());
    EXPECT_EQ(list->State(), CMessages::ChartState::Hidden);
    EXPECT_NE(manager.Last<evMessageHide>(), nullptr);
    EXPECT_EQ(UsedCount(), 0);
    // Ages advance only while shown.
    EXPECT_TRUE(LoggedTexts().empty());
}

TEST_F(MessageListTest, ConfirmSelectedAndAllWithLog) {
    format.language = vt::params::kCzech;  // the log takes the second language: English
    Make();
    Start();
    // Only messages with the confirm flag are logged when they are confirmed. The plain one
    // between the two flagged ones leaves the list without an entry.
    Post(Record(u"First", 0, 0, 1));
    Post(Record(u"Second plain"));
    Post(Record(u"A third message whose text is longer than forty characters", 2, 0, 1));
    Select(0);
    Ok();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Second plain",
                                                    u"A third message whose text is longer than forty characters"}));
    EXPECT_EQ(LoggedTexts(), std::vector<std::u16string>{u"OK: First"});
    const auto* entry = dynamic_cast<const evAddEvent*>(eventList.Received(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->entry.eventClass, 9u);
    EXPECT_TRUE(Shown());
    OkAll();
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(Shown());
    EXPECT_EQ(LoggedTexts().size(), 2u);
    // The whole entry is cut to 40 characters: "OK: " takes 4, which leaves 36 of the message,
    // ending with "longer".
    EXPECT_EQ(LoggedTexts()[1], u"OK: A third message whose text is longer");
    EXPECT_EQ(UsedCount(), 0);
}

TEST_F(MessageListTest, NothingSelectedRemovesNothing) {
    Make();
    Start();
    Post(Record(u"Stays"));
    list->List()->SetSelected(nullptr);
    // Confirm is called directly to see its result: false says that nothing was removed.
    EXPECT_FALSE(list->Confirm(false, nullptr, nullptr));
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(MessageListTest, LimitConfirmationOnlyForTheLastOfItsNumber) {
    Make();
    Start();
    Post(Record(u"Limit 3 high", 2, 0, 1, 3));
    Post(Record(u"Limit 3 again", 2, 0, 1, 3));
    Post(Record(u"Limit 500", 2, 0, 1, 500));
    // Another message with limit 3 is still pending after this one goes, so the measurement isn't
    // told yet. The next Ok removes the last of that number and reports 3. The selection can stay
    // at 0, because the remaining lines move up.
    Select(0);
    Ok();
    EXPECT_EQ(measurement.Last<evLimitMsgConfirmed>(), nullptr);
    Select(0);
    Ok();
    ASSERT_NE(measurement.Last<evLimitMsgConfirmed>(), nullptr);
    EXPECT_EQ(measurement.Last<evLimitMsgConfirmed>()->limit, 3);
    measurement.ClearReceived();
    Select(0);
    Ok();  // a limit number outside 0-99 never reaches the measurement
    EXPECT_EQ(measurement.ReceivedCount(), 0u);
}

TEST_F(MessageListTest, ConfirmAllWithLogin) {
    for (uint32_t option : {1u, 2u}) {
        SCOPED_TRACE("option " + std::to_string(option));
        // The image is shared by both options, so the list, the logins and what the fakes recorded
        // are all emptied before the second one.
        Make(false);
        list->RemoveAll(true);
        login.built.clear();
        eventList.ClearReceived();
        manager.calls.Clear();
        Start(true, option);
        Post(Record(u"Flagged", 1, 0, 1));
        Post(Record(u"Plain"));
        // One flagged message among the pending ones is enough to ask for a login, and until it is
        // answered nothing is removed.
        OkAll();
        EXPECT_EQ(list->State(), CMessages::ChartState::AwaitingLogin);
        // One dialog was built, with mode 2, the mode used for confirming all.
        EXPECT_EQ(login.built, std::vector<std::u16string>{u"/2"});
        EXPECT_EQ(manager.calls.Count("SetFocusHeld(1)"), 1u);
        // Escape returns with everything pending.
        Send(list.get(), new evEscape);
        EXPECT_EQ(list->State(), CMessages::ChartState::Shown);
        EXPECT_EQ(Texts().size(), 2u);
        OkAll();
        // The answer of the login completes the request that was waiting: all messages go, and
        // only the flagged one is logged, under this user.
        Send(list.get(), new evMessageConfirm(u"op7", u"Otto Operator"));
        EXPECT_EQ(list->State(), CMessages::ChartState::Hidden);
        EXPECT_TRUE(Texts().empty());
        // The user isn't kept after confirming all, so a later confirmation has to ask again.
        EXPECT_FALSE(list->IsUserKnown());
        ASSERT_EQ(LoggedTexts(), std::vector<std::u16string>{u"OK: Flagged"});
        const auto* entry = dynamic_cast<const evAddEvent*>(eventList.Received(0));
        // The event carries the user in 16-bit characters, while the log entry stores plain char
        // strings, hence the comparison with STREQ.
        EXPECT_STREQ(entry->entry.userId, "op7");
        EXPECT_STREQ(entry->entry.userName, "Otto Operator");
    }
}

TEST_F(MessageListTest, SingleConfirmationKeepsTheUserUntilIdle) {
    Make();
    Start(true, 1);
    Post(Record(u"Flag 1", 1, 0, 1));
    Post(Record(u"Flag 2", 1, 0, 1));
    Post(Record(u"Flag 3", 1, 0, 1));
    Select(0);
    Ok();
    ASSERT_EQ(list->State(), CMessages::ChartState::AwaitingLogin);
    Send(list.get(), new evMessageConfirm(u"op7", u"Otto"));
    EXPECT_EQ(list->State(), CMessages::ChartState::Shown);
    EXPECT_TRUE(list->IsUserKnown());
    EXPECT_EQ(std::u16string(list->RememberedUserId()), u"op7");
    Select(0);
    Ok();  // no login: the user is remembered
    EXPECT_EQ(list->State(), CMessages::ChartState::Shown);
    // The count is still 1: the second confirmation used the remembered user and built no dialog.
    EXPECT_EQ(login.built.size(), 1u);
    EXPECT_EQ(LoggedTexts().size(), 2u);
    // 121 ticks without a confirmation forget the user.
    Seconds(120);
    EXPECT_TRUE(list->IsUserKnown());
    Seconds(1);
    EXPECT_FALSE(list->IsUserKnown());
    Select(0);
    Ok();
    EXPECT_EQ(list->State(), CMessages::ChartState::AwaitingLogin);
    Send(list.get(), new evEscape);
}

TEST_F(MessageListTest, TestModeDiscardsAndFullListDrops) {
    Make();
    Start();
    Send(list.get(), new evSetTestModeOn);
    Post(Record(u"Discarded"));
    EXPECT_TRUE(Texts().empty());
    Send(list.get(), new evSetTestModeOff);
    // One message more than there are slots. The last one is dropped and nothing pending is pushed
    // out for it. The texts all differ, for example "MAa" for 0 and "MAb" for 26.
    for (int i = 0; i < 51; ++i) {
        const std::u16string text = {u'M', static_cast<char16_t>(u'A' + i % 26), static_cast<char16_t>(u'a' + i / 26)};
        Post(Record(text));
    }
    EXPECT_EQ(Texts().size(), 50u);
    EXPECT_EQ(UsedCount(), 50);
    // Without a clock nothing is added.
    list->SetClock(nullptr);
    // The full list is emptied first, so that the next message can only be refused for the missing
    // clock and not for lack of room.
    list->RemoveAll(true);
    Post(Record(u"No clock"));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(MessageListTest, A120CharacterTextIsKeptWhole) {
    Make();
    Start();
    // 120 characters is the longest text a record holds, as the place after them is needed for the
    // terminator.
    const std::u16string text(120, u'w');
    Post(Record(text));
    EXPECT_EQ(Texts(), std::vector<std::u16string>{text});
}

TEST_F(MessageListTest, RestartBringsThePendingMessagesBackOrderedByTime) {
    Make();
    Start();
    const double t = clock.now;
    // Shuffled times, with free slots between.
    const double offsets[] = {5, 1, 4, 2, 3};
    // The offsets are hours, as a day is 1.0. The "gone" messages take every second slot and are
    // confirmed below, so the five that stay lie in slots 0, 2, 4, 6 and 8, out of time order.
    for (double offset : offsets) {
        const std::u16string text = u"At " + std::u16string(1, static_cast<char16_t>(u'0' + static_cast<int>(offset)));
        Post(Record(text, 3, 0, 0, -1, t + offset / 24));
        Post(Record(u"gone"));
    }
    while (true) {
        // The texts are read anew each time round, because each confirmation shifts the positions.
        // The loop ends when no "gone" is found.
        const std::vector<std::u16string> texts = Texts();
        const auto it = std::find(texts.begin(), texts.end(), u"gone");
        if (it == texts.end()) break;
        Select(static_cast<int>(it - texts.begin()));
        Ok();
    }
    // This copy is taken before the restart because Make destroys the list that Block points into.
    const std::vector<uint8_t> block(list->Block(), list->Block() + sizeof(TVarMessages));
    Make();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"At 1", u"At 2", u"At 3", u"At 4", u"At 5"}));
    Start();
    EXPECT_EQ(list->State(), CMessages::ChartState::Shown);
    EXPECT_TRUE(Shown());
    // The order is the list's: every slot stays where it was.
    EXPECT_EQ(std::vector<uint8_t>(list->Block(), list->Block() + sizeof(TVarMessages)), block);
    EXPECT_EQ(UsedCount(), 5);
}

TEST_F(MessageListTest, RestoreOverBadSlots) {
    // The list lays out its block in the image once. Stop then lets go of it, so that the store
    // below is the only one working on these bytes.
    Make(false);
    Stop();
    // Write the block by hand: good, unknown used flag, NaN time, unterminated
    // texts, kind 9, a limit of 500, and a slot with garbage but not used.
    {
        CSRAMMgr raw(std::make_unique<SRAMImage>(image));
        uint8_t* data = nullptr;
        ASSERT_EQ(raw.AllocSRAMVar(TVarMessages::kKey, sizeof(TVarMessages), &data), 0);
        auto put = [&](int slot, uint8_t used, const TDisplayMsg& m) {
            data[slot] = used;
            // The records start at byte 56, after the 50 flags, and are 280 bytes apart. They are
            // written past the list's own checks on purpose.
            std::memcpy(data + 56 + 280 * slot, &m, sizeof m);
        };
        const double t = EncodeDateDays(2026, 1, 1);
        put(3, 1, Record(u"Good late", 3, 0, 0, -1, t + 2));
        put(7, 7, Record(u"Bad flag", 3, 0, 0, -1, t + 1));
        // NaN compares false with every number, so such a message has no place in an order by time
        // and is dropped.
        put(9, 1, Record(u"NaN time", 3, 0, 0, -1, std::numeric_limits<double>::quiet_NaN()));
        // Wrong kind, limit and missing terminators don't cost this message its place: its text is
        // ended on loading, and its time sorts it before "Good late".
        TDisplayMsg wild = Record(u"", 9, 0, 1, 500, t + 1);
        std::fill(std::begin(wild.text), std::end(wild.text), u'z');
        std::fill(std::begin(wild.code), std::end(wild.code), u'Q');
        put(20, 1, wild);
        put(30, 0, Record(u"Not used", 3, 0, 0, -1, std::numeric_limits<double>::infinity()));
    }
    Make();
    const std::vector<std::u16string> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::u16string(120, u'z'));
    EXPECT_EQ(texts[1], u"Good late");
    // The flags of the dropped slots are cleared too, among them the 7, as UsedCount counts every
    // flag that isn't 0.
    EXPECT_EQ(UsedCount(), 2);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(UsedFlag(i) == 1, list->Line(i).IsUsed()) << i;
    EXPECT_EQ(std::u16string(list->Line(20).GetRecord().code), u"QQQQ");
    Start();
    tk.PaintAll();  // draws the lines: nothing is read past their fields (ASan)
    // Confirming the wild one sends nothing to the measurement.
    Select(0);
    Ok();
    EXPECT_EQ(measurement.ReceivedCount(), 0u);
    // A restart with the cleaned block loads the same and nothing else.
    Make();
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Good late"});
}

// A kill between any two stores of a line leaving the list, confirmed or
// timed out: the next start shows the other messages as they were and the
// one that left whole or not at all.
TEST_F(MessageListTest, AKilledRemovalShowsTheMessageWholeOrNotAtAll) {
    const double t = EncodeDateDays(2026, 12, 15);
    const TDisplayMsg first = Record(u"Boiler pressure low", 1, 0, 1, 7, t + 1.0 / 24, u"F101");
    const TDisplayMsg third = Record(u"Paper roll replaced", 3, 0, 0, -1, t + 3.0 / 24, u"I303");
    const struct {
        const char* how;
        uint32_t seconds;  // of the message that leaves
    } cases[] = {{"confirmed with OK", 0}, {"timed out", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The second case starts from empty memory, so nothing stored in the first can come back.
        std::fill(image.begin(), image.end(), 0);
        // All three messages have a time of their own, so the list stores them unchanged and they
        // can be compared byte by byte further down.
        const TDisplayMsg leaving = Record(u"Relay 4 switched on", 2, c.seconds, 0, 12, t + 2.0 / 24, u"W202");
        Make();
        Start();
        for (const TDisplayMsg& m : {first, leaving, third}) Post(m);
        Select(1);
        // For the timed-out case the message is brought to age 1, where it is still valid. The
        // second that removes it then falls inside the recording.
        Seconds(static_cast<int>(c.seconds));
        ASSERT_EQ(Texts().size(), 3u);
        // The offset is kept instead of the pointer, because every restart builds a new list while
        // the image stays the same.
        const size_t at = static_cast<size_t>(list->Block() - image.data());
        // Records the writes to the block while the line leaves, together with the bytes before
        // them, so that every state in between can be rebuilt.
        const vt::test::StoreTrace trace = vt::test::StoreTrace::Capture(image.data() + at, sizeof(TVarMessages), [&] {
            if (c.seconds == 0)
                Ok();
            else
                Seconds(1);
        });
        ASSERT_TRUE(trace.Complete());
        ASSERT_EQ(Texts(), (std::vector<std::u16string>{first.text, third.text}));
        Stop();
        // k counts the writes that were done before the kill, from 0 (nothing written) to Count
        // (all written).
        for (size_t k = 0; k <= trace.Count(); ++k) {
            // Each round begins with the bytes from before the removal, since the restart of the
            // round before may have changed them.
            std::copy(trace.Before().begin(), trace.Before().end(), image.begin() + static_cast<std::ptrdiff_t>(at));
            trace.Apply(image.data() + at, 0, k);
            Make();
            bool whole = true;
            for (GuiThing* item = list->List()->FirstChild(); item; item = item->Next()) {
                if (item->HasStatus(GuiStatus::NonClient)) continue;
                const TDisplayMsg& shown = static_cast<CMessageItem*>(item)->GetRecord();
                bool known = false;
                // The records are compared whole, so a half-cleared message fails even if its text
                // still reads correctly.
                for (const TDisplayMsg& m : {first, leaving, third})
                    known = known || std::memcmp(&shown, &m, sizeof m) == 0;
                whole = whole && known;
            }
            const std::vector<std::u16string> texts = Texts();
            // Two lists are allowed: all three messages, or the first and third. Anything else
            // means that the removal touched a neighbour or lost the order.
            EXPECT_TRUE(whole && (texts == std::vector<std::u16string>{first.text, leaving.text, third.text} ||
                                  texts == std::vector<std::u16string>{first.text, third.text}))
                << "after " << k << " of " << trace.Count() << " stores: " << texts.size() << " lines";
        }
    }
}

// A kill between any two stores of the start that loads a block of messages
// out of time order, with free and damaged slots between them: the next
// start shows every pending message once, oldest first.
TEST_F(MessageListTest, AKilledRestoreShowsEveryPendingMessageOnce) {
    Make(false);
    Stop();
    const double t = EncodeDateDays(2026, 1, 1);
    const std::u16string longText(120, u'z');
    {
        CSRAMMgr raw(std::make_unique<SRAMImage>(image));
        uint8_t* data = nullptr;
        ASSERT_EQ(raw.AllocSRAMVar(TVarMessages::kKey, sizeof(TVarMessages), &data), 0);
        auto put = [&](int slot, uint8_t used, const TDisplayMsg& m) {
            data[slot] = used;
            std::memcpy(data + 56 + 280 * slot, &m, sizeof m);
        };
        TDisplayMsg unterminated = Record(longText, 3, 0, 0, -1, t + 4);
        // One more character overwrites the terminator. On loading, the last place is ended again,
        // so the 120 characters of longText are expected.
        unterminated.text[120] = u'z';
        put(0, 1, Record(u"Third", 3, 0, 0, -1, t + 3));
        put(2, 1, Record(u"First", 3, 0, 0, -1, t + 1));
        put(3, 7, Record(u"Bad flag", 3, 0, 0, -1, t + 2));
        put(4, 1, unterminated);
        put(5, 1, Record(u"Second", 3, 0, 0, -1, t + 2));
        put(6, 1, Record(u"NaN time", 3, 0, 0, -1, std::numeric_limits<double>::quiet_NaN()));
        put(9, 1, Record(u"Fifth", 3, 0, 0, -1, t + 5));
    }
    // By time the slots come out as 2, 5, 0, 4 and 9. Slots 3 and 6, with the bad flag and the NaN
    // time, are missing.
    const std::vector<std::u16string> expected{u"First", u"Second", u"Third", longText, u"Fifth"};
    // This store only serves to find where the block lies in the image; it is closed again before
    // the start that is recorded opens its own.
    store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
    uint8_t* block = nullptr;
    ASSERT_EQ(store->AllocSRAMVar(TVarMessages::kKey, sizeof(TVarMessages), &block), 0);
    store.reset();
    const size_t at = static_cast<size_t>(block - image.data());
    // The recording covers the whole of Make, so writes made by the constructor and by Restore are
    // both among the states tried.
    const vt::test::StoreTrace trace =
        vt::test::StoreTrace::Capture(image.data() + at, sizeof(TVarMessages), [&] { Make(); });
    ASSERT_TRUE(trace.Complete());
    ASSERT_EQ(Texts(), expected);
    Stop();
    // Each state stands for a start that was cut short. The next start must finish the cleaning
    // and still show the five messages, none lost and none doubled.
    trace.ForEveryState(image.data() + at, [&](size_t k) {
        Make();
        EXPECT_EQ(Texts(), expected) << "after " << k << " of " << trace.Count() << " stores";
    });
}

TEST_F(MessageListTest, WithoutRoomTheListWorksFromTheHeap) {
    for (const bool olderSize : {false, true}) {
        SCOPED_TRACE(olderSize ? "block of another size" : "no room");
        Stop();
        // The block needs 56 bytes and 50 times 280, which is 14056, so 1024 can't hold it.
        image.assign(1024, 0);  // far too small for the block
        if (olderSize) {
            CSRAMMgr raw(std::make_unique<SRAMImage>(image));
            uint8_t* data = nullptr;
            // Puts a block of 100 bytes under the list's own key, so the list finds its name taken
            // by a size it can't use.
            ASSERT_EQ(raw.AllocSRAMVar(TVarMessages::kKey, 100, &data), 1);
        }
        Make();
        Start();
        Post(Record(u"In the heap"));
        EXPECT_EQ(Texts(), std::vector<std::u16string>{u"In the heap"});
        Make();
        // What was kept in the heap is lost with the list, so after a restart there is nothing
        // pending and Start leaves the window hidden.
        EXPECT_TRUE(Texts().empty());
        Start();
        EXPECT_EQ(list->State(), CMessages::ChartState::Hidden);
    }
}

// The byte layout has to stay as it is: a block written before a restart is read back through the
// same offsets, and a moved field would garble the stored messages.
TEST_F(MessageListTest, BlockLayoutOfOneSlot) {
    Make();
    Start();
    const double when = 46000.5;
    Post(Record(u"Hi", 2, 30, 0, -1, when, u"M102"));
    const uint8_t* slot = list->Block() + 56;
    std::vector<uint8_t> expected(280, 0);
    std::memcpy(expected.data(), &when, 8);
    expected[8] = 2;      // kind
    expected[16] = 30;    // timeout
    // The limit is a signed 16-bit number, so -1 sets both of its bytes to 0xFF.
    expected[22] = 0xFF;  // limit -1
    expected[23] = 0xFF;
    const char16_t text[] = u"Hi";
    // Four bytes are the two letters without a terminator; the zeros in expected stand for that
    // and for the rest of the field. The field has 121 places of 2 bytes from offset 24, so the
    // code begins at 266.
    std::memcpy(expected.data() + 24, text, 4);
    const char16_t code[] = u"M102";
    std::memcpy(expected.data() + 266, code, 8);
    EXPECT_EQ(std::vector<uint8_t>(slot, slot + 280), expected);
    EXPECT_EQ(list->Block()[0], 1);
}

TEST_F(MessageListTest, ReviewedPictureOfTheList) {
    Make();
    Start();
    // The time 0.0 is replaced by that of the fake clock, which stands still, so the picture is
    // the same on every run.
    Post(Record(u"Automatic repair at start: the stored setup was deleted.", 0, 0, 0, -1, 0.0, u"F302"));
    Post(
        Record(u"Limit 3 exceeded on channel Boiler house, the relay switched and the alarm was recorded in the "
               u"event log.",
               2, 0, 1, 3, 0.0, u"M102"));
    Post(Record(u"Copy finished.", 3, 0, 0, -1, 0.0, u""));
    tk.Drain();
    tk.PaintAll();
    ExpectScreenGolden(tk, "message_list.bmp");
}

TEST_F(MessageListTest, CtrlF4LeavesTheShownListAlive) {
    Make();
    Start();
    Post(Record(u"Stays"));
    GuiMessage key = KeyMessage(GuiKey::F4, GuiMod::Ctrl);
    key.Target = list.get();
    // The list belongs to a unique_ptr. If the manager destroyed the window on this key, the
    // fixture would delete it a second time.
    tk.pm->Dispatch(list.get(), &key);
    tk.Drain();
    EXPECT_TRUE(Shown());
}

}  // namespace

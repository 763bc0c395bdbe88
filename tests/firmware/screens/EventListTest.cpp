// The event screen: its rows (text, symbol, columns, cutting), the
// persistent block of the last hundred entries over restarts and damage,
// adding with the selection kept, keys and soft keys, and the details dialog
// (wrapping, value texts, rows and height, closing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CDispEventDetails.hpp"
#include "firmware/screens/CDispEvents.hpp"
#include "firmware/screens/CEventItem.hpp"
#include "firmware/screens/CEventList.hpp"
#include "firmware/screens/DispTestSupport.hpp"
#include "firmware/screens/EventListKeeper.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "platform/Utf.hpp"
#include "support/RecordingReceiver.hpp"
#include "support/SRAMImage.hpp"
#include "support/StoreTrace.hpp"

namespace {

// Feeds event records to a single row, to the event screen and to its details dialog, then
// compares texts, selection, soft keys and the bytes left in persistent memory. Entry builds the
// records. In the screen tests one byte vector plays that memory: Make ends the old screen and
// store and builds new ones over the same bytes, as a restart does, and Show then puts the screen
// in front and starts its update. Tests of damage and of killed writes change the bytes between
// two calls of Make and look at what the next start shows.
int64_t Seconds(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0) {
    return EncodeDateTimeSec(TDate{y, mo, d}, TTime{h, mi, s});
}

// The defaults make a valid event without user, code, symbol or repeated hour, so a test names
// just what it is about.
struct EntrySpec {
    std::u16string text = u"Limit 1 exceeded";
    int64_t time = Seconds(2026, 12, 15, 10, 0, 0);
    const char* userId = "";
    const char* userName = "";
    const char16_t* code = u"";
    uint32_t symbol = 0;
    uint8_t dst = 0;
};

// The record starts zeroed and each copy stops one element before the end of its field, at 40, 8,
// 20 and 4. The last element therefore stays 0 and even a text that fills its field is terminated;
// longer input is cut.
TEventEntry Entry(const EntrySpec& s) {
    TEventEntry e{};
    e.time = static_cast<uint64_t>(s.time);
    e.repeatedHour = s.dst;
    e.eventClass = 1;
    for (size_t i = 0; i < s.text.size() && i < 40; ++i) e.text[i] = s.text[i];
    std::strncpy(e.userId, s.userId, 8);
    std::strncpy(e.userName, s.userName, 20);
    for (size_t i = 0; i < 4 && s.code[i]; ++i) e.code[i] = s.code[i];
    e.detail = s.symbol;
    return e;
}

TEventEntry Entry(const std::u16string& text, int64_t time) {
    EntrySpec s;
    s.text = text;
    s.time = time;
    return Entry(s);
}

// Measures in the font the rows are expected to use, so the cutting and wrapping tests can check
// widths without fixed pixel numbers.
int Width(const std::u16string& text) { return CGuiThing::TextWidthOf(text.c_str(), &FontText26); }

// ---- the row -------------------------------------------------------------------------

class EventItemTest : public ScreenTest {
protected:
    // A row on its own, without list or screen. It needs the format block before an event is set,
    // because the time text is made from its patterns.
    CEventItem row;
    EventItemTest() {
        row.SetFormat(&format);
        row.SetColumns(0, 570, 26, 200);
    }
};

// With a 26 pixel symbol the first separator is at 4 + 26 + 4 = 34 and the text at 40. On the
// right the time starts at 570 - 200 - 24 = 346 with its separator at 340, which leaves 296 pixels
// for the text.
TEST_F(EventItemTest, ColumnsFollowTheSymbolAndTimeWidths) {
    EXPECT_EQ(row.SymbolX(), 4);
    EXPECT_EQ(row.FirstSeparatorX(), 34);
    EXPECT_EQ(row.TextX(), 40);
    EXPECT_EQ(row.TimeX(), 570 - 200 - 24);
    EXPECT_EQ(row.SecondSeparatorX(), 570 - 200 - 24 - 6);
    EXPECT_EQ(row.TextColumnWidth(), 570 - 200 - 24 - 6 - 4 - 40);
    // Without a symbol width the symbol column disappears: its positions are 0 and the text moves
    // up to 4 pixels from the left edge, here 10 + 4.
    row.SetColumns(10, 570, 0, 200);
    EXPECT_EQ(row.SymbolX(), 0);
    EXPECT_EQ(row.FirstSeparatorX(), 0);
    EXPECT_EQ(row.TextX(), 14);
}

// A user id adds ": name (id)" after the text, and a single closing '.', '!' or '?' is dropped to
// make room for the colon; "two!!" keeps one of its marks. Without an id the mark stays. An empty
// name leaves two blanks, and a code is put in front.
TEST_F(EventItemTest, RowTextByUserAndCode) {
    struct Case {
        const char16_t* text;
        const char* userId;
        const char* userName;
        const char16_t* code;
        const char16_t* expected;
    } cases[] = {
        {u"Setup changed!", "", "", u"", u"Setup changed!"},
        {u"Setup changed!", "jd", "John Doe", u"", u"Setup changed: John Doe (jd)"},
        {u"Setup changed.", "jd", "John Doe", u"F302", u"F302: Setup changed: John Doe (jd)"},
        {u"Which one?", "jd", "", u"", u"Which one:  (jd)"},
        {u"Login", "jd", "John Doe", u"", u"Login: John Doe (jd)"},
        {u"Card fault", "", "", u"F302", u"F302: Card fault"},
        {u"Ends in two!!", "x", "y", u"", u"Ends in two!: y (x)"},
    };
    row.SetColumns(0, 2000, 26, 200);  // wide enough for every case
    for (const Case& c : cases) {
        EntrySpec s;
        s.text = c.text;
        s.userId = c.userId;
        s.userName = c.userName;
        s.code = c.code;
        row.SetEvent(Entry(s), nullptr, false);
        EXPECT_EQ(std::u16string(row.RowText()), c.expected) << std::string(c.userId);
        EXPECT_FALSE(row.HasMoreText());
    }
}

TEST_F(EventItemTest, AWideTextIsCutWithDotsAndKeepsItsFullWidth) {
    const std::u16string text(40, u'W');
    row.SetEvent(Entry(text, 1000), nullptr, false);
    const std::u16string shown = row.RowText();
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
    EXPECT_LE(Width(shown), row.TextColumnWidth());
    // One more character would not have fitted before the dots.
    EXPECT_GT(Width(shown.substr(0, shown.size() - 3) + u"W") + Width(u"..."), row.TextColumnWidth());
    // The full width is that of the uncut text.
    EXPECT_EQ(row.FullTextWidth(), Width(text));
    EXPECT_TRUE(row.HasMoreText());
    // A column too narrow for anything keeps the first character.
    row.SetColumns(0, 260, 26, 200);
    // The text column is now 260 - 200 - 24 - 6 - 4 - 40 = -14 pixels wide. Even a negative width
    // must leave one character before the dots.
    EXPECT_EQ(std::u16string(row.RowText()), u"W...");
}

// The text fits its column, so only the flags can make the answer true. The four lowest bits do
// not count, not even together as 0x000F; a bit from 0x0010 up does.
TEST_F(EventItemTest, TheDetailBlockAloneCanAskForDetails) {
    TEventAttachment detail{};
    for (uint16_t flags : {0x0000, 0x0001, 0x000F}) {
        detail.flags = flags;
        row.SetEvent(Entry(u"Short", 1000), &detail, false);
        EXPECT_FALSE(row.HasMoreText()) << flags;
    }
    for (uint16_t flags : {0x0010, 0x0080, 0x8000}) {
        detail.flags = flags;
        row.SetEvent(Entry(u"Short", 1000), &detail, false);
        EXPECT_TRUE(row.HasMoreText()) << flags;
    }
}

// The kind selects symbol and colour, and an unknown kind such as 7 or 0xFFFFFFFF gives an empty
// symbol. A code wins over the kind: kind 3 with F302 shows an 'F' in colour 0 and not its own
// symbol in colour 9.
TEST_F(EventItemTest, SymbolByKindOrCode) {
    struct Case {
        uint32_t kind;
        const char16_t* code;
        char16_t symbol;
        uint8_t colour;
    } cases[] = {
        {0, u"", 0, 0},         {1, u"", u'\uE114', 0},  {2, u"", u'\uE005', 2}, {3, u"", u'\uE005', 9},
        {4, u"", u'\uE115', 0}, {5, u"", u'\uE000', 0},  {6, u"", u'\uE101', 0}, {7, u"", 0, 0},
        {9, u"", 0, 0},         {0xFFFFFFFF, u"", 0, 0}, {3, u"F302", u'F', 0},
    };
    for (const Case& c : cases) {
        EntrySpec s;
        s.symbol = c.kind;
        s.code = c.code;
        row.SetEvent(Entry(s), nullptr, false);
        EXPECT_EQ(row.SymbolText()[0], c.symbol) << c.kind;
        EXPECT_EQ(row.SymbolColour(), c.colour) << c.kind;
    }
}

TEST_F(EventItemTest, DateAndTimeInTheFormatBlocksPatterns) {
    row.SetEvent(Entry(u"x", Seconds(2006, 12, 30, 23, 59, 58)), nullptr, false);
    EXPECT_EQ(std::u16string(row.GetTimeText()), u"30.12.2006 23:59:58");
    std::memcpy(format.datePattern, u"YYYY-MM-DD", sizeof(u"YYYY-MM-DD"));
    // The time text is made once and kept in the row, so a new pattern shows only after it is
    // formatted again.
    row.FormatTime();
    EXPECT_EQ(std::u16string(row.GetTimeText()), u"2006-12-30 23:59:58");
}

// A damaged block can hold texts without an end. SetEvent must terminate its own copy before
// anything reads it. The units are 0x4141, which is no closing mark, so the whole text stays and
// the row comes to 4 + 2 + 40 + 2 + 20 + 2 + 8 + 1 = 79 units. The largest possible time must also
// still fit the time buffer.
TEST_F(EventItemTest, UnterminatedFieldsStayWithinTheirBounds) {
    TEventEntry e;
    std::memset(&e, 0x41, sizeof e);  // every text full to its end, no terminator
    e.time = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    row.SetColumns(0, 2000, 26, 200);
    row.SetEvent(e, nullptr, false);
    const TEventEntry& kept = row.GetRecord();
    EXPECT_EQ(kept.text[40], u'\0');
    EXPECT_EQ(kept.userId[8], '\0');
    EXPECT_EQ(kept.userName[20], '\0');
    EXPECT_EQ(kept.code[4], u'\0');
    // code ": " text(39 after the dropped last character) ": " name " (" id ")"
    EXPECT_EQ(std::u16string(row.RowText()).size(), 4u + 2 + 40 + 2 + 20 + 2 + 8 + 1);
    EXPECT_LT(std::char_traits<char16_t>::length(row.GetTimeText()), size_t{CEventItem::kTimeTextUnits});
}

// ---- the persistent block ----------------------------------------------------------------

TEST(EventBlockTest, OneEntryHasItsByteImage) {
    // Fixes the layout of a stored entry. The block outlives the program, so a moved field would
    // make entries already stored unreadable; the screen tests also rely on 184 bytes per entry
    // and on the record starting at byte 8.
    TVarDispEventEntry entry{};
    entry.used = 1;
    entry.record = Entry(EntrySpec{u"Ab", 0x0102030405060708, "id", "nm", u"F3", 4, 1});
    entry.attachment.flags = 0x00F2;
    entry.attachment.startTime = 0x1112131415161718;
    entry.attachment.duration = 61;
    std::vector<uint8_t> bytes(sizeof entry);
    std::memcpy(bytes.data(), &entry, sizeof entry);
    // Bytes not set below must be 0, the gaps between the fields included.
    std::vector<uint8_t> expected(184, 0);
    expected[0] = 1;
    // Stored lowest byte first: 0x0102030405060708 begins with 8.
    const uint8_t time[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    std::copy(time, time + 8, expected.begin() + 8);
    expected[16] = 1;    // repeated-hour flag
    expected[20] = 1;    // category
    expected[24] = 'A';  // text
    expected[26] = 'b';
    // The text takes 41 units of two bytes, so the user id follows at 24 + 82 = 106. Its 9 bytes
    // lead to the name at 115, and 21 more to the code at 136.
    expected[106] = 'i';  // user id
    expected[107] = 'd';
    expected[115] = 'n';  // user name
    expected[116] = 'm';
    expected[136] = 'F';  // code
    expected[138] = '3';
    expected[148] = 4;     // symbol kind
    expected[154] = 0xF2;  // detail flags
    const uint8_t start[8] = {0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    std::copy(start, start + 8, expected.begin() + 160);
    expected[168] = 61;  // duration
    EXPECT_EQ(bytes, expected);
}

// ---- the screen --------------------------------------------------------------------------

class EventScreenTest : public DispTest {
protected:
    // The memory that survives a restart. Stores come and go over it, and pointers into a block
    // stay valid because the vector is never resized.
    std::vector<uint8_t> image = std::vector<uint8_t>(64 * 1024, 0);
    std::unique_ptr<CSRAMMgr> store;
    RecordingReceiver owner;
    std::unique_ptr<CDispEvents> screen;

    // The screen goes before the store it works on, and the global store pointer is cleared so
    // that the next test cannot reach a dead one.
    ~EventScreenTest() override {
        Stop();
        SetSRAMMgr(nullptr);
    }
    void Stop() {
        // Without a screen nothing is done at all, so a store that a test has made by hand stays
        // in place until the test or Make replaces it.
        if (!screen) return;
        Pump(screen.get());
        // The dialog belongs to the screen, so it leaves the presentation manager first. Queued
        // messages are drained before either is destroyed, and the screen goes before the store
        // whose memory it uses.
        if (CDispEventDetails* d = screen->Details(); d && d->Parent()) tk.pm->Remove(d, false);
        if (screen->Parent()) tk.pm->Remove(screen.get(), false);
        tk.Drain();
        screen.reset();
        store.reset();
    }
    // A new store over the same memory and a new screen: a restart.
    CDispEvents& Make() {
        // The old pair has to end first. The assignment below would destroy an old store only
        // after the new one had opened the same bytes.
        Stop();
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        screen = std::make_unique<CDispEvents>(0, 0, 800, 480, GuiFrame::Flat, &layout, "cDispEvents", 0, nullptr,
                                               store.get());
        screen->SetOwner(&owner);
        screen->StartBehaviour();
        // After this the stored rows are in the list: tests read them right after Make, without
        // Show.
        Pump(screen.get());
        return *screen;
    }
    // As the graphic manager shows it: the keys of the setup, the screen in
    // front with the focus, then its update starts.
    void Show() {
        screen->SetGroupSoftKeys(false);
        tk.pm->Add(screen.get(), true);
        tk.pm->GiveFocus(screen.get());
        Send(screen.get(), new evStartUpdate);
        tk.PaintAll();
    }
    // Takes the road through the event queue and passes no detail block; a test that needs one
    // calls AddEvent directly.
    void Post(const TEventEntry& e) { Send(screen.get(), new evAddEvent(e)); }
    void Key(uint16_t key, uint16_t type) {
        GuiMessage m = KeyMessage(key, 0, type);
        m.Target = screen.get();
        screen->Message(&m);
        Pump(screen.get());
    }
    // The row texts from the top of the list.
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        // The list has children of its own that are no rows. They are passed over, because the
        // cast to CEventItem would be wrong for them.
        for (GuiThing* t = screen->List()->FirstChild(); t; t = t->Next())
            if (!t->HasStatus(GuiStatus::NonClient)) texts.push_back(static_cast<CEventItem*>(t)->GetRecord().text);
        return texts;
    }
    std::u16string SelectedText() const {
        const CEventItem* row = screen->SelectedRow();
        return row ? std::u16string(row->GetRecord().text) : u"(none)";
    }
    std::u16string KeyText(int i) const { return TextOf(screen->SoftKey(i)); }
    // Points at the used flag of stored entry i, 0 to 99; the record follows at +8. It writes
    // straight into the block, past the screen. Its name hides the free function, which is why the
    // tests here write ::Entry.
    uint8_t* Entry(int i) { return const_cast<uint8_t*>(screen->Block()) + i * 184; }
    // Gives each number its own two letters: 0 is "Event Aa", 59 is "Event Ch", 100 is "Event Dw".
    static std::u16string Numbered(int i) {
        return u"Event " + std::u16string(1, u'A' + i / 26) + char16_t(u'a' + i % 26);
    }
    // Number and time rise together, so a test can tell from a row's text which time belongs to
    // it.
    void PostNumbered(int first, int count) {
        for (int i = first; i < first + count; ++i) Post(::Entry(Numbered(i), 1000 + i));
    }
};

// Without a row there is nothing to go to or to show in detail, so both middle keys stay blank.
TEST_F(EventScreenTest, AnEmptyStoreGivesAnEmptyListWithEscAndExtras) {
    Make();
    Show();
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(screen->UsedCount(), 0);
    EXPECT_EQ(KeyText(0), u"Esc");
    EXPECT_EQ(KeyText(1), u"");
    EXPECT_EQ(KeyText(2), u"");
    EXPECT_EQ(KeyText(3), u"Extras");
    EXPECT_EQ(TextOf(screen->Header(0)), u"Event log / Audit Trail");
    EXPECT_EQ(CDispBasicWindow::LastDisplayType(), 5);
    EXPECT_EQ(screen->RowHeight(), 27);
}

TEST_F(EventScreenTest, EntriesComeOnTopAndSurviveARestartWithTheNewestSelected) {
    Make();
    Post(::Entry(u"System restart", 5000));
    Post(::Entry(u"Digital input 1 on", 6000));
    Post(::Entry(u"No time", 0));
    Post(::Entry(u"Negative time", -5));
    // A time of 0 or below is refused, so two of the four events are kept.
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Digital input 1 on", u"System restart"}));
    EXPECT_EQ(SelectedText(), u"System restart");  // the first entry's row stays selected
    Make();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Digital input 1 on", u"System restart"}));
    EXPECT_EQ(SelectedText(), u"Digital input 1 on");
    // An entry that a shown screen receives is drawn at once.
    Show();
    Post(::Entry(u"Relay 8 on", 7000));
    EXPECT_EQ(Texts().front(), u"Relay 8 on");
    // The third kept event lies in the third entry: the refused ones have used up none.
    EXPECT_EQ(Entry(2)[0], 1);
}

// The graphic manager puts the screen in front and gives it the focus; its
// update starts later on its own thread. From the moment it is in front the
// newest row is selected and the keys follow it: "Details" for a cut-off row.
TEST_F(EventScreenTest, TheNewestRowAndItsKeysAreThereAsSoonAsTheScreenIsInFront) {
    Make();
    Post(::Entry(u"System restart", 5000));
    EntrySpec wide;
    wide.text = u"Wide WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW";  // wider than its row
    wide.time = 6000;
    Post(::Entry(wide));
    // The older row is still selected here, so the change below must come from putting the screen
    // in front.
    ASSERT_EQ(SelectedText(), u"System restart");
    screen->SetGroupSoftKeys(false);
    tk.pm->Add(screen.get(), true);
    tk.pm->GiveFocus(screen.get());
    // Checked before the update start is sent; that start must then leave row and keys as they
    // are.
    EXPECT_EQ(SelectedText(), wide.text);
    EXPECT_EQ(KeyText(1), u"Go to...");
    EXPECT_EQ(KeyText(2), u"Details");
    Send(screen.get(), new evStartUpdate);
    EXPECT_EQ(SelectedText(), wide.text);
    EXPECT_EQ(KeyText(2), u"Details");
}

// The newest of 100 rows is on top, so list index 40 is Numbered(59); it moves down one place and
// stays selected. Index 99 is Numbered(0), the oldest, whose row is reused: the selection stays on
// that row and so lands on the new event. Without a selection the new event gets it.
TEST_F(EventScreenTest, TheHundredAndFirstEntryRecyclesTheOldestRowAndKeepsTheSelection) {
    struct Case {
        const char* name;
        int selectIndexInList;  // -1: no selection
        std::u16string selectedAfter;
    } cases[] = {
        {"no selection", -1, Numbered(100)},
        {"a middle row", 40, Numbered(59)},
        {"the recycled row", 99, Numbered(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(image.begin(), image.end(), 0);
        Make();
        PostNumbered(0, 100);
        ASSERT_EQ(screen->UsedCount(), 100);
        if (c.selectIndexInList < 0)
            screen->List()->SetSelected(nullptr);
        else
            screen->List()->SelectIndex(c.selectIndexInList);
        PostNumbered(100, 1);
        const std::vector<std::u16string> texts = Texts();
        ASSERT_EQ(texts.size(), 100u);
        EXPECT_EQ(texts.front(), Numbered(100));
        EXPECT_EQ(texts.back(), Numbered(1));
        EXPECT_EQ(SelectedText(), c.selectedAfter);
        // The recycled row's entry now holds the new event.
        TEventEntry stored;
        // Entry 0 took the first event and so was the oldest; the new one is written over it.
        std::memcpy(&stored, Entry(0) + 8, sizeof stored);
        EXPECT_EQ(std::u16string(stored.text), Numbered(100));
    }
}

// Entries kept while the list was not built (a run without screens), more
// than the free entries take: the next build shows the newest hundred,
// newest on top and selected; an entry without a time is not kept.
TEST_F(EventScreenTest, EntriesKeptWithoutTheListShowWhenItIsBuilt) {
    Make();
    // Sixty events leave 40 free entries. Of the fifty the keeper adds, ten must replace the
    // oldest, Numbered(0) to Numbered(9), which leaves 10 to 109.
    PostNumbered(0, 60);
    Stop();
    {
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        EventListKeeper keeper(store.get());
        for (int i = 60; i < 110; ++i) keeper.Keep(::Entry(Numbered(i), 1000 + i));
        keeper.Keep(::Entry(u"No time", 0));
        store.reset();
    }
    Make();
    const std::vector<std::u16string> texts = Texts();
    ASSERT_EQ(texts.size(), 100u);
    EXPECT_EQ(texts.front(), Numbered(109));
    EXPECT_EQ(texts.back(), Numbered(10));
    EXPECT_EQ(SelectedText(), Numbered(109));
}

// A kill between any two stores of an entry written over the oldest of a
// full block, by the list or by the keeper: the next build shows the hundred
// events before, the hundred after or the 99 they share, each row one whole
// event.
TEST_F(EventScreenTest, AKilledEntryWriteShowsTheOldOrTheNewEventsWhole) {
    const TEventEntry added = ::Entry(u"Power failure", 5000);
    const struct {
        const char* what;
        bool keeper;
    } rows[] = {{"the list takes the event", false}, {"the keeper keeps the event", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::fill(image.begin(), image.end(), 0);
        Make();
        PostNumbered(0, 100);
        std::unique_ptr<EventListKeeper> keeper;
        if (row.keeper) {
            Stop();
            store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
            keeper = std::make_unique<EventListKeeper>(store.get());
        }
        uint8_t* block = nullptr;
        // The key already exists, so this finds the block again. The offset into the image is
        // needed to put recorded states back.
        ASSERT_EQ(store->AllocSRAMVar(TVarDispEvents::kKey, CDispEvents::kBlockSize, &block), 0);
        const size_t at = static_cast<size_t>(block - image.data());
        const vt::test::StoreTrace trace = vt::test::StoreTrace::Capture(block, CDispEvents::kBlockSize, [&] {
            if (keeper)
                keeper->Keep(added);
            else
                Post(added);
        });
        ASSERT_TRUE(trace.Complete());
        // With a single store there would be no half-written state to look at.
        ASSERT_GT(trace.Count(), 1u);
        Stop();
        // Runs from 0, where nothing is written yet, to the full count, where the write is
        // complete.
        for (size_t k = 0; k <= trace.Count(); ++k) {
            // Each round starts from the bytes before the write, because the start in the round
            // before may itself have changed the block.
            std::copy(trace.Before().begin(), trace.Before().end(), image.begin() + static_cast<std::ptrdiff_t>(at));
            trace.Apply(image.data() + at, 0, k);
            Make();
            std::vector<std::u16string> shown;
            bool whole = true;
            for (GuiThing* t = screen->List()->FirstChild(); t; t = t->Next()) {
                if (t->HasStatus(GuiStatus::NonClient)) continue;
                const TEventEntry& e = static_cast<CEventItem*>(t)->GetRecord();
                shown.push_back(e.text);
                // Text and time must come from the same event. A row with the new text and an old
                // time is a mixture and fails.
                bool known = shown.back() == added.text && e.time == added.time;
                for (int i = 0; i < 100 && !known; ++i)
                    known = shown.back() == Numbered(i) && e.time == static_cast<uint64_t>(1000 + i);
                whole = whole && known;
            }
            // Which events are there is what counts here, not their order, so the lists are
            // compared sorted: 100 before, 99 shared or 100 after.
            std::sort(shown.begin(), shown.end());
            // Or the ones both share: the oldest event makes room in any case.
            std::vector<std::u16string> both, before{Numbered(0)}, after{std::u16string(added.text)};
            for (int i = 1; i < 100; ++i) both.push_back(Numbered(i));
            before.insert(before.end(), both.begin(), both.end());
            after.insert(after.end(), both.begin(), both.end());
            std::sort(both.begin(), both.end());
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            EXPECT_TRUE(whole && (shown == before || shown == both || shown == after))
                << "after " << k << " of " << trace.Count() << " stores: " << shown.size() << " rows";
        }
        Stop();
    }
}

// A kill between any two stores of the start that loads a block out of time
// order, with free and damaged entries between and a text that runs past
// its field: the next start shows every event once, newest on top.
TEST_F(EventScreenTest, AKilledRestoreShowsEveryEventOnce) {
    // One start and stop first, so the store already knows the block when the test fills it by
    // hand.
    Make();
    Stop();
    // Entry 3 has a wrong used byte and entry 6 no time, so neither may show. Entries 1, 7 and 8
    // are free gaps, and the five valid times are out of order.
    const struct {
        int entry;
        uint8_t used;
        const char16_t* text;
        int64_t time;
    } stored[] = {
        {0, 1, u"Gamma", 3000}, {2, 1, u"Alpha", 1000}, {3, 7, u"used byte 7", 5000}, {4, 1, u"Delta", 4000},
        {5, 1, u"Beta", 2000},  {6, 1, u"time 0", 0},   {9, 1, u"Epsilon", 6000},
    };
    uint8_t* block = nullptr;
    store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
    ASSERT_EQ(store->AllocSRAMVar(TVarDispEvents::kKey, sizeof(TVarDispEvents), &block), 0);
    for (const auto& s : stored) {
        TVarDispEventEntry e{};
        e.used = s.used;
        e.record = ::Entry(s.text, s.time);
        if (s.entry == 4) e.record.text[40] = u'X';  // unterminated
        std::memcpy(block + s.entry * 184, &e, sizeof e);
    }
    store.reset();
    const std::vector<std::u16string> expected{u"Epsilon", u"Delta", u"Gamma", u"Beta", u"Alpha"};
    const size_t at = static_cast<size_t>(block - image.data());
    // Here the start itself is recorded, with whatever it writes while it repairs the block.
    const vt::test::StoreTrace trace = vt::test::StoreTrace::Capture(block, CDispEvents::kBlockSize, [&] { Make(); });
    ASSERT_TRUE(trace.Complete());
    ASSERT_EQ(Texts(), expected);
    Stop();
    // Loading must be repeatable from each of its own half-done states, with no event lost or
    // doubled.
    trace.ForEveryState(image.data() + at, [&](size_t k) {
        Make();
        EXPECT_EQ(Texts(), expected) << "after " << k << " of " << trace.Count() << " stores";
        EXPECT_EQ(SelectedText(), u"Epsilon");
    });
}

TEST_F(EventScreenTest, RestoreSortsAShuffledBlockAndFreesDamagedEntries) {
    Make();
    Stop();
    // 60 used entries with times in pairs (equal times keep their order),
    // damaged ones among them, the rest free; shuffled.
    struct Slot {
        uint8_t used;
        int64_t time;
        std::u16string text;
    };
    std::vector<Slot> slots;
    // i / 2 gives each time to two neighbours: events 2 and 3 both get 1001.
    for (int i = 0; i < 60; ++i) slots.push_back({1, 1000 + i / 2, Numbered(i)});
    // Four kinds of damage. Only a used byte of exactly 1 together with a time above 0 makes an
    // entry valid.
    slots.push_back({7, 5000, u"used byte 7"});
    slots.push_back({1, 0, u"time 0"});
    slots.push_back({1, -1, u"time -1"});
    slots.push_back({2, 1, u"used byte 2"});
    while (slots.size() < 100) slots.push_back({0, 9999, u"free"});
    std::mt19937 random(7);
    // The seed is fixed, but the order std::shuffle makes of it may differ between libraries. The
    // checks below therefore take their expectations from the shuffled slots.
    std::shuffle(slots.begin(), slots.end(), random);
    // Within equal times the first in the block must stay first: the
    // expected order is by time, then by position in the shuffled block.
    std::vector<std::pair<int64_t, int>> order;
    {
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        uint8_t* data = nullptr;
        ASSERT_EQ(store->AllocSRAMVar(TVarDispEvents::kKey, sizeof(TVarDispEvents), &data), 0);
        for (int i = 0; i < 100; ++i) {
            TVarDispEventEntry e{};
            e.used = slots[i].used;
            e.record = ::Entry(slots[i].text, slots[i].time);
            e.record.text[40] = u'X';  // unterminated
            std::memcpy(data + i * 184, &e, sizeof e);
        }
        store.reset();
    }
    Make();
    EXPECT_EQ(screen->UsedCount(), 60);
    std::vector<std::u16string> texts = Texts();
    ASSERT_EQ(texts.size(), 60u);
    std::vector<int64_t> times;
    for (GuiThing* t = screen->List()->FirstChild(); t; t = t->Next())
        if (!t->HasStatus(GuiStatus::NonClient)) times.push_back(static_cast<CEventItem*>(t)->GetTime());
    // Read from the bottom up the times must not fall, which is newest on top with equal times
    // allowed.
    EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));
    EXPECT_EQ(SelectedText(), texts.front());
    // Every entry stays where it was; the damaged ones are free.
    int firstFree = -1;
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        const bool valid = slots[k].used == 1 && slots[k].time > 0;
        EXPECT_EQ(Entry(k)[0], valid ? 1 : 0);
        if (!valid && firstFree < 0) firstFree = k;
        if (!valid) continue;
        // Entry k belongs to row k, its text now terminated in the block too.
        TEventEntry stored;
        std::memcpy(&stored, Entry(k) + 8, sizeof stored);
        EXPECT_EQ(stored.text[40], u'\0');
        EXPECT_EQ(std::u16string(stored.text), slots[k].text);
        // Rows are numbered like the entries, not by their place in the list; sorting moves rows
        // in the list and leaves the block alone.
        EXPECT_EQ(std::u16string(screen->Row(k).GetRecord().text), std::u16string(stored.text));
    }
    // A following entry takes the first free entry and overwrites no valid one.
    Post(::Entry(u"Newest", 100000));
    ASSERT_GE(firstFree, 0);
    EXPECT_EQ(Entry(firstFree)[0], 1);
    EXPECT_EQ(screen->UsedCount(), 61);
    int used = 0;
    // Counted over the whole block, so an event written over a valid entry would show up as 60.
    for (int k = 0; k < 100; ++k) used += Entry(k)[0] == 1;
    EXPECT_EQ(used, 61);
    EXPECT_EQ(Texts().front(), u"Newest");
}

// A restore over a shown, full list: the rows of freed entries leave it, the
// others come back newest on top, and the newest is the one selected.
TEST_F(EventScreenTest, RestoreOverAShownListKeepsOnlyTheUsedEntries) {
    Make();
    Show();
    PostNumbered(0, 100);
    ASSERT_EQ(Texts().size(), 100u);
    Key(GuiKey::Down, GuiMsg::KeyDown);                // a selection somewhere else
    // Entry k holds Numbered(k), as the events went into an empty block in order. Freeing 0, 3, up
    // to 99 takes 34 of them, the newest included, so Numbered(98) has to become the selected one.
    for (int k = 0; k < 100; k += 3) Entry(k)[0] = 0;  // 34 entries freed
    screen->Restore();
    tk.PaintAll();
    std::vector<std::u16string> expected;
    for (int i = 99; i >= 0; --i)
        if (i % 3 != 0) expected.push_back(Numbered(i));
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(screen->UsedCount(), 66);
    EXPECT_EQ(SelectedText(), Numbered(98));
    int marked = 0;
    // Counts the rows of freed entries too: one that kept its selected mark would look selected
    // when it is used again.
    for (int k = 0; k < 100; ++k)
        marked += (const_cast<CEventItem&>(screen->Row(k)).Style() & GuiListStyle::Selected) != 0 ? 1 : 0;
    EXPECT_LE(marked, 1) << "one row at most looks selected";
    screen->Restore();  // again: the same rows
    EXPECT_EQ(Texts(), expected);
    PostNumbered(100, 1);
    EXPECT_EQ(Texts().front(), Numbered(100));
    EXPECT_EQ(screen->UsedCount(), 67);
}

TEST_F(EventScreenTest, RestoreNeverSwapsEntriesOfEqualTime) {
    Make();
    Stop();
    {
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        uint8_t* data = nullptr;
        ASSERT_EQ(store->AllocSRAMVar(TVarDispEvents::kKey, sizeof(TVarDispEvents), &data), 0);
        const std::pair<const char16_t*, int64_t> entries[] = {{u"first", 2000}, {u"second", 2000}, {u"older", 1000}};
        for (int i = 0; i < 3; ++i) {
            TVarDispEventEntry e{};
            e.used = 1;
            e.record = ::Entry(entries[i].first, entries[i].second);
            std::memcpy(data + i * 184, &e, sizeof e);
        }
        store.reset();
    }
    Make();
    // Of two equal times the entry that lies later in the block counts as newer and comes on top.
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"second", u"first", u"older"}));
}

TEST_F(EventScreenTest, KeysWrapTheSelectionAndSendTheScreensEvents) {
    Make();
    EntrySpec s;
    s.text = u"Oldest";
    s.time = Seconds(2026, 12, 15, 9, 0, 0);
    s.dst = 1;
    Post(::Entry(s));
    Post(::Entry(u"Middle", Seconds(2026, 12, 15, 9, 30, 0)));
    Post(::Entry(u"Newest", Seconds(2026, 12, 15, 10, 0, 0)));
    Show();
    EXPECT_EQ(SelectedText(), u"Newest");
    // The newest row is at the top, so Up wraps to the bottom and Down wraps back again.
    Key(GuiKey::Up, GuiMsg::KeyDown);
    EXPECT_EQ(SelectedText(), u"Oldest");
    Key(GuiKey::Down, GuiMsg::KeyDown);
    EXPECT_EQ(SelectedText(), u"Newest");
    Key(GuiKey::Up, GuiMsg::KeyDown);
    EXPECT_EQ(KeyText(1), u"Go to...");
    Key(GuiKey::F1 + 1, GuiMsg::KeyUp);
    const auto* search = owner.Last<evSearchTime>();
    ASSERT_NE(search, nullptr);
    // The time sent is that of the selected row, not of the newest.
    EXPECT_EQ(search->time, static_cast<uint64_t>(s.time));
    EXPECT_EQ(search->direction, 1);
    struct Case {
        uint16_t key;
        int16_t event;
        int menu;
    } cases[] = {
        {GuiKey::F1, evEventListClosed::kId, -1},
        {GuiKey::Escape, evEventListClosed::kId, -1},
        {GuiKey::F1 + 3, evShowMainMenu::kId, 1},
        {GuiKey::Enter, evShowMainMenu::kId, 0},
    };
    for (const Case& c : cases) {
        // Taken before the key, it is also the index of the event the key sends; exactly one may
        // come. A menu of -1 marks events without a menu.
        const size_t before = owner.ReceivedCount();
        Key(c.key, GuiMsg::KeyUp);
        ASSERT_EQ(owner.ReceivedCount(), before + 1) << c.key;
        EXPECT_EQ(owner.Received(before)->GetId(), c.event) << c.key;
        if (c.menu >= 0) {
            EXPECT_EQ(static_cast<const evShowMainMenu*>(owner.Received(before))->menu, c.menu);
        }
    }
    // Details is blank for a fitting text: F3 opens nothing.
    EXPECT_EQ(KeyText(2), u"");
    Key(GuiKey::F1 + 2, GuiMsg::KeyUp);
    EXPECT_FALSE(screen->AreDetailsShown());
}

TEST_F(EventScreenTest, ADateFormatChangeReRendersTheRowsAtTheNextUpdateStart) {
    Make();
    Post(::Entry(u"x", Seconds(2006, 12, 30, 23, 59, 58)));
    Show();
    EXPECT_EQ(std::u16string(screen->Row(0).GetTimeText()), u"30.12.2006 23:59:58");
    std::memcpy(format.datePattern, u"YYYY-MM-DD", sizeof(u"YYYY-MM-DD"));
    // A changed pattern alone does not touch the rows; they keep their text until the next update
    // start.
    EXPECT_EQ(std::u16string(screen->Row(0).GetTimeText()), u"30.12.2006 23:59:58");
    Send(screen.get(), new evStartUpdate);
    EXPECT_EQ(std::u16string(screen->Row(0).GetTimeText()), u"2006-12-30 23:59:58");
}

TEST_F(EventScreenTest, PictureOfTheEventList) {
    Make();
    EntrySpec a;
    a.text = u"System restart";
    a.time = Seconds(2026, 12, 15, 8, 0, 0);
    a.symbol = 5;
    Post(::Entry(a));
    EntrySpec b;
    b.text = u"Limit 1 exceeded";
    b.time = Seconds(2026, 12, 15, 8, 30, 0);
    b.symbol = 3;
    Post(::Entry(b));
    EntrySpec c;
    c.text = u"Setup changed!";
    c.userId = "jd";
    c.userName = "John Doe";
    c.time = Seconds(2026, 12, 15, 9, 0, 0);
    c.symbol = 1;
    Post(::Entry(c));
    EntrySpec d;
    // The text is 46 units long and Entry keeps the first 40. With "F302: " in front it is still
    // too wide for the column, so the selected row offers Details.
    d.text = u"Card in slot 2 does not answer any more at all";
    d.code = u"F302";
    d.time = Seconds(2026, 12, 15, 9, 15, 0);
    Post(::Entry(d));
    Show();
    EXPECT_EQ(KeyText(2), u"Details");
    ExpectScreenGolden(tk, "event_list.bmp");
}

// In Czech every key of the event list holds its label in the keys' font:
// the pixels each key shows are those the same key shows once it is drawn
// again in FontText26.
TEST_F(EventScreenTest, CzechKeysAreDrawnInTheKeyFont) {
    format.language = vt::params::kCzech;
    Make();
    EntrySpec s;
    // Too wide for its row, or the Details key would be blank and have no label to compare.
    s.text = u"Wide WWWWW WWWWW WWWWW WWWWW WWWWW WWWWWW";
    Post(::Entry(s));
    Show();
    ASSERT_EQ(KeyText(2), vt::params::GuiText(vt::params::kCzech, 240));
    // The pixels in the text colour.
    const auto ink = [&](const GuiArea& area) {
        // Collects the positions of the pixels in colour 15, both edges of the area included.
        std::vector<std::pair<int, int>> points;
        for (int y = area.Top; y <= area.Bottom; ++y)
            for (int x = area.Left; x <= area.Right; ++x)
                if (Pixel(x, y) == 15) points.emplace_back(x, y);
        return points;
    };
    for (int i = 0; i < 4; ++i) {
        GuiPrompt* key = screen->SoftKey(i);
        SCOPED_TRACE(platform::Utf8(KeyText(i)));
        ASSERT_FALSE(KeyText(i).empty());
        const std::vector<std::pair<int, int>> shown = ink(key->Client);
        // Two empty sets would be equal, so the first must hold something.
        EXPECT_FALSE(shown.empty());
        key->SetFont(&FontText26);
        key->Invalidate(key->Full);
        key->Draw();
        EXPECT_EQ(shown, ink(key->Client));
    }
}

// ---- the details dialog -------------------------------------------------------------------

TEST_F(EventScreenTest, DetailsShowTheRowsOfTheEntryAndCloseWithEsc) {
    Make();
    EntrySpec s;
    s.text = u"Wide WWWWW WWWWW WWWWW WWWWW WWWWW WWWWWW";
    s.code = u"F302";
    s.time = Seconds(2026, 12, 15, 9, 15, 0);
    Post(::Entry(s));
    Show();
    ASSERT_EQ(KeyText(2), u"Details");
    Key(GuiKey::F1 + 2, GuiMsg::KeyUp);
    CDispEventDetails* details = screen->Details();
    ASSERT_TRUE(details->IsOpen());
    EXPECT_TRUE(screen->AreDetailsShown());
    EXPECT_EQ(std::u16string(details->TitleText()), u"Details (F302)");
    // One row for the time and two for the wrapped text.
    EXPECT_EQ(details->RowCount(), 3);
    EXPECT_EQ(TextOf(details->Value(0)), u"15.12.2026 09:15:00");
    // The text given is 41 units long and 40 are stored. Both lines joined must give these back,
    // the blank at the break included.
    EXPECT_EQ(TextOf(details->Value(1)) + TextOf(details->Value(2)), s.text.substr(0, 40));
    EXPECT_EQ(TextOf(details->Value(1)).back(), u' ');
    // 27 pixels for each of three rows, 88 for the rest of the dialog and one more for the
    // inclusive edge: 170.
    EXPECT_EQ(details->Full.Height(), 27 * 3 + 88 + 1);
    // The event screen's keys while it is open.
    EXPECT_EQ(KeyText(0), u"Esc");
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(KeyText(i), u"");
        EXPECT_EQ(screen->SoftKey(i)->Colors[0], CBasicWindow::kUnavailableFill);
    }
    tk.PaintAll();
    ExpectScreenGolden(tk, "event_details.bmp");
    // Keys with a blank label must not close the dialog; F1 below does.
    for (uint16_t key : {GuiKey::F1 + 1, GuiKey::F1 + 2, GuiKey::F1 + 3}) {
        GuiMessage m = KeyMessage(key, 0, GuiMsg::KeyUp);
        m.Target = details;
        details->Message(&m);
        EXPECT_TRUE(details->IsOpen()) << key;
    }
    GuiMessage esc = KeyMessage(GuiKey::F1, 0, GuiMsg::KeyUp);
    esc.Target = details;
    details->Message(&esc);
    tk.Drain();
    EXPECT_FALSE(details->IsOpen());
    EXPECT_FALSE(screen->AreDetailsShown());
    EXPECT_EQ(KeyText(1), u"Go to...");
    EXPECT_EQ(KeyText(2), u"Details");
}

TEST_F(EventScreenTest, ASecondEventShowsOnlyItsOwnRows) {
    Make();
    // Switched on for the user's rows. The flag belongs to the class and not to this screen, so it
    // is put back at the end for the tests that follow.
    CBasicWindow::SetUserManagementActive(true);
    screen->SetDetailFlag(1);
    TEventAttachment full{};
    full.flags = TEventAttachment::kStartTime | TEventAttachment::kDuration | TEventAttachment::kHighest |
                 TEventAttachment::kQuantity | 2;
    full.startTime = static_cast<uint64_t>(Seconds(2026, 12, 15, 8, 0, 0));
    // 1 hour, 2 minutes and 3 seconds: 3600 + 120 + 3.
    full.duration = 3723;
    full.highest = 12.25f;
    full.quantity = 3.5;
    EntrySpec s;
    s.text = u"Limit 1 exceeded";
    s.userId = "jd";
    s.userName = "John Doe";
    screen->AddEvent(::Entry(s), &full, false);
    CDispEventDetails* details = screen->Details();
    screen->ShowDetails();
    EXPECT_EQ(details->RowCount(), 8);
    const char16_t* values[] = {u"jd", u"John Doe", u"15.12.2026 08:00:00", u"0001h02:03", u"12,25", u"3,50"};
    // The value fields have fixed places: 0 is the time, 1 and 2 are the text lines, 3 to 8 the
    // rest. This text needs one line, so place 2 is unused and eight rows are shown, although the
    // last index is 8.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(TextOf(details->Value(i + 3)), values[i]);
    EXPECT_EQ(TextOf(details->Label(8)), u"Quantity:");
    details->Close();
    // The second: no user, no detail block.
    screen->AddEvent(::Entry(u"Short", 2000), nullptr, false);
    // A new event does not take the selection from the first, so it has to be selected before the
    // dialog is opened.
    screen->List()->SelectIndex(0);
    screen->ShowDetails();
    EXPECT_EQ(details->RowCount(), 2);
    EXPECT_EQ(std::u16string(details->TitleText()), u"Details");
    // Two rows of 27 and 88 for the rest: the dialog shrinks with its content.
    EXPECT_EQ(details->Full.Height() - 1, 142);
    EXPECT_EQ(details->Full.Left, (800 - details->Full.Width()) / 2);
    // The same dialog object is used again. Labels and values left from the eight rows before
    // would show up in this count.
    int children = 0;
    for (GuiThing* t = details->FirstChild(); t; t = t->Next()) ++children;
    EXPECT_EQ(children, 1 + 1 + 2 * 2);  // title, OK, two label and value pairs
    details->Close();
    CBasicWindow::SetUserManagementActive(false);
}

TEST_F(EventScreenTest, AFocusGainWhileTheDetailsAreOpenGoesToTheDialog) {
    Make();
    EntrySpec s;
    s.text = std::u16string(40, u'W');
    Post(::Entry(s));
    Show();
    Key(GuiKey::F1 + 2, GuiMsg::KeyUp);
    CDispEventDetails* details = screen->Details();
    ASSERT_TRUE(details->IsOpen());
    // The focus comes to the screen while the dialog lies over it. It must be passed on, or the
    // keys would work the hidden list.
    GuiMessage gain(screen.get(), GuiMsg::GainFocus);
    screen->Message(&gain);
    EXPECT_TRUE(details->HasStatus(GuiStatus::Focus));
    EXPECT_EQ(KeyText(0), u"Esc");
    EXPECT_EQ(KeyText(2), u"");
    // Enter closes it and the screen's keys come back with the row selected.
    GuiMessage enter = KeyMessage(GuiKey::Enter, 0, GuiMsg::KeyUp);
    enter.Target = details;
    details->Message(&enter);
    tk.Drain();
    EXPECT_FALSE(details->IsOpen());
    EXPECT_EQ(KeyText(2), u"Details");
    EXPECT_EQ(SelectedText(), s.text);
}

TEST(EventDetailsTextTest, WrapTextBreaksAfterABlankOrInsideAWord) {
    GuiToolkit tk;
    const int w = Width(u"MMMMMMMMMMMMMMMMMMMMMMMMM");
    struct Case {
        std::u16string text;
        int width;
        std::u16string line1;
    } cases[] = {
        {u"Fits", w, u"Fits"},
        // The longest fitting prefix ending in a blank is 12 units long.
        {u"Temperature " + std::u16string(28, u'W'), Width(u"Temperature WWW"), u"Temperature "},
        // The only fitting break is after unit 8: split at the last unit that fits.
        {u"Limit 1 " + std::u16string(32, u'W'), Width(u"Limit 1 WWWW"), u"Limit 1 WWWW"},
        // No break at all.
        {std::u16string(40, u'W'), Width(u"WWW"), u"WWW"},
        // Nothing fits: the first unit alone.
        {u"WW", 1, u"W"},
        {u"W", 0, u"W"},
    };
    for (const Case& c : cases) {
        // Room for the 40 units of a stored text and its end; a line can be as long as the whole
        // text.
        char16_t line1[41], line2[41];
        CDispEventDetails::WrapText(c.text.c_str(), c.width, line1, line2);
        EXPECT_EQ(std::u16string(line1), c.line1) << std::string(c.text.begin(), c.text.end());
        // Nothing may be lost or added at the break. Even a width of 0 puts one unit on the first
        // line.
        EXPECT_EQ(std::u16string(line1) + line2, c.text);
    }
}

// Up to 60 a duration is written in plain seconds, from 61 on in hours, minutes and seconds. The
// largest value is 1193046 * 3600 + 28 * 60 + 15, so the hours outgrow their four digits and must
// not be cut.
TEST(EventDetailsTextTest, DurationAndValueTexts) {
    struct Duration {
        uint32_t seconds;
        const char16_t* text;
    } durations[] = {
        {0, u"0s"}, {60, u"60s"}, {61, u"0000h01:01"}, {3723, u"0001h02:03"}, {4294967295u, u"1193046h28:15"}};
    for (const Duration& d : durations) {
        char16_t out[25];
        CDispEventDetails::FormatDuration(d.seconds, out);
        EXPECT_EQ(std::u16string(out), d.text);
    }
    // The comma replaces the decimal point in both forms. 1e300 written out would need 301 digits,
    // far more than the 50 units of the buffer, so it takes the exponent form; that keeps five
    // decimals whether 2 or 10 are asked for.
    struct Value {
        double value;
        int decimals;
        const char16_t* text;
    } values[] = {
        {12.25, 2, u"12,25"},
        {3.5, 1, u"3,5"},
        {3.5, 0, u"4"},
        {1.0 / 3.0, 15, u"0,3333333333"},  // more than 10 decimals count as 10
        {1e300, 2, u"1,00000E+300"},       // too wide for the fixed form
        {-1e300, 10, u"-1,00000E+300"},
    };
    for (const Value& v : values) {
        char16_t out[50];
        CDispEventDetails::FormatValue(v.value, v.decimals, ',', out);
        EXPECT_EQ(std::u16string(out), v.text) << v.value;
    }
}

}  // namespace

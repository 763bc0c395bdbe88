// The date and time editor over a module of our own, in every date and time
// pattern of the format block: the text the pattern gives, the cursor stops
// and the first digits a field takes, the am/pm keys, what OK parses and
// stores, refusals, blanks for stored values no pattern can show, and bad
// input.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "firmware/core/DateTime.hpp"
#include "firmware/menus/CEditDateTime.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/menus/EditorTestSupport.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

namespace vt::menus::test {
namespace {

using namespace vt::params;

// Runs a CEditDateTime over four parameters: a date, two short times of different types and a time
// with seconds. The patterns sit in the format block shared with the editor, so a test sets the
// pattern and the stored value first and opens the editor after that. Keys then overwrite the text
// position by position. Stepping or typing past the last position confirms: a text that parses is
// stored and answered with evReturn, while any other brings up a message box and leaves the stored
// value alone. Soft key 0 cancels, 1 steps back and 2 steps forward.
template <std::size_t N>
void SetPattern(char16_t (&field)[N], std::u16string_view pattern) {
    // Clearing the whole field leaves no tail of a longer earlier pattern, and copying at most N -
    // 1 units keeps the terminator.
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(pattern.begin(), std::min(pattern.size(), N - 1), field);
}

// Holds the editor and the parameter indexes. The helpers work through the pad and the soft keys
// as a user would, so a test sees enabled keys, cursor moves and confirmation together.
class EditDateTimeTest : public EditorTest {
protected:
    std::int16_t date, time, time24, timeSec;
    std::unique_ptr<CEditDateTime> editor;

    void SetUp() override {
        EditorTest::SetUp();
        // The expected messages and the am/pm texts are compared in English.
        format.language = kEnglish;
        const std::int16_t node = module.AddNode("NODE", 2);
        date = module.AddParam("A_DATE", kDate, 6, node);
        time = module.AddParam("B_TIME", kTime, 4, node);
        time24 = module.AddParam("C_TIME24", kTime2, 4, node);
        timeSec = module.AddParam("D_TIMESEC", kTimeSeconds, 6, node);
        FinishModule();
        editor = std::make_unique<CEditDateTime>(menuWindow, 100, 60, 300, 411, &format, &softKeys, 0);
        Link(*editor);
    }
    void TearDown() override {
        // Goes first because the editor was built with the base's window, format and soft keys.
        editor.reset();
        EditorTest::TearDown();
    }
    void Open(std::int16_t index, std::uint16_t instance = 0) {
        editor->Open(Param(index), instance, u"When", true);
        tk.Drain();
    }
    // The pad counts from the 1: '1' is key 0, '7' is key 6, '9' is key 8, and '0' comes last as
    // key 9.
    CButton* DigitKey(char16_t digit) const { return editor->Key(digit == u'0' ? 9 : digit - u'1'); }
    // Presses the pad's keys: digits, 'A' for "AM" and 'P' for "PM".
    void Tap(std::u16string_view keys) {
        for (const char16_t c : keys) {
            if (c == u'A' || c == u'P') {
                Click(c == u'A' ? editor->AmKey() : editor->PmKey());
                continue;
            }
            CButton* key = DigitKey(c);
            // Checks that the pad offers the digit at this position before clicking it. A failed
            // ASSERT leaves only Tap; the calling test goes on.
            ASSERT_TRUE(key->IsEnabled()) << "key " << static_cast<char>(c) << " at " << editor->Cursor();
            Click(key);
        }
    }
    void SoftKey(int index) { Key(static_cast<uint16_t>(GuiKey::F1 + index), GuiMsg::KeyUp); }
    void MoveTo(std::uint16_t position) {
        // Moves right only, and stops on arrival because a step past the last position would
        // confirm. The guard ends the loop if the cursor is stuck; a separator as target is jumped
        // over and fails the check below.
        for (int guard = 0; guard < 20 && editor->Cursor() < position; ++guard) SoftKey(2);
        ASSERT_EQ(editor->Cursor(), position);
    }
    // The digits whose keys are enabled, as a text.
    std::string EnabledDigits() const {
        std::string digits;
        // Goes from 0 up, so the result can be compared with a sorted text such as "012".
        for (char16_t d = u'0'; d <= u'9'; ++d)
            if (DigitKey(d)->IsEnabled()) digits.push_back(static_cast<char>(d));
        return digits;
    }
    bool AmPmUsable() const {
        // The am/pm keys are taken out of the window when the field does not need them, so being
        // enabled is not enough: they must also belong to the editor.
        return editor->AmKey()->Parent() == editor.get() && editor->AmKey()->IsEnabled() &&
               editor->PmKey()->IsEnabled();
    }
    std::u16string BoxText() { return MemoText(editor->MessageBox()); }
};

TEST_F(EditDateTimeTest, EveryDatePatternEditsAndStoresTheDate) {
    // The keys leave out the separators, since the cursor skips them: "31122009" fills DD.MM.YYYY.
    // All six rows mean 31 December 2009, and a two-digit 09 has to become 2009.
    const struct {
        const char16_t* pattern;
        const char16_t* opened;
        const char16_t* keys;
    } cases[] = {
        {u"DD.MM.YYYY", u"01.01.2005", u"31122009"}, {u"MM/DD/YYYY", u"01/01/2005", u"12312009"},
        {u"YYYY-MM-DD", u"2005-01-01", u"20091231"}, {u"DD.MM.YY", u"01.01.05", u"311209"},
        {u"MM/DD/YY", u"01/01/05", u"123109"},       {u"YY-MM-DD", u"05-01-01", u"091231"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
        SetPattern(format.datePattern, c.pattern);
        menu.ClearReceived();
        // Instance 1 is edited, so that the check on instance 0 at the end can show that the
        // neighbour was not written.
        StoreRaw(date, 1, TValueDate{2005, 1, 1});
        Open(date, 1);
        EXPECT_EQ(editor->Text(), c.opened);
        // Positions count the separators too: 10 for DD.MM.YYYY, 8 for DD.MM.YY.
        EXPECT_EQ(editor->Positions(), std::char_traits<char16_t>::length(c.opened));
        Tap(c.keys);  // the last digit confirms
        EXPECT_FALSE(IsOpen(editor.get()));
        EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
        const auto stored = Stored<TValueDate>(date, 1);
        EXPECT_EQ(stored.year, 2009);
        EXPECT_EQ(stored.month, 12);
        EXPECT_EQ(stored.day, 31);
        EXPECT_EQ(ChangedByte(date, 1), 1);
        EXPECT_EQ(Stored<TValueDate>(date, 0).year, 0);
    }
}

TEST_F(EditDateTimeTest, EveryTimePatternEditsAndStoresTheTime) {
    const struct {
        // Points to the fixture's index, so one table can serve parameters of different types and
        // the loop can tell them apart by comparing.
        std::int16_t* param;
        const char16_t* pattern;
        const char16_t* opened;
        const char16_t* keys;
        // The seconds are compared for timeSec only. 07:45:59 with PM must be stored as hour 19,
        // with AM the hour stays 7.
        TValueTimeSec expected;
    } cases[] = {
        {&time, u"HH:NN", u"15:30", u"0745", {7, 45, 0}},
        {&time, u"HH:NN AMPM", u"03:30 PM", u"0745A", {7, 45, 0}},
        {&timeSec, u"HH:NN:SS", u"15:30:00", u"074559", {7, 45, 59}},
        {&timeSec, u"HH:NN:SS AMPM", u"03:30:00 PM", u"074559P", {19, 45, 59}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
        // Both patterns are set in each round, the unused one to a plain 24-hour form, so nothing
        // is left over from the case before.
        SetPattern(format.shortTimePattern, *c.param == time ? c.pattern : u"HH:NN");
        SetPattern(format.longTimePattern, *c.param == timeSec ? c.pattern : u"HH:NN:SS");
        menu.ClearReceived();
        // The two types differ in size, 4 and 6 bytes, so the value has to be written and read
        // back as the parameter's own type.
        if (*c.param == timeSec)
            StoreRaw(timeSec, 0, TValueTimeSec{15, 30, 0});
        else
            StoreRaw(time, 0, TValueTime{15, 30});
        Open(*c.param);
        EXPECT_EQ(editor->Text(), c.opened);
        Tap(c.keys);
        EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
        if (*c.param == timeSec) {
            const auto stored = Stored<TValueTimeSec>(timeSec, 0);
            EXPECT_EQ(stored.hour, c.expected.hour);
            EXPECT_EQ(stored.minute, c.expected.minute);
            EXPECT_EQ(stored.second, c.expected.second);
        } else {
            const auto stored = Stored<TValueTime>(time, 0);
            EXPECT_EQ(stored.hour, c.expected.hour);
            EXPECT_EQ(stored.minute, c.expected.minute);
        }
    }
}

TEST_F(EditDateTimeTest, CursorStopsAndFirstDigitsFollowThePatternLetter) {
    // The first digit of a field is limited by its letter: 0 to 3 for a day, 0 or 1 for a month, 0
    // to 2 for a 24-hour hour, 0 or 1 for a 12-hour one, 0 to 5 for minutes and seconds. Year
    // digits and the second digit of a day are free, and on the am/pm field no digit is enabled.
    const struct {
        std::int16_t* param;
        const char16_t* pattern;
        std::uint16_t position;
        const char* digits;
        bool ampm;
    } cases[] = {
        {&date, u"DD.MM.YYYY", 0, "0123", false},
        {&date, u"DD.MM.YYYY", 1, "0123456789", false},
        {&date, u"DD.MM.YYYY", 3, "01", false},
        {&date, u"DD.MM.YYYY", 6, "0123456789", false},
        {&date, u"MM/DD/YYYY", 0, "01", false},
        {&date, u"MM/DD/YYYY", 3, "0123", false},
        {&date, u"YYYY-MM-DD", 5, "01", false},
        {&date, u"YYYY-MM-DD", 8, "0123", false},
        {&date, u"YY-MM-DD", 6, "0123", false},
        {&date, u"YY-MM-DD", 3, "01", false},
        {&time, u"HH:NN", 0, "012", false},
        {&time, u"HH:NN", 3, "012345", false},
        {&time, u"HH:NN AMPM", 0, "01", false},
        {&time, u"HH:NN AMPM", 6, "", true},
        {&timeSec, u"HH:NN:SS", 6, "012345", false},
        {&timeSec, u"HH:NN:SS AMPM", 9, "", true},
        {&timeSec, u"HH:NN:SS AMPM", 6, "012345", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)) + " at " +
                     std::to_string(c.position));
        SetPattern(format.datePattern, *c.param == date ? c.pattern : u"DD.MM.YYYY");
        SetPattern(format.shortTimePattern, *c.param == time ? c.pattern : u"HH:NN");
        SetPattern(format.longTimePattern, *c.param == timeSec ? c.pattern : u"HH:NN:SS");
        Open(*c.param);
        // Walks there without typing, so the text stays as it was opened.
        MoveTo(c.position);
        EXPECT_EQ(EnabledDigits(), c.digits);
        EXPECT_EQ(AmPmUsable(), c.ampm);
        // A typed key follows the enabled keys.
        Key(c.ampm ? u'5' : u'A');
        EXPECT_EQ(editor->Cursor(), c.position);
        SoftKey(0);
    }
}

TEST_F(EditDateTimeTest, TheCursorSkipsSeparatorsBothWays) {
    SetPattern(format.datePattern, u"DD.MM.YYYY");
    Open(date);
    // Starts with the opening position, so seven steps give eight stops. Positions 2 and 5 are the
    // dots and do not appear.
    std::vector<std::uint16_t> stops{editor->Cursor()};
    for (int i = 0; i < 7; ++i) {
        SoftKey(2);
        stops.push_back(editor->Cursor());
    }
    EXPECT_EQ(stops, (std::vector<std::uint16_t>{0, 1, 3, 4, 6, 7, 8, 9}));
    // Four steps back from 9 pass 8, 7 and 6 and end at 4, across the dot at 5.
    SoftKey(1);
    SoftKey(1);
    SoftKey(1);
    SoftKey(1);
    EXPECT_EQ(editor->Cursor(), 4);
    SoftKey(1);
    EXPECT_EQ(editor->Cursor(), 3);
    SoftKey(1);
    EXPECT_EQ(editor->Cursor(), 1);
    // Up and Down on a focused key change nothing.
    Key(GuiKey::Up);
    Key(GuiKey::Down);
    EXPECT_EQ(editor->Cursor(), 1);
    // Six steps from 1 go through 3, 4, 6, 7 and 8 to 9. Standing on the last digit does not
    // confirm yet.
    SoftKey(2);
    SoftKey(2);
    SoftKey(2);
    SoftKey(2);
    SoftKey(2);
    SoftKey(2);
    EXPECT_TRUE(Answers().empty());
    SoftKey(2);  // past the last year digit: confirmed
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
}

TEST_F(EditDateTimeTest, ImpossibleValuesAreRefusedAndNothingIsStored) {
    // The pad lets each of these be typed, since it limits single digits and not whole fields: 24
    // passes as 2 and 4. The refusal has to come from parsing: hour 24, hour 19 or 0 on a 12-hour
    // clock, 31 February, day 0.
    const struct {
        std::int16_t* param;
        const char16_t* pattern;
        const char16_t* keys;
        const char16_t* message;
    } cases[] = {
        {&time, u"HH:NN", u"2400", u"Time entered is invalid!"},
        {&time, u"HH:NN AMPM", u"1900A", u"Time entered is invalid!"},
        {&time, u"HH:NN AMPM", u"0030P", u"Time entered is invalid!"},
        {&date, u"DD.MM.YYYY", u"31022009", u"Date entered is invalid!"},
        {&date, u"DD.MM.YY", u"000109", u"Date entered is invalid!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys, c.keys + std::char_traits<char16_t>::length(c.keys)));
        SetPattern(format.datePattern, *c.param == date ? c.pattern : u"DD.MM.YYYY");
        SetPattern(format.shortTimePattern, *c.param == time ? c.pattern : u"HH:NN");
        // Valid values to start from, so that a wrongly stored input would show in the last two
        // checks.
        StoreRaw(date, 0, TValueDate{2005, 1, 1});
        StoreRaw(time, 0, TValueTime{15, 30});
        Open(*c.param);
        Tap(c.keys);
        EXPECT_TRUE(IsOpen(editor.get()));
        EXPECT_TRUE(editor->IsMessageBoxOpen());
        EXPECT_EQ(BoxText(), c.message);
        EXPECT_TRUE(Answers().empty());
        EXPECT_EQ(ChangedByte(*c.param, 0), 0);
        Key(GuiKey::Enter);  // the box's OK
        // After a refusal the entry starts over at the first position.
        EXPECT_EQ(editor->Cursor(), 0);
        SoftKey(0);
        // Drops the answer of the cancel above; otherwise the next round would not find the list
        // empty.
        menu.ClearReceived();
    }
    EXPECT_EQ(Stored<TValueTime>(time, 0).hour, 15);
    EXPECT_EQ(Stored<TValueDate>(date, 0).year, 2005);
}

TEST_F(EditDateTimeTest, ShortTimesWithoutTheClockFormAreParsedInTheirOwnForm) {
    // With a 12-hour pattern in force, this type is edited and parsed as
    // "HH:NN": the pattern's parser would make 07:45 without "AM" 19:45.
    SetPattern(format.shortTimePattern, u"HH:NN AMPM");
    StoreRaw(time24, 0, TValueTime{15, 30});
    Open(time24);
    EXPECT_EQ(editor->Text(), u"15:30");
    EXPECT_EQ(editor->AmKey()->Parent(), nullptr);
    // Four digits are enough to confirm here, as there is no am/pm field left to fill.
    Tap(u"0745");
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    EXPECT_EQ(Stored<TValueTime>(time24, 0).hour, 7);
    EXPECT_EQ(Stored<TValueTime>(time24, 0).minute, 45);
}

TEST_F(EditDateTimeTest, ValuesNoPatternCanShowOpenAsBlanks) {
    SetPattern(format.datePattern, u"DD.MM.YYYY");
    SetPattern(format.shortTimePattern, u"HH:NN");
    SetPattern(format.longTimePattern, u"HH:NN:SS AMPM");
    // Each value breaks the pattern in one way: a year of five digits, month 0, day 0, an hour of
    // three digits, or fields at the 16-bit limit. A date falls back to 1 January 2005 and a time
    // to midnight, which the 12-hour pattern shows as 12:00:00 AM.
    const struct {
        std::int16_t* param;
        // A function and not a value, because the rows store three different types.
        std::function<void()> store;
        const char16_t* opened;
    } cases[] = {
        {&date,
         [&] {
             StoreRaw(date, 0, TValueDate{10000, 5, 5});
         },
         u"01.01.2005"},
        {&date,
         [&] {
             StoreRaw(date, 0, TValueDate{2010, 0, 5});
         },
         u"01.01.2005"},
        {&date,
         [&] {
             StoreRaw(date, 0, TValueDate{2010, 5, 0});
         },
         u"01.01.2005"},
        {&time,
         [&] {
             StoreRaw(time, 0, TValueTime{100, 5});
         },
         u"00:00"},
        {&time,
         [&] {
             StoreRaw(time, 0, TValueTime{65535, 65535});
         },
         u"00:00"},
        {&timeSec,
         [&] {
             StoreRaw(timeSec, 0, TValueTimeSec{1, 2, 65535});
         },
         u"12:00:00 AM"},
    };
    for (const auto& c : cases) {
        c.store();
        Open(*c.param);
        EXPECT_EQ(editor->Text(), c.opened);
        EXPECT_EQ(editor->Positions(), std::char_traits<char16_t>::length(c.opened));
        // Walking past the end confirms the blank; nothing reads past the pattern.
        for (int i = 0; i < 12 && IsOpen(editor.get()); ++i) SoftKey(2);
        EXPECT_FALSE(IsOpen(editor.get()));
    }
    // "del" shows the blank in the module's pattern, the cursor stays.
    SetPattern(format.datePattern, u"YYYY-MM-DD");
    StoreRaw(date, 0, TValueDate{2020, 6, 15});
    Open(date);
    // One step away from the start, to show that del keeps the cursor where it is.
    SoftKey(2);
    Click(editor->Key(CEditInt::kDelKey));
    EXPECT_EQ(editor->Text(), u"2005-01-01");
    EXPECT_EQ(editor->Cursor(), 1);
    SoftKey(0);
    // del changed only the text in the editor, so after the cancel the stored 2020 is still there.
    EXPECT_EQ(Stored<TValueDate>(date, 0).year, 2020);
}

TEST_F(EditDateTimeTest, BadInputStoresOnlyWhatParses) {
    SetPattern(format.datePattern, u"DD.MM.YY");
    SetPattern(format.longTimePattern, u"HH:NN:SS AMPM");
    for (const std::int16_t param : {date, timeSec}) {
        // A fixed start value gives the same key sequence on each run, so a failure can be
        // repeated.
        std::uint32_t seed = 11;
        for (int round = 0; round < 30; ++round) {
            Open(param);
            for (int i = 0; i < 60 && IsOpen(editor.get()); ++i) {
                // Unsigned arithmetic wraps by definition, so the overflow is harmless.
                seed = seed * 1103515245u + 12345u;
                // Takes higher bits, because the lowest bits of such a generator repeat after a
                // few steps.
                const int index = static_cast<int>((seed >> 8) % CEditInt::kKeyCount);
                // Not every index needs to have a key, hence the check for null.
                if (CButton* key = editor->Key(index)) key->CheckSendSignal(4);
                if (i % 7 == 0) Key(static_cast<uint16_t>(seed >> 16));
                // Multiples of 13 are even and odd by turns: INT_MAX at 0, INT_MIN at 13, INT_MAX
                // at 26.
                if (i % 13 == 0) Wheel(editor.get(), i % 2 ? INT_MIN : INT_MAX);
            }
            tk.Drain();
            // The box has to be closed first, as it lies over the editor; then the soft key can
            // cancel what is still open.
            if (editor->IsMessageBoxOpen()) Key(GuiKey::Enter);
            if (IsOpen(editor.get())) SoftKey(0);
        }
    }
    const auto d = Stored<TValueDate>(date, 0);
    // All zeros is the state before anything was stored and is no valid date, so it is allowed
    // separately.
    EXPECT_TRUE((d.year == 0 && d.month == 0 && d.day == 0) || IsValidDate(d.year, d.month, d.day));
    const auto t = Stored<TValueTimeSec>(timeSec, 0);
    EXPECT_TRUE(t.hour < 24 && t.minute < 60 && t.second < 60);
}

TEST_F(EditDateTimeTest, TheTwelveHourPadAsDrawn) {
    SetPattern(format.longTimePattern, u"HH:NN:SS AMPM");
    StoreRaw(timeSec, 0, TValueTimeSec{15, 30, 0});
    Open(timeSec);
    MoveTo(9);  // the am/pm field, marked whole, with its two keys
    EXPECT_EQ(editor->Field()->GetMarkStart(), 9);
    // The end mark lies behind the last marked unit: 9 to 11 covers the two letters of "PM" in
    // "03:30:00 PM".
    EXPECT_EQ(editor->Field()->GetMarkEnd(), 11);
    EXPECT_EQ(TextOf(editor->AmKey()), u"AM");
    EXPECT_EQ(TextOf(editor->PmKey()), u"PM");
    // With the am/pm keys on the pad, the comma key is not part of the window.
    EXPECT_EQ(editor->Key(CEditInt::kCommaKey)->Parent(), nullptr);
    ExpectScreenGolden(tk, "time_editor.bmp");
}

}  // namespace
}  // namespace vt::menus::test

// The operating ("Extras") menu: login, batches, search, analyses, the SD
// card and USB stick pages, the text entry, screenshot and set points.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MenuFixture.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/ScreenshotRequest.hpp"
#include "firmware/parameters/OperatingMenu.hpp"
#include "support/FakeFileSystem.hpp"

namespace {

using namespace vt::params;
using params_test::MenuFixture;

// Drives the operating menu through its handlers and checks the line modes, titles and texts it
// answers and the events it sends. A test puts a state into the fakes (clock, users, measurement,
// graphic, media), asks for a line with Mode or Title or acts on it with Enter, Leave or Choose,
// then reads what the fakes received. The setup in force is a zeroed record of the test's own,
// kept apart from the edited setup, so a test can tell which of the two a handler reads. Several
// handlers work on what an earlier call left behind, so the order of the calls within a test
// matters. The derived fixtures add the media, the store of recent texts and two configured set
// points.
const ModuleDesc& AM = OperatingMenuModule();

// The menu code is handed pointers to the record and the clock held here, so neither may move
// while a test runs; active in particular must not be resized after SetUp.
struct OperatingMenuTest : MenuFixture {
    // The setup in force, and a view to fill it.
    std::vector<std::uint8_t> active = std::vector<std::uint8_t>(SetupModule().recordSize, 0);
    // Takes the changed bytes for writes through activeView, so that filling the setup in force
    // leaves no mark in the edited setup, whose marks some tests count.
    std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(SetupModule().changedSize, 0);
    // Has to be declared after active and scratch: members are initialized in the order of
    // declaration, and the view takes the storage of both.
    ValueRecord activeView{SetupModule(), std::span(reinterpret_cast<std::byte*>(active.data()), active.size()),
                           scratch};

    void SetUp() override {
        MenuFixture::SetUp();
        SetActiveSetupRecord(active.data());
        // The clock is passed by address, so a later Now() is seen by the handlers without
        // registering it again.
        SetClockObject(&clock);
    }
    void TearDown() override {
        // The preset is kept outside the fixture; one that a test neither accepted nor left would
        // otherwise fill the text entry of the next test.
        SetTextEntryPreset(0, 0);
        MenuFixture::TearDown();
    }
    // Writes to the setup in force, not to the edited one. Instances count from 0, so set point 7
    // is instance 6. A failed assertion ends just this helper; the test itself goes on.
    void Active(const char* name, std::uint32_t value, std::uint32_t instance = 0) {
        ASSERT_EQ(activeView.WriteUnsigned(Param(name), instance, value), ParamStatus::Ok) << name;
    }
    // Empties the list after copying the ids, so a second call reports what was sent in between.
    // Look at the contents of an event through graphic.Last before calling this.
    std::vector<std::int16_t> Sent() {
        std::vector<std::int16_t> ids = graphic.ReceivedIds();
        graphic.ClearReceived();
        return ids;
    }
    // The date and the time of day are encoded apart and added. Seconds stay 0, so the moments the
    // tests expect fall on full minutes.
    void Now(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi) {
        clock.now = EncodeDateDays(y, mo, d) + EncodeTimeDays(h, mi, 0, 0);
    }
    // N must be the number of 16-bit words in the field: 3 for a date (year, month, day), 2 for
    // AM_S_TIME, but 3 for AM_ST_TIME, which has seconds. If the read fails, the test is marked as
    // failed and the words stay 0.
    template <std::size_t N>
    std::array<std::uint16_t, N> Words(const char* name) {
        std::array<std::uint16_t, N> words{};
        EXPECT_TRUE(ReadBytes(Values(AM), name, 0, std::as_writable_bytes(std::span(words)))) << name;
        return words;
    }
    template <std::size_t N>
    void SetWords(const char* name, const std::array<std::uint16_t, N>& words) {
        PresetBytesValue(Values(AM), name, 0, std::as_bytes(std::span(words)));
    }
    // Puts the text into the menu's values without calling the line's onChanged; a test that needs
    // its effect, such as handing a batch text to the measurement, calls it afterwards.
    void SetText(const char* name, std::u16string_view text, std::uint16_t instance = 0) {
        ASSERT_EQ(Values(AM).WriteText(Rec(AM, name), instance, text), ParamStatus::Ok);
    }
    std::u16string Title(const char* name, std::uint16_t instance = 0) { return TitleOf(AM, name, instance); }
};

// --- login ---

TEST_F(OperatingMenuTest, LoginLinesFollowTheUserManagementState) {
    struct Row {
        const char* state;
        bool active, administratorExists, administratorLoggedIn;
        const char16_t* current;
        bool login, logout;
    };
    // The login line stays while somebody is logged in, so another user can take over. Logout and
    // the change of password go together: both need a current user, which is why they share one
    // column.
    const Row rows[] = {
        {"inactive", false, true, false, u"", false, false},
        {"administrator exists, nobody logged in", true, true, false, u"", true, false},
        {"a user logged in", true, true, false, u"anna", true, true},
        {"administrator logged in", true, true, true, u"admin", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        UserState(row.active, row.administratorExists, row.administratorLoggedIn, false, row.current);
        EXPECT_EQ(Mode(AM, "AM_LOGIN"), row.login ? kLineEditable : kLineHidden);
        EXPECT_EQ(Mode(AM, "AM_LOGOUT"), row.logout ? kLineEditable : kLineHidden);
        EXPECT_EQ(Mode(AM, "AM_CHANGEPW"), row.logout ? kLineEditable : kLineHidden);
    }
}

TEST_F(OperatingMenuTest, ExternalModeTypesTheId) {
    UserState(true, true, false, true);
    EXPECT_EQ(Mode(AM, "AM_LI_USRID"), kLineEditable);
    // A known user alone does not bring up the list of users: in this mode the ID is typed, and
    // the user lines stay hidden even with slot 0 filled.
    users.userIds[0] = u"anna";
    EXPECT_EQ(Mode(AM, "AM_LI_USER", 0), kLineHidden);
    const ParamHandlers& id = ParamOfModule(AM, "AM_LI_USRID");
    char16_t typed[31] = u"Anna";
    // A result of 1 accepts the input; other results are numbers of texts, as the lookup of 272
    // below shows. Answer 10 has a text of its own, while 7 gets the same one as 1.
    const struct {
        std::uint8_t answer;
        std::uint16_t result;
    } cases[] = {{0, 1}, {1, 272}, {10, 273}, {7, 272}};
    for (const auto& c : cases) {
        users.unknownUserAnswer = c.answer;
        EXPECT_EQ(id.validateInput(0, typed), c.result) << int(c.answer);
    }
    EXPECT_EQ(GuiText(kEnglish, 272), u"Unknown user ID!\nObserve case-sensitivity.");
    SetText("AM_LI_USRID", u"anna");
    // The login is sent by onChanged, not by the check before it, and carries the ID as stored in
    // the parameter.
    EXPECT_EQ(id.onChanged(0), 1);
    const auto* login = graphic.Last<evLogin>();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(std::u16string(login->userId), u"anna");
    UserState(true, true, false, false);
    EXPECT_EQ(Mode(AM, "AM_LI_USRID"), kLineHidden);
}

TEST_F(OperatingMenuTest, UserLinesLogInTheirUser) {
    UserState(true, true, false);
    // Slots 1 and 2 stay empty, so the test sees that gaps are skipped and that a line belongs to
    // its slot, not to its position on the page. Slot 3 has no name and shows the bare ID.
    users.userIds[0] = u"anna";
    users.userNames[0] = u"Anna";
    users.userIds[3] = u"bert";
    std::vector<std::u16string> shown;
    for (std::uint16_t i = 0; i < 50; ++i)
        if (Mode(AM, "AM_LI_USER", i) != kLineHidden) shown.push_back(Title("AM_LI_USER", i));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"anna (Anna)", u"bert"}));
    // An empty slot still answers with a title, made from its number counted from 1: instance 7
    // gives "User 8".
    EXPECT_EQ(Title("AM_LI_USER", 7), u"User 8");

    // Instance 3 is the slot of bert, although his line is the second one shown.
    EXPECT_EQ(Enter(AM, "AM_LI_USER", 3), 1);
    EXPECT_EQ(std::u16string(graphic.Last<evLogin>()->userId), u"bert");

    // Logout and change of password take the user from the current login, so somebody has to be
    // logged in before these lines are entered.
    UserState(true, true, false, false, u"anna");
    Enter(AM, "AM_LOGOUT");
    Enter(AM, "AM_CHANGEPW");
    ASSERT_NE(graphic.Last<evLogout>(), nullptr);
    EXPECT_EQ(std::u16string(graphic.Last<evLogout>()->userId), u"anna");
    const auto* change = graphic.Last<evChangePassword>();
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(std::u16string(change->userId), u"anna");
    EXPECT_EQ(change->unused, 0);
    EXPECT_EQ(change->skipStoredPassword, 1);
    EXPECT_EQ(change->passOn, 0);
    // Nothing was cleared since the user line was entered, so the list starts with that login,
    // followed by logout and change of password. This stands last because Sent() drops the events
    // checked above.
    EXPECT_EQ(Sent(), (std::vector<std::int16_t>{6655, 6656, 6659}));
}

// --- batches ---

TEST_F(OperatingMenuTest, OneBatchIsReadAndHandedBackAsBatchZero) {
    EXPECT_EQ(Mode(AM, "AM_BATCH"), kLineHidden);
    measurement.batchCount = 1;
    // The second index picks the text of a batch: 0 is read by AM_BATCH_BZ, 1 by AM_BATCH_NM and 2
    // by AM_BATCH_NR. With a single batch these lines use batch 0, and the lines per batch stay
    // hidden.
    measurement.batchTexts[0][0] = u"ID-1";
    measurement.batchTexts[0][1] = u"Morning";
    measurement.batchTexts[0][2] = u"0042";
    EXPECT_EQ(Mode(AM, "AM_BATCH"), kLineEditable);
    EXPECT_EQ(Title("AM_BATCH"), u"Enter batch information");
    EXPECT_EQ(Text(AM, "AM_BATCH_BZ"), u"ID-1");
    EXPECT_EQ(Text(AM, "AM_BATCH_NM"), u"Morning");
    EXPECT_EQ(Text(AM, "AM_BATCH_NR"), u"0042");
    EXPECT_EQ(Mode(AM, "AM_BATCHX", 0), kLineHidden);
    SetText("AM_BATCH_NM", u"Evening");
    // Storing the text changes the menu's copy; onChanged hands it to the measurement.
    EXPECT_EQ(ParamOfModule(AM, "AM_BATCH_NM").onChanged(0), 1);
    EXPECT_EQ(measurement.batchTexts[0][1], u"Evening");
}

TEST_F(OperatingMenuTest, SeveralBatchesShowTheirPages) {
    measurement.batchCount = 3;
    measurement.batchTexts[2][0] = u"Third";
    std::vector<std::u16string> lines;
    for (std::uint16_t b = 0; b < 4; ++b)
        if (Mode(AM, "AM_BATCHX", b) == kLineEditable) lines.push_back(Title("AM_BATCHX", b));
    // Four lines appear for a count of 3: with more than one batch the four pages are offered
    // together, and the count does not limit them.
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"Batch 1", u"Batch 2", u"Batch 3", u"Batch 4"}));
    EXPECT_EQ(Mode(AM, "AM_BATCH_NR"), kLineEditable);
    EXPECT_EQ(Mode(AM, "AM_BATCH_BZ"), kLineHidden);
    // The instance of a page is the index of its batch, so instance 2 reads batchTexts[2], the one
    // titled "Batch 3".
    EXPECT_EQ(Text(AM, "AM_BATCH_BE", 2), u"Third");
    SetText("AM_BATCH_NO", u"77", 1);
    ParamOfModule(AM, "AM_BATCH_NO").onChanged(1);
    EXPECT_EQ(measurement.batchTexts[1][2], u"77");

    UserState(true, true, false, false, u"anna");
    EXPECT_EQ(Mode(AM, "AM_BATCH"), kLineHidden);
    // With user management active, a logged-in user needs bit 4 of the rights (value 16) for the
    // batch lines; without user management, as above, no right is asked for.
    users.currentRights = 1u << 4;
    EXPECT_EQ(Mode(AM, "AM_BATCH"), kLineEditable);
    EXPECT_EQ(Mode(AM, "AM_N22"), kLineEditable);
}

// The batch lines ask the measurement each time a page is built: its
// answer changing from two batches to one and to none changes the lines.
TEST_F(OperatingMenuTest, BatchLinesFollowTheMeasurementsCount) {
    measurement.batchCount = 2;
    measurement.batchTexts[1][1] = u"Second";
    EXPECT_EQ(Mode(AM, "AM_BATCH"), kLineEditable);
    for (std::uint16_t b = 0; b < 4; ++b) EXPECT_EQ(Mode(AM, "AM_BATCHX", b), kLineEditable) << b;
    EXPECT_EQ(Title("AM_BATCHX", 1), u"Batch 2");
    EXPECT_EQ(Text(AM, "AM_BATCH_NA", 1), u"Second");
    EXPECT_EQ(Mode(AM, "AM_BATCH_BZ"), kLineHidden);

    // With one batch the pages per batch give way to the single line AM_BATCH_BZ; both read the
    // same batch 0.
    measurement.batchCount = 1;
    EXPECT_EQ(Mode(AM, "AM_BATCHX", 0), kLineHidden);
    EXPECT_EQ(Mode(AM, "AM_BATCH_BZ"), kLineEditable);

    measurement.batchCount = 0;
    EXPECT_EQ(Mode(AM, "AM_BATCH"), kLineHidden);
}

// --- search ---

TEST_F(OperatingMenuTest, SearchByTimeAndByEvents) {
    Now(2024, 3, 9, 8, 15);
    // Asking for the title is what fills the date and time fields from the clock, so it has to
    // come before they are read below.
    EXPECT_EQ(Title("AM_SEARCH"), u"Search in trace");
    EXPECT_EQ((Words<3>("AM_S_DATE")), (std::array<std::uint16_t, 3>{2024, 3, 9}));
    EXPECT_EQ((Words<2>("AM_S_TIME")), (std::array<std::uint16_t, 2>{8, 15}));

    // Mode 1 searches by time and shows the date; mode 0, set further down, searches by events and
    // uses the mask and the period instead.
    WriteValue(Values(AM), "AM_SRCHMO", 0, 1);
    EXPECT_EQ(Mode(AM, "AM_S_DATE"), kLineEditable);
    EXPECT_EQ(Mode(AM, "AM_S_MASK"), kLineHidden);
    SetWords("AM_S_DATE", std::array<std::uint16_t, 3>{2006, 5, 4});
    SetWords("AM_S_TIME", std::array<std::uint16_t, 2>{13, 30});
    EXPECT_EQ(Enter(AM, "AM_S_SEARCH"), 1);
    const auto* time = graphic.Last<evSearchTime>();
    ASSERT_NE(time, nullptr);
    // Seconds counted from 30 December 1899: 4 May 2006 is day 38841, and 38841 * 86400 + 48600
    // for 13:30 gives 3355911000.
    EXPECT_EQ(time->time, 3355911000u);
    EXPECT_EQ(time->direction, 0);

    WriteValue(Values(AM), "AM_SRCHMO", 0, 0);
    WriteValue(Values(AM), "AM_S_MASK", 0, 3);
    WriteValue(Values(AM), "AM_S_PERIOD", 0, 2);
    Enter(AM, "AM_S_SEARCH");
    const auto* events = graphic.Last<evSearchMsg>();
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->filter, 3u);
    EXPECT_EQ(events->timeWindow, 2u);
    // A stored filter past the list searches all events.
    PresetValue(Values(AM), "AM_S_MASK", 0, 12);
    Enter(AM, "AM_S_SEARCH");
    EXPECT_EQ(graphic.Last<evSearchMsg>()->filter, 0u);
}

// --- analyses ---

TEST_F(OperatingMenuTest, AnalysisTitlesFollowTheirIntervals) {
    struct Row {
        std::uint32_t interval;
        const char16_t* title;  // null: hidden
    };
    // An interval of 1 names the analysis by its number, 2 to 16 are intermediate analyses, of
    // which both ends are checked, and 17 to 20 are day, week, month and year. The row with 0
    // stands last because the checks after the loop need analysis 3 switched off.
    const Row rows[] = {{1, u"Actual analysis 3"},
                        {2, u"Actual intermediate analysis"},
                        {16, u"Actual intermediate analysis"},
                        {17, u"Actual day"},
                        {18, u"Actual week"},
                        {19, u"Actual month"},
                        {20, u"Actual year"},
                        {0, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.interval);
        Active("ANALYSE3", row.interval);
        if (row.title == nullptr) {
            EXPECT_EQ(Mode(AM, "AM_ANLY_3"), kLineHidden);
        } else {
            EXPECT_EQ(Mode(AM, "AM_ANLY_3"), kLineEditable);
            EXPECT_EQ(Title("AM_ANLY_3"), row.title);
        }
    }
    Active("ANALYSE2", 18);
    // Entries count from 0, so analysis 2 is entry 1. It is the one entry offered, since analysis
    // 1 is still 0 in the zeroed record and the loop left analysis 3 at 0.
    EXPECT_EQ(Offered(AM, "AM_ANLY_TYP"), (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(EntryText(AM, "AM_ANLY_TYP", 1), u"Weekly analysis");
    Active("ANALYSE1", 1);
    EXPECT_EQ(EntryText(AM, "AM_ANLY_TYP", 0), u"Analysis 1");
    Enter(AM, "AM_ANLY_2");
    const auto* shown = graphic.Last<evShowSignalAnalysis>();
    ASSERT_NE(shown, nullptr);
    // The event counts the analyses as the list does: line AM_ANLY_2 sends 1.
    EXPECT_EQ(shown->analysisKind, 1u);
    EXPECT_EQ(shown->number, 0);
}

TEST_F(OperatingMenuTest, SignalAnalysisNeedsAChannelAndAnAnalysisOfTheSetupInForce) {
    EXPECT_EQ(Mode(AM, "AM_ANALYSIS"), kLineHidden);
    Active("ANALYSE2", 18);
    EXPECT_EQ(Mode(AM, "AM_ANALYSIS"), kLineHidden);  // no channel can be analysed
    // Function 3 on the sixth digital channel makes it one that can be analysed; 2, set below,
    // takes it out again so that the next channel type is tested by itself.
    Active("D_FKT", 3, 5);
    EXPECT_EQ(Mode(AM, "AM_ANALYSIS"), kLineEditable);
    Active("D_FKT", 2, 5);
    Active("M_FKT", 1, 2);
    Active("M_RESULT", 2, 2);
    EXPECT_EQ(Mode(AM, "AM_ANALYSIS"), kLineHidden);  // no formula
    // Writes the first character of the third formula straight into the record: instance 2 starts
    // two widths after the offset of the field. One character is enough for the formula to count
    // as present.
    active[Param("M_FORMEL").offset + 2 * Param("M_FORMEL").width] = 'A';
    EXPECT_EQ(Mode(AM, "AM_ANALYSIS"), kLineEditable);
    // A formula alone does not do: with result 1 instead of 2 the channel no longer counts, and
    // the line goes until an analog channel with range 4 brings it back.
    Active("M_RESULT", 1, 2);
    EXPECT_EQ(Mode(AM, "AM_ANALYSIS"), kLineHidden);
    Active("A_SIGRNG", 4, 39);
    EXPECT_EQ(Mode(AM, "AM_ANALYSIS"), kLineEditable);

    // The edited setup does not count; without the setup in force nothing shows.
    WriteValue(setup, "ANALYSE2", 0, 0);
    EXPECT_EQ(Mode(AM, "AM_ANALYSIS"), kLineEditable);
    Active("ANALYSE2", 0);
    WriteValue(setup, "ANALYSE1", 0, 17);
    EXPECT_EQ(Mode(AM, "AM_ANALYSIS"), kLineHidden);
    Active("ANALYSE2", 18);
    SetActiveSetupRecord(nullptr);
    EXPECT_EQ(Mode(AM, "AM_ANALYSIS"), kLineHidden);
    char16_t buffer[64];
    // The handler is called directly because null is the expected answer: without a setup in force
    // there is no interval to make a title from.
    EXPECT_EQ(NodeOf(AM, "AM_ANLY_2").getTitle(0, 0, 56, buffer), nullptr);
}

TEST_F(OperatingMenuTest, AnalysisSearchStartsWithAnAnalysisThatIsOn) {
    Active("ANALYSE3", 17);
    WriteValue(Values(AM), "AM_ANLY_TYP", 0, 0);
    Enter(AM, "AM_ANLYSRCH");
    // Analyses 1 and 2 are off, so entering the page moves the stored choice from 0 to 2, the
    // entry of analysis 3. Otherwise the search would start with an analysis that is not recorded.
    EXPECT_EQ(Value(AM, "AM_ANLY_TYP"), 2u);
    WriteValue(Values(AM), "AM_ANLY_PER", 0, 4);
    Enter(AM, "AM_ANLY_EXE");
    const auto* search = graphic.Last<evSearchAnalysis>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->analysisKind, 2u);
    EXPECT_EQ(search->timeWindow, 4u);
    PresetValue(Values(AM), "AM_ANLY_TYP", 0, 7);  // past the list
    Enter(AM, "AM_ANLY_EXE");
    EXPECT_EQ(graphic.Last<evSearchAnalysis>()->analysisKind, 0u);
}

// --- media ---

struct MediaTest : OperatingMenuTest {
    // Registered under 1 for the card and 2 for the stick, the same numbers that index
    // graphic.mediumPresent and that the events carry as their medium.
    FakeFileSystem sd, usb;
    void SetUp() override {
        OperatingMenuTest::SetUp();
        ParamMediaTable(1, &sd);
        ParamMediaTable(2, &usb);
    }
    void TearDown() override {
        // The table holds pointers to the two fakes, so they are taken out before the fixture and
        // its members go away.
        ParamMediaTable(1, nullptr);
        ParamMediaTable(2, nullptr);
        OperatingMenuTest::TearDown();
    }
    // The page built top to bottom, as the menu builds it.
    std::vector<std::string> Page(const char* node) {
        std::vector<std::string> shown;
        // Asked for its effect, not its answer: the enclosing node comes first, as when the menu
        // builds the page. A hidden page then gives an empty list.
        Mode(AM, "AM_N5");
        if (Mode(AM, node) == kLineHidden) return shown;
        ForEachLine(AM, &Rec(AM, node), 0, [&](const MenuLine& line) {
            // With the grants set, a line is missing from the result because its own handler hides
            // it, not because of the access level. Lines that are not nodes are left out.
            AccessGrants all;
            all.release = all.setPoint = all.service = all.fourth = true;
            if (LineMode(AM, line, 2, all) != kLineHidden && line.record->kind == RecordKind::Node)
                shown.push_back(std::string(line.record->Name()));
        });
        return shown;
    }
};

TEST_F(MediaTest, PagesOfferWhatMediaRightsAndSavedFilesAllow) {
    struct Row {
        const char* name;
        bool sd, usb;
        bool active, administratorLoggedIn;
        bool setupRight;
        bool setupSaved, usersSaved, setupLock;
        std::vector<std::string> sdPage, usbPage;
    };
    // Removing, updating and saving everything need just the medium. Loading a setup also needs a
    // saved one, the right to it and no lock by the input; the lock leaves saving alone. The lines
    // for user files appear for the administrator, and a user with the setup right may save but
    // not delete.
    const std::vector<Row> rows = {
        {"SD card, no user management",
         true,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {"AM_CF_REMOV", "AM_CF_UPDAT", "AM_CF_ALL", "AM_CF_SAVE", "AM_M_CF_DEL"},
         {}},
        {"SD card with a saved setup",
         true,
         false,
         false,
         false,
         false,
         true,
         false,
         false,
         {"AM_CF_REMOV", "AM_CF_UPDAT", "AM_CF_ALL", "AM_CF_LOAD", "AM_CF_SAVE", "AM_M_CF_DEL"},
         {}},
        {"saved setup, setup locked by an input",
         true,
         false,
         false,
         false,
         false,
         true,
         false,
         true,
         {"AM_CF_REMOV", "AM_CF_UPDAT", "AM_CF_ALL", "AM_CF_SAVE", "AM_M_CF_DEL"},
         {}},
        {"USB stick, administrator, user file saved",
         false,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         {},
         {"AM_USB_REMO", "AM_USB_UPD", "AM_USB_ALL", "AM_USB_LOAD", "AM_USB_SAVE", "AM_USB_SUSR", "AM_USB_LUSR"}},
        {"USB stick, a user without rights, user file saved",
         false,
         true,
         true,
         false,
         false,
         true,
         true,
         false,
         {},
         {"AM_USB_REMO", "AM_USB_UPD", "AM_USB_ALL"}},
        {"SD card, a user with the setup right",
         true,
         false,
         true,
         false,
         true,
         false,
         false,
         false,
         {"AM_CF_REMOV", "AM_CF_UPDAT", "AM_CF_ALL", "AM_CF_SAVE"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        graphic.mediumPresent[1] = row.sd;
        graphic.mediumPresent[2] = row.usb;
        if (row.active)
            UserState(true, true, row.administratorLoggedIn, false, row.administratorLoggedIn ? u"admin" : u"anna");
        else
            UserState(false, false, false);
        // The setup right is bit 0 of the rights.
        users.currentRights = row.setupRight ? 1u : 0u;
        // Both fakes get the same files, so the page that stays empty does so because its medium
        // is absent, not because nothing was saved on it.
        sd.setupSaved = usb.setupSaved = row.setupSaved;
        sd.usersSaved = usb.usersSaved = row.usersSaved;
        measurement.blockSetupInput = row.setupLock ? 1 : 0;
        EXPECT_EQ(Page("AM_CF"), row.sdPage);
        EXPECT_EQ(Page("AM_USBSTICK"), row.usbPage);
    }
}

// The events have a medium member each but are received through their base type, so the id decides
// the cast. Null and events not listed give 0, which is neither medium and so fails the comparison
// in the test.
std::uint32_t MediumOf(const RtEvent* event) {
    if (event == nullptr) return 0;
    switch (event->GetId()) {
        case evShowExtMediumRemove::kId:
            return static_cast<const evShowExtMediumRemove*>(event)->medium;
        case evShowExtMediumUpdate::kId:
            return static_cast<const evShowExtMediumUpdate*>(event)->medium;
        case evShowExtMediumSaveMemory::kId:
            return static_cast<const evShowExtMediumSaveMemory*>(event)->medium;
        case evShowExtMediumLoadSetup::kId:
            return static_cast<const evShowExtMediumLoadSetup*>(event)->medium;
        case evShowExtMediumSaveSetup::kId:
            return static_cast<const evShowExtMediumSaveSetup*>(event)->medium;
        case evShowExtMediumSaveUser::kId:
            return static_cast<const evShowExtMediumSaveUser*>(event)->medium;
        case evShowExtMediumLoadUser::kId:
            return static_cast<const evShowExtMediumLoadUser*>(event)->medium;
        case evShowExtMediumDelete::kId:
            return static_cast<const evShowExtMediumDelete*>(event)->medium;
        default:
            return 0;
    }
}

TEST_F(MediaTest, LinesSendTheirEventsWithTheMedium) {
    graphic.mediumPresent[1] = graphic.mediumPresent[2] = true;
    const struct {
        const char* line;
        std::int16_t id;
        std::uint32_t medium;
    } rows[] = {
        {"AM_CF_REMOV", 6618, 1}, {"AM_CF_UPDAT", 6613, 1}, {"AM_CF_ALL", 6617, 1},   {"AM_CF_LOAD", 6620, 1},
        {"AM_CF_SAVE", 6616, 1},  {"AM_CF_SUSER", 6647, 1}, {"AM_CF_LUSER", 6646, 1}, {"AM_M_CF_DEL", 6628, 1},
        {"AM_USB_REMO", 6618, 2}, {"AM_USB_UPD", 6613, 2},  {"AM_USB_ALL", 6617, 2},  {"AM_USB_LOAD", 6620, 2},
        {"AM_USB_SAVE", 6616, 2}, {"AM_USB_SUSR", 6647, 2}, {"AM_USB_LUSR", 6646, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        // The line is entered twice: Sent() drops the first event after taking its id, and the
        // second stays in the list so that its medium can be read. Card and stick send the same
        // ids, so the medium alone tells them apart.
        Enter(AM, row.line);
        ASSERT_EQ(Sent(), (std::vector<std::int16_t>{row.id}));
        Enter(AM, row.line);
        EXPECT_EQ(MediumOf(graphic.Received(0)), row.medium);
        graphic.ClearReceived();
    }
    // The lock is also checked when the line is entered, not just when it is shown, so a page
    // built before the input switched cannot load a setup.
    measurement.blockSetupInput = 1;
    Enter(AM, "AM_CF_LOAD");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MediaTest, RemovedCardHidesItsLinesAtTheNextRefresh) {
    graphic.mediumPresent[1] = true;
    EXPECT_EQ(NodeOf(AM, "AM_CF").needsFastRefresh(0, 0), 1);
    EXPECT_FALSE(Page("AM_CF").empty());
    graphic.mediumPresent[1] = false;
    EXPECT_EQ(Mode(AM, "AM_CF_REMOV"), kLineHidden);
    EXPECT_TRUE(Page("AM_CF").empty());
}

TEST_F(MediaTest, ScreenshotAndPrintout) {
    // The request is kept outside the fixture. It is cleared here so that the 1 found later comes
    // from this test, and cleared again at the end so that it does not reach the next one.
    ScreenshotRequest().store(0);
    Mode(AM, "AM_N2");
    EXPECT_EQ(Mode(AM, "AM_SCREENSH"), kLineHidden);
    EXPECT_EQ(Mode(AM, "AM_PRINT"), kLineHidden);
    graphic.mediumPresent[2] = true;
    // The enclosing node has to be asked again after the stick appears, before its lines are
    // checked. The printout stays hidden even then.
    Mode(AM, "AM_N2");
    EXPECT_EQ(Mode(AM, "AM_SCREENSH"), kLineEditable);
    EXPECT_EQ(Mode(AM, "AM_PRINT"), kLineHidden);
    EXPECT_EQ(Enter(AM, "AM_SCREENSH"), 1);
    EXPECT_EQ(ScreenshotRequest().load(), 1);
    ScreenshotRequest().store(0);
}

TEST_F(MediaTest, CopyTimeFrameGoesBackOneCalendarMonth) {
    struct Row {
        std::array<std::uint16_t, 3> until, from;
    };
    // A day that the earlier month lacks becomes that month's last day: 31 March gives 29 February
    // in 2024 and 28 February in 2023. The row of 15 January goes back over the turn of the year
    // and stands last because the range sent below is built from it.
    const Row rows[] = {{{2024, 3, 31}, {2024, 2, 29}},
                        {{2023, 3, 31}, {2023, 2, 28}},
                        {{2024, 5, 31}, {2024, 4, 30}},
                        {{2024, 1, 15}, {2023, 12, 15}}};
    char16_t buffer[64];
    for (const Row& row : rows) {
        Now(row.until[0], row.until[1], row.until[2], 10, 5);
        // The title handler never names a line here; it is called because it sets both ends of the
        // time frame from the clock.
        EXPECT_EQ(NodeOf(AM, "AM_USB_RANG").getTitle(0, 0, 56, buffer), nullptr);
        EXPECT_EQ(Words<3>("AM_USB_TD"), row.until);
        EXPECT_EQ(Words<3>("AM_USB_FD"), row.from);
        EXPECT_EQ((Words<2>("AM_USB_FT")), (std::array<std::uint16_t, 2>{10, 5}));
    }
    graphic.mediumPresent[2] = true;
    EXPECT_EQ(Mode(AM, "AM_USB_RANG"), kLineHidden);  // never shown
    EXPECT_EQ(Mode(AM, "AM_USB_CPY"), kLineEditable);
    EXPECT_EQ(Enter(AM, "AM_USB_CPY"), 1);
    const auto* range = graphic.Last<evExtMediumSaveRange>();
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->medium, 2u);
    EXPECT_EQ(range->startTime, static_cast<std::uint64_t>(EncodeDateTimeSec({2023, 12, 15}, {10, 5, 0})));
    EXPECT_EQ(range->endTime, static_cast<std::uint64_t>(EncodeDateTimeSec({2024, 1, 15}, {10, 5, 0})));
    // Both ends are now 15 January 2024, 10:05. Equal moments make an empty range, so the copy
    // line goes away.
    SetWords("AM_USB_FD", std::array<std::uint16_t, 3>{2024, 1, 15});
    EXPECT_EQ(Mode(AM, "AM_USB_CPY"), kLineHidden);  // "from" not before "until"
    SetWords("AM_USB_FD", std::array<std::uint16_t, 3>{0, 0, 0});
    EXPECT_EQ(Mode(AM, "AM_USB_CPY"), kLineHidden);
}

// --- text entry ---

struct TextEntryTest : OperatingMenuTest {
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(4096, 0);
    // Its construction makes the block behind GetGlobalSRAMVars() available, and its destruction
    // takes it away. It is declared after image so that it is destroyed before the bytes it works
    // on.
    std::unique_ptr<CSRAMMgr> store = std::make_unique<CSRAMMgr>(ImageOf(image));

    void SetUp() override {
        OperatingMenuTest::SetUp();
        Now(2024, 6, 10, 12, 0);
    }
    // The block keeps the recent texts after 2 leading bytes in slots of 62 bytes, 31 UTF-16 units
    // each: slot 1 starts at 2 + 62 = 64. Shorter texts are filled up with zeros; one of 31 units
    // has no terminator.
    void Recent(std::size_t k, std::u16string_view text) {
        char16_t units[31] = {};
        text.copy(units, std::min<std::size_t>(text.size(), 31));
        std::memcpy(GetGlobalSRAMVars() + 2 + 62 * k, units, sizeof units);
    }
    std::vector<std::u16string> RecentTexts() {
        std::vector<std::u16string> texts;
        // Entry 0 stands for no text and entry 1 for the free text, so the recent texts in slots 0
        // to 4 are entries 2 to 6, newest first.
        for (std::uint16_t e = 2; e <= 6; ++e) texts.push_back(EntryText(AM, "AM_ST_TEXTS", e));
        return texts;
    }
    const TEventEntry* Posted() {
        const auto* event = memory.Last<evAddEvent>();
        return event != nullptr ? &event->entry : nullptr;
    }
    // Picks entry 1, the free text, before accepting; with another entry chosen the typed text
    // would not be the one posted. The result is 1 when the entry was accepted.
    std::int32_t Accept(std::u16string_view freeText) {
        WriteValue(Values(AM), "AM_ST_TEXTS", 0, 1);
        SetText("AM_ST_FREE", freeText);
        return Enter(AM, "AM_ST_OK");
    }
};

TEST_F(TextEntryTest, NewFreeTextsRotateTheRecentTexts) {
    const std::u16string five[] = {u"one", u"two", u"three", u"four", u"five"};
    // Fills the five slots so that the next new text has to push out the oldest, "five".
    for (std::size_t k = 0; k < 5; ++k) Recent(k, five[k]);
    Enter(AM, "AM_SAVETEXT");
    EXPECT_EQ(Accept(u"six"), 1);
    EXPECT_EQ(RecentTexts(), (std::vector<std::u16string>{u"six", u"one", u"two", u"three", u"four"}));
    EXPECT_EQ(Accept(u"two"), 1);  // known: posted, the order stays
    EXPECT_EQ(RecentTexts(), (std::vector<std::u16string>{u"six", u"one", u"two", u"three", u"four"}));
    EXPECT_EQ(std::u16string(Posted()->text), u"two");
}

TEST_F(TextEntryTest, EntryIsPostedAsAUserTextOfTheDefaultUser) {
    SetEventUser(u"anna", u"Anna Berg");
    Enter(AM, "AM_SAVETEXT");
    EXPECT_EQ(Accept(u"Valve changed"), 1);
    const TEventEntry* entry = Posted();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::u16string(entry->text), u"Valve changed");
    EXPECT_EQ(entry->eventClass, 6u);
    EXPECT_EQ(entry->detail, 4u);
    EXPECT_EQ(entry->repeatedHour, 0);
    // The user is set in UTF-16, but the entry holds ID and name as 8-bit text, hence the plain
    // strings here.
    EXPECT_EQ(std::string(entry->userId), "anna");
    EXPECT_EQ(std::string(entry->userName), "Anna Berg");
    EXPECT_EQ(entry->code[0], 0);
    // The default user outlives the fixture, so it is taken back for the tests that follow.
    SetEventUser(nullptr, nullptr);
}

TEST_F(TextEntryTest, FutureMomentsBecomeTheClocksTime) {
    Enter(AM, "AM_SAVETEXT");
    // Entering the page set the fields to the clock, 10 June at 12:00; moving the date one day on
    // makes the moment a future one. The clock's time then replaces it both in the posted entry
    // and in the fields.
    SetWords("AM_ST_DATE", std::array<std::uint16_t, 3>{2024, 6, 11});
    EXPECT_EQ(Accept(u"Later"), 1);
    EXPECT_EQ(Posted()->time, static_cast<std::uint64_t>(EncodeDateTimeSec({2024, 6, 10}, {12, 0, 0})));
    EXPECT_EQ(Words<3>("AM_ST_DATE"), (std::array<std::uint16_t, 3>{2024, 6, 10}));
    EXPECT_EQ(Words<3>("AM_ST_TIME"), (std::array<std::uint16_t, 3>{12, 0, 0}));
}

TEST_F(TextEntryTest, PresetOfAHistoryCursorHoldsUntilAcceptOrLeaving) {
    const std::int64_t cursor = EncodeDateTimeSec({2024, 6, 1}, {7, 45, 30});
    SetTextEntryPreset(cursor, 1);
    Enter(AM, "AM_SAVETEXT");
    EXPECT_EQ(Words<3>("AM_ST_DATE"), (std::array<std::uint16_t, 3>{2024, 6, 1}));
    EXPECT_EQ(Words<3>("AM_ST_TIME")[0], 7);
    EXPECT_EQ(Words<3>("AM_ST_TIME")[1], 45);
    EXPECT_EQ(Accept(u"Back then"), 1);
    // The second argument of the preset reaches the entry as the mark for the repeated hour.
    // Accepting uses up the preset, so the next entry into the page starts from the clock again.
    EXPECT_EQ(Posted()->repeatedHour, 1);
    Enter(AM, "AM_SAVETEXT");
    EXPECT_EQ(Words<3>("AM_ST_DATE"), (std::array<std::uint16_t, 3>{2024, 6, 10}));

    SetTextEntryPreset(cursor, 1);
    Enter(AM, "AM_SAVETEXT");
    // Leaving without accepting also drops the preset; the date and hour read afterwards are the
    // clock's.
    EXPECT_EQ(Leave(AM, "AM_SAVETEXT"), 1);
    Enter(AM, "AM_SAVETEXT");
    EXPECT_EQ(Words<3>("AM_ST_DATE"), (std::array<std::uint16_t, 3>{2024, 6, 10}));
    EXPECT_EQ(Words<3>("AM_ST_TIME")[0], 12);
}

TEST_F(TextEntryTest, AcceptAndTheChoiceOfTexts) {
    Enter(AM, "AM_SAVETEXT");
    EXPECT_EQ(Mode(AM, "AM_ST_OK"), kLineHidden);  // "-----"
    EXPECT_EQ(Enter(AM, "AM_ST_OK"), 0);
    WriteValue(Values(AM), "AM_ST_TEXTS", 0, 1);
    EXPECT_EQ(Mode(AM, "AM_ST_FREE"), kLineEditable);
    EXPECT_EQ(Mode(AM, "AM_ST_OK"), kLineHidden);
    // Blanks alone do not count as a text, but blanks around a character do not spoil it.
    SetText("AM_ST_FREE", u"   ");
    EXPECT_EQ(Mode(AM, "AM_ST_OK"), kLineHidden);
    SetText("AM_ST_FREE", u" x ");
    EXPECT_EQ(Mode(AM, "AM_ST_OK"), kLineEditable);

    Recent(1, u"older text");
    PresetTextValue(activeView, "APPTXT03", 0, u"Filter cleaned and checked");
    // Empty slots and empty setup texts are left out: slot 1 is entry 3, and APPTXT03 is entry 9.
    EXPECT_EQ(Offered(AM, "AM_ST_TEXTS"), (std::vector<std::uint16_t>{0, 1, 3, 9}));
    EXPECT_EQ(EntryText(AM, "AM_ST_TEXTS", 9), u"Filter cleaned and che");  // 22 characters
    WriteValue(Values(AM), "AM_ST_TEXTS", 0, 9);
    EXPECT_EQ(Enter(AM, "AM_ST_OK"), 1);
    // A text picked from the list is posted as the list shows it, cut to 22 characters, not as it
    // stands in the setup.
    EXPECT_EQ(std::u16string(Posted()->text), u"Filter cleaned and che");
}

TEST_F(TextEntryTest, RecentTextsAreReadWithinTheirUnitsAndNeedTheBlock) {
    char16_t full[31];
    std::fill(std::begin(full), std::end(full), u'x');  // no terminator
    std::memcpy(GetGlobalSRAMVars() + 2, full, sizeof full);
    // Without a terminator in the slot a reader must stop by count, or it would run on into the
    // next slot. The list shows the first 22 of the 31 units.
    EXPECT_EQ(EntryText(AM, "AM_ST_TEXTS", 2), std::u16string(22, u'x'));
    Enter(AM, "AM_SAVETEXT");
    EXPECT_EQ(Accept(u"new"), 1);
    EXPECT_EQ(EntryText(AM, "AM_ST_TEXTS", 3), std::u16string(22, u'x'));
    // The moved text keeps a terminator inside its 31 units.
    char16_t stored[31];
    // The new text took slot 0, so the old one moved to slot 1. Its last unit was set to 0 on the
    // way, which leaves 30 characters.
    std::memcpy(stored, GetGlobalSRAMVars() + 2 + 62, sizeof stored);
    EXPECT_EQ(stored[30], 0);

    // Without the block there are no recent texts to offer or to rotate, but accepting a free text
    // must still post it.
    store.reset();
    ASSERT_EQ(GetGlobalSRAMVars(), nullptr);
    EXPECT_EQ(Offered(AM, "AM_ST_TEXTS"), (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(Accept(u"posted anyway"), 1);
    EXPECT_EQ(std::u16string(Posted()->text), u"posted anyway");
}

// --- set points ---

struct SetPointTest : OperatingMenuTest {
    void SetUp() override {
        OperatingMenuTest::SetUp();
        Active("GW_CHANG", 1);
        // Channels are numbered across the kinds: 3 is analog input 3, while 45 is digital input
        // 5, so the digital inputs follow 40 lower numbers. Number 0 means no channel.
        Active("GW_CH", 3, 6);  // set point 7 on analog input 3
        Active("GW_TYPE", 2, 6);
        Active("GW_CH", 45, 8);  // set point 9 on digital input 5
        Active("GW_TYPE", 3, 8);
        // Instance 2 is analog input 3, the channel of set point 7. Its scale of 0 to 100 is the
        // range that the checks of the level use.
        Number("A_SCAL_L", 2, 0.0f);
        Number("A_SCAL_H", 2, 100.0f);
        Number("GW_ANLG", 6, 50.0f);
        Active("GW_TIME", 5, 6);
    }
    void Number(const char* name, std::uint16_t instance, float value) {
        PresetNumberValue(activeView, name, instance, PresetNumber{value, 1});
    }
    float Working(const char* name, std::uint16_t instance) {
        float value = 0;
        std::memcpy(&value, Values(AM).Read(Rec(AM, name), instance).data(), sizeof value);
        return value;
    }
    // The check takes the typed number as a double, although the level is stored as a float.
    std::uint16_t CheckLevel(std::uint16_t point, double value) {
        return ParamOfModule(AM, "AM_GW_ANLG").validateInput(point, &value);
    }
    void Edit(const char* name, std::uint16_t point, float value) {
        const Record& r = Rec(AM, name);
        // Takes over the whole field and replaces just the float at its start, so the bytes after
        // it keep their values. The two Read calls have to give views of the same stored bytes, or
        // the iterators would not belong together.
        std::vector<std::byte> bytes(Values(AM).Read(r, point).begin(), Values(AM).Read(r, point).end());
        std::memcpy(bytes.data(), &value, sizeof value);
        ASSERT_EQ(Values(AM).Write(r, point, bytes), ParamStatus::Ok);
        ParamOfModule(AM, name).onChanged(point);
    }
    // Counts since the list was last cleared and does not clear it, so repeated checks in a test
    // compare totals.
    std::size_t LimitsChanged() {
        std::size_t n = 0;
        for (std::int16_t id : graphic.ReceivedIds()) n += id == evLimitsChanged::kId ? 1 : 0;
        return n;
    }
};

TEST_F(SetPointTest, SetPointsNeedTheSettingTheRightAndAChannel) {
    EXPECT_EQ(Mode(AM, "AM_N2"), kLineEditable);
    EXPECT_EQ(Mode(AM, "AM_CHANGEGW"), kLineEditable);
    Active("GW_CHANG", 0);
    // The enclosing node is asked again after each change of the conditions, before the line
    // itself; the tests keep this order because the menu builds its pages that way.
    Mode(AM, "AM_N2");
    EXPECT_EQ(Mode(AM, "AM_CHANGEGW"), kLineHidden);
    Active("GW_CHANG", 1);
    UserState(true, true, false, false, u"anna");
    Mode(AM, "AM_N2");
    EXPECT_EQ(Mode(AM, "AM_CHANGEGW"), kLineHidden);
    // Changing set points is bit 1 of the rights, asked for once user management is active.
    users.currentRights = 1u << 1;
    Mode(AM, "AM_N2");
    EXPECT_EQ(Mode(AM, "AM_CHANGEGW"), kLineEditable);
    Active("GW_CH", 0, 6);
    Active("GW_CH", 0, 8);
    Mode(AM, "AM_N2");
    EXPECT_EQ(Mode(AM, "AM_CHANGEGW"), kLineHidden);
    SetActiveSetupRecord(nullptr);
    Mode(AM, "AM_N2");
    EXPECT_EQ(Mode(AM, "AM_CHANGEGW"), kLineHidden);
}

TEST_F(SetPointTest, EnteringCopiesTheSetPointsAndClearsTheChangeState) {
    // Leaves traces of earlier changes in three places, a scan flag, the edited setup and the
    // menu's own values, so that the checks below show that entering the page clears them.
    RaiseScanFlag(5);
    Touch("GW_ANLG", 3);
    Values(AM).MarkChanged(Rec(AM, "AM_GW_ANLG"), 1);
    EXPECT_EQ(Enter(AM, "AM_CHANGEGW"), 1);
    EXPECT_FALSE(ScanFlag(5));
    EXPECT_EQ(ChangedCount(), 0u);
    EXPECT_EQ(Values(AM).Changed(Rec(AM, "AM_GW_ANLG"), 1), 0);
    EXPECT_EQ(Value(AM, "AM_GW_CH", 6), 3u);
    EXPECT_EQ(Working("AM_GW_ANLG", 6), 50.0f);
    EXPECT_EQ(Mode(AM, "AM_M_GW", 6), kLineEditable);
    EXPECT_EQ(Mode(AM, "AM_M_GW", 5), kLineHidden);
    EXPECT_EQ(Title("AM_M_GW", 6), u"Set point 7 (Analog input 3: Upper set point)");
    EXPECT_EQ(Mode(AM, "AM_GW_CH", 6), kLineShown);
    EXPECT_EQ(Mode(AM, "AM_GW_TYPE", 6), kLineShown);
    EXPECT_EQ(Mode(AM, "AM_GW_DIM", 6), kLineHidden);
    // The scale belongs to analog channels: set point 7 shows it, while set point 9 on a digital
    // input hides it and offers AM_GW_DIG instead.
    EXPECT_EQ(Mode(AM, "AM_GW_SCALL", 6), kLineShown);
    EXPECT_EQ(Mode(AM, "AM_GW_SCALL", 8), kLineHidden);
    EXPECT_EQ(Mode(AM, "AM_GW_DIG", 8), kLineEditable);
    EXPECT_EQ(EntryText(AM, "AM_GW_TYPE", 5, 8), u"Analysis 3");
}

TEST_F(SetPointTest, ChecksReadTheRangeOfTheBuiltPage) {
    Enter(AM, "AM_CHANGEGW");
    Mode(AM, "AM_GW_DIM", 6);  // the page of set point 7 is built first
    // The limits of the scale themselves are allowed: 100 passes, 100.5 and -0.1 are refused with
    // 175.
    EXPECT_EQ(CheckLevel(6, 100.0f), 1);
    EXPECT_EQ(CheckLevel(6, 100.5f), 175);
    EXPECT_EQ(CheckLevel(6, -0.1f), 175);
    double span = 0;
    // A time span of 0 is refused with a result of its own, 173, while 5 passes.
    EXPECT_EQ(ParamOfModule(AM, "AM_GW_TIME").validateInput(6, &span), 173);
    span = 5;
    EXPECT_EQ(ParamOfModule(AM, "AM_GW_TIME").validateInput(6, &span), 1);
}

TEST_F(SetPointTest, LeavingWritesBackWithTheChangedBytesOnce) {
    Enter(AM, "AM_CHANGEGW");
    EXPECT_EQ(Leave(AM, "AM_CHANGEGW"), 1);  // no change: nothing written
    EXPECT_EQ(LimitsChanged(), 0u);

    Enter(AM, "AM_CHANGEGW");
    // Changes set point 21 after the page took its copy. Writing back overwrites it with the 0
    // from the copy, as checked below.
    Number("GW_ANLG", 20, 11.0f);  // the setup in force moved meanwhile; the copy holds
    Edit("AM_GW_ANLG", 6, 75.0f);
    EXPECT_EQ(Leave(AM, "AM_CHANGEGW"), 1);
    EXPECT_EQ(LimitsChanged(), 1u);
    float written = 0;
    std::memcpy(&written, activeView.Read(Param("GW_ANLG"), 6).data(), sizeof written);
    EXPECT_EQ(written, 75.0f);
    std::memcpy(&written, activeView.Read(Param("GW_ANLG"), 20).data(), sizeof written);
    EXPECT_EQ(written, 0.0f);  // all 100 values come from the copy
    EXPECT_EQ(setup.Changed(Param("GW_ANLG"), 6), 1);
    // Set point 21 also went from 11 back to 0 in the setup in force, but just the edited set
    // point is marked as changed.
    EXPECT_EQ(ChangedCount(), 1u);
}

TEST_F(SetPointTest, NegativeTimeSpansStayOutOfTheSetup) {
    Enter(AM, "AM_CHANGEGW");
    const std::int16_t negative = -5;
    const Record& r = Rec(AM, "AM_GW_TIME");
    // Written directly to the record, past the input check. Leaving then keeps the 5 in the setup
    // and sets no mark, yet still reports the limits once, because onChanged noted a change.
    ASSERT_EQ(Values(AM).Write(r, 6, std::as_bytes(std::span(&negative, 1))), ParamStatus::Ok);
    ParamOfModule(AM, "AM_GW_TIME").onChanged(6);
    Leave(AM, "AM_CHANGEGW");
    EXPECT_EQ(ReadValue(activeView, "GW_TIME", 6), 5u);
    EXPECT_EQ(setup.Changed(Param("GW_TIME"), 6), 0);
    EXPECT_EQ(LimitsChanged(), 1u);
}

TEST_F(SetPointTest, AcceptLineWritesBackAndReturnsToNo) {
    Enter(AM, "AM_CHANGEGW");
    Edit("AM_GW_ANLG", 6, 60.0f);
    // Accepting writes the copy back at once and sets the line back to 0. The total of one event
    // below shows that leaving afterwards does not write a second time.
    EXPECT_EQ(Choose(AM, "AM_GW_OK", 1), -1);
    EXPECT_EQ(Value(AM, "AM_GW_OK"), 0u);
    EXPECT_EQ(LimitsChanged(), 1u);
    EXPECT_EQ(Leave(AM, "AM_CHANGEGW"), 1);  // already written
    EXPECT_EQ(LimitsChanged(), 1u);
    EXPECT_EQ(Mode(AM, "AM_GW_OK"), kLineHidden);
}

// --- display entries shared with the main menu ---

TEST_F(OperatingMenuTest, DisplayEntriesBehaveAsTheMainMenus) {
    // Bits 0 and 1 are set, so there are two active groups to choose from.
    graphic.activeGroupMask = 0b11;
    EXPECT_EQ(Mode(AM, "AM_ACTGROUP"), kLineEditable);
    EXPECT_EQ(Choose(AM, "AM_ACTGROUP", 1), -1);
    EXPECT_EQ(graphic.calls.Count("SelectGroup(1,0)"), 1u);
    Enter(AM, "AM_FULLDISP");
    Enter(AM, "AM_HELLIGKE");
    Enter(AM, "AM_HISTORY");
    // The choice of a group is a direct call to the graphic and leaves no event, so the list holds
    // just the three lines entered after it.
    EXPECT_EQ(Sent(), (std::vector<std::int16_t>{6639, 6650, 6640}));
    EXPECT_EQ(Mode(AM, "AM_PROCZPIC"), kLineHidden);
}

}  // namespace

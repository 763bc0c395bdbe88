// The graphic manager's setup hand-over: from fixture setups to the display
// base's records, the channels offered to the signal analysis, the groups,
// the user state and what a restart does.

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/screens/CDispSignalAnalysis.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/GraphicSysMgrFixture.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace {

using Kind = CGraphicSysMgr::ChannelKind;

class SetupHandOverTest : public GraphicPartsTest {
protected:
    // A view on the fixture's setup bytes. What the helpers write through it is what ApplySetup
    // later reads.
    SetupRecordAccess access{reinterpret_cast<std::uint8_t*>(setup.data())};

    // An ASSERT inside a helper leaves only the helper. A refused write is reported as a failure,
    // but the calling test runs on with the old value.
    void Text(const char* name, std::uint16_t i, const char16_t* text) { ASSERT_TRUE(access.SetText(name, i, text)); }
    void Value(const char* name, std::uint16_t i, std::uint16_t value) { ASSERT_TRUE(access.SetU16(name, i, value)); }
    void Number(const char* name, std::uint16_t i, double value) { ASSERT_TRUE(access.SetNumber(name, i, value)); }
    // One group with the given channel in its first slot.
    void Group(std::uint16_t g, std::uint16_t channel) {
        Text("GRP_TAG", g, u"Group");
        // Channel numbers in a group count from 1: the value 1 means analog channel 0, and 0 means
        // an empty slot.
        Value("GRPBLUE", g, channel);
    }
    // The fixture setup: everything off except what each test turns on.
    void AnalogChannel(std::uint16_t i, std::uint16_t signal, std::uint16_t range) {
        // A channel needs both values. Signal 0 or range 0 leaves it inactive, as the second and
        // third channels of the hand-over test show.
        Value("A_SIGNAL", i, signal);
        Value("A_SIGRNG", i, range);
    }
    void Apply(bool restart) {
        // Events still waiting are worked off first, because ApplySetup is called directly and
        // would otherwise overtake them.
        Pump(manager.get());
        manager->ApplySetup(restart);
    }
};

TEST_F(SetupHandOverTest, ChannelTextsFollowTheTableRowByRow) {
    const struct {
        Kind kind;
        const char* signalParam;
        std::uint16_t signal;
        std::uint16_t mode;  // A_MODE, A_INTEGR or M_INTEGR as the row needs
        bool value, counters;
        std::u16string unit, counterUnit;
    } rows[] = {
        {Kind::Analog, "A_SIGNAL", 1, 0, true, false, u"mA", u""},    // no counters: no counter unit
        {Kind::Analog, "A_SIGNAL", 2, 1, true, true, u"mA", u"Ah"},   // integrator on
        {Kind::Analog, "A_SIGNAL", 5, 6, true, true, u"mA", u"pcs"},  // value and counter
        {Kind::Analog, "A_SIGNAL", 5, 5, false, true, u"", u"pcs"},   // counter only
        {Kind::Digital, "D_SIGNAL", 3, 0, false, true, u"", u"l"},    // pulse counter
        {Kind::Digital, "D_SIGNAL", 6, 0, false, true, u"", u"l"},    // quantity from time
        {Kind::Digital, "D_SIGNAL", 4, 0, false, true, u"", u""},     // operational time
        {Kind::Digital, "D_SIGNAL", 5, 0, true, true, u"", u"l"},     // event and operational time
        {Kind::Digital, "D_SIGNAL", 1, 0, true, false, u"", u""},     // control input
        {Kind::Digital, "D_SIGNAL", 2, 0, true, false, u"", u""},     // on/off event
        {Kind::Math, "M_RESULT", 0, 0, true, false, u"bar", u""},     // value, no integrator
        {Kind::Math, "M_RESULT", 0, 1, true, true, u"bar", u"m3"},    // value with counter
        {Kind::Math, "M_RESULT", 1, 1, true, false, u"", u""},        // state
        {Kind::Math, "M_RESULT", 2, 0, false, true, u"", u"bar"},     // counter
        {Kind::Math, "M_RESULT", 3, 0, false, true, u"", u"bar"},     // operating time
        {Kind::Math, "M_RESULT", 9, 0, false, false, u"", u""},       // unknown result
    };
    // The three analog units differ from one another, and so do the two math units, so a text
    // taken from the wrong parameter is noticed. The math unit "bar" is expected as the value unit
    // for result 0, but as the counter unit for results 2 and 3.
    Text("A_DIM", 0, u"mA");
    Text("A_I_DIM", 0, u"Ah");
    Text("A_DIM_Z", 0, u"pcs");
    Text("D_DIM", 0, u"l");
    Text("M_DIM", 0, u"bar");
    Text("M_I_DIM", 0, u"m3");
    for (const auto& row : rows) {
        // All rows share channel 0 and the record is not reset between them, so each row must
        // overwrite whatever an earlier row of its kind could have left.
        Value(row.signalParam, 0, row.signal);
        if (row.kind == Kind::Analog) {
            // For signal 5 the row's mode goes to A_MODE, otherwise to A_INTEGR, and the other
            // parameter is set to 0. Row 2/1 thus gives A_MODE 0 and A_INTEGR 1, while row 5/6
            // gives A_MODE 6 and A_INTEGR 0.
            Value("A_MODE", 0, row.signal == 5 ? row.mode : 0);
            Value("A_INTEGR", 0, row.signal == 5 ? 0 : row.mode);
        }
        // Digital rows have no mode parameter, so their mode of 0 is not written anywhere.
        if (row.kind == Kind::Math) Value("M_INTEGR", 0, row.mode);
        // A static call that needs only the record, which is why this test makes no manager.
        const auto t = CGraphicSysMgr::ChannelTexts(row.kind, access, 0);
        // Names the row in a failure message, for example "A_SIGNAL 5/6".
        const std::string what =
            std::string(row.signalParam) + " " + std::to_string(row.signal) + "/" + std::to_string(row.mode);
        EXPECT_EQ(t.showsValue, row.value) << what;
        EXPECT_EQ(t.showsCounters, row.counters) << what;
        EXPECT_EQ(std::u16string(t.unit), row.unit) << what;
        EXPECT_EQ(std::u16string(t.counterUnit), row.counterUnit) << what;
    }
}

TEST_F(SetupHandOverTest, ChannelsGoToTheDisplayBaseAndTheAnalysisGetsWhatItCounts) {
    MakeWithParts();
    AnalogChannel(0, 1, 3);
    Text("A_CHNAME", 0, u"Flow");
    Text("A_DIM", 0, u"m3/h");
    Value("A_KOMMA", 0, 2);
    // The scaling of -5 to 50 differs at both ends from the zoom of 0 to 40, so the range found in
    // the record tells which pair was used.
    Number("A_SCAL_L", 0, -5);
    Number("A_SCAL_H", 0, 50);
    Number("A_ZOOM_L", 0, 0);
    Number("A_ZOOM_H", 0, 40);
    Value("A_MODE", 0, 4);
    Value("A_ERROR", 0, 2);
    Number("A_EVALUE", 0, 7.5);
    AnalogChannel(1, 0, 3);  // switched off
    AnalogChannel(2, 1, 0);  // no range
    AnalogChannel(3, 5, 1);  // pulse counter showing counters only
    Value("A_MODE", 3, 5);
    // A value unit is set although mode 5 shows counters only. The record's unit is expected to
    // stay empty, with "pcs" as the counter unit.
    Text("A_DIM", 3, u"V");
    Text("A_DIM_Z", 3, u"pcs");
    Value("D_SIGNAL", 0, 4);  // operational time
    Text("D_CHNAME", 0, u"Pump");
    Text("D_HIGH", 0, u"run");
    Text("D_LOW", 0, u"stop");
    Value("D_SIGNAL", 1, 1);  // control input
    Value("D_SIGNAL", 2, 2);  // on/off event
    Value("D_SIGNAL", 3, 3);  // pulse counter
    // M_FKT switches the math channel on and M_RESULT selects what it delivers. Math channel 2
    // below has a valid result 0 but function 0, and so stays inactive.
    Value("M_FKT", 0, 1);
    Value("M_RESULT", 0, 1);  // state: shown, not analysed
    Value("M_FKT", 1, 1);
    Value("M_RESULT", 1, 3);  // operating time
    Value("M_FKT", 2, 0);
    Value("M_RESULT", 2, 0);
    Apply(false);

    // The display base keeps all kinds in one table: analog channels from record 0, digital from
    // 40 and math from 54. Digital channel 1 is therefore record 41 and math channel 2 is record
    // 56.
    const TDispChannel* flow = CDispBasicWindow::ChannelRecord(0);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->active, 1);
    EXPECT_EQ(flow->number, 0);
    EXPECT_EQ(flow->kind, 0);
    EXPECT_EQ(std::u16string(flow->name), u"Flow");
    EXPECT_EQ(std::u16string(flow->unit), u"m3/h");
    EXPECT_EQ(flow->decimals, 2);
    EXPECT_FLOAT_EQ(flow->rangeStart, 0.0f) << "the zoom range is the displayed range";
    EXPECT_FLOAT_EQ(flow->rangeEnd, 40.0f);
    EXPECT_EQ(flow->minMax, 1) << "A_MODE 4";
    EXPECT_EQ(flow->errorMode, 2u);
    EXPECT_FLOAT_EQ(flow->errorValue, 7.5f);
    EXPECT_EQ(CDispBasicWindow::ChannelRecord(1)->active, 0) << "A_SIGNAL 0";
    EXPECT_EQ(CDispBasicWindow::ChannelRecord(2)->active, 0) << "A_SIGRNG 0";
    const TDispChannel* counter = CDispBasicWindow::ChannelRecord(3);
    EXPECT_EQ(counter->showsValue, 0);
    EXPECT_EQ(counter->showsCounters, 1);
    EXPECT_EQ(std::u16string(counter->unit), u"");
    EXPECT_EQ(std::u16string(counter->counterUnit), u"pcs");

    const TDispChannel* pump = CDispBasicWindow::ChannelRecord(40);
    EXPECT_EQ(pump->active, 1);
    EXPECT_EQ(pump->kind, 1);
    EXPECT_EQ(pump->duration, 1);
    EXPECT_EQ(std::u16string(pump->onText), u"run");
    EXPECT_EQ(std::u16string(pump->offText), u"stop");
    // An operational time counts, but it has no unit of its own, in line with the row for D_SIGNAL
    // 4 in the table test above.
    EXPECT_EQ(std::u16string(pump->counterUnit), u"");
    // Covers digital channels 0 to 3, each with a different signal. Range and error mode are the
    // same fixed values for all four and do not depend on the signal.
    for (std::uint16_t d = 40; d < 44; ++d) {
        const TDispChannel* digital = CDispBasicWindow::ChannelRecord(d);
        EXPECT_FLOAT_EQ(digital->rangeStart, 0.0f) << d;
        EXPECT_FLOAT_EQ(digital->rangeEnd, 9999.9f) << d;
        EXPECT_EQ(digital->errorMode, 4u) << d;
    }
    EXPECT_EQ(CDispBasicWindow::ChannelRecord(41)->showsValue, 1) << "control input: value only";
    EXPECT_EQ(CDispBasicWindow::ChannelRecord(41)->showsCounters, 0);
    EXPECT_EQ(CDispBasicWindow::ChannelRecord(44)->active, 0) << "D_SIGNAL 0";
    EXPECT_EQ(CDispBasicWindow::ChannelRecord(54)->active, 1) << "a state result is still displayed";
    EXPECT_EQ(CDispBasicWindow::ChannelRecord(54)->kind, 3);
    EXPECT_EQ(CDispBasicWindow::ChannelRecord(55)->duration, 1);
    EXPECT_EQ(CDispBasicWindow::ChannelRecord(56)->active, 0) << "M_FKT 0";

    // Analog 0 and 3, digital 0 (duration) and 3, math 1 (duration); not the
    // control input, the on/off event nor the state result.
    const struct {
        std::uint8_t channel;
        std::uint32_t kind;
        bool duration;
    } offered[] = {{0, 0, false}, {3, 0, false}, {0, 1, true}, {3, 1, false}, {1, 3, true}};
    const auto& channels = manager->GetAnalysisChannels();
    // Stops the test when the sizes differ, because the loop uses one index for both lists. The
    // order is checked as well: analog, then digital, then math.
    ASSERT_EQ(channels.size(), std::size(offered));
    for (std::size_t i = 0; i < channels.size(); ++i) {
        EXPECT_EQ(channels[i].channel, offered[i].channel) << i;
        EXPECT_EQ(channels[i].kind, offered[i].kind) << i;
        EXPECT_EQ(channels[i].duration, offered[i].duration) << i;
    }
    // Entry 2 is digital channel 0. For its signal 4 ChannelTexts does report counters, so the
    // flag is dropped on the way to the analysis.
    EXPECT_FALSE(channels[2].showsCounters) << "digital channels are offered without counters";
    EXPECT_EQ(std::u16string(channels[0].name), u"Flow");
    ASSERT_NE(manager->GetDispSignalAnalysis(), nullptr);
    EXPECT_EQ(manager->GetDispSignalAnalysis()->ItemCount(), channels.size()) << "the screen has exactly these";
}

TEST_F(SetupHandOverTest, LimitsAndGroupsGoToTheDisplayBase) {
    MakeWithParts();
    AnalogChannel(0, 1, 1);
    Number("A_ZOOM_H", 0, 20);  // the set point lies in the displayed range
    // Limits name their channel by the same count from 1, so this is a limit on analog channel 0,
    // whose zoom range was set above.
    Value("GW_CH", 7, 1);
    Value("GW_TYPE", 7, 2);
    Number("GW_ANLG", 7, 12.5);
    Value("GW_LINIE", 7, 1);
    Group(3, 1);
    // Must follow Group, which writes the default tag "Group" into the same parameter.
    Text("GRP_TAG", 3, u"Boiler");
    Apply(false);
    const TDispLimit* limit = CDispBasicWindow::LimitRecord(7);
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->type, 2);
    EXPECT_DOUBLE_EQ(limit->value, 12.5);
    EXPECT_EQ(limit->line, 1);
    const TDispGroup* group = CDispBasicWindow::GroupRecord(3);
    EXPECT_EQ(CDispBasicWindow::ChannelRecord(0)->active, 1);
    EXPECT_EQ(group->slots[0].channel, 1);
    EXPECT_EQ(group->active, 1);
    EXPECT_EQ(std::u16string(group->name), u"Boiler");
    EXPECT_EQ(manager->GetActiveGroupCount(), 1u);
}

// What the menus ask of the groups: active only as the setup made them, the
// name cut to 20 units, nothing for a group beyond the tables.
TEST_F(SetupHandOverTest, GroupGettersAnswerFromTheHandedOverGroups) {
    MakeWithParts();
    AnalogChannel(0, 1, 1);
    Group(3, 1);
    Text("GRP_TAG", 3, u"Boiler");
    Group(9, 1);
    Text("GRP_TAG", 9, u"A group name of twenty-six");
    Apply(false);
    // Groups run from 0 to 9. Group 4 exists but has no channel, 10 is the first number past the
    // table, and 0xFFFF is the largest a caller can pass. All of these must give an empty name.
    const struct {
        std::uint16_t group;
        bool active;
        std::u16string name;
    } rows[] = {
        {3, true, u"Boiler"}, {9, true, u"A group name of twen"},  // 20 units and the terminator
        {4, false, u""},      {10, false, u""},
        {12, false, u""},     {0xFFFF, false, u""},
    };
    for (const auto& row : rows) {
        // Four units longer than the getter may use, so a write past the capacity lands in memory
        // the test owns and can be seen.
        char16_t name[IGraphicSysMgr::kGroupNameCapacity + 4];
        // Refilled for each row, so a name left by the previous row cannot pass for an answer. It
        // also shows that an empty name is really written, because the first unit must change from
        // '#' to the terminator.
        std::fill(std::begin(name), std::end(name), u'#');
        manager->GetGroupName(row.group, name);
        EXPECT_EQ(manager->IsGroupActive(row.group), row.active) << row.group;
        EXPECT_EQ(std::u16string(name), row.name) << row.group;
        EXPECT_EQ(name[IGraphicSysMgr::kGroupNameCapacity], u'#') << "nothing written past the buffer";
    }
    Value("GRPBLUE", 3, 0);  // group 3 loses its channel
    // A second hand-over must replace the first one: group 3 has to lose its active state, while
    // group 9, whose setup did not change, keeps it.
    Apply(false);
    EXPECT_FALSE(manager->IsGroupActive(3));
    EXPECT_TRUE(manager->IsGroupActive(9));
}

TEST_F(SetupHandOverTest, TheSoftKeyFunctionsGoToTheDisplayBase) {
    MakeWithParts();
    // The parameters are numbered from 1 and the display base from 0, so APP_SK1 becomes function
    // 0. The 0 in the middle lies between two other values, so a skipped or shifted key would be
    // noticed.
    Value("APP_SK1", 0, 8);
    Value("APP_SK2", 0, 0);
    Value("APP_SK3", 0, 4);
    Apply(false);
    EXPECT_EQ(CDispBasicWindow::SoftKeyFunction(0), 8);
    EXPECT_EQ(CDispBasicWindow::SoftKeyFunction(1), 0);
    EXPECT_EQ(CDispBasicWindow::SoftKeyFunction(2), 4);
}

TEST_F(SetupHandOverTest, TheStoredGroupBecomesAnActiveOne) {
    // The search starts at the stored group and moves upwards, wrapping after 9. From 2 it passes
    // 3 and 4 and stops at 5; from 9 it wraps to 0 and stops at 1. The value 500 is out of range,
    // so the search begins at 0 and finds 3.
    const struct {
        std::uint16_t stored;
        std::vector<std::uint16_t> active;
        std::uint16_t expected;
    } cases[] = {
        {2, {5, 8}, 5},  // inactive: the next active one
        {9, {1, 4}, 1},  // cyclically
        {4, {1, 4}, 4},  // active: kept
        {6, {}, 6},      // no active group: it stays
        {500, {3}, 3},   // a damaged block's group starts at the first
    };
    MakeWithParts();
    AnalogChannel(0, 1, 1);
    for (const auto& c : cases) {
        // Groups of the previous case are still in the setup. Without emptying all ten, they would
        // count as active here too.
        for (std::uint16_t g = 0; g < 10; ++g) Value("GRPBLUE", g, 0);
        for (std::uint16_t g : c.active) Group(g, 1);
        // Written straight into the manager's stored variables, as if an earlier run had left it
        // there.
        manager->GetVar()->currentGroup = c.stored;
        Apply(false);
        EXPECT_EQ(manager->GetCurrentGroup(), c.expected) << c.stored;
        // The correction must reach the stored variable too, or an invalid group would be found
        // there again at the next hand-over.
        EXPECT_EQ(manager->GetVar()->currentGroup, c.expected) << c.stored;
        EXPECT_EQ(manager->GetActiveGroupCount(), c.active.size());
    }
}

TEST_F(SetupHandOverTest, TheUserStateReachesTheWindowBase) {
    MakeWithParts();
    users.active = true;
    users.autoLogoutSeconds = 90;
    users.currentUserId = u"anna";
    Apply(false);
    EXPECT_TRUE(CBasicWindow::IsUserManagementActive());
    // The hand-over leaves the tick count at 0 even with a limit of 90 seconds set.
    EXPECT_EQ(manager->GetAutoLogoutTicks(), 0u);
    users.active = false;
    // ApplySetup must also work with no user management linked, and must then clear the state that
    // the first hand-over set.
    manager->LinkItsIUserManagement(nullptr);
    Apply(false);
    EXPECT_FALSE(CBasicWindow::IsUserManagementActive()) << "without a user management";
}

class StorageWithAnswer : public FakeStorageSysMgr {
public:
    // The reply to the manager's question about the restart, chosen by each case.
    bool answer = true;
    bool CheckRestartResult() override { return answer; }
};

TEST_F(SetupHandOverTest, ARestartWaitsReturnsAndTakesTheStoragesAnswer) {
    // The curves are refilled only after a restart, and only if the storage does not object.
    // Without a restart a positive answer changes nothing, and without a storage nobody can
    // object, so the result is 1.
    const struct {
        bool restart, storage, answer;
        std::uint8_t refill;
    } cases[] = {
        {false, true, true, 0},
        {true, true, true, 1},
        {true, true, false, 0},
        {true, false, false, 1},
    };
    for (const auto& c : cases) {
        StorageWithAnswer storage;
        storage.answer = c.answer;
        MakeWithParts();
        manager->LinkItsIStorageSysMgr(c.storage ? &storage : nullptr);
        // Neither 0 nor 1, so the value checked below must have been written by ApplySetup, also
        // in the cases that expect 0.
        manager->SetRefillCurves(7);
        Apply(c.restart);
        EXPECT_EQ(manager->GetRefillCurves(), c.refill) << c.restart << c.storage << c.answer;
        // A restart waits exactly once, for 100 ms, and an ordinary hand-over does not wait at
        // all.
        EXPECT_EQ(delays, c.restart ? std::vector<std::uint32_t>{100} : std::vector<std::uint32_t>{});
        // The manager still points to the storage of this pass, which is destroyed at the end of
        // the loop body, so the manager has to go first.
        manager.reset();
    }
}

TEST_F(SetupHandOverTest, AChangedSetupIsReportedOnceAfterTheRestart) {
    MakeWithParts();
    RunFirmware();
    CMessages* list = manager->GetMessages();
    // Start-up may already have put messages in the list, so the test counts from here and not
    // from zero.
    const int before = list->PendingCount();
    manager->MarkSetupChanged();
    // Manager and dialog are both put into the progress state by hand, so that the restart has a
    // shown dialog to close.
    SendManager(new evGraphicProgressDlgShow());
    Send(manager->GetProgressDlg(), new evProgressDlgShow());
    SendManager(new evGraphicRestart());
    // The restart is handled in the manager, while hiding the dialog and adding the message happen
    // in their own queues. Both must be pumped before their state is checked.
    Pump(manager->GetProgressDlg());
    Pump(list);
    // Reporting the change also clears the mark, and this is what keeps the second restart below
    // from adding another message.
    EXPECT_FALSE(manager->IsSetupChangePending());
    EXPECT_EQ(list->PendingCount(), before + 1) << "\"Setup has been changed\"";
    EXPECT_EQ(manager->GetProgressDlg()->State(), CProgressDlg::ChartState::Hidden);
    EXPECT_FALSE(manager->IsProgressActive());

    // The same event again, this time without MarkSetupChanged, so the count must stay at one
    // above the starting value.
    SendManager(new evGraphicRestart());
    Pump(list);
    EXPECT_EQ(list->PendingCount(), before + 1) << "nothing without a changed setup";
}

}  // namespace

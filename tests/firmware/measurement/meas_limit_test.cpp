// The limits: the set-point state machine with hysteresis and delay, analysis
// and gradient limits, default texts, event-log entries and messages, the
// acknowledge latch, the relay and the persistent fields across a restart.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MeasLimitFakes.hpp"
#include "MeasPostings.hpp"
#include "firmware/core/SRAMField.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CLimit.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

using namespace meastest;

namespace {

// Drives a single CLimit cycle by cycle: Setup hands it the configuration, then repeated Check
// calls feed it a channel value and return whether the limit is violated. The effects are read
// back from four places: the channel's kindStatus marks, the relay requests, the recorded entries
// and messages, and the raw bytes of the persistent block. Since that block outlives the limit
// object, building a new object over it stands for a restart. Gradient limits also depend on the
// tenth passed to Check, so they have a fixture of their own that plays whole seconds.
constexpr std::uint16_t kInvalid = 0x0200;
constexpr std::uint16_t kIndex = 7;

// The analysis data and the limit both work on the buffer of block, so tests may overwrite its
// contents but must not resize it; a reallocation would leave both with a stale pointer.
class LimitTest : public ::testing::Test {
protected:
    LimitTest() { Rebuild(); }

    // A new limit object on the same persistent block (a restart).
    void Rebuild() {
        limit = std::make_unique<CLimit>(kIndex, block.data(), &analysis);
        limit->SetItsIRelais(&relais);
    }
    // The set point goes into both the value level and the counter level, so the same helper
    // serves set-point, gradient and analysis limits. With hysteresisKind 1 the hysteresis is in
    // units of the value, with 0 it is a percentage of the range.
    TLimitSetup Basic(std::uint32_t type, float setPoint, float hysteresis = 0.0f, std::uint16_t delay = 0) {
        TLimitSetup s;
        s.type = type;
        s.channel = &channel;
        s.setPoint = setPoint;
        s.counterSetPoint = setPoint;
        s.hysteresisKind = 1;
        s.hysteresis = hysteresis;
        s.delaySeconds = delay;
        s.relayNumber = 3;  // relay 2
        s.saveEvent = 1;
        s.acknowledge = 1;
        s.channelName = u"Boiler";
        s.channelUnit = u"bar";
        s.decimals = 1;
        s.rangeEnd = 200.0f;
        s.formatBlock = &format;
        return s;
    }
    // One cycle at tenth 0 (gradients sample then) or the given tenth.
    int Check(double value, std::uint16_t status = 0, std::uint8_t tenth = 1, std::uint8_t enabled = 1) {
        channel.Set(value, status);
        // Requests are cleared before the limit runs, so what a test reads afterwards was asked
        // for in this very cycle and is not left over from an earlier one.
        relais.ClearRelays();
        return limit->Check(tenth, enabled);
    }
    // Gives one digit per cycle, so "110" means violated, violated, back to normal.
    std::string Run(const std::vector<double>& values) {
        std::string results;
        for (double v : values) results += std::to_string(Check(v));
        return results;
    }
    // The persistent fields lie in separate arrays indexed by the limit number: for limit 7 the
    // state byte is at 7, the unconfirmed flag at 107 and the time word at 228.
    std::uint8_t StateByte() const { return block[kIndex]; }
    std::uint8_t Unconfirmed() const { return block[100 + kIndex]; }
    std::uint32_t TimeOver() const { return SRAMField::LoadU32(block.data() + 200 + 4 * kIndex); }

    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(69240);
    CAnalysisData analysis{block.data()};
    vt::params::ModuleFormat format = [] {
        vt::params::ModuleFormat f;
        f.language = vt::params::kGerman;
        f.logLanguage = vt::params::kEnglish;
        f.decimalSeparator = '.';
        return f;
    }();
    ValueChannel channel;
    RecordingRelais relais;
    Postings posts;
    std::unique_ptr<CLimit> limit;
};

TEST_F(LimitTest, SetPointStateMachineTable) {
    struct Row {
        const char* what;
        std::uint32_t type;
        float setPoint, hysteresis;
        std::vector<double> values;
        const char* results;
        int entries;  // ON and OFF entries together
    };
    // A violation starts strictly beyond the set point and ends once the value has come back by
    // the full hysteresis. For the upper limit at 10 with hysteresis 2, 11 starts it, 9 and 8.5
    // are still above 8 and keep it, 8 ends it, and the last 9 is below 10 and starts nothing. NaN
    // compares false both ways, so it leaves the state as it was.
    const Row rows[] = {
        {"lower, hysteresis 2: 9 on, 11 on, 12 off", CLimit::kLower, 10, 2, {9, 11, 12}, "110", 2},
        {"lower: equal to the set point is no violation", CLimit::kLower, 10, 0, {10, 9.999, 10}, "010", 2},
        {"lower without hysteresis", CLimit::kLower, 10, 0, {5, 9, 10, 11}, "1100", 2},
        {"upper, hysteresis 2: 11 on, 9 on, 8 off", CLimit::kUpper, 10, 2, {11, 9, 8.5, 8, 9}, "11100", 2},
        {"upper: two separate violations", CLimit::kUpper, 10, 0, {11, 10, 12, 9}, "1010", 4},
        {"upper: NaN neither starts nor ends a violation", CLimit::kUpper, 10, 0, {NAN, 11, NAN, 9}, "0110", 2},
        {"off", CLimit::kOff, 10, 0, {11, -11}, "00", 0},
    };
    for (const Row& row : rows) {
        // Zeroing the block keeps a latch or flag of one row from reaching the next. The size
        // stays the same, so the buffer does not move.
        block.assign(block.size(), 0);
        Rebuild();
        posts.Clear();
        limit->Setup(Basic(row.type, row.setPoint, row.hysteresis));
        EXPECT_EQ(Run(row.values), row.results) << row.what;
        EXPECT_EQ(posts.Entries().size(), static_cast<std::size_t>(row.entries)) << row.what;
    }
}

TEST_F(LimitTest, InvalidValueEndsAViolationAndIsNeverCompared) {
    limit->Setup(Basic(CLimit::kUpper, 10, 2));
    EXPECT_EQ(Check(11), 1);
    // 50 lies far above the set point, so the 0 shows that the status decides before the value is
    // looked at.
    EXPECT_EQ(Check(50, kInvalid), 0);
    ASSERT_EQ(posts.Entries().size(), 2u);
    EXPECT_EQ(posts.Entries()[1]->detail, 2u);
    EXPECT_EQ(Check(9), 1);  // the latch was kept: 9 lies inside the hysteresis band
    EXPECT_EQ(channel.kindStatus[1] & 0x10, 0x10);
}

TEST_F(LimitTest, DelayCountsFromTheGoodSide) {
    limit->Setup(Basic(CLimit::kUpper, 10, 0, 3));
    EXPECT_EQ(Check(11), 1);  // the first violation after a new setup counts at once
    EXPECT_EQ(Check(9), 0);   // back on the good side: the delay is loaded
    // Stays 0 if none of the 40 cycles reports a violation, which then fails the comparison below.
    int first = 0;
    for (int cycle = 1; cycle <= 40 && first == 0; ++cycle)
        if (Check(11) == 1) first = cycle;
    // Three seconds are 30 cycles of a tenth; these report 0 while the delay runs, and the 31st is
    // the first to report the violation.
    EXPECT_EQ(first, 31);
    Check(9);
    // Uses up half of the delay. If the good cycle that follows only paused it, the violation
    // would show after 15 more cycles instead of staying away for the full 30.
    for (int cycle = 1; cycle <= 15; ++cycle) EXPECT_EQ(Check(11), 0);
    EXPECT_EQ(Check(9), 0);  // one cycle below reloads the delay
    for (int cycle = 1; cycle <= 30; ++cycle) EXPECT_EQ(Check(11), 0) << cycle;
    EXPECT_EQ(Check(11), 1);
}

TEST_F(LimitTest, HysteresisInPercentOfTheRange) {
    TLimitSetup s = Basic(CLimit::kLower, 50);
    s.hysteresisKind = 0;
    s.hysteresisPercent = 5.0f;  // of 0 to 200
    limit->Setup(s);
    // 5 percent of a range of 200 is 10, so the lower limit at 50 is released at 60 and still
    // holds at 59.
    EXPECT_DOUBLE_EQ(limit->GetHysteresis(), 10.0);
    EXPECT_EQ(Run({49, 59, 60}), "110");
}

TEST_F(LimitTest, DisabledMonitoringReportsNothingButFollowsTheValue) {
    limit->Setup(Basic(CLimit::kUpper, 10, 2));
    EXPECT_EQ(Check(11), 1);
    // Wiped by hand so that a mark found after the next cycle could only come from the disabled
    // check.
    channel.kindStatus.fill(0);
    EXPECT_EQ(Check(11, 0, 1, 0), 0);  // disabled while violated: an OFF entry
    EXPECT_EQ(channel.kindStatus[1], 0);
    EXPECT_EQ(relais.request[2], 0);
    ASSERT_EQ(posts.Entries().size(), 2u);
    EXPECT_EQ(posts.Entries()[1]->detail, 2u);
    EXPECT_EQ(Check(9, 0, 1, 1), 1);  // the latch still held inside the band
}

TEST_F(LimitTest, EntriesMessagesRelayAndTimeOverTheLimit) {
    TLimitSetup s = Basic(CLimit::kUpper, 80.5f, 0);
    s.recordDuration = 1;
    limit->Setup(s);
    EXPECT_EQ(Check(81), 1);
    EXPECT_EQ(relais.request[2], 1);
    EXPECT_EQ(channel.kindStatus[1], 0x10);
    EXPECT_EQ(TimeOver(), 0u);  // the cycle of the ON transition is not counted
    // These 123 cycles follow the ON transition, so the time word reaches exactly 123 tenths.
    for (int i = 0; i < 123; ++i) Check(81);
    EXPECT_EQ(TimeOver(), 123u);
    EXPECT_EQ(Check(80), 0);
    EXPECT_EQ(relais.request[2], 0);
    EXPECT_EQ(TimeOver(), 123u);  // kept until the next ON transition

    const auto entries = posts.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->eventClass, 1u);
    EXPECT_EQ(entries[0]->detail, 3u);
    EXPECT_EQ(Narrow(entries[0]->text), "Boiler >  80.5 bar");
    EXPECT_EQ(entries[1]->detail, 2u);
    // 123 tenths are 12.3 seconds; the text shows whole seconds and drops the rest.
    EXPECT_EQ(Narrow(entries[1]->text), "Boiler <  80.5 bar   0h00:12");
    const auto messages = posts.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->limit, kIndex);  // only the ON message names the limit
    EXPECT_EQ(messages[0]->confirm, 1);
    EXPECT_EQ(messages[0]->msgClass, 3u);
    EXPECT_EQ(messages[1]->limit, -1);
    EXPECT_EQ(messages[1]->confirm, 1);
    EXPECT_EQ(Narrow(messages[1]->text), "Boiler <  80.5 bar   0h00:12");

    // A new ON transition starts the time again from 0, so the earlier 123 is gone.
    EXPECT_EQ(Check(81), 1);
    EXPECT_EQ(TimeOver(), 0u);
}

TEST_F(LimitTest, LongViolationsAreShownAsMoreThan1000Hours) {
    TLimitSetup s = Basic(CLimit::kUpper, 10);
    s.recordDuration = 1;
    s.offText = u"Hot";
    limit->Setup(s);
    Check(11);
    // 1000 hours are 1000 * 3600 * 10 = 36000000 tenths, too many cycles to run, so the time is
    // written straight into the block. This has to come after the ON transition, which resets the
    // word, and before the OFF transition, which puts it into the text.
    SRAMField::StoreU32(block.data() + 200 + 4 * kIndex, 36000000);  // exactly 1000 h
    Check(10);
    Check(11);
    // One second more than 1000 hours is enough to replace the exact time with the short form.
    SRAMField::StoreU32(block.data() + 200 + 4 * kIndex, 36000010);
    Check(10);
    const auto entries = posts.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(Narrow(entries[1]->text), "Hot 1000h00:00");
    EXPECT_EQ(Narrow(entries[3]->text), "Hot >1000h");
}

TEST_F(LimitTest, SwitchesForEntriesAndMessages) {
    TLimitSetup s = Basic(CLimit::kUpper, 10);
    s.saveEvent = 0;
    s.acknowledge = 0;
    limit->Setup(s);
    // 11 and 9 cause both an ON and an OFF transition, so the empty lists are due to the two
    // switches and not to a lack of events.
    Run({11, 9});
    EXPECT_TRUE(posts.Entries().empty());
    EXPECT_TRUE(posts.Messages().empty());
}

TEST_F(LimitTest, AcknowledgeLatchKeepsTheRelayUntilConfirmed) {
    TLimitSetup s = Basic(CLimit::kUpper, 10);
    s.relayAfterAcknowledge = 1;
    limit->Setup(s);
    Check(11);
    EXPECT_EQ(Unconfirmed(), 1);
    // The value is good again, yet the relay is still requested because the unconfirmed flag is
    // set.
    Check(9);
    EXPECT_EQ(relais.request[2], 1);
    Check(9);
    EXPECT_EQ(relais.request[2], 1);
    limit->Confirm();
    // Confirm clears the hold, but the relay request is made in Check, so the release shows in the
    // following cycle.
    Check(9);
    EXPECT_EQ(relais.request[2], 0);

    // Without this switch no unconfirmed flag is set, and the relay simply follows the violation.
    s.relayAfterAcknowledge = 0;
    limit->Setup(s);
    Check(11);
    EXPECT_EQ(Unconfirmed(), 0);
    Check(9);
    EXPECT_EQ(relais.request[2], 0);
}

TEST_F(LimitTest, PersistentFieldsSurviveARestart) {
    TLimitSetup s = Basic(CLimit::kUpper, 10);
    s.relayAfterAcknowledge = 1;
    limit->Setup(s);
    Check(11);
    Check(11);
    EXPECT_EQ(StateByte(), 1);
    EXPECT_EQ(Unconfirmed(), 1);
    EXPECT_EQ(TimeOver(), 1u);
    posts.Clear();

    Rebuild();
    limit->Setup(s);
    EXPECT_EQ(Check(11), 1);
    EXPECT_TRUE(posts.Entries().empty());  // still violated: no new ON transition
    EXPECT_EQ(TimeOver(), 2u);             // the time continues
    EXPECT_EQ(Check(9), 0);
    EXPECT_EQ(posts.Entries().size(), 1u);  // the OFF transition
    // At this point the violation is over but its message is unconfirmed, so only the flag in the
    // block can make the new object request the relay.
    Rebuild();
    limit->Setup(s);
    Check(9);
    EXPECT_EQ(relais.request[2], 1);  // held for the acknowledgement across the restart
    limit->Confirm();
    Check(9);
    EXPECT_EQ(relais.request[2], 0);
}

TEST_F(LimitTest, RelayNumbersAndMissingChannel) {
    struct Row {
        std::uint8_t number;
        int relay;
    };
    // Relay numbers count from 1 and the index from 0: 1 to 12 become 0 to 11, while 0 and
    // anything above 12 mean no relay and give -1.
    for (const Row row : {Row{0, -1}, Row{1, 0}, Row{12, 11}, Row{13, -1}, Row{255, -1}}) {
        TLimitSetup s = Basic(CLimit::kUpper, 10);
        s.relayNumber = row.number;
        limit->Setup(s);
        EXPECT_EQ(limit->GetRelay(), row.relay) << int{row.number};
        Check(11);  // never touches a relay outside 0 to 11 (the fake ignores them)
    }
    TLimitSetup s = Basic(CLimit::kUpper, 10);
    // The relay number in this setup is still the valid 3, so the -1 below results from the
    // missing channel, which turns the whole limit off.
    s.channel = nullptr;
    limit->Setup(s);
    EXPECT_EQ(limit->GetType(), CLimit::kOff);
    EXPECT_EQ(limit->GetRelay(), -1);
    EXPECT_EQ(Check(11), 0);
    // The channel is present again here; a type number the limit does not know has the same effect
    // of switching it off.
    s = Basic(42, 10);
    limit->Setup(s);
    EXPECT_EQ(limit->GetType(), CLimit::kOff);
}

TEST_F(LimitTest, AlarmCycleMarksTheChannel) {
    TLimitSetup s = Basic(CLimit::kLower, 10);
    s.alarmCycle = 1;
    limit->Setup(s);
    Check(11);
    EXPECT_EQ(channel.kindStatus[1], 0);
    Check(9);
    // The good value before it left the status at 0, so both bits come from the violation and not
    // from the alarmCycle setting alone.
    EXPECT_EQ(channel.kindStatus[1], 0x88);
}

TEST_F(LimitTest, DefaultTexts) {
    struct Row {
        const char* what;
        std::uint32_t type;
        float setPoint;
        std::uint16_t decimals;
        char decimalSign;
        const char16_t* name;
        std::uint8_t durationFlag;
        const char* on;
        const char* off;
    };
    // The OFF text carries the opposite sign of the ON text, and a gradient takes its sign from
    // that of the set point. For the duration, 3725 seconds are 3600 + 2 * 60 + 5, hence 1h02:05,
    // shown without the unit. In the last row the name's 36 letters and " > " already fill the 39
    // units, so the set point is cut off.
    const Row rows[] = {
        {"upper", CLimit::kUpper, 80.5f, 1, '.', u"Boiler", 0, "Boiler >  80.5 bar", "Boiler <  80.5 bar"},
        {"lower with a decimal comma", CLimit::kLower, 3.25f, 2, ',', u"Boiler", 0, "Boiler <  3,25 bar",
         "Boiler >  3,25 bar"},
        {"rising gradient", CLimit::kGradient, 5.0f, 0, '.', u"T1", 0, "T1 >  5 bar", "T1 <  5 bar"},
        {"falling gradient", CLimit::kGradient, -5.0f, 0, '.', u"T1", 0, "T1 <  -5 bar", "T1 >  -5 bar"},
        {"analysis: no OFF text", CLimit::kAnalysis1 + 1, 12.0f, 1, '.', u"Flow", 0, "Flow >  12.0 bar", ""},
        {"analysis on a duration", CLimit::kAnalysis1, 3725.0f, 1, '.', u"Pump", 1, "Pump >  1h02:05 ", ""},
        {"cut at 39 units", CLimit::kUpper, 1.0f, 0, '.', u"A channel name of thirty-six letters", 0,
         "A channel name of thirty-six letters > ", "A channel name of thirty-six letters < "},
    };
    for (const Row& row : rows) {
        // Has to be set before Setup, because the texts are built there with the separator found
        // in the format block.
        format.decimalSeparator = row.decimalSign;
        TLimitSetup s = Basic(row.type, row.setPoint);
        s.decimals = row.decimals;
        s.channelName = row.name;
        s.durationFlag = row.durationFlag;
        limit->Setup(s);
        EXPECT_EQ(Narrow(limit->GetOnText()), row.on) << row.what;
        EXPECT_EQ(Narrow(limit->GetOffText()), row.off) << row.what;
    }
    TLimitSetup s = Basic(CLimit::kUpper, 1);
    s.onText = u"Given ON text that is longer than forty units";
    // An empty text counts as not given, so the default is built in its place.
    s.offText = u"";
    limit->Setup(s);
    // A given text keeps 40 units, the last one here being the space after "forty"; that is one
    // more than the default text in the table above.
    EXPECT_EQ(Narrow(limit->GetOnText()), "Given ON text that is longer than forty ");
    EXPECT_EQ(Narrow(limit->GetOffText()), "Boiler <  1.0 bar");
}

// New levels while the limit runs (the operating menu's set points): the
// texts built by default name the new set point, the gradient's comparison
// follows its sign, and a text given in the setup stays as written. The next
// violation's event-log entry and message carry the rebuilt ON text.
TEST_F(LimitTest, NewLevelsRebuildTheDefaultTextsOnly) {
    struct Row {
        const char* what;
        std::uint32_t type;
        float setPoint;
        const char16_t* givenOn;
        const char16_t* givenOff;
        float newLevel;
        double newCounterLevel;
        double violating;  // a value (a counter) beyond the new level only
        const char* on;
        const char* off;
    };
    // Each violating value lies beyond the new level but not the old one: 50 is above 40 yet below
    // 90, and 20 is below 30 yet above 10. An entry therefore proves that the comparison uses the
    // new level and not just the text.
    const Row rows[] = {
        {"upper", CLimit::kUpper, 90.0f, nullptr, nullptr, 40.0f, 0, 50, "Boiler >  40.0 bar", "Boiler <  40.0 bar"},
        {"lower", CLimit::kLower, 10.0f, nullptr, nullptr, 30.0f, 0, 20, "Boiler <  30.0 bar", "Boiler >  30.0 bar"},
        {"upper with a given ON text", CLimit::kUpper, 90.0f, u"Too hot", nullptr, 40.0f, 0, 50, "Too hot",
         "Boiler <  40.0 bar"},
        {"upper with a given OFF text", CLimit::kUpper, 90.0f, nullptr, u"Cool again", 40.0f, 0, 50,
         "Boiler >  40.0 bar", "Cool again"},
        {"analysis 1: ON text only", CLimit::kAnalysis1, 100.0f, nullptr, nullptr, 0.0f, 20.0, 0, "Boiler >  20.0 bar",
         ""},
        {"gradient turned falling", CLimit::kGradient, 5.0f, nullptr, nullptr, -5.0f, 0, 0, "Boiler <  -5.0 bar",
         "Boiler >  -5.0 bar"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rebuild();
        std::fill(block.begin(), block.end(), 0);
        channel.counter.fill(0);
        // An analysis limit reads its violation back from this status, so a mark left by an
        // earlier row would hide the ON transition.
        channel.kindStatus.fill(0);
        TLimitSetup s = Basic(row.type, row.setPoint);
        s.onText = row.givenOn;
        s.offText = row.givenOff;
        s.timeSpan = 1;
        limit->Setup(s);
        // Value and gradient limits take the first level, the analysis limit the second, which is
        // why its row changes only the counter level.
        limit->TakeLevels(row.newLevel, row.newCounterLevel, 1);
        EXPECT_EQ(Narrow(limit->GetOnText()), row.on);
        EXPECT_EQ(Narrow(limit->GetOffText()), row.off);
        if (row.type == CLimit::kGradient) continue;  // its violation needs a second of samples
        posts.Clear();
        // 21 is above the new counter level of 20 and far below the 100 of the setup.
        if (row.type == CLimit::kAnalysis1) channel.counter[0] = 21;
        Check(row.violating);
        const auto entries = posts.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(Narrow(entries[0]->text), row.on);
        ASSERT_EQ(posts.Messages().size(), 1u);
        EXPECT_EQ(Narrow(posts.Messages()[0]->text), row.on);
    }
}

TEST_F(LimitTest, AnalysisLimitStaysViolatedForThePeriod) {
    limit->Setup(Basic(CLimit::kAnalysis1 + 1, 100));  // analysis 2: kind 6
    channel.counter[1] = 50;
    EXPECT_EQ(Check(0), 0);
    channel.counter[1] = 101;
    EXPECT_EQ(Check(0), 1);
    EXPECT_EQ(channel.kindStatus[6], 0x10);
    channel.counter[1] = 0;  // the counter could fall: the limit stays violated
    EXPECT_EQ(Check(0), 1);
    EXPECT_EQ(Check(0, 0, 1, 0), 1);  // the status is read even when not enabled
    ASSERT_EQ(posts.Entries().size(), 1u);
    // The mark in the channel's status is what holds the violation; with the counter already at 0,
    // clearing it lets the limit return to normal.
    channel.kindStatus[6] = 0;  // the analysis restarted
    EXPECT_EQ(Check(0), 0);
    EXPECT_EQ(posts.Entries().size(), 1u);  // analysis limits write no OFF entry
    EXPECT_EQ(StateByte(), 0);
    channel.counter[1] = 101;
    EXPECT_EQ(Check(0, 0, 1, 0), 0);  // not enabled: the bit is not set
}

TEST_F(LimitTest, AnalysisEntryOfTheLimit) {
    limit->Setup(Basic(CLimit::kUpper, 10));
    std::uint8_t* entry = analysis.GetLimitEntry(kIndex, 2, 0);
    ASSERT_NE(entry, nullptr);
    SRAMField::StoreU32(entry + 8, 5);   // total count
    SRAMField::StoreU32(entry + 16, 9);  // not the limit's
    Check(11);
    limit->AccumulateAnalysis(2);
    limit->AccumulateAnalysis(2);
    limit->AccumulateAnalysis(-1);  // totals: nothing
    // The two calls made while violated bring this word from 0 to 4. The call for -1 adds nothing,
    // and neither does the later one after the value has returned to 9.
    EXPECT_EQ(SRAMField::LoadU32(entry + 12), 4u);
    Check(9);
    limit->AccumulateAnalysis(2);
    EXPECT_EQ(SRAMField::LoadU32(entry + 12), 4u);
    // Fills the fields with nonzero values first, so that the zeros checked after ClearAnalysis
    // prove it wrote them. The words at 8 and 16 must come through unchanged.
    entry[0] = 1;
    entry[20] = 1;
    SRAMField::StoreU32(entry + 4, 3);
    limit->ClearAnalysis(2);
    EXPECT_EQ(entry[0], 0);
    EXPECT_EQ(entry[20], 0);
    EXPECT_EQ(SRAMField::LoadU32(entry + 4), 0u);
    EXPECT_EQ(SRAMField::LoadU32(entry + 12), 0u);
    EXPECT_EQ(SRAMField::LoadU32(entry + 8), 5u);
    EXPECT_EQ(SRAMField::LoadU32(entry + 16), 9u);
    limit->ClearAnalysis(4);  // no such analysis
    limit->AccumulateAnalysis(4);
}

// A gradient limit samples at tenth 0 only, whereas Check passes tenth 1 unless told otherwise, so
// plain Check calls would never give it a new sample.
class GradientTest : public LimitTest {
protected:
    // One second: the sample at tenth 0, then tenths 1 to 9; the result of each cycle.
    std::string Second(double value, std::uint16_t status = 0) {
        std::string results;
        for (std::uint8_t tenth = 0; tenth < 10; ++tenth) results += std::to_string(Check(value, status, tenth));
        return results;
    }
};

TEST_F(GradientTest, RiseAndFallOverTheSpan) {
    limit->Setup(Basic(CLimit::kGradient, 5));
    TLimitSetup s = Basic(CLimit::kGradient, 5);
    s.timeSpan = 10;
    limit->Setup(s);
    // 0.6 a second: after 10 seconds the rise is 6.
    for (int second = 0; second < 10; ++second) EXPECT_EQ(Second(0.6 * second), "0000000000") << second;
    // The sample of second 10 is compared with that of second 0, a rise of 6 against a limit of 5.
    // The result then holds for the nine tenths without a sample.
    EXPECT_EQ(Second(6.0), "1111111111");
    EXPECT_EQ(channel.kindStatus[1], 0x20);
    EXPECT_EQ(Second(6.1), "1111111111");  // 6.1 - 0.6 = 5.5
    EXPECT_EQ(Second(6.2), "0000000000");  // 6.2 - 1.2 = 5.0, not above
    s.setPoint = -5;
    limit->Setup(s);
    // Removes the mark of the rising violation, so the final comparison sees the falling one
    // alone.
    channel.kindStatus.fill(0);
    for (int second = 0; second < 10; ++second) Second(10.0 - 0.6 * second);
    // A negative set point watches for a fall: 4.0 - 10.0 = -6 lies below -5.
    EXPECT_EQ(Second(4.0), "1111111111");
    EXPECT_EQ(channel.kindStatus[1], 0x40);
}

TEST_F(GradientTest, InvalidSamplesAreNotCompared) {
    TLimitSetup s = Basic(CLimit::kGradient, 5);
    s.timeSpan = 2;
    limit->Setup(s);
    Second(0.0, kInvalid);
    Second(0.0);
    EXPECT_EQ(Second(10.0), "0000000000");  // two seconds ago: the invalid sample
    // Compared with the valid 0.0 of second 1, a rise of 20.
    EXPECT_EQ(Second(20.0), "1111111111");
    // This time the new sample is the invalid one; by numbers alone, 99 against the 10 of two
    // seconds ago would violate.
    EXPECT_EQ(Second(99.0, kInvalid), "0000000000");
}

// Every span the setup can hand over, run long enough to wrap the ring
// several times; AddressSanitizer checks the reads.
TEST_F(GradientTest, RingIndexTable) {
    struct Row {
        std::uint16_t span;
        std::int16_t effective;
    };
    // Spans above 60 are limited to 60. With a rise of 1 a second and a limit of 0.5, the first
    // violation falls on the second equal to the span, since before that no sample is old enough.
    for (const Row row :
         {Row{0, 0}, Row{1, 1}, Row{30, 30}, Row{59, 59}, Row{60, 60}, Row{61, 60}, Row{99, 60}, Row{65535, 60}}) {
        TLimitSetup s = Basic(CLimit::kGradient, 0.5f);
        s.timeSpan = row.span;
        limit->Setup(s);
        EXPECT_EQ(limit->GetTimeSpan(), row.effective) << row.span;
        int firstViolation = -1;
        for (int second = 0; second < 200; ++second) {
            channel.Set(static_cast<double>(second));  // rises 1 a second
            relais.ClearRelays();
            // Called directly with tenth 0, so every pass of the loop stores a sample and 200
            // passes stand for 200 seconds.
            if (limit->Check(0, 1) == 1 && firstViolation < 0) firstViolation = second;
        }
        // A span of 0 compares a sample with itself and never violates.
        EXPECT_EQ(firstViolation, row.effective == 0 ? -1 : row.effective) << row.span;
    }
}

}  // namespace

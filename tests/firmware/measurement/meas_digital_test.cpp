// The digital channel: pulse counting with a 16-bit wrap, on/off events with
// the duration text, the first cycle after a restart, control actions,
// operating time and quantities in totals and analyses, the kind operations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeasLimitFakes.hpp"
#include "MeasPostings.hpp"
#include "firmware/core/KeyboardBlockedFlag.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/IDigitalControl.hpp"
#include "firmware/measurement/detail/Field.hpp"

using namespace meastest;

namespace {

// Drives one digital channel through simulated measuring cycles and checks what it counts, posts
// and stores. The fixture keeps the persistent block, fake cards, recorder and setup while Rebuild
// swaps the channel object, so a restart carries over what lies in the block. Cycle puts a state
// and a count on the fake card and then measures and processes; Kind, Texts and control.calls read
// the outcome. A changed setup is handed over again before the next cycle, through Use, SetText,
// Rebuild or SetSetup itself. One cycle stands for 0.1 s, so three cycles on give an operating
// time of 0.3.
constexpr std::uint16_t kIndex = 3;

// Writes each call as one string in the order of arrival, so a test compares a whole sequence at
// once and also notices a call too many, a missing one or a wrong argument.
class RecordingControl final : public IDigitalControl {
public:
    std::vector<std::string> calls;
    void RoundClockToMinute() override { calls.push_back("round"); }
    void ChangeGroup(std::uint16_t group) override { calls.push_back("group " + std::to_string(group)); }
    void SetAnalysisInput(std::uint16_t a, std::uint8_t on) override {
        // std::to_string promotes the std::uint8_t to int, so a 1 appears as the digit "1" and not
        // as a control character.
        calls.push_back("analysis " + std::to_string(a) + " " + std::to_string(on));
    }
};

class DigitalTest : public ::testing::Test {
protected:
    DigitalTest() {
        // Set before Rebuild, which hands the setup to the new channel. Tests that expect no
        // entries set it back to 0.
        setup.saveEvent = 1;
        Rebuild();
    }
    // A new channel object on the same persistent block (a restart).
    void Rebuild() {
        // make_unique finishes the new channel over the block before the assignment destroys the
        // old one. The three setters have to follow each time, because the new object knows
        // nothing of the cards, the control or the setup.
        channel = std::make_unique<CDigitalCh>(kIndex, block.data(), &analysis);
        channel->SetItsI_HAL_IOCards(&cards);
        channel->SetItsIDigitalControl(&control);
        channel->SetSetup(&setup);
    }
    // Hands the setup over even when the function stays the same, which the pulse counter test
    // uses to show that an unchanged function does not restart the counting.
    void Use(std::uint32_t function) {
        setup.function = function;
        channel->SetSetup(&setup);
    }
    // Copies up to and including the terminating 0. The caller has to choose a text that fits the
    // destination with its terminator, since the length of dest is not known here.
    void SetText(char16_t* dest, const char16_t* text) {
        int i = 0;
        for (; text[i] != 0; ++i) dest[i] = text[i];
        dest[i] = 0;
        channel->SetSetup(&setup);
    }
    // One cycle with the input's state and count: measure, one analysis, totals.
    void Cycle(std::uint8_t state, std::uint16_t count = 0, std::uint8_t tenth = 0) {
        cards.digitalState[kIndex] = state;
        cards.digitalCount[kIndex] = count;
        channel->Measure(kIndex, 0, tenth);
        channel->Process(-2, 0, tenth);
        // The 1 is a zero-based analysis number: kind 6 and GetDigitalEntry(kIndex, 1, 0) read
        // back what this call adds up. Without it the analysis expectations would stay at 0.
        channel->Process(1, 0, tenth);
        channel->Process(-1, 0, tenth);
    }
    double Kind(std::uint32_t kind, std::uint16_t* status = nullptr) {
        // Both start with values that no test expects, so a GetKindValue that leaves its outputs
        // untouched fails the comparison instead of passing as 0.
        double v = -1.0;
        std::uint16_t s = 0xFFFF;
        channel->GetKindValue(kind, &v, &s);
        if (status != nullptr) *status = s;
        return v;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const TEventEntry* e : posts.Entries()) out.push_back(Narrow(e->text));
        return out;
    }

    // Declared before analysis, which takes block.data() in its initializer. Members are destroyed
    // in reverse order, so the channel goes first, while the block, analysis, cards, control and
    // setup it was given still exist. The vector starts zeroed, which the channel reads as a
    // stored state of 0.
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(69240);
    CAnalysisData analysis{block.data()};
    FakeCards cards;
    RecordingControl control;
    Postings posts;
    TDigitalChannelSetup setup;
    std::unique_ptr<CDigitalCh> channel;
};

TEST_F(DigitalTest, PulseCounterCountsTheDifferenceOfTwoReadings) {
    setup.pulseWeight = 0.5f;
    Use(TDigitalChannelSetup::kPulseCounter);
    Cycle(0, 100);  // the first cycle takes the card's count over
    EXPECT_EQ(Kind(9), 0.0);
    Cycle(0, 130);
    // 130 - 100 = 30 pulses at weight 0.5 give 15. Kind 9 is the running total and kind 10 the
    // quantity of the last cycle, which falls back to 0 when the count stands still.
    EXPECT_DOUBLE_EQ(Kind(9), 15.0);
    EXPECT_DOUBLE_EQ(Kind(10), 15.0);
    EXPECT_DOUBLE_EQ(Kind(6), 15.0);  // analysis 2
    Cycle(0, 130);
    EXPECT_DOUBLE_EQ(Kind(10), 0.0);
    EXPECT_DOUBLE_EQ(Kind(9), 15.0);
    Cycle(0, 65535);
    // The difference is taken modulo 65536: from 65535 to 1 is 2 pulses, at weight 0.5 a quantity
    // of 1.0. A plain subtraction would give -65534.
    Cycle(0, 1);  // the card counter wrapped: 2 pulses
    EXPECT_DOUBLE_EQ(Kind(10), 1.0);
    EXPECT_DOUBLE_EQ(Kind(9), 15.0 + (65535 - 130) * 0.5 + 1.0);
    // A restart takes the count over again: no burst for the pulses before it.
    Rebuild();
    Cycle(0, 5000);
    EXPECT_DOUBLE_EQ(Kind(10), 0.0);
    EXPECT_DOUBLE_EQ(Kind(9), 15.0 + (65535 - 130) * 0.5 + 1.0);  // the total survived
}

TEST_F(DigitalTest, OnOffEventsWithTheDurationOfTheOnPhase) {
    SetText(setup.onText, u"Pump on");
    SetText(setup.offText, u"Pump off");
    setup.recordDuration = 1;
    setup.message = 1;
    Use(TDigitalChannelSetup::kOnOffEvent);
    Cycle(0);
    // 123 cycles of 0.1 s. The text shows whole seconds, so 12.3 s appears as 0h00:12.
    for (int i = 0; i < 123; ++i) Cycle(1);  // 12.3 s
    Cycle(0);
    Cycle(0);
    // Five kinds of cycle lead to two entries: the repeated on cycles and the second off cycle
    // change nothing and post nothing. The duration is appended to the off text, when the on phase
    // is complete.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Pump on", "Pump off   0h00:12"}));
    EXPECT_EQ(posts.Entries()[0]->eventClass, 2u);
    EXPECT_EQ(posts.Entries()[1]->detail, 0u);
    const auto messages = posts.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1]->confirm, 1);
    EXPECT_EQ(messages[1]->limit, -1);
    EXPECT_EQ(messages[1]->msgClass, 3u);

    posts.Clear();
    Cycle(1);
    EXPECT_FLOAT_EQ(channel->GetOnPhaseSeconds(), 0.1f);  // a new on phase starts from 0
}

// The on phase is counted in whole tenths: a float summed by 0.1 would stop
// growing at about 582 hours and never reach " >1000h". The stored length is
// taken over after a restart.
TEST_F(DigitalTest, LongOnPhasesKeepCountingPast1000Hours) {
    SetText(setup.onText, u"Pump on");
    SetText(setup.offText, u"Pump off");
    setup.recordDuration = 1;
    Use(TDigitalChannelSetup::kOnOffEvent);
    Cycle(1);
    // Writes the length straight into this channel's record in the block, which saves simulating
    // hundreds of hours. Rebuild has to follow, because a running channel counts on from its own
    // tenths.
    const auto storeOnPhase = [&](float seconds) {
        meas::StoreField<float>(
            block.data() + CDigitalCh::kRecordOffset + CDigitalCh::kRecordSize * kIndex + CDigitalCh::kRecOnPhase,
            seconds);
    };
    storeOnPhase(2097000.0f);  // 582.5 h
    Rebuild();
    for (int i = 0; i < 10; ++i) Cycle(1);
    // Exact equality is intended. Floats near 2097000 are 0.125 apart, so adding 0.1 ten times in
    // float would round up each time and end at 2097001.25.
    EXPECT_EQ(channel->GetOnPhaseSeconds(), 2097001.0f);

    storeOnPhase(3599999.5f);
    Rebuild();
    // 3599999.5 s plus 11 tenths is 3600000.6 s, just past the 3600000 s of 1000 hours, where the
    // text changes from a time to " >1000h".
    for (int i = 0; i < 11; ++i) Cycle(1);  // 1000 h and 1 s
    posts.Clear();
    Cycle(0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Pump off >1000h"}));
}

// Pulses the card counted while the channel had another function are no
// quantity of the pulse counter.
TEST_F(DigitalTest, SwitchingToThePulseCounterTakesTheCountOverAfresh) {
    setup.pulseWeight = 1.0f;
    Use(TDigitalChannelSetup::kOnOffEvent);
    Cycle(0, 10);
    Cycle(0, 4900);
    Use(TDigitalChannelSetup::kPulseCounter);
    // The first cycle after the change of function only takes 4900 over as the new starting point.
    // Counting from the last pulse counter reading instead would book thousands of pulses here.
    Cycle(0, 4900);
    EXPECT_EQ(Kind(9), 0.0);
    Cycle(0, 4903);
    EXPECT_DOUBLE_EQ(Kind(9), 3.0 * setup.pulseWeight);
    Use(TDigitalChannelSetup::kPulseCounter);  // the same function again: counting goes on
    Cycle(0, 4904);
    EXPECT_DOUBLE_EQ(Kind(9), 4.0 * setup.pulseWeight);
}

TEST_F(DigitalTest, EventAndOperatingTimeWithoutSavingEntries) {
    setup.saveEvent = 0;
    Use(TDigitalChannelSetup::kEventAndOperatingTime);
    Cycle(1);
    Cycle(1);
    Cycle(0);
    EXPECT_TRUE(posts.Entries().empty());
    // Two on cycles give 0.2 although saveEvent is 0: the setting suppresses the entries, not the
    // operating time. The analysis entry carries status 0x80 along with the time.
    EXPECT_NEAR(Kind(9), 0.2, 1e-12);
    std::uint16_t status = 0;
    EXPECT_NEAR(Kind(6, &status), 0.2, 1e-12);
    EXPECT_EQ(status, 0x80);
}

TEST_F(DigitalTest, FirstCycleAfterARestartReportsOnlyARealChange) {
    SetText(setup.onText, u"On");
    SetText(setup.offText, u"Off");
    Use(TDigitalChannelSetup::kOnOffEvent);
    // The zeroed block holds state 0, so the first cycle already sees a change. After each later
    // Rebuild the comparison is with the state saved in the block, so a change during the downtime
    // is still reported.
    Cycle(1);  // the stored state was 0: a real change
    EXPECT_EQ(Texts(), (std::vector<std::string>{"On"}));
    Rebuild();
    Cycle(1);  // the state was already there before the restart
    EXPECT_EQ(Texts().size(), 1u);
    Rebuild();
    Cycle(0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"On", "Off"}));
}

TEST_F(DigitalTest, ControlActions) {
    Use(TDigitalChannelSetup::kControlInput);
    setup.controlAction = TDigitalChannelSetup::kBlockKeyboard;
    channel->SetSetup(&setup);
    // This action follows the level: the flag is set while the input is on and cleared when it
    // goes off. The closing Cycle(0) also keeps the global flag from staying set for later tests.
    Cycle(1);
    EXPECT_EQ(GetKeyboardBlockedFlag(), 1);
    Cycle(0);
    EXPECT_EQ(GetKeyboardBlockedFlag(), 0);

    setup.controlAction = TDigitalChannelSetup::kTimeSynchronization;
    channel->SetSetup(&setup);
    // Acts on rising edges. The state before is 0, so the first 1 and the last 1 each round the
    // clock, while the two repeated ones do nothing.
    for (std::uint8_t s : {1, 1, 1, 0, 1}) Cycle(s);
    EXPECT_EQ(control.calls, (std::vector<std::string>{"round", "round"}));

    control.calls.clear();
    setup.controlAction = TDigitalChannelSetup::kChangeGroup;
    setup.group = 0;
    channel->SetSetup(&setup);
    // Starts with a 0 because the previous block ended on 1; without it there would be no rising
    // edge. The held 1 and the falling edge call nothing, and group 0 is passed on like any other
    // number.
    for (std::uint8_t s : {0, 1, 1, 0}) Cycle(s);
    setup.group = 7;
    channel->SetSetup(&setup);
    Cycle(1);
    EXPECT_EQ(control.calls, (std::vector<std::string>{"group 0", "group 7"}));

    control.calls.clear();
    setup.controlAction = TDigitalChannelSetup::kAnalysis1 + 2;
    channel->SetSetup(&setup);
    // Here the level is passed on in each cycle, so the repeated 1 is recorded twice and the 0 is
    // reported as well. The analysis number is the distance from kAnalysis1, here 2.
    for (std::uint8_t s : {1, 1, 0}) Cycle(s);
    EXPECT_EQ(control.calls, (std::vector<std::string>{"analysis 2 1", "analysis 2 1", "analysis 2 0"}));

    control.calls.clear();
    // Each action sees an off and an on cycle, so both a level and an edge could trigger it. None
    // of these values may reach the control, including 99.
    for (std::uint32_t action : {0u, 1u, 2u, 6u, 7u, 12u, 15u, 99u}) {
        setup.controlAction = action;
        channel->SetSetup(&setup);
        Cycle(0);
        Cycle(1);
    }
    EXPECT_TRUE(control.calls.empty());
    // The posts were not cleared in this test, so this covers all the cycles above: a control
    // input posts no entries even with saveEvent at 1.
    EXPECT_TRUE(posts.Entries().empty());
}

TEST_F(DigitalTest, TotalsAndAnalysesByFunction) {
    struct Row {
        const char* what;
        std::uint32_t function;
        double total, last, counter;
        std::uint16_t entryStatus;
    };
    // Three cycles on, one off; weight 2.
    const Row rows[] = {
        {"operating time", TDigitalChannelSetup::kOperatingTime, 0.3, 0.0, 0.3, 0x80},
        {"event and operating time", TDigitalChannelSetup::kEventAndOperatingTime, 0.3, 0.0, 0.3, 0x80},
        {"quantity from time", TDigitalChannelSetup::kQuantityFromTime, 0.6, 0.0, 0.6, 0},
        {"control input counts nothing", TDigitalChannelSetup::kControlInput, 0.0, 0.0, 0.0, 0},
        {"fieldbus counts nothing", TDigitalChannelSetup::kFieldbus, 0.0, 0.0, 0.0, 0},
    };
    for (const Row& row : rows) {
        // The size stays the same, so the vector keeps its storage and the pointers held by
        // analysis and the channel remain valid. Rebuild then starts the row from an empty record.
        block.assign(block.size(), 0);
        setup.pulseWeight = 2.0f;
        setup.saveEvent = 0;
        setup.function = row.function;
        Rebuild();
        for (std::uint8_t s : {1, 1, 1}) Cycle(s);
        // Checked while the input is still on. The weight applies only to the quantity: 0.1 * 2 =
        // 0.2, while the two operating time functions book the plain 0.1. After the off cycle this
        // last value is 0 for all rows.
        EXPECT_NEAR(Kind(10),
                    row.function == TDigitalChannelSetup::kQuantityFromTime ? 0.2
                    : row.total > 0                                         ? 0.1
                                                                            : 0.0,
                    1e-12)
            << row.what;
        Cycle(0);
        std::uint16_t status = 0;
        EXPECT_NEAR(Kind(9), row.total, 1e-12) << row.what;
        EXPECT_NEAR(Kind(10), row.last, 1e-12) << row.what;
        EXPECT_NEAR(Kind(6, &status), row.counter, 1e-12) << row.what;
        EXPECT_EQ(status, row.entryStatus) << row.what;
        // Reads the second counter directly from the stored entry, since Kind(6) shows just one
        // figure; both have to hold the same sum.
        EXPECT_NEAR(meas::LoadField<double>(analysis.GetDigitalEntry(kIndex, 1, 0) + CDigitalCh::kEntryCounterB),
                    row.counter, 1e-12)
            << row.what;
    }
}

TEST_F(DigitalTest, FunctionOffIsLeftOutButKeepsItsRecord) {
    setup.pulseWeight = 1.0f;
    Use(TDigitalChannelSetup::kPulseCounter);
    Cycle(1, 10);
    Cycle(1, 20);
    Use(TDigitalChannelSetup::kOff);
    cards.digitalState[kIndex] = 0;
    // The card now reports 0, but a channel that is off returns -1 and leaves its record alone:
    // the state stays 1 and the total stays 20 - 10 = 10, even after the totals step.
    EXPECT_EQ(channel->Measure(kIndex, 0, 0), -1);
    channel->Process(-1, 0, 0);
    EXPECT_DOUBLE_EQ(Kind(9), 10.0);
    EXPECT_DOUBLE_EQ(Kind(1), 1.0);
}

TEST_F(DigitalTest, KindOperations) {
    Use(TDigitalChannelSetup::kOperatingTime);
    // Uses tenth 4 so that GetTenthValue below can tell the slot that was written from its
    // untouched neighbour 5.
    Cycle(1, 0, 4);
    // Only the low byte of the status is kept: 0x0312 becomes 0x12.
    channel->SetValue(1.0, 0x0312);  // status byte 0x12
    double v = 0, w = 0;
    std::uint16_t s = 0;
    channel->GetValue(&v, &s);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(s, 0x12);
    struct Row {
        std::uint32_t kind;
        double value;
        std::uint16_t status;
    };
    // The status 0x12 belongs to the current value and shows up for kinds 1, 2, 4 and 10, but not
    // for the total, kind 9. Kind 6 has the status of its own analysis entry, and an unknown kind
    // such as 9999 gives 0 and status 0.
    const Row rows[] = {{0, 0.0, 0},    {1, 1.0, 0x12}, {2, 0.0, 0x12},  {4, 0.0, 0x12}, {5, 0.0, 0},
                        {6, 0.1, 0x80}, {9, 0.1, 0},    {10, 0.1, 0x12}, {11, 0.0, 0},   {9999, 0.0, 0}};
    for (const Row& row : rows) {
        std::uint16_t status = 0;
        EXPECT_NEAR(Kind(row.kind, &status), row.value, 1e-12) << row.kind;
        EXPECT_EQ(status, row.status) << row.kind;
    }
    float tenth = 0;
    channel->GetTenthValue(4, &tenth, &s);
    EXPECT_EQ(tenth, 1.0f);
    channel->GetTenthValue(5, &tenth, &s);
    EXPECT_EQ(tenth, 0.0f);
    channel->GetTenthValue(200, &tenth, &s);  // outside the second: nothing read
    EXPECT_EQ(tenth, 0.0f);

    channel->SetStatusBits(7, 0x0110);
    EXPECT_EQ(channel->GetKindStatus(7), 0x10);
    channel->ClearStatusBits(7, 0x10);
    EXPECT_EQ(channel->GetKindStatus(7), 0);
    channel->SetStatusBits(1, 0x80);  // only the analysis kinds carry bits
    EXPECT_EQ(channel->GetKindStatus(1), 0);
    EXPECT_EQ(channel->GetKindStatus(12), 0);

    channel->GetStorageValues(&v, &w, &s);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(w, 0.0);
    Cycle(0);
    // ResetInterval clears the stored values and the status and takes the pending mark away again,
    // so one request leads to one reset.
    channel->SetResetPending(1);
    channel->ResetInterval();
    channel->GetStorageValues(&v, &w, &s);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(channel->IsResetPending(), 0);

    channel->RestoreKindValue(9, 42.0, 3);
    EXPECT_EQ(Kind(9), 42.0);
    channel->RestoreKindValue(6, 7.0, 0x10);
    EXPECT_EQ(Kind(6, &s), 7.0);
    EXPECT_EQ(s, 0x10);
    // A restored state reads back as 0 or 1, not as the fraction: 0.7 becomes 1.0, with the status
    // given.
    channel->RestoreKindValue(1, 0.7, 5);
    EXPECT_EQ(Kind(1, &s), 1.0);
    EXPECT_EQ(s, 5);

    std::uint8_t* entry = analysis.GetDigitalEntry(kIndex, 1, 0);
    // Resetting clears the figures and sets the active mark anew from the current function: 1 for
    // operating time and for quantity from time, 0 for on/off events. PrepareAnalysis takes the
    // mark away whatever the function.
    channel->ResetAnalysis(1);
    EXPECT_EQ(entry[CDigitalCh::kEntryActive], 1);
    EXPECT_EQ(Kind(6, &s), 0.0);
    EXPECT_EQ(s, 0);
    Use(TDigitalChannelSetup::kOnOffEvent);
    channel->ResetAnalysis(1);
    EXPECT_EQ(entry[CDigitalCh::kEntryActive], 0);
    Use(TDigitalChannelSetup::kQuantityFromTime);
    channel->ResetAnalysis(1);
    EXPECT_EQ(entry[CDigitalCh::kEntryActive], 1);
    channel->PrepareAnalysis(1);
    EXPECT_EQ(entry[CDigitalCh::kEntryActive], 0);
    channel->ResetAnalysis(4);  // no such analysis
    channel->PrepareAnalysis(4);
}

}  // namespace

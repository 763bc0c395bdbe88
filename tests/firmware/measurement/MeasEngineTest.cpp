// The engine's state chart, the analog channel inside the measuring cycle,
// group hand-over, analyses and persistence across a restart.

#include <gtest/gtest.h>

#include <limits>

#include "MeasTestSupport.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/hal-pc/C_HAL_Anybus.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/MeasStatus.hpp"
#include "firmware/measurement/detail/Field.hpp"

using namespace meastest;

namespace {

std::uint64_t At(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi,
                 std::uint16_t s = 0) {
    return static_cast<std::uint64_t>(EncodeDateTimeSec(TDate{y, mo, d}, TTime{h, mi, s}));
}

const std::uint64_t kT0 = At(2024, 3, 4, 10, 0, 0);

class Engine : public EngineFixture {
protected:
    std::vector<int16_t> ManagerIds() const { return manager.ReceivedIds(); }
    std::size_t EventLogEntries() const { return MemoryEvents<evAddEvent>().size(); }
};

TEST_F(Engine, StartsThroughBoardWaitAndRunsAtTheFirstFullSecond) {
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    Send(new evMeasurementStart());
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kWaitingForBoards);
    // The boards are polled every two ticks, so after a single tick the engine is still waiting.
    ManualTick(1);
    Pump();
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kWaitingForBoards);
    ManualTick(1);  // 200 ms: the poll finds the boards ready
    Pump();
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kReady);
    // Ready waits for a cycle at tenth 0, so that a run begins on a full second. Until then the
    // manager is told nothing.
    Cycle(kT0, 3);  // not a full second: discarded
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kReady);
    EXPECT_TRUE(ManagerIds().empty());
    Cycle(kT0, 0);
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    EXPECT_EQ(engine->IsRunning(), 1);
    EXPECT_EQ(cards.measuringActive, 1);
    EXPECT_EQ(ManagerIds(), std::vector<int16_t>{evMeasurementRunning::kId});
}

TEST_F(Engine, BoardsNeverReadyGoOnAfterThirtySixPolls) {
    cards.boardsReady = false;
    Send(new evMeasurementStart());
    // Two ticks make one poll, so this covers 35 polls without a ready board. The two ticks after
    // the loop bring the 36th, which goes on all the same.
    for (int i = 0; i < 35 * 2; ++i) {
        ManualTick(1);
        Pump();
    }
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kWaitingForBoards);
    ManualTick(2);
    Pump();
    EXPECT_EQ(engine->GetBoardWaitCount(), 36u);
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kReady);
    // No event arrived that the current state had no use for and that was counted as such.
    EXPECT_EQ(engine->GetNullTransitionCount(), 0);
}

// A stop is answered in every state; outside Running at once.
TEST_F(Engine, StopIsAnsweredInEveryState) {
    struct Case {
        const char* name;
        void (*bringTo)(Engine&);
    };
    // Even with nothing to stop the manager gets its answer, so it can wait for one without
    // knowing the engine's state.
    Send(new evMeasurementStop());  // Idle
    EXPECT_EQ(ManagerIds(), std::vector<int16_t>{evMeasurementStopped::kId});
    manager.ClearReceived();

    Send(new evMeasurementStart());  // WaitingForBoards
    Send(new evMeasurementStop());
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    EXPECT_EQ(engine->GetNullTransitionCount(), 0);
    // Three ticks are longer than one poll. A timeout still pending from the board wait would come
    // due here and could move the idle engine.
    ManualTick(3);
    Pump();  // the poll timeout was cancelled: nothing happens
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    EXPECT_EQ(ManagerIds(), std::vector<int16_t>{evMeasurementStopped::kId});
    manager.ClearReceived();

    StartRunning(kT0);
    // Calibration takes the cards out of measuring, as the flag below shows, while the engine
    // keeps a state of its own for it.
    Send(new evStartCalibration());
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kCalibration);
    EXPECT_EQ(engine->IsCalibrating(), 1);
    EXPECT_EQ(cards.measuringActive, 0);
    Send(new evMeasurementStop());
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    EXPECT_EQ(engine->IsCalibrating(), 0);
    // Since the last clearing the manager got one running message and then two stopped ones,
    // although only one stop was sent.
    EXPECT_EQ(ManagerIds(),
              (std::vector<int16_t>{evMeasurementRunning::kId, evMeasurementStopped::kId, evMeasurementStopped::kId}));
}

TEST_F(Engine, CalibrationStandsStillAndReturnsThroughBoardWait) {
    StartRunning(kT0);
    Send(new evStartCalibration());
    Send(new evStopCalibration());
    // The end of calibration does not lead straight back to Running. The boards are polled again
    // and a cycle at tenth 0 must follow, just as after a start.
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kWaitingForBoards);
    ManualTick(2);
    Pump();
    Cycle(kT0 + 5, 0);
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    EXPECT_EQ(ManagerIds().back(), evMeasurementRunning::kId);
}

// ---- Analog channel in the cycle ----------------------------------------------------------

TEST_F(Engine, CurrentChannelReadsScaledValue) {
    const TAnalogChannelSetup setup = CurrentChannel();
    engine->SetupAnalogChannel(0, &setup);
    cards.value[0] = 50.0f;
    StartRunning(kT0);
    double v = 0;
    std::uint16_t st = 0;
    Channel(0).GetValue(&v, &st);
    EXPECT_DOUBLE_EQ(v, 50.0);
    EXPECT_EQ(st, 0);
    // Channel 1 was not set up. An off channel gives 0 together with the invalid status, so the 0
    // cannot be taken for a measured one.
    Channel(1).GetValue(&v, &st);  // off
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(st, meas::kInvalidValue);
}

// Card state codes x error behaviours x transitions: value, quality, entries, relay.
TEST_F(Engine, DiagnosticsTable) {
    // The card's state and the channel's error behaviour go in; the published value, the status
    // word and the four-character code of the log entry are expected back.
    struct Case {
        std::uint8_t state;
        std::uint32_t behaviour;
        float value;
        std::uint16_t statusWord;
        const char16_t* code;
    };
    // The status word has two parts. The low byte names the diagnosis and matches the last digit
    // of the code, as 0x02 with M102. The high byte is the quality: 1 for a substitute value, 2
    // for an invalid one, 0 when the good quality was left alone.
    const Case cases[] = {
        {4, 0, 40.0f, 0x0101, u"F101"},   // open circuit (above range): holds the last value
        {1, 1, 0.0f, 0x0101, u"F101"},    // range start
        {3, 2, 100.0f, 0x0102, u"M102"},  // overrange: range end
        {2, 7, 12.5f, 0x0103, u"M103"},   // under range: free value
        {5, 6, 0.0f, 0x0204, u"M104"},    // invalid: value invalid
        {9, 3, 0.0f, 0x0004, u"M104"},    // zero, quality unchanged
        {131, 4, 0.0f, 0x0102, u"M102"},  // 131 % 128 = 3; LOW keeps the last quality (substitute)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << int(c.state) << " behaviour " << c.behaviour);
        // Every row gets a new engine. The recorded entries are cleared after the old engine is
        // gone and before the new one exists, so the code checked below belongs to this row.
        DropEngine();
        memory.ClearReceived();
        relais.Reset();
        MakeEngine();
        TAnalogChannelSetup setup = CurrentChannel(c.behaviour, 2);
        setup.freeValue = 12.5f;
        engine->SetupAnalogChannel(0, &setup);
        // A good cycle with 40 comes first; it is the value that behaviour 0 holds in the first
        // row.
        cards.value[0] = 40.0f;
        cards.state[0] = 0;
        std::uint64_t t = kT0;
        StartRunning(t);
        // Behaviour 4 keeps the last quality, so one other than good has to exist first. A cycle
        // with behaviour 1 and state 2 makes a substitute value, and its quality is the high byte
        // of the expected 0x0102.
        if (c.state == 131) {  // first a substitute value, then LOW
            TAnalogChannelSetup first = CurrentChannel(1, 2);
            engine->SetupAnalogChannel(0, &first);
            cards.state[0] = 2;
            Cycle(t, 1);
            engine->SetupAnalogChannel(0, &setup);
        }
        // No row expects 77, so a reading that slipped through during the fault would be noticed.
        cards.value[0] = 77.0f;
        cards.state[0] = c.state;
        Cycle(t, 2);
        Cycle(t, 3);
        double v = 0;
        std::uint16_t st = 0;
        Channel(0).GetValue(&v, &st);
        EXPECT_FLOAT_EQ(static_cast<float>(v), c.value);
        EXPECT_EQ(st, c.statusWord);
        // Relay 2 was given to the channel as the second argument of CurrentChannel. It stays on
        // while the fault lasts and drops with the first good value.
        EXPECT_TRUE(relais.relay[2]);
        const auto entries = MemoryEvents<evAddEvent>();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(std::u16string(entries.back()->entry.code, 4), std::u16string(c.code));
        EXPECT_EQ(entries.back()->entry.eventClass, 6u);
        // The count is kept to show that the return to a good value clears status and relay but
        // adds no entry to the log.
        const std::size_t count = entries.size();
        cards.state[0] = 0;
        cards.value[0] = 60.0f;
        Cycle(t, 4);
        Channel(0).GetValue(&v, &st);
        EXPECT_EQ(v, 60.0);
        EXPECT_EQ(st, 0);
        EXPECT_FALSE(relais.relay[2]);
        EXPECT_EQ(MemoryEvents<evAddEvent>().size(), count);  // back to valid: no entry
    }
}

TEST_F(Engine, OpenCircuitIsReportedOnceAndInvalidValuesFreezeTheStatistics) {
    // With behaviour 6 a fault makes the value invalid, and no substitute takes its place.
    TAnalogChannelSetup setup = CurrentChannel(6, 2);
    engine->SetupAnalogChannel(0, &setup);
    cards.value[0] = 50.0f;
    StartRunning(kT0);
    // The interval starts anew here, so the good cycle at tenth 1 is the one that fills it, with
    // 50.
    Channel(0).ResetInterval();
    Cycle(kT0, 1);
    cards.state[0] = 4;
    cards.value[0] = 999.0f;
    // The fault lasts eight cycles, tenths 2 to 9, and still gives a single entry: it is reported
    // when it begins.
    for (std::uint8_t tick = 2; tick < 10; ++tick) Cycle(kT0, tick);
    const auto entries = MemoryEvents<evAddEvent>();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::u16string(entries[0]->entry.text), u"Open circuit!");
    EXPECT_EQ(std::u16string(entries[0]->entry.code, 4), u"F101");
    double v = 0;
    std::uint16_t st = 0;
    Channel(0).GetKindValue(meas::kKindIntervalMax, &v, &st);
    EXPECT_EQ(v, 50.0);  // the fault's values never entered
    Channel(0).GetKindValue(meas::kKindIntervalAvg, &v, &st);
    EXPECT_EQ(v, 50.0);
}

TEST_F(Engine, CorrectionAndLinearisation) {
    TAnalogChannelSetup setup = CurrentChannel();
    setup.correctionOn = 1;
    // The points 10 to 0 and 20 to 100 make a gain of 10 from 10 on. An input of 15 becomes (15 -
    // 10) * 10 = 50, and -1, outside both points, becomes -110.
    setup.corr1Measured = 10.0f;
    setup.corr2Measured = 20.0f;
    setup.corr1Wanted = 0.0f;
    setup.corr2Wanted = 100.0f;
    engine->SetupAnalogChannel(0, &setup);
    TAnalogChannelSetup lin = CurrentChannel();
    engine->SetupAnalogChannel(1, &lin);
    // Two points with gain 10. Inputs beyond them follow the same line: 15 gives 150 and -1 gives
    // -10, with no stop at the ends.
    TLinearisationTable table{1, 2, {0.0f, 10.0f}, {0.0f, 100.0f}};
    engine->SetLinearisation(1, &table);
    // Passing no table is allowed and leaves channel 0 with its correction alone.
    engine->SetLinearisation(0, nullptr);
    StartRunning(kT0);
    struct Case {
        float raw;
        double corrected;
        double linearised;
    };
    const Case cases[] = {
        {15.0f, 50.0, 150.0}, {5.0f, -50.0, 50.0}, {-1.0f, -110.0, -10.0}, {12.0f, 20.0, 120.0}, {10.0f, 0.0, 100.0}};
    std::uint8_t tick = 1;
    for (const Case& c : cases) {
        cards.value[0] = c.raw;
        cards.value[1] = c.raw;
        Cycle(kT0, tick++);
        double v = 0;
        std::uint16_t st = 0;
        Channel(0).GetValue(&v, &st);
        EXPECT_NEAR(v, c.corrected, 1e-4) << c.raw;
        Channel(1).GetValue(&v, &st);
        EXPECT_NEAR(v, c.linearised, 1e-4) << c.raw;
    }
    // The gain divides by the distance of the measured points, which is now 0. The input is still
    // the 10 of the last case, and the result must be a plain 10.
    setup.corr2Measured = setup.corr1Measured;  // equal measured points give the point itself
    engine->SetupAnalogChannel(0, &setup);
    Cycle(kT0, tick);
    double v = 0;
    std::uint16_t st = 0;
    Channel(0).GetValue(&v, &st);
    EXPECT_EQ(v, 10.0);
}

// "Last valid value" holds the published value, which is already corrected
// (channel 0, gain 2) or linearised (channel 1, gain 2): it is not corrected
// or linearised again every cycle.
TEST_F(Engine, LastValidValueHoldsWithCorrectionAndLinearisation) {
    TAnalogChannelSetup setup = CurrentChannel(0);
    setup.correctionOn = 1;
    setup.corr1Measured = 0.0f;
    setup.corr1Wanted = 0.0f;
    setup.corr2Measured = 10.0f;
    setup.corr2Wanted = 20.0f;
    engine->SetupAnalogChannel(0, &setup);
    TAnalogChannelSetup lin = CurrentChannel(0);
    engine->SetupAnalogChannel(1, &lin);
    TLinearisationTable table{1, 2, {0.0f, 10.0f}, {0.0f, 20.0f}};
    engine->SetLinearisation(1, &table);
    // The good input 5 is published as 10 by both channels. Were the held 10 put through the gain
    // of 2 again, it would read 20 in the next cycle and 40 in the one after.
    cards.value[0] = cards.value[1] = 5.0f;
    StartRunning(kT0);
    cards.state[0] = cards.state[1] = 4;  // open circuit
    cards.value[0] = cards.value[1] = 999.0f;
    std::uint64_t time = kT0;
    for (int cycle = 1; cycle <= 60; ++cycle) {
        Cycle(time, static_cast<std::uint8_t>(cycle % 10));
        // Tenth 9 ends a second, so the 60 cycles run over several full seconds and also cover the
        // work done at tenth 0.
        if (cycle % 10 == 9) ++time;
        for (int c = 0; c < 2; ++c) {
            double v = 0;
            std::uint16_t st = 0;
            Channel(c).GetValue(&v, &st);
            ASSERT_EQ(v, 10.0) << "channel " << c << ", cycle " << cycle;
        }
    }
}

// The engine makes the fieldbus module and links it both ways, with every
// analog and digital channel in its lists. A channel's link operations: set
// one-sided, set releasing the old module, attach to a new module both ways.
// A module outliving the engine is left holding none of its parts.
TEST_F(Engine, FieldbusModuleIsLinkedWithTheEngineAndEveryChannel) {
    // The engine's own module is kept at hand, because the links are moved away from it and back
    // below.
    I_HAL_Anybus* module = engine->GetItsI_HAL_Anybus();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetItsCMeasurement(), engine);
    for (std::uint16_t i = 0; i < meas::kAnalogChannels; ++i) {
        EXPECT_EQ(module->GetItsCAnalogCh(i), engine->GetAnalogChannel(i)) << i;
        EXPECT_EQ(engine->GetAnalogChannel(i)->GetItsI_HAL_Anybus(), module) << i;
    }
    for (std::uint16_t i = 0; i < meas::kDigitalChannels; ++i) {
        EXPECT_EQ(module->GetItsCDigitalCh(i), engine->GetDigitalChannel(i)) << i;
        EXPECT_EQ(engine->GetDigitalChannel(i)->GetItsI_HAL_Anybus(), module) << i;
    }

    // Declared before the engine is dropped, so it outlives the engine and can be asked afterwards
    // what it still holds.
    C_HAL_Anybus other;
    CAnalogCh& channel = Channel(3);
    channel.AttachItsI_HAL_Anybus(&other);
    EXPECT_EQ(channel.GetItsI_HAL_Anybus(), &other);
    // A module lists channels by free place and not by channel number: channel 3 is the first one
    // here and gets place 0.
    EXPECT_EQ(other.GetItsCAnalogCh(0), &channel);
    // The place in the old module is emptied and the others do not move up, so the remaining
    // channels keep their index.
    EXPECT_EQ(module->GetItsCAnalogCh(3), nullptr) << "the old module lets go";
    channel.LinkItsI_HAL_Anybus(module);
    EXPECT_EQ(channel.GetItsI_HAL_Anybus(), module);
    EXPECT_EQ(other.GetItsCAnalogCh(0), nullptr) << "the old module lets go";
    EXPECT_EQ(module->GetItsCAnalogCh(3), nullptr) << "the new one is not told";
    channel.ReplaceItsI_HAL_Anybus(&other);
    EXPECT_EQ(channel.GetItsI_HAL_Anybus(), &other);
    EXPECT_EQ(other.GetItsCAnalogCh(0), nullptr) << "neither module is told";
    channel.AttachItsI_HAL_Anybus(module);
    // Place 3 is the only free one in the full list, so the channel comes back to where it was.
    EXPECT_EQ(module->GetItsCAnalogCh(3), &channel);
    EXPECT_EQ(channel.GetItsI_HAL_Anybus(), module);

    engine->GetDigitalChannel(0)->AttachItsI_HAL_Anybus(&other);
    // The engine and digital channel 0 both hang on the other module now, so dropping the engine
    // has to release two links there.
    engine->AttachItsI_HAL_Anybus(&other);
    EXPECT_EQ(other.GetItsCMeasurement(), engine);
    EXPECT_EQ(module->GetItsCMeasurement(), nullptr);
    DropEngine();
    EXPECT_EQ(other.GetItsCMeasurement(), nullptr);
    EXPECT_EQ(other.GetItsCDigitalCh(0), nullptr);
}

// The engine's links to the fieldbus module and to the I/O cards take the
// same three operations: with the engine attached to one peer, replace sets
// the link to another without telling either, link has the old peer let go
// of the engine first, attach links the new one both ways.
enum class LinkOp { kReplace, kLink, kAttach };
// One operation with the two back links it must leave behind: whether the old peer still points to
// the engine and whether the new one does.
struct LinkRow {
    const char* what;
    LinkOp op;
    bool oldKeepsEngine;
    bool newHasEngine;
};
constexpr LinkRow kLinkRows[] = {
    {"replace", LinkOp::kReplace, true, false},
    {"link", LinkOp::kLink, false, false},
    {"attach", LinkOp::kAttach, false, true},
};

// One association of the engine: its link accessor and three operations.
template <class Peer>
struct EngineLink {
    // Plain function pointers, which lambdas without a capture convert to. They let one check
    // serve two associations whose member functions have different names.
    Peer* (*get)(CMeasurement&);
    void (*replace)(CMeasurement&, Peer*);
    void (*link)(CMeasurement&, Peer*);
    void (*attach)(CMeasurement&, Peer*);
};

// Goes through the rows with one association. Each row starts attached to first, moves the engine
// to second by the row's operation, compares the links and then goes back to the engine's own
// peer, so the rows do not depend on their order.
template <class Peer>
void CheckLinkRows(CMeasurement& engine, const EngineLink<Peer>& ops, Peer& first, Peer& second, Peer& own) {
    for (const LinkRow& row : kLinkRows) {
        SCOPED_TRACE(row.what);
        // Attach makes the start state two-sided: own lets go and first points to the engine, so
        // there is a back link that the operation can keep or clear.
        ops.attach(engine, &first);
        ASSERT_EQ(first.GetItsCMeasurement(), &engine);
        EXPECT_EQ(own.GetItsCMeasurement(), nullptr) << "the engine's own peer let go";
        switch (row.op) {
            case LinkOp::kReplace:
                ops.replace(engine, &second);
                break;
            case LinkOp::kLink:
                ops.link(engine, &second);
                break;
            case LinkOp::kAttach:
                ops.attach(engine, &second);
                break;
        }
        // The engine's side is the same after all three operations. Only the links held by the
        // peers tell them apart.
        EXPECT_EQ(ops.get(engine), &second);
        EXPECT_EQ(first.GetItsCMeasurement(), row.oldKeepsEngine ? &engine : nullptr);
        EXPECT_EQ(second.GetItsCMeasurement(), row.newHasEngine ? &engine : nullptr);
        // Back to the engine's own peer; neither test peer keeps the engine.
        ops.attach(engine, &own);
        // Attaching own releases at most second. After the replace row first still points to the
        // engine, so both are cleared by hand.
        first.StoreItsCMeasurement(nullptr);
        second.StoreItsCMeasurement(nullptr);
        ASSERT_EQ(own.GetItsCMeasurement(), &engine);
    }
    // Releasing the old peer and telling the new one concern the same object here. The release
    // must come first, or the link just made would be lost.
    ops.attach(engine, &own);
    EXPECT_EQ(ops.get(engine), &own) << "attaching the linked peer again keeps it";
    EXPECT_EQ(own.GetItsCMeasurement(), &engine);
}

TEST_F(Engine, TheFieldbusAndCardLinksReplaceLinkAndAttachAlike) {
    // The same four accesses for the fieldbus module: read the link, then replace, link and
    // attach.
    const EngineLink<I_HAL_Anybus> fieldbus{[](CMeasurement& e) { return e.GetItsI_HAL_Anybus(); },
                                            [](CMeasurement& e, I_HAL_Anybus* p) { e.ReplaceItsI_HAL_Anybus(p); },
                                            [](CMeasurement& e, I_HAL_Anybus* p) { e.LinkItsI_HAL_Anybus(p); },
                                            [](CMeasurement& e, I_HAL_Anybus* p) { e.AttachItsI_HAL_Anybus(p); }};
    const EngineLink<I_HAL_IOCards> ioCards{[](CMeasurement& e) { return e.GetItsI_HAL_IOCards(); },
                                            [](CMeasurement& e, I_HAL_IOCards* p) { e.ReplaceItsI_HAL_IOCards(p); },
                                            [](CMeasurement& e, I_HAL_IOCards* p) { e.LinkItsI_HAL_IOCards(p); },
                                            [](CMeasurement& e, I_HAL_IOCards* p) { e.AttachItsI_HAL_IOCards(p); }};
    {
        SCOPED_TRACE("fieldbus module");
        // Both live only in this block. The check ends with the engine back on its own module, so
        // no link to them is left behind.
        C_HAL_Anybus first, second;
        I_HAL_Anybus* own = engine->GetItsI_HAL_Anybus();
        ASSERT_NE(own, nullptr);
        // The peer type is named because first and second have the derived class and own the
        // interface; the compiler could not deduce one type from them.
        CheckLinkRows<I_HAL_Anybus>(*engine, fieldbus, first, second, *own);
    }
    {
        SCOPED_TRACE("I/O cards");
        FakeCards first, second;
        ASSERT_EQ(engine->GetItsI_HAL_IOCards(), &cards);
        CheckLinkRows<I_HAL_IOCards>(*engine, ioCards, first, second, cards);
    }
}

// A channel that reads no input (fieldbus, and a range type the channel does
// not know) keeps its input value: the correction (channels 0 and 2) and the
// linearisation (channels 1 and 3) apply to that value, never to the last result.
TEST_F(Engine, ChannelsThatReadNothingCorrectTheirKeptInputOnly) {
    // The line runs from 0 to 5 and from 10 to 15, so it adds 5 and turns an input of 0 into 5.
    TLinearisationTable table{1, 2, {0.0f, 10.0f}, {5.0f, 15.0f}};
    for (std::uint16_t c = 0; c < 4; ++c) {
        TAnalogChannelSetup setup = CurrentChannel(0);
        // Channels 0 and 1 take the fieldbus type, 2 and 3 the range type the channel does not
        // know. Of each pair the even one is corrected and the odd one linearised.
        setup.signalType = c < 2 ? 7 : 1;
        setup.rangeType = c < 2 ? 38 : 40;
        setup.correctionOn = c % 2 == 0 ? 1 : 0;
        setup.corr1Measured = 0.0f;
        setup.corr1Wanted = 10.0f;
        setup.corr2Measured = 100.0f;
        setup.corr2Wanted = 210.0f;
        engine->SetupAnalogChannel(c, &setup);
        if (c % 2 == 1) engine->SetLinearisation(c, &table);
    }
    StartRunning(kT0);
    for (int cycle = 1; cycle <= 20; ++cycle) {
        Cycle(kT0, static_cast<std::uint8_t>(cycle % 10));
        for (int c = 0; c < 4; ++c) {
            double v = 0;
            std::uint16_t st = 0;
            Channel(c).GetValue(&v, &st);
            // The kept input is 0, which gives 10 by correction and 5 by the table in every cycle.
            // Working on the last result would give 30 and 10 in the second cycle.
            ASSERT_EQ(v, c % 2 == 0 ? 10.0 : 5.0) << "channel " << c << ", cycle " << cycle;
        }
    }
}

TEST_F(Engine, IntervalStatisticsAndTheirReset) {
    TAnalogChannelSetup setup = CurrentChannel();
    // In this storage mode the two stored values are the interval's minimum and maximum.
    setup.storageMode = 4;
    engine->SetupAnalogChannel(0, &setup);
    StartRunning(kT0);
    // Clears what the starting cycle put into the statistics, so only the three values below
    // count: minimum 10, maximum 50, average 90 / 3 = 30.
    Channel(0).ResetInterval();
    for (float x : {30.0f, 10.0f, 50.0f}) {
        cards.value[0] = x;
        Cycle(kT0, 1);
    }
    double v = 0, second = 0;
    std::uint16_t st = 0;
    Channel(0).GetKindValue(meas::kKindIntervalMin, &v, &st);
    EXPECT_EQ(v, 10.0);
    Channel(0).GetKindValue(meas::kKindIntervalMax, &v, &st);
    EXPECT_EQ(v, 50.0);
    Channel(0).GetKindValue(meas::kKindIntervalAvg, &v, &st);
    EXPECT_EQ(v, 30.0);
    Channel(0).GetStorageValues(&v, &second, &st);
    EXPECT_EQ(v, 10.0);
    EXPECT_EQ(second, 50.0);
    EXPECT_EQ(st, 0);
    Channel(0).ResetInterval();
    Channel(0).GetStorageValues(&v, &second, &st);
    // An empty interval starts with the extremes reversed, so the first value replaces both, and
    // the status stays invalid until then. The f is needed: the float nearest to 1e12 is not the
    // same number as the double.
    EXPECT_EQ(v, 1e12f);
    EXPECT_EQ(second, -1e12f);
    EXPECT_EQ(st, meas::kInvalidValue);
}

// ---- Groups ---------------------------------------------------------------------------------

TEST_F(Engine, GroupsStoreAtTheirRateAndAtTheAlarmRate) {
    const TAnalogChannelSetup setup = CurrentChannel();
    engine->SetupAnalogChannel(0, &setup);
    engine->SetupAnalogChannel(1, &setup);
    // The list holds channel numbers from 1, with 0 for a free place: entry 0 is analog channel 0
    // and entry 1 analog channel 1.
    engine->SetupGroup(0, 6, 2, {1, 2, 0, 0, 0, 0, 0, 0});  // 5 s, alarm 1 s
    cards.value[0] = 25.0f;
    cards.value[1] = 75.0f;
    std::uint64_t t = At(2024, 3, 4, 10, 0, 0);
    StartRunning(t);
    // StartRunning already ran tenth 0 of this second, so the remaining nine follow. From then on
    // whole seconds can be run.
    for (std::uint8_t tick = 1; tick < 10; ++tick) Cycle(t, tick);
    ++t;
    // This moves t on to 10:00:10. The seconds 0 to 9 contain two multiples of 5, hence the two
    // records.
    RunSeconds(t, 9);
    auto records = MemoryEvents<evAddData>();
    ASSERT_EQ(records.size(), 2u);  // 10:00:00 and 10:00:05
    EXPECT_EQ(records[1]->time, At(2024, 3, 4, 10, 0, 5));
    EXPECT_EQ(records[1]->group, 0);
    EXPECT_EQ(records[1]->record.entries[0].value, 25.0f);
    EXPECT_EQ(records[1]->record.entries[1].value, 75.0f);
    // A free place in the group leaves its entry with status 0.
    EXPECT_EQ(records[1]->record.entries[2].status, 0);

    // A limit marks channel 2 with the alarm bit in every cycle of three seconds.
    for (int s = 0; s < 3; ++s, ++t) {
        for (std::uint8_t tick = 0; tick < 10; ++tick) {
            Cycle(t, tick);
            // The bit is set after the cycle, so the next cycle is the first to see it. At
            // 10:00:10 the record is due by the normal rate, at 11 and 12 by the alarm rate. The
            // bit set after the last tenth of 12 still brings one at 13.
            Channel(1).SetStatusBits(meas::kKindCurrent, meas::kAlarmBit);
        }
    }
    RunSeconds(t, 1);  // the alarm rate still applies at tenth 0 of this second
    records = MemoryEvents<evAddData>();
    ASSERT_EQ(records.size(), 3u + 3u);  // 10:00:10 at the normal rate, then 11, 12 and 13
    EXPECT_EQ(records[2]->time, At(2024, 3, 4, 10, 0, 10));
    EXPECT_EQ(records[3]->time, At(2024, 3, 4, 10, 0, 11));
    EXPECT_EQ(records.back()->time, At(2024, 3, 4, 10, 0, 13));
    RunSeconds(t, 3);  // 10:00:14 to 16: normal rate again, next record at 15
    EXPECT_EQ(MemoryEvents<evAddData>().back()->time, At(2024, 3, 4, 10, 0, 15));
}

TEST_F(Engine, AlarmBitIsNeverPublishedAtTenthZero) {
    const TAnalogChannelSetup setup = CurrentChannel();
    engine->SetupAnalogChannel(0, &setup);
    std::uint64_t t = kT0;
    StartRunning(t);
    for (std::uint8_t tick = 1; tick < 10; ++tick) {
        // Set before the cycle, as a limit check does, the bits are published by that cycle. They
        // do not last, so every round sets them again.
        Channel(0).SetStatusBits(meas::kKindCurrent, meas::kAlarmBit | 0x08);
        Cycle(t, tick);
        double v;
        std::uint16_t st;
        Channel(0).GetValue(&v, &st);
        EXPECT_EQ(st, meas::kAlarmBit | 0x08) << int(tick);
    }
    Channel(0).SetStatusBits(meas::kKindCurrent, meas::kAlarmBit);
    // The same bit set before a cycle at tenth 0 is left out of the published status.
    Cycle(t + 1, 0);
    double v;
    std::uint16_t st;
    Channel(0).GetValue(&v, &st);
    EXPECT_EQ(st, 0);
    Cycle(t + 1, 1);  // not set again by a limit: gone
    Channel(0).GetValue(&v, &st);
    EXPECT_EQ(st, 0);
}

TEST_F(Engine, FastGroupHandsOverTenSamplesAtTenthNine) {
    const TAnalogChannelSetup setup = CurrentChannel();
    engine->SetupAnalogChannel(0, &setup);
    // The group holds the single channel number 1 and is stored at the fast rate, with one sample
    // per cycle.
    engine->SetupGroup(3, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0});
    std::uint64_t t = kT0;
    StartRunning(t);
    for (std::uint8_t tick = 1; tick < 10; ++tick) {
        cards.value[0] = 10.0f * tick;
        Cycle(t, tick);
        // The samples are collected over the second and leave as one event with tenth 9; before
        // that there is none.
        EXPECT_EQ(MemoryEvents<evAddDataHS>().size(), tick == 9 ? 1u : 0u);
    }
    const evAddDataHS* e = MemoryEvents<evAddDataHS>().front();
    EXPECT_EQ(e->group, 3);
    // The record begins with the sample count, 10, low byte first. From byte 4 on each sample has
    // eight entries of 12 bytes.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(e->record);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 0);
    for (int s = 1; s < 10; ++s) {
        float value;
        // Sample s begins at 4 + 96 * s, so sample 1 is at byte 100. The value is copied out
        // because the bytes need not be a float object. Sample 0 comes from the starting cycle and
        // is not compared.
        std::memcpy(&value, bytes + 4 + 12 * (s * 8), 4);
        EXPECT_EQ(value, 10.0f * s);
    }
}

// ---- Analyses, totals, persistence ----------------------------------------------------------

TEST_F(Engine, AnalysisPeriodsAreStoredWhenTheyEnd) {
    TAnalogChannelSetup setup = CurrentChannel();
    // The value counts as an amount per second. A cycle is a tenth of one, so an input of 20 adds
    // 2.0 per cycle.
    setup.totalizerTimeBase = 1;  // per second
    setup.totalizerFactor = 1.0;
    engine->SetupAnalogChannel(0, &setup);
    TAnalysisSettings settings;
    settings.mode[0] = 2;  // one minute
    settings.syncHour = 6;
    engine->SetAnalysisSettings(settings);
    cards.value[0] = 20.0f;
    std::uint64_t t = At(2024, 3, 4, 10, 0, 58);
    StartRunning(t);
    for (std::uint8_t tick = 1; tick < 10; ++tick) Cycle(t, tick);
    ++t;
    RunSeconds(t, 2);  // 10:00:59 and 10:01:00: the period 10:00-10:01 ends
    const auto stored = MemoryEvents<evAddAnalysis>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->analysisKind, 0u);
    const auto* result = reinterpret_cast<const std::uint8_t*>(stored[0]->analysis);
    const TPeriodHeader h = CAnalysisData::LoadHeader(result + 8);
    // The period begins on the full minute, although measuring began only at 10:00:58.
    EXPECT_EQ(h.start, At(2024, 3, 4, 10, 0, 0));
    EXPECT_EQ(h.end, At(2024, 3, 4, 10, 1, 0));
    // The header counts seconds, here 58 and 59. The channel entry counts cycles, so it has 20 of
    // them and 20 * 2.0 = 40 in its counter.
    EXPECT_EQ(h.count, 2u);
    const std::uint8_t* entry = result + CAnalysisData::kAnalogOffset;
    EXPECT_EQ(meas::LoadField<float>(entry + CAnalysisData::kEntryMax), 20.0f);
    EXPECT_EQ(meas::LoadField<std::uint32_t>(entry + CAnalysisData::kEntryCount), 20u);
    EXPECT_NEAR(meas::LoadField<double>(entry + CAnalysisData::kEntryCounterA), 40.0, 1e-9);
    double total = 0;
    std::uint16_t st = 0;
    Channel(0).GetKindValue(meas::kKindTotal, &total, &st);
    // The total does not end with the period: the ten cycles of 10:01:00 are in it as well.
    EXPECT_NEAR(total, 20.0 * 3.0, 1e-9);  // 30 cycles of 2.0
    const TPeriodHeader live = CAnalysisData::LoadHeader(engine->GetAnalysisData()->GetPeriodHeader(0, 0));
    EXPECT_EQ(live.start, At(2024, 3, 4, 10, 1, 0));
    EXPECT_EQ(live.end, At(2024, 3, 4, 10, 2, 0));
    // The displays read the running record through the interface.
    std::vector<std::uint8_t> copy(CAnalysisData::kResultSize, 0xEE);
    const IMeasurement& measurement = *engine;
    ASSERT_TRUE(measurement.GetAnalysis(0, 0, copy.data()));
    EXPECT_EQ(0, std::memcmp(copy.data(), engine->GetAnalysisData()->GetAnalysisBlock(0, 0), copy.size()));
    EXPECT_EQ(CAnalysisData::LoadHeader(copy.data() + 8).start, At(2024, 3, 4, 10, 1, 0));
    // Analyses are numbered 0 to 3. The second number would be -1 if it were taken as signed, and
    // then pass a check against the upper end alone.
    for (std::uint32_t analysis : {4u, 0xFFFFFFFFu}) EXPECT_FALSE(measurement.GetAnalysis(analysis, 0, copy.data()));
    EXPECT_FALSE(measurement.GetAnalysis(0, 0, nullptr));
}

TEST_F(Engine, TotalsStatisticsAndPeriodsContinueAcrossARestart) {
    TAnalogChannelSetup setup = CurrentChannel();
    setup.totalizerTimeBase = 1;
    setup.totalizerFactor = 1.0;
    engine->SetupAnalogChannel(0, &setup);
    TAnalysisSettings settings;
    // Analysis 1 is used and 0 stays off, so a mix-up of the two would be seen in the header read
    // below.
    settings.mode[1] = 17;  // daily
    settings.syncHour = 6;
    engine->SetAnalysisSettings(settings);
    cards.value[0] = 10.0f;
    std::uint64_t t = kT0;
    StartRunning(t);
    for (std::uint8_t tick = 1; tick < 10; ++tick) Cycle(t, tick);
    double before = 0, maxBefore = 0;
    std::uint16_t st = 0;
    Channel(0).GetKindValue(meas::kKindTotal, &before, &st);
    Channel(0).GetKindValue(meas::kKindIntervalMax, &maxBefore, &st);
    // An input of 10 per second over ten cycles of 1.0 each.
    ASSERT_NEAR(before, 10.0, 1e-9);

    DropEngine();
    MakeEngine();  // the same battery-backed memory
    // The channel and analysis setups are given again after a restart. They are the same as
    // before, so the totals and the running period must survive them.
    engine->SetupAnalogChannel(0, &setup);
    engine->SetAnalysisSettings(settings);
    double after = 0, maxAfter = 0;
    Channel(0).GetKindValue(meas::kKindTotal, &after, &st);
    Channel(0).GetKindValue(meas::kKindIntervalMax, &maxAfter, &st);
    EXPECT_EQ(after, before);
    EXPECT_EQ(maxAfter, maxBefore);
    ++t;
    StartRunning(t);
    Channel(0).GetKindValue(meas::kKindTotal, &after, &st);
    // One cycle at the new start adds 1.0 to the 10 found in memory.
    EXPECT_NEAR(after, 11.0, 1e-9);
    const TPeriodHeader h = CAnalysisData::LoadHeader(engine->GetAnalysisData()->GetPeriodHeader(1, 0));
    // A daily period begins at the sync hour and not at midnight. For 10:00 with hour 6 that is
    // 06:00 of the same day.
    EXPECT_EQ(h.start, At(2024, 3, 4, 6, 0));
    EXPECT_EQ(h.count, 2u);  // the period counted on
}

TEST_F(Engine, FoundBlockIsRepairedWhereItCouldMisbehave) {
    DropEngine();
    MakeEngine();
    // The block is changed behind the engine's back. The next engine finds it as it would find
    // damaged memory after a power failure.
    std::uint8_t* block = engine->GetPersistentBlock();
    std::uint8_t* rec = block + CAnalogCh::kRecordOffset;
    // Good totals are put beside bad numbers in the same records. They must come through, so a
    // repair may clear the bad field but not its whole record.
    meas::StoreField(rec + CAnalogCh::kRecTotal, 12.5);
    meas::StoreField(rec + CAnalogCh::kRecValue, std::numeric_limits<float>::quiet_NaN());
    std::uint8_t* digital = block + CDigitalCh::kRecordOffset;
    meas::StoreField(digital + CDigitalCh::kRecTotal, 7.5);
    meas::StoreField(digital + CDigitalCh::kRecQuantity, std::numeric_limits<double>::infinity());
    meas::StoreField(digital + CDigitalCh::kRecOnPhase, std::numeric_limits<float>::quiet_NaN());
    // The batch text is filled with 63 characters and gets no end mark. After the restart place 20
    // must hold a 0.
    for (int i = 0; i < 63; ++i) meas::StoreField<char16_t>(block + CMeasurement::kBatchTextOffset + 2 * i, u'x');
    std::uint8_t* header = engine->GetAnalysisData()->GetPeriodHeader(2, 0);
    TPeriodHeader bad{};
    // The end lies before the start, which no real period can have. The repair clears both and
    // does not guess one from the other.
    bad.start = 5000;
    bad.end = 100;
    CAnalysisData::StoreHeader(header, bad);
    DropEngine();
    MakeEngine();
    // The old pointer belongs to the engine that was dropped, so it is fetched again.
    block = engine->GetPersistentBlock();
    double v = 0;
    std::uint16_t st = 0;
    Channel(0).GetKindValue(meas::kKindTotal, &v, &st);
    EXPECT_EQ(v, 12.5);  // a valid total is kept
    Channel(0).GetKindValue(meas::kKindCurrent, &v, &st);
    EXPECT_EQ(v, 0.0);
    engine->GetDigitalChannel(0)->GetKindValue(meas::kKindTotal, &v, &st);
    EXPECT_EQ(v, 7.5);
    engine->GetDigitalChannel(0)->GetKindValue(meas::kKindLastQuantity, &v, &st);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(engine->GetDigitalChannel(0)->GetOnPhaseSeconds(), 0.0f);
    EXPECT_EQ(meas::LoadField<char16_t>(block + CMeasurement::kBatchTextOffset + 2 * 20), 0);
    const TPeriodHeader h = CAnalysisData::LoadHeader(engine->GetAnalysisData()->GetPeriodHeader(2, 0));
    EXPECT_EQ(h.start, 0u);
    EXPECT_EQ(h.end, 0u);
}

// The block says where its analysis area lies as an offset, the same on
// every start (an address would change with each).
TEST_F(Engine, TheAnalysisAreaIsFoundByItsOffsetInTheBlock) {
    const std::uint8_t* block = engine->GetPersistentBlock();
    EXPECT_EQ(meas::LoadField<std::uint32_t>(block + CMeasurement::kAnalysisAddressOffset),
              CAnalysisData::kStoreOffset);
}

// Without cards handed in, the engine measures with the simulated ones: it
// is the target of their cycles and reports their display-on flag.
TEST_F(Engine, CreatesTheSimulatedCardsAndIsTheirCycleTarget) {
    DropEngine();
    // The argument asks for an engine that gets no cards, so it has to make its own. The cast is
    // null if it made cards of another class, and the ASSERT then ends the test.
    MakeEngine(true);
    auto* simulated = dynamic_cast<C_HAL_IOCards*>(engine->GetItsI_HAL_IOCards());
    ASSERT_NE(simulated, nullptr);
    EXPECT_EQ(simulated->GetItsCMeasurement(), engine);
    engine->SetDisplayBrightness(50);
    EXPECT_EQ(engine->IsDisplayOn(), 1);
    engine->SetDisplayBrightness(0);
    EXPECT_EQ(engine->IsDisplayOn(), 0);

    simulated->RunMeasuringCycle(kT0);
    // The event is taken from the queue by hand, so that its type and time can be read before
    // Dispatch hands it to the state chart.
    RtEvent* event = engine->GetEventQueue()->Get();
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(event->IsTypeOf(evMeasCycle::kId));
    EXPECT_EQ(static_cast<evMeasCycle*>(event)->time, kT0);
    engine->Dispatch(event);  // idle: discarded
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
}

TEST_F(Engine, ChannelNumbersAndHardwarePresence) {
    EXPECT_EQ(engine->GetChannel(1), engine->GetAnalogChannel(0));
    // Number n stands for analog index n - 1. Number 0 and 63, one past the last math channel,
    // have no channel.
    EXPECT_EQ(engine->GetChannel(40), engine->GetAnalogChannel(39));
    EXPECT_EQ(engine->GetChannel(0), nullptr);
    EXPECT_EQ(engine->GetChannel(63), nullptr);
    // An analog card at index 3 covers the channels 8 to 11. With no other card the remaining
    // channels count as missing.
    cards.cardType[3] = kCardAnalog;
    engine->MarkAvailableChannels();
    for (int i = 0; i < 40; ++i) EXPECT_EQ(Channel(i).IsHardwarePresent(), i >= 8 && i <= 11 ? 1 : 0) << i;
    const TAnalogChannelSetup setup = CurrentChannel();
    engine->SetupAnalogChannel(9, &setup);
    engine->SetupAnalogChannel(20, &setup);
    // Both setups are accepted, but only channel 9 has a card behind it and is passed on to the
    // cards. Channel 20 is not.
    EXPECT_EQ(cards.configured, std::vector<int>{9});
}

}  // namespace

namespace {

// Switching a mode clears the period, so a by-input period does not end at once in a fixed mode.
TEST_F(Engine, ChangedModeStartsAFreshPeriod) {
    TAnalysisSettings settings;
    settings.mode[0] = 1;
    engine->SetAnalysisSettings(settings);
    // In mode 1 an input sets the period: switched on before the start, it keeps the period open
    // until it is switched off.
    engine->SetAnalysisInput(0, 1);
    std::uint64_t t = At(2024, 3, 4, 10, 0, 30);
    StartRunning(t);
    engine->SetAnalysisInput(0, 0);
    ++t;
    RunSeconds(t, 1);
    ASSERT_EQ(MemoryEvents<evAddAnalysis>().size(), 1u);
    settings.mode[0] = 11;
    engine->SetAnalysisSettings(settings);
    // The period that ended by input must not be judged by the rules of the new mode. Three more
    // seconds therefore bring no second record.
    RunSeconds(t, 3);
    EXPECT_EQ(MemoryEvents<evAddAnalysis>().size(), 1u);
    const TPeriodHeader h = CAnalysisData::LoadHeader(engine->GetAnalysisData()->GetPeriodHeader(0, 0));
    // The fresh period is aligned to the new mode's two hours, 10:00 to 12:00, and does not begin
    // at the moment of the change.
    EXPECT_EQ(h.start, At(2024, 3, 4, 10, 0, 0));
    EXPECT_EQ(h.end, At(2024, 3, 4, 12, 0, 0));
}

}  // namespace

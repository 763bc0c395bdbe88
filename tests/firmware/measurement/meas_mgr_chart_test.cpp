// The manager's start, stop and restart protocol in every state of the
// engine, and the queries and commands of the engine it owns.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "MeasMgrSupport.hpp"
#include "firmware/core/I_HAL_Anybus.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/COutput.hpp"
#include "firmware/measurement/detail/Field.hpp"

namespace meastest {
namespace {

using Ids = std::vector<std::int16_t>;

// Takes the measurement manager and its engine through start, stop, simulation and calibration on
// simulated cards, and checks the reported events, the chart states and the operations that reach
// the cards. Boot brings the manager to ready, a start leaves the engine waiting for its boards,
// and the first cycle after that makes it running. Queued events are handled when the test pumps,
// so effects on the engine's thread are checked after a Pump. Taking the main control's events
// also empties their list, so each check sees only what came since the last one. Setup values and
// card types are written before the start that is to read them.
class MeasMgrChart : public ManagerFixture {
protected:
    void Boot() {
        manager->StartBehaviour();
        Pump();
        // Taking the ready event here leaves the list empty for the test. A failed ASSERT leaves
        // only this helper, not the calling test.
        ASSERT_EQ(TakeMainEvents(), Ids{evMeasurementReadyForStart::kId});
    }
    void BootToRunning() {
        Boot();
        StartToRunning();
        ASSERT_EQ(TakeMainEvents(), Ids{evMeasurementRunning::kId});
        ASSERT_EQ(manager->IsRunning(), 1);
    }
    // A started engine finds the boards ready and takes its first cycle.
    void BoardsReadyAndFirstCycle() {
        ManualTick(2);
        Pump();
        Cycle(0);
    }
    // Runs a call that waits for the engine's thread while the test pumps.
    template <class F>
    auto WhilePumping(F call) {
        // The call blocks until the engine's thread has handled its event, and in these tests that
        // happens only inside Pump. Made directly from the test's thread it would wait for itself,
        // so it runs on a second thread while this one pumps.
        auto result = std::async(std::launch::async, call);
        while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) Pump();
        // One more round handles what was queued between the last Pump and the call's return.
        Pump();
        return result.get();
    }
    void EnterCalibration() {
        ASSERT_TRUE(WhilePumping([&] { return engine->StartCalibration(); }));
    }
};

TEST_F(MeasMgrChart, StartStopAndRestartWithTheNewSetup) {
    BootToRunning();
    SendToManager(new evMeasurementStop());
    EXPECT_EQ(TakeMainEvents(), Ids{evMeasurementStopped::kId});
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    EXPECT_EQ(manager->IsRunning(), 0);

    // Changed while the engine is idle; the restart reads the setup again, so the channel's block
    // shows 2 before the engine has taken a cycle.
    setup.SetU16("A_SIGNAL", 7, 2);
    SendToManager(new evMeasurementRestart());
    EXPECT_EQ(engine->GetAnalogChannel(7)->GetSetupBlock()->signalType, 2u);
    ManualTick(2);
    Pump();
    Cycle(0);
    EXPECT_EQ(TakeMainEvents(), Ids{evMeasurementRunning::kId});
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kRunning);
}

TEST_F(MeasMgrChart, AStopWhileASimulationOrCalibrationHoldsTheEngineIsAnsweredAtOnce) {
    // Round 0 holds the engine by a relay simulation, round 1 by calibration. Each round ends with
    // a new manager, so nothing of the first hold carries over into the second.
    for (int hold = 0; hold < 2; ++hold) {
        BootToRunning();
        if (hold == 0) {
            EXPECT_EQ(engine->SetRelaySimulation(1, 1), 0);
            Pump();
        } else {
            EnterCalibration();
        }
        // The engine's own stop report clears the manager's running flag.
        EXPECT_EQ(manager->IsRunning(), 0);
        // The main control manager didn't ask for this stop, so nothing is sent to it.
        EXPECT_EQ(TakeMainEvents(), Ids{});
        // The engine is no longer measuring and has no new stop to report. The manager must answer
        // by itself, or the main control manager would wait for a report that doesn't come. The
        // stop also ends a calibration.
        SendToManager(new evMeasurementStop());
        EXPECT_EQ(TakeMainEvents(), Ids{evMeasurementStopped::kId});
        EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
        EXPECT_EQ(engine->IsCalibrating(), 0);
        SendToManager(new evMeasurementRestart());
        ManualTick(2);
        Pump();
        Cycle(0);
        EXPECT_EQ(TakeMainEvents(), Ids{evMeasurementRunning::kId});
        DropManager();
        MakeManager();
    }
}

// After a failed restart the main control manager starts every manager
// again: in whatever state the manager and the engine are, it reports ready
// and a complete start-up follows.
TEST_F(MeasMgrChart, ARepeatedStartInEveryStateIsFollowedByACompleteStartUp) {
    enum Where { kReady, kStarting, kWaitingForBoards, kRunning, kStopping, kCalibration, kStopped };
    for (int where = kReady; where <= kStopped; ++where) {
        SCOPED_TRACE(where);
        Boot();
        switch (where) {
            case kReady:
                break;
            case kStarting:
                // No tick follows, so the engine has not yet looked for its boards when the
                // repeated start comes.
                SendToManager(new evMeasurementStart());
                break;
            case kWaitingForBoards:
                // Missing boards keep the engine in its waiting state. They are made ready again
                // before leaving the case, because the start-up at the end of the round needs
                // them.
                cards.boardsReady = false;
                SendToManager(new evMeasurementStart());
                ManualTick(2);
                Pump();
                ASSERT_EQ(engine->GetChartState(), CMeasurement::kWaitingForBoards);
                cards.boardsReady = true;
                break;
            case kRunning:
                StartToRunning();
                break;
            case kStopping:
                StartToRunning();
                // The stop is sent, its report not yet taken.
                ASSERT_TRUE(manager->RtReactive::GenerateDefaultEvent(new evMeasurementStop()));
                manager->GetThread()->Dispatch(manager->GetThread()->GetEventQueue()->Get());
                ASSERT_EQ(manager->GetState(), CMeasurementSysMgr::kStopping);
                break;
            case kCalibration:
                StartToRunning();
                EnterCalibration();
                break;
            case kStopped:
                StartToRunning();
                SendToManager(new evMeasurementStop());
                break;
        }
        // Drops the events of the way into the state, so that only those of the repeated start are
        // checked.
        TakeMainEvents();
        manager->StartBehaviour();
        Pump();
        const Ids events = TakeMainEvents();
        // Depending on the state, other events may come before the ready report; only the last one
        // is fixed.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), evMeasurementReadyForStart::kId);
        EXPECT_EQ(manager->GetState(), CMeasurementSysMgr::kReady);
        EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
        StartToRunning();
        EXPECT_EQ(TakeMainEvents(), Ids{evMeasurementRunning::kId});
        DropManager();
        MakeManager();
    }
}

TEST_F(MeasMgrChart, ReportDeletionAlsoWhileMeasuring) {
    FakeDeleteMemory window;
    manager->LinkItsIDeleteMemory(&window);
    Boot();
    // The delete command is ignored here rather than kept: no answer comes later either, since the
    // list holds a single one after the next command.
    SendToManager(new evDeleteReports());  // ready: not a state that takes it
    EXPECT_EQ(window.ReceivedCount(), 0u);
    StartToRunning();
    TakeMainEvents();
    SendToManager(new evDeleteReports());
    EXPECT_EQ(window.ReceivedIds(), Ids{evReportsDeleted::kId});
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    EXPECT_EQ(manager->IsRunning(), 0);
    // The measurement is already stopped by now, and the command is answered all the same.
    SendToManager(new evDeleteReports());
    EXPECT_EQ(window.ReceivedIds(), (Ids{evReportsDeleted::kId, evReportsDeleted::kId}));
    // The window is a local of this test and is destroyed before the fixture's manager, so the
    // link has to go first.
    manager->StoreItsIDeleteMemory(nullptr);
}

TEST_F(MeasMgrChart, DeleteMeasuredDataByKind) {
    FakeStorageSysMgr storage;
    FakeMemory memory;
    FakeGraphicSysMgr graphic;
    storage.StoreItsIMemory(&memory);
    manager->StoreItsIStorageSysMgr(&storage);
    manager->StoreItsIGraphicSysMgr(&graphic);
    // -1 deletes both kinds, 0 and 1 one kind each, and the unknown 7 none, though the storage is
    // still stopped and started around it. The stop must come before the deletion and the start
    // after it. A set reset flag adds evReset for the main control manager.
    const struct {
        std::int32_t which;
        std::uint8_t reset;
        std::vector<std::string> memory, graphic;
        Ids main;
    } cases[] = {
        {-1,
         0,
         {"StopStorage", "DeleteData(0)", "DeleteData(1)", "StartStorage"},
         {"ClearDisplayedData(0)", "ClearDisplayedData(1)"},
         {}},
        {0, 1, {"StopStorage", "DeleteData(0)", "StartStorage"}, {"ClearDisplayedData(0)"}, {evReset::kId}},
        {1, 0, {"StopStorage", "DeleteData(1)", "StartStorage"}, {"ClearDisplayedData(1)"}, {}},
        {7, 0, {"StopStorage", "StartStorage"}, {}, {}},
    };
    for (const auto& k : cases) {
        memory.calls.Clear();
        graphic.calls.Clear();
        manager->DeleteMeasuredData(k.which, k.reset);
        Pump();  // the storage starts from the engine's thread
        EXPECT_EQ(memory.calls.Calls(), k.memory) << k.which;
        EXPECT_EQ(graphic.calls.Calls(), k.graphic) << k.which;
        EXPECT_EQ(TakeMainEvents(), k.main) << k.which;
    }
    // Without a memory only the reset is left.
    manager->StoreItsIStorageSysMgr(nullptr);
    manager->DeleteMeasuredData(-1, 1);
    EXPECT_EQ(TakeMainEvents(), Ids{evReset::kId});
    // Both fakes are locals of this test, so the manager must not keep a pointer to them.
    manager->StoreItsIGraphicSysMgr(nullptr);
}

// ---- Queries and commands of the engine ---------------------------------------------

TEST_F(MeasMgrChart, ActualValuesByKindAndIndex) {
    setup.SetU16("A_SIGNAL", 2, 1);
    setup.SetU16("A_SIGRNG", 2, 1);
    setup.SetNumber("A_SCAL_H", 2, 100.0);
    cards.value[2] = 0.5f;
    BootToRunning();
    // The known rows touch the last valid index of the first three kinds: 39, 13 and 7. One
    // further, the value is 0.0 with status 4, while an unknown kind gives status 0. The index
    // 0xFFFF would wrap to 0 if 1 were added to it in 16 bits.
    const struct {
        std::uint32_t kind;
        std::uint16_t index;
        std::uint32_t valueKind;
        bool known;
        std::uint16_t status;
    } cases[] = {
        {0, 2, 1, true, 0},  {0, 39, 1, true, 0},   {1, 13, 1, true, 0},      {2, 7, 1, true, 0},
        {3, 0, 1, true, 0},  {0, 40, 1, false, 4},  {0, 0xFFFF, 1, false, 4}, {1, 14, 1, false, 4},
        {2, 8, 1, false, 4}, {3, 500, 1, false, 4}, {4, 0, 1, false, 0},      {0xFFFFFFFF, 0, 1, false, 0},
    };
    for (const auto& k : cases) {
        // Start values that no row expects, so an output left unwritten is noticed.
        double value = -1.0;
        std::uint16_t status = 0xFFFF;
        engine->GetActValue(k.kind, k.index, k.valueKind, &value, &status);
        if (k.known) {
            double expected = 0.0;
            std::uint16_t expectedStatus = 0;
            // Translates kind and index into the engine's channel number: kind 0, index 2 is
            // channel 3 and kind 1, index 13 is channel 54. Kinds 2 and 3 both count from 55, so
            // kind 2, index 7 is channel 62.
            const std::uint16_t number = static_cast<std::uint16_t>(k.kind == 0   ? k.index + 1
                                                                    : k.kind == 1 ? 41 + k.index
                                                                                  : 55 + k.index);
            engine->GetChannel(number)->GetKindValue(k.valueKind, &expected, &expectedStatus);
            EXPECT_EQ(value, expected) << k.kind << "/" << k.index;
            EXPECT_EQ(status, expectedStatus) << k.kind << "/" << k.index;
        } else {
            EXPECT_EQ(value, 0.0) << k.kind << "/" << k.index;
            EXPECT_EQ(status, k.status) << k.kind << "/" << k.index;
        }
    }
    double value = 0.0;
    std::uint16_t status = 0;
    engine->GetActValue(0, 2, 1, &value, &status);
    // Channel 3 has a signal, a range and an input of 0.5, so at least one comparison above was
    // not merely zero against zero.
    EXPECT_NE(value, 0.0);
}

TEST_F(MeasMgrChart, CalibrationOnlyFromRunningAndItsOperationsOnlyInIt) {
    Boot();
    // A call refused because of the engine's state leaves the caller's code untouched, so the 77
    // must survive all four calls.
    std::uint8_t code = 77;
    EXPECT_FALSE(engine->CalRelayOn(1, &code));
    EXPECT_FALSE(engine->CalSetAnalogOutput(0, 4.0f, &code));
    EXPECT_FALSE(engine->ServiceKSEEPROM(1, &code));
    std::uint32_t mask = 0;
    EXPECT_FALSE(engine->CalReadDigitalInputs(&mask, &code));
    EXPECT_EQ(code, 77);
    // Idle: the engine does not enter calibration.
    EXPECT_FALSE(WhilePumping([&] { return engine->StartCalibration(); }));
    StartToRunning();
    EnterCalibration();
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kCalibration);
    EXPECT_TRUE(engine->CalSetAnalogOutput(0, 4.0f, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(engine->CalReadDigitalInputs(&mask, &code));
    EXPECT_EQ(mask, 0u);
    code = 77;
    // Refused for its argument and not for the state: in this case the code is written, here with
    // 9.
    EXPECT_FALSE(engine->ServiceKSEEPROM(2, &code));
    EXPECT_EQ(code, 9);
    EXPECT_TRUE(WhilePumping([&] { return engine->StopCalibration(); }));
    // Leaving calibration leads back into the start-up and not to idle: the engine waits for its
    // boards again.
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kWaitingForBoards);
}

TEST_F(MeasMgrChart, RelayTestCodes) {
    BootToRunning();
    EnterCalibration();
    // Relay 0 stands for all relays and costs one operation per card, so two with the digital
    // card. 1 and 6 are on the power supply; 7, 9, 12 and 13 lie beyond it, and of these only 9
    // and 12 succeed, with the digital card fitted. A refused relay gives code 9 and reaches no
    // card.
    const struct {
        std::uint32_t relay;
        bool digitalCard;
        std::uint8_t code;
        int cardCalls;
    } cases[] = {{0, false, 0, 1}, {0, true, 0, 2}, {1, false, 0, 1}, {6, false, 0, 1}, {7, false, 9, 0},
                 {9, false, 9, 0}, {9, true, 0, 1}, {12, true, 0, 1}, {13, true, 9, 0}};
    for (const auto& k : cases) {
        cards.cardType[5] = k.digitalCard ? kCardDigital : 0;
        cards.relayOperations = 0;
        std::uint8_t code = 55;
        EXPECT_EQ(engine->CalRelayOn(k.relay, &code), k.code == 0) << k.relay;
        EXPECT_EQ(code, k.code) << k.relay;
        // Counted before the relay is switched off, so the number belongs to CalRelayOn alone.
        EXPECT_EQ(cards.relayOperations, k.cardCalls) << k.relay;
        EXPECT_EQ(engine->CalRelayOff(k.relay, &code), k.code == 0) << k.relay;
    }
}

// Each card function reaches its card with its arguments; those that change
// a card's calibration only in calibration, the queries and tests in any state.
TEST_F(MeasMgrChart, CardFunctionsForwardTheirArgumentsInTheirStates) {
    using Strings = std::vector<std::string>;
    std::uint8_t code = 0;
    float values[4] = {4.0f, 0.0f, 0.0f, 0.0f};
    float results[4] = {};
    std::uint8_t states[4] = {};
    std::int32_t words[4] = {};
    char text[kCardTextSize] = {};
    float value1 = 0, value2 = 0;
    std::int32_t word1 = 0, word2 = 0;
    // Fourteen inputs spread over two cards. The first six go to the power supply: inputs 1 and 6
    // give 1 + 32 = 33. The other eight go to the digital card in slot 5: inputs 7 and 14 give 1 +
    // 128 = 129.
    const std::uint8_t flags[14] = {1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1};
    // The lambdas capture the locals above by reference, so each call writes into the same results
    // and the same code. In ops, each string is one operation as the simulated cards recorded it,
    // with 3.5 written as 35. One call can lead to several: KAOC sends its text for outputs 0 and
    // 1 and then a further command.
    const struct {
        const char* name;
        bool onlyInCalibration;
        std::function<bool()> call;
        Strings ops;
    } cases[] = {
        {"KAOC", true, [&] { return engine->ServiceKAOC("text", &code); }, {"09 5,0:text", "09 5,1:text", "26 5"}},
        {"KAOP", true, [&] { return engine->ServiceKAOP(1, 2, 3.5f, &code); }, {"06 5,1,2,35"}},
        {"KAOS", true, [&] { return engine->ServiceKAOS(1, 2, 3, &code); }, {"07 5,1,2,3"}},
        {"KCC", true, [&] { return engine->ServiceKCC(4, &code); }, {"15 4"}},
        {"KCDI", true, [&] { return engine->ServiceKCDI(4, 5, &code); }, {"16 4,5"}},
        {"KCDR", true, [&] { return engine->ServiceKCDR(4, words, &code); }, {"17 4"}},
        {"KCI", true, [&] { return engine->CalReadInput(2, 21, 2, 0, results, states, &code); }, {"18 2,21,2,0"}},
        {"KCM", true, [&] { return engine->CalSelectInput(5, 8, &code); }, {"22 5,8"}},
        {"KCS",
         true,
         [&] { return engine->CalWriteText(1, "2007.03.14 09:05:00", &code); },
         {"21 1:2007.03.14 09:05:00"}},
        {"KCT", true, [&] { return engine->ServiceKCT(3, results, &code); }, {"19 3"}},
        {"KCV", true, [&] { return engine->CalStorePoint(1, 0, 1, values, results, &code); }, {"23 1,0,1,4"}},
        {"KPO", true, [&] { return engine->ServiceKPO(1, 1, &code); }, {}},
        {"KSEEPROM", true, [&] { return engine->ServiceKSEEPROM(4, &code); }, {"26 2"}},
        {"KCQ", false, [&] { return engine->ServiceKCQ(1, 2, text, &code); }, {"11 1,2"}},
        {"KCW",
         false,
         [&] { return engine->ServiceKCW(1, 2, 3, &value1, &word1, &value2, &word2, text, &code); },
         {"20 1,2,3"}},
        {"TC", false, [&] { return engine->TestCards(&code); }, {"34 0", "34 1", "34 5"}},
        {"TSIA", false, [&] { return engine->SetTestInputs(3, values, &code); }, {"35 3,1"}},
        {"TSID", false, [&] { return engine->SetTestDigitalInputs(flags, &code); }, {"35 0,33", "35 5,129"}},
    };
    // The three fitted cards decide what TC tests (slots 0, 1 and 5) and where the output and
    // digital functions go. They are entered before Boot.
    cards.cardType[0] = kCardPowerSupplyInputs;
    cards.cardType[1] = kCardAnalog;
    cards.cardType[5] = kCardDigital;
    Boot();
    for (const auto& c : cases) {
        cards.serviceOps.clear();
        code = 77;
        // The engine is idle in this pass. Functions bound to calibration are refused, reach no
        // card and leave the 77; the others do their full work and set the code to 0.
        EXPECT_EQ(c.call(), !c.onlyInCalibration) << c.name;
        EXPECT_EQ(cards.serviceOps, c.onlyInCalibration ? Strings{} : c.ops) << c.name;
        EXPECT_EQ(code, c.onlyInCalibration ? 77 : 0) << c.name;
    }
    StartToRunning();
    EnterCalibration();
    for (const auto& c : cases) {
        cards.serviceOps.clear();
        // The previous row has left the answer at 252.
        cards.serviceAnswer = 0;
        EXPECT_TRUE(c.call()) << c.name;
        EXPECT_EQ(cards.serviceOps, c.ops) << c.name;
        // A card's own error code must reach the caller unchanged, together with a false result.
        cards.serviceAnswer = 252;
        EXPECT_EQ(c.call(), std::string(c.name) == "KPO") << c.name;  // the pulse output answers on its own
        if (std::string(c.name) != "KPO") {
            EXPECT_EQ(code, 252) << c.name;
        }
    }
    cards.serviceAnswer = 0;
    // The card's text fills its 20 characters; the caller's copy ends after them.
    EXPECT_TRUE(engine->ServiceKCW(1, 2, 3, &value1, &word1, &value2, &word2, text, &code));
    EXPECT_EQ(std::string(text), std::string(20, 'x'));
    EXPECT_EQ(value1, 2.5f);
    EXPECT_EQ(word2, 7);
    EXPECT_TRUE(engine->CalReadInput(2, 21, 2, 0, results, states, &code));
    EXPECT_EQ(results[0], 1.5f);
}

TEST_F(MeasMgrChart, DigitalInputsAndRawCardCommands) {
    cards.cardType[5] = kCardDigital;
    BootToRunning();
    cards.supplyInputs = 0x21;  // inputs 1 and 6
    cards.cardInputs = 0x80;    // input 14
    std::uint8_t states[14] = {};
    EXPECT_TRUE(engine->GetDigitalInputStates(states));
    const std::uint8_t expected[14] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(std::equal(states, states + 14, expected));
    EnterCalibration();
    std::uint32_t mask = 0;
    std::uint8_t code = 0;
    EXPECT_TRUE(engine->CalReadDigitalInputs(&mask, &code));
    // The digital card's inputs follow the six of the power supply: 0x80 moved up by 6 is 0x2000,
    // bit 13, which is input 14. The whole mask is 0x2021.
    EXPECT_EQ(mask, 0x21u | (0x80u << 6));
    cards.serviceOps.clear();
    EXPECT_TRUE(engine->CalRelayOn(9, &code));
    EXPECT_TRUE(engine->CalRelayOff(2, &code));
    EXPECT_TRUE(engine->CalRelayOn(0, &code));
    // Operations name slot, mask and state. Relay 9 is the third on the digital card, so bit 2,
    // mask 4. Relay 2 is bit 1 of slot 0, with state 0 for off. Relay 0 switches all six on both
    // cards, mask 63.
    EXPECT_EQ(cards.serviceOps, (std::vector<std::string>{"33 5,4,4", "33 0,2,0", "33 0,63,63", "33 5,63,63"}));

    // A serial number reaches its card: positions 0 to 4 the slots, 5 the power supply.
    cards.serviceOps.clear();
    EXPECT_TRUE(engine->ServiceCardCommand(0, "S-1"));
    EXPECT_TRUE(engine->ServiceCardCommand(5, "PS-1"));
    EXPECT_FALSE(engine->ServiceCardCommand(6, "X"));
    EXPECT_EQ(cards.serviceOps, (std::vector<std::string>{"49 1:S-1", "49 0:PS-1"}));

    TTypedValue typed[2] = {};
    std::int16_t length = -1;
    std::uint8_t reply[kCardReplyCapacity] = {};
    cards.replyLength = 3;
    EXPECT_TRUE(engine->ServiceIOCARD(4, 2, typed, &length, reply));
    EXPECT_EQ(length, 3);
    cards.replyLength = 30000;  // never more than the reply holds
    EXPECT_TRUE(engine->ServiceIOCARD(4, 2, typed, &length, reply));
    EXPECT_EQ(length, static_cast<std::int16_t>(kCardReplyCapacity));
}

TEST_F(MeasMgrChart, RelaySimulationStopsOnlyForAValidRelay) {
    FakeEventList events;
    BootToRunning();
    // A relay of the digital card without that card, and relays past 11: no change.
    EXPECT_EQ(engine->SetRelaySimulation(7, 1), 1);
    EXPECT_EQ(engine->SetRelaySimulation(12, 1), 0);
    Pump();
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    EXPECT_EQ(events.ReceivedCount(), 0u);
    EXPECT_EQ(cards.relayOperations, 0);

    EXPECT_EQ(engine->SetRelaySimulation(2, 1), 0);
    EXPECT_EQ(engine->SetRelaySimulation(3, 1), 0);  // already stopped: logged once
    Pump();
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    // Both relays were driven, although only the first call stopped the measurement.
    EXPECT_EQ(cards.relayOperations, 2);
    ASSERT_EQ(events.ReceivedCount(), 1u);
    EXPECT_EQ(std::u16string(events.Last<evAddEvent>()->entry.text), u"Simulation started");
    EXPECT_EQ(events.Last<evAddEvent>()->entry.eventClass, 6u);

    // Ends the simulation of both relays in one call. The engine then passes through the whole
    // start-up, boards first, before it is running again.
    engine->ResumeAfterSimulation();
    Pump();
    BoardsReadyAndFirstCycle();
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    ASSERT_EQ(events.ReceivedCount(), 2u);
    EXPECT_EQ(std::u16string(events.Last<evAddEvent>()->entry.text), u"Simulation ended");
    engine->ResumeAfterSimulation();  // running: nothing
    EXPECT_EQ(events.ReceivedCount(), 2u);
}

// The simulation of one relay ends alone: that relay takes the state the
// measurement last gave it (relay 3 opens: on while not requested), the
// measurement stays stopped while another relay is simulated, and starts
// again once none is.
TEST_F(MeasMgrChart, RelaySimulationEndsRelayByRelay) {
    FakeEventList events;
    setup.SetU16("R_MODE", 2, 1);
    BootToRunning();
    EXPECT_EQ(engine->SetRelaySimulation(1, 1), 0);
    EXPECT_EQ(engine->SetRelaySimulation(2, 0), 0);
    Pump();
    // Index 1 is bit 1, mask 2, switched on; index 2 is bit 2, mask 4, switched off.
    EXPECT_EQ(cards.serviceOps, (std::vector<std::string>{"33 0,2,2", "33 0,4,0"}));

    cards.serviceOps.clear();
    engine->ResetRelaySimulation(1);
    engine->ResetRelaySimulation(1);  // no longer simulated: nothing
    engine->ResetRelaySimulation(5);  // never simulated: nothing
    Pump();
    // One operation for three calls: relay index 1 goes back to off, and the two calls without a
    // simulation reach no card.
    EXPECT_EQ(cards.serviceOps, (std::vector<std::string>{"33 0,2,0"}));
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle) << "relay 3 is still simulated";
    EXPECT_EQ(events.ReceivedCount(), 1u);

    cards.serviceOps.clear();
    engine->ResetRelaySimulation(2);
    Pump();
    // The last simulation ends with relay 3 on, although it was simulated off: it isn't requested,
    // and its mode turns that into on.
    EXPECT_EQ(cards.serviceOps, (std::vector<std::string>{"33 0,4,4"}));
    BoardsReadyAndFirstCycle();
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    ASSERT_EQ(events.ReceivedCount(), 2u);
    EXPECT_EQ(std::u16string(events.Last<evAddEvent>()->entry.text), u"Simulation ended");
}

TEST_F(MeasMgrChart, OutputSimulationStopsOnlyForAValidOutputAndEndsWithBoth) {
    FakeEventList events;
    // Output 0 is set up as a current output, while output 1 stays off and is refused below.
    setup.SetU16("AOSIGNAL", 0, COutput::kCurrent4To20);
    setup.SetU16("AO_CH", 0, 1);
    setup.SetNumber("AO_END", 0, 100.0);
    BootToRunning();
    // An output past 1, and an output that is switched off: no change.
    EXPECT_EQ(engine->SetOutputSimulation(2, 10.0f), 1);
    EXPECT_EQ(engine->SetOutputSimulation(1, 10.0f), 1);
    Pump();
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    EXPECT_EQ(events.ReceivedCount(), 0u);

    EXPECT_EQ(engine->SetOutputSimulation(0, 30.0f), 0);  // held to 21 mA
    Pump();
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    // Output 1 as a pulse output with a dynamic width, set up while idle.
    ASSERT_TRUE(engine->SetupPulseOutput(1, COutput::kPulses, 41, 1.0f, 1, 0.0f));
    EXPECT_EQ(engine->SetOutputSimulation(1, 5000.0f), 0);  // held to 2000 Hz; logged once
    Pump();                                                 // the outputs are driven on the engine's thread
    EXPECT_FLOAT_EQ(cards.outputCurrent[0], 21.0f);
    EXPECT_EQ(cards.lastPulses[1].count, 0);  // a continuous train
    // 5000 Hz is held to 2000 Hz, whose period is 1/2000 s = 500 microseconds; the width is half
    // of that, 250.
    EXPECT_EQ(cards.lastPulses[1].period, 500u);
    EXPECT_EQ(cards.lastPulses[1].width, 250u);
    float currents[2] = {-1.0f, -1.0f};
    EXPECT_TRUE(engine->GetOutputCurrents(currents));
    EXPECT_FLOAT_EQ(currents[0], 21.0f);
    // A pulse output has no current to report, so its entry is set to 0 and not left at -1.
    EXPECT_FLOAT_EQ(currents[1], 0.0f);
    ASSERT_EQ(events.ReceivedCount(), 1u);
    EXPECT_EQ(std::u16string(events.Last<evAddEvent>()->entry.text), u"Simulation started");

    // One output still simulated: the measurement stays stopped.
    engine->ResetOutputSimulation(0);
    Pump();
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    EXPECT_EQ(events.ReceivedCount(), 1u);
    engine->ResetOutputSimulation(7);  // both
    Pump();
    EXPECT_EQ(cards.lastPulses[1].count, 1);  // the pulse output's test ends with a single pulse
    ManualTick(2);
    Pump();
    Cycle(0);
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    ASSERT_EQ(events.ReceivedCount(), 2u);
    EXPECT_EQ(std::u16string(events.Last<evAddEvent>()->entry.text), u"Simulation ended");
}

TEST_F(MeasMgrChart, ResetAnalysisClearsWhatItIsAskedFor) {
    // Switches an analysis on for analog channel 1, so that its entries exist to be filled and
    // cleared.
    setup.SetU16("ANALYSE1", 0, 2);
    BootToRunning();
    CAnalysisData* data = engine->GetAnalysisData();
    auto counterB = [&](std::int16_t a, std::uint8_t age) {
        return meas::LoadField<double>(data->GetAnalogEntry(0, a, age) + CAnalysisData::kEntryCounterB);
    };
    auto fill = [&] {
        for (std::int16_t a = 0; a < 4; ++a) {
            for (std::uint8_t age : {0, 1}) {
                // Not every pair of analysis and age needs to have an entry; the getter answers
                // null then.
                if (std::uint8_t* e = data->GetAnalogEntry(0, a, age)) {
                    meas::StoreField<double>(e + CAnalysisData::kEntryCounterA, 5.0);
                    meas::StoreField<double>(e + CAnalysisData::kEntryCounterB, 6.0);
                }
            }
        }
        engine->GetAnalogChannel(0)->RestoreKindValue(9, 12.0, 0);
        // The digital channels read their counters through what they loaded.
        engine->GetDigitalChannel(0)->RestoreKindValue(5, 4.0, 0);
        engine->GetDigitalChannel(0)->RestoreKindValue(9, 3.0, 0);
    };
    auto total = [&] {
        double v = 0;
        std::uint16_t s = 0;
        engine->GetAnalogChannel(0)->GetKindValue(9, &v, &s);
        return v;
    };
    fill();
    // 9 selects nothing that can be reset, so counters and total stay as filled.
    engine->ResetAnalysis(9, 1);
    EXPECT_EQ(counterB(0, 0), 6.0);
    EXPECT_EQ(total(), 12.0);
    // Resets analysis 0 alone. Counter A goes to 0 and the status to 7, which marks an entry
    // without a valid value. The minimum goes to 1e12, so that the first real value replaces it.
    // Counter B, analysis 1 and the total stay.
    engine->ResetAnalysis(0, 0);
    EXPECT_EQ(meas::LoadField<double>(data->GetAnalogEntry(0, 0, 0) + CAnalysisData::kEntryCounterA), 0.0);
    EXPECT_EQ(counterB(0, 0), 6.0);
    EXPECT_EQ(meas::LoadField<std::uint8_t>(data->GetAnalogEntry(0, 0, 0) + CAnalysisData::kEntryStatus), 7);
    EXPECT_FLOAT_EQ(meas::LoadField<float>(data->GetAnalogEntry(0, 0, 0) + CAnalysisData::kEntryMin), 1e12f);
    EXPECT_EQ(meas::LoadField<double>(data->GetAnalogEntry(0, 1, 0) + CAnalysisData::kEntryCounterA), 5.0);
    EXPECT_EQ(total(), 12.0);
    // 4 clears the total; with 0 as the second argument, counter B keeps its 6.0.
    engine->ResetAnalysis(4, 0);
    EXPECT_EQ(total(), 0.0);
    EXPECT_EQ(counterB(1, 0), 6.0);
    fill();
    // 5 with the second argument 1 goes through everything: the total, counter B of all four
    // analyses and the digital channel's counters. The fill before it restores what the earlier
    // calls cleared.
    engine->ResetAnalysis(5, 1);
    EXPECT_EQ(total(), 0.0);
    for (std::int16_t a = 0; a < 4; ++a) EXPECT_EQ(counterB(a, 0), 0.0) << a;
    double v = 1;
    std::uint16_t s = 0;
    engine->GetAnalogChannel(0)->GetKindValue(5, &v, &s);
    EXPECT_EQ(v, 0.0);
    engine->GetDigitalChannel(0)->GetKindValue(5, &v, &s);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(s, 7);
    engine->GetDigitalChannel(0)->GetKindValue(9, &v, &s);
    EXPECT_EQ(v, 0.0);
}

TEST_F(MeasMgrChart, AnalysisPeriodsAreRecomputedOnRestartOnlyForChangedSettings) {
    clock.now = 45000.25;  // 06:00 of a day
    setup.SetU16("ANALYSE1", 0, 17);
    BootToRunning();
    std::uint8_t* header = engine->GetAnalysisData()->GetPeriodHeader(0, 0);
    TPeriodHeader h = CAnalysisData::LoadHeader(header);
    // 111 and 222 can't come from the clock, so they show whether a period has been computed anew.
    h.start = 111;
    h.end = 222;
    CAnalysisData::StoreHeader(header, h);
    TAnalysisSettings settings = engine->GetAnalysisSettings();
    // The same settings again: the running period stays, even with the second argument 1.
    engine->SetAnalysisModes(settings, 1);
    EXPECT_EQ(CAnalysisData::LoadHeader(header).start, 111u);
    settings.syncHour = 3;
    // Changed settings with the second argument 0 leave the running period alone as well.
    engine->SetAnalysisModes(settings, 0);
    EXPECT_EQ(CAnalysisData::LoadHeader(header).start, 111u);
    settings.syncHour = 4;
    engine->SetAnalysisModes(settings, 1);
    h = CAnalysisData::LoadHeader(header);
    std::uint64_t now = 0;
    clock.GetSeconds(now);
    // The new period must contain the present time. At 06:00 with the synchronisation at 4 it runs
    // from 04:00 of this day to 04:00 of the next, 86400 s.
    EXPECT_LE(h.start, now);
    EXPECT_GT(h.end, now);
    EXPECT_EQ(h.end - h.start, 86400u);
    EXPECT_EQ((h.start % 86400) / 3600, 4u);
}

TEST_F(MeasMgrChart, CardFaultsAreReported) {
    FakeMessageList messages;
    cards.cardInfoPresent = true;
    auto setState = [&](int slot, std::uint32_t type, std::uint32_t state) {
        cards.cardInfo[slot].type = type;
        // The state is four bytes at offset 144 of the card's record and is copied in as bytes.
        std::memcpy(reinterpret_cast<std::uint8_t*>(&cards.cardInfo[slot]) + 144, &state, 4);
    };
    // Five cards but four messages: slot 4 has state 0 and is in order. State 1 is reported as out
    // of order, state 2 as not calibrated.
    setState(0, 3, 1);
    setState(2, 1, 1);
    setState(3, 1, 2);
    setState(4, 1, 0);
    setState(5, 2, 1);
    engine->ReportCardFaults();
    ASSERT_EQ(messages.ReceivedCount(), 4u);
    auto msg = [&](std::size_t i) { return static_cast<const evAddDisplayMsg*>(messages.Received(i))->msg; };
    EXPECT_EQ(std::u16string(msg(0).text), u"Power supply out of order!");
    EXPECT_EQ(std::u16string(msg(0).code), u"F311");
    EXPECT_EQ(std::u16string(msg(1).text), u"Analog card 2 out of order!");
    EXPECT_EQ(std::u16string(msg(1).code), u"F309");
    EXPECT_EQ(msg(1).msgClass, 0u);
    EXPECT_EQ(std::u16string(msg(2).text), u"Analog card 3 is not calibrated!");
    EXPECT_EQ(std::u16string(msg(2).code), u"M432");
    EXPECT_EQ(msg(2).msgClass, 2u);
    EXPECT_EQ(msg(2).seconds, 10u);
    EXPECT_EQ(std::u16string(msg(3).text), u"Digital card out of order!");
    EXPECT_EQ(std::u16string(msg(3).code), u"F310");
    // The simulated cards are always in order.
    setState(5, 1, 1);
    messages.ClearReceived();
    engine->ReportCardFaults();
    EXPECT_EQ(std::u16string(static_cast<const evAddDisplayMsg*>(messages.Received(3))->msg.text),
              u"Analog card 5 out of order!");
}

// The measurement's interface for menus and service commands: an analog
// channel's setup block and hardware presence, its running counter (queued to
// the engine's thread like the digital one), the texts of the card records,
// and the start's message for an analog card that reports itself not
// calibrated (a digital card is not asked).
TEST_F(MeasMgrChart, AnalogQueriesCardTextsAndTheCalibrationCheckOfTheStart) {
    FakeMessageList messages;
    cards.cardInfoPresent = true;
    // 26 characters fill the text field to its end. The caller's copy is then cut to 25, which
    // leaves room for its terminator.
    const std::string full(26, 'x');  // no terminator in the record
    const struct {
        int slot;
        std::uint32_t type, state;
        std::string text1, text2;
    } slots[] = {{0, 3, 0, "PS 1.02", "S-0001"},
                 {1, 1, 0, "AI 2.00", "S-0002"},
                 {3, 1, 2, "AI 2.01", full},
                 {5, 2, 2, "DI 1.00", "S-5"}};
    for (const auto& c : slots) {
        cards.cardType[c.slot] = c.type;
        auto* bytes = reinterpret_cast<std::uint8_t*>(&cards.cardInfo[c.slot]);
        cards.cardInfo[c.slot].type = c.type;
        std::memcpy(bytes + 144, &c.state, 4);
        // The first text starts at byte 12 and the second 26 bytes later, at 38. A shorter text
        // ends at the zeros behind it.
        std::memcpy(bytes + 12, c.text1.data(), c.text1.size());
        std::memcpy(bytes + 38, c.text2.data(), c.text2.size());
    }
    BootToRunning();

    std::vector<TDisplayMsg> notCalibrated;
    for (std::size_t i = 0; i < messages.ReceivedCount(); ++i) {
        const TDisplayMsg& msg = static_cast<const evAddDisplayMsg*>(messages.Received(i))->msg;
        if (std::u16string(msg.code) == u"M432") notCalibrated.push_back(msg);
    }
    // Slots 3 and 5 both have state 2, but only the analog card in slot 3 leads to a message.
    ASSERT_EQ(notCalibrated.size(), 1u);
    EXPECT_EQ(std::u16string(notCalibrated[0].text), u"Analog card 3 is not calibrated!");
    // The start's message differs from the one ReportCardFaults sends for the same state: class 0
    // with second class 2 and no display time, where that one has class 2 and 10 seconds.
    EXPECT_EQ(notCalibrated[0].msgClass, 0u);
    EXPECT_EQ(notCalibrated[0].secondClass, 2u);
    EXPECT_EQ(notCalibrated[0].seconds, 0u);

    // Positions 0 to 4 read slots 1 to 5 and position 5 reads slot 0. Position 1 has an empty card
    // record and position 6 no card text; both still answer true with an empty text. 7 and 8
    // answer false and empty the text. For 9 the first function empties the text too, while the
    // second leaves the caller's buffer as it was.
    const struct {
        std::uint8_t position;
        bool answer1;
        std::string text1;
        bool answer2;
        std::string text2;
    } texts[] = {{0, true, "AI 2.00", true, "S-0002"},
                 {1, true, "", true, ""},
                 {2, true, "AI 2.01", true, full.substr(0, 25)},
                 {4, true, "DI 1.00", true, "S-5"},
                 {5, true, "PS 1.02", true, "S-0001"},
                 {6, true, "", true, ""},
                 {7, false, "", false, ""},
                 {8, false, "", false, ""},
                 {9, false, "", false, "kept"}};
    for (const auto& t : texts) {
        char text[32] = "kept";
        EXPECT_EQ(engine->GetCardText1(t.position, text), t.answer1) << int(t.position);
        EXPECT_EQ(std::string(text), t.text1) << int(t.position);
        std::strcpy(text, "kept");
        EXPECT_EQ(engine->GetCardText2(t.position, text), t.answer2) << int(t.position);
        EXPECT_EQ(std::string(text), t.text2) << int(t.position);
    }

    const IMeasurement& queries = *engine;
    ASSERT_NE(queries.GetAnalogSetupBlock(39), nullptr);
    EXPECT_EQ(queries.GetAnalogSetupBlock(39), engine->GetAnalogChannel(39)->GetSetupBlock());
    EXPECT_EQ(queries.GetAnalogSetupBlock(40), nullptr);
    // Slots 1 and 3 hold analog cards: channels 1 to 4 and 9 to 12.
    manager->MarkAvailableChannels();
    // Each slot covers four channels, counted from 0 here: slot 1 has 0 to 3 and slot 3 has 8 to
    // 11. So 4 and 12 are the first ones past a fitted card, and 40 is past the last channel.
    const std::pair<std::uint16_t, std::uint8_t> present[] = {{0, 1},  {3, 1},  {4, 0}, {8, 1},
                                                              {11, 1}, {12, 0}, {40, 0}};
    for (const auto& [channel, fitted] : present)
        EXPECT_EQ(queries.IsAnalogHardwarePresent(channel), fitted) << channel;

    engine->SetAnalogCounter(2, 42.5);
    // Channel 40 doesn't exist; the call must pass without effect.
    engine->SetAnalogCounter(40, 1.0);
    const auto counterB = [&](int k) {
        return meas::LoadField<double>(engine->GetAnalysisData()->GetAnalogEntry(2, static_cast<std::int16_t>(k), 0) +
                                       CAnalysisData::kEntryCounterB);
    };
    EXPECT_EQ(counterB(0), 0.0) << "queued, not yet set";
    Pump();
    // One call sets counter B in all four analyses of the channel.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(counterB(k), 42.5) << k;
}

// A simulation's end starts only the measurement that the simulation
// stopped: one stopped by the main control manager stays stopped.
TEST_F(MeasMgrChart, ASimulationNeverStartsAMeasurementThatOthersStopped) {
    FakeEventList events;
    setup.SetU16("AOSIGNAL", 0, COutput::kCurrent4To20);
    BootToRunning();
    SendToManager(new evMeasurementStop());
    TakeMainEvents();
    ASSERT_EQ(engine->GetChartState(), CMeasurement::kIdle);

    // Accepted with 0, but there is no running measurement to stop, so the simulation has nothing
    // to start again when it ends.
    EXPECT_EQ(engine->SetRelaySimulation(2, 1), 0);
    engine->ResumeAfterSimulation();
    EXPECT_EQ(engine->SetOutputSimulation(0, 12.0f), 0);
    engine->ResetOutputSimulation(0);
    Pump();
    // The tick and the cycle would bring a started engine to running; that it stays idle shows
    // that no start was sent.
    ManualTick(2);
    Pump();
    Cycle(0);
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    EXPECT_FALSE(engine->IsSimulationActive());
    EXPECT_EQ(events.ReceivedCount(), 0u) << "neither started nor ended a simulation";
}

// Positions 0 to 4 the plug-in slots 1 to 5, 5 the power supply (slot 0),
// 6 the fieldbus module, 7 and 8 fixed.
TEST_F(MeasMgrChart, CardKindsByPosition) {
    class Module final : public I_HAL_Anybus {
    public:
        std::uint16_t id = 0;
        bool Op1() override { return true; }
        std::uint16_t GetModuleId() override { return id; }
        bool Refresh() override { return true; }
        bool Op4() override { return true; }
        std::uint32_t GetModuleRecord(std::uint32_t, const std::uint8_t**) override { return 0; }
        void Op6() override {}
    } module;
    EXPECT_EQ(engine->GetCardKind(0), 0u) << "no record";
    cards.cardInfoPresent = true;
    const std::uint32_t slotTypes[6] = {3, 1, 2, 4, 0, 7};
    for (int slot = 0; slot < 6; ++slot) cards.cardInfo[slot].type = slotTypes[slot];
    // Position 0 reads slot 1, type 1, kind 1; position 1 reads slot 2, type 2, kind 2. The types
    // 4, 0 and 7 in slots 3 to 5 give 0. Position 5 reads slot 0, whose type 3 gives 1. Position 6
    // has no module yet, and 9 and 10 are past the last position.
    const std::uint32_t kinds[] = {1, 2, 0, 0, 0, 1, 0, 1, 1, 0, 0};
    for (std::uint16_t position = 0; position < std::size(kinds); ++position)
        EXPECT_EQ(engine->GetCardKind(position), kinds[position]) << position;
    cards.cardInfo[0].type = 1;
    EXPECT_EQ(engine->GetCardKind(5), 0u) << "the power supply is type 3 only";

    engine->AttachItsI_HAL_Anybus(&module);
    const struct {
        std::uint16_t id;
        // Four module ids map to the kinds 1 to 4; others, such as 0 and 6, give 0.
        std::uint32_t kind;
    } modules[] = {{5, 1}, {69, 2}, {53, 3}, {37, 4}, {0, 0}, {6, 0}};
    for (const auto& m : modules) {
        module.id = m.id;
        EXPECT_EQ(engine->GetCardKind(6), m.kind) << m.id;
    }
    // Detaching has to clear both directions: the module forgets the engine, and the engine keeps
    // no pointer to this local object.
    engine->AttachItsI_HAL_Anybus(nullptr);
    EXPECT_EQ(module.GetItsCMeasurement(), nullptr);
    EXPECT_EQ(engine->GetCardKind(6), 0u) << "no module";
}

TEST_F(MeasMgrChart, BrightnessAbove100Is100) {
    // 100 and 101 lie on either side of the limit, and 255 is the largest value the parameter can
    // carry.
    const std::uint8_t cases[][2] = {{0, 0}, {50, 50}, {100, 100}, {101, 100}, {255, 100}};
    for (const auto& k : cases) {
        engine->SetDisplayBrightness(k[0]);
        EXPECT_EQ(cards.brightness, k[1]);
    }
}

}  // namespace
}  // namespace meastest

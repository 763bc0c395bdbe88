// The setup record reaches every analog, digital and math channel,
// analysis, limit, relay, linearisation table, output and signal group of
// the engine, and the temperature unit and memory warning.

#include <string>

#include "MeasMgrSupport.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/CLimit.hpp"
#include "firmware/measurement/CLinearisation.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/COutput.hpp"
#include "firmware/measurement/CRelais.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/storage/CGroupStorage.hpp"
#include "support/FakeFileSystem.hpp"

namespace meastest {
namespace {

// The tests share one pattern: write named fields of the setup record through `setup`, call Apply,
// then read the engine's own objects through the accessors. Where a value shows up only as a
// driven output or relay, RunCycle comes after Apply. Fields a test leaves alone keep the record's
// defaults, and several checks rely on those.
class MeasMgrSetup : public ManagerFixture {
protected:
    // Changes to the record count for the engine only after this call, so field writes have to
    // come first. It may run several times in one test; the table-driven tests apply case after
    // case to the same engine.
    void Apply() {
        manager->ApplyChannelSetup(1);
        Pump();
    }
    // The index counts from 0 within the analog channels, as the record's own index does. Channel
    // numbers stored in the record count from 1 across the kinds: number 3 is Analog(2), 41 is
    // Digital(0) and 55 is Math(0). The result is dereferenced without a null check, so the index
    // has to exist.
    const TAnalogChannelSetup& Analog(int c) {
        return *engine->GetAnalogChannel(static_cast<std::uint16_t>(c))->GetSetupBlock();
    }
    const TMathChannelSetup& Math(int c) { return engine->GetMathChannel(static_cast<std::uint16_t>(c))->GetSetup(); }
    const TDigitalChannelSetup& Digital(int c) {
        return *engine->GetDigitalChannel(static_cast<std::uint16_t>(c))->GetSetupBlock();
    }
    CLimit& Limit(int l) { return *engine->GetLimit(static_cast<std::uint16_t>(l)); }
    // One measuring cycle run directly, as the engine's thread would.
    void RunCycle() {
        // The tick passed in runs from 0 to 9. After the tenth call it returns to 0 and the time
        // moves on by one, so ten cycles make a second. That is the scale behind the limit delay,
        // where 3 seconds become 30 cycles.
        engine->MeasureCycle(time, 0, tick);
        if (++tick == 10) {
            tick = 0;
            ++time;
        }
    }
    std::uint8_t tick = 0;
};

// The number text as the device prints it: its decimal sign in place of '.'.
std::u16string DeviceNumber(std::u16string text) {
    const vt::params::ModuleState* state = vt::params::StateOf(vt::params::MainMenuModule());
    // The step through unsigned char keeps a separator above 0x7F from being sign-extended where
    // char is signed: 0xB7 has to become 0x00B7, not 0xFFB7. Without a module state the sign is
    // '.', and the text comes back unchanged.
    const char16_t sign =
        state != nullptr ? static_cast<char16_t>(static_cast<unsigned char>(state->format.decimalSeparator)) : u'.';
    for (char16_t& unit : text) {
        // Every '.' is replaced, so callers pass the bare number and add the channel name and unit
        // outside the call.
        if (unit == u'.') unit = sign;
    }
    return text;
}

// Here the setup arrives through the start sequence instead of Apply. The event list is compared
// as a whole, so a second event or a different one fails as well as a missing one.
TEST_F(MeasMgrSetup, FirstStartAppliesTheSetupAndReportsReady) {
    setup.SetU16("A_SIGNAL", 3, 1);
    manager->StartBehaviour();
    Pump();
    EXPECT_EQ(manager->GetState(), CMeasurementSysMgr::kReady);
    EXPECT_EQ(TakeMainEvents(), std::vector<std::int16_t>{evMeasurementReadyForStart::kId});
    EXPECT_EQ(Analog(3).signalType, 1u);
}

TEST_F(MeasMgrSetup, AnalogChannelFields) {
    const int c = 5;
    setup.SetU16("A_SIGNAL", c, 1);
    setup.SetU16("A_SIGRNG", c, 2);
    setup.SetU16("A_MODE", c, 4);
    setup.SetNumber("A_SCAL_L", c, -10.0);
    setup.SetNumber("A_SCAL_H", c, 90.0);
    // The filter time is stored in tenths of a second: 25 arrives as 2.5.
    setup.SetU16("A_FILTER", c, 25);
    setup.SetU16("A_KOMMA", c, 3);
    // The word 0x0101 is 257, yet the comparison point is expected as 1, so the stored word must
    // not be passed on whole.
    setup.SetU16("A_TREF", c, 0x0101);
    setup.SetNumber("A_TMPREF", c, 21.5);
    setup.SetNumber("RWTOFFST", c, 1.25);
    setup.SetU16("A_CONTYP", c, 2);
    setup.SetU16("A_NAMUR", c, 1);
    // Relay numbers count from 1 in the record and from 0 in the engine, which leaves 0 free for
    // "no relay". The stored 3 becomes 2, and the default of channel 0 becomes -1.
    setup.SetU16("A_RELERR", c, 3);
    setup.SetU16("A_ERROR", c, 7);
    setup.SetNumber("A_EVALUE", c, 42.0);
    setup.SetU16("A_RELMSG", c, 1);
    setup.SetText("A_CHNAME", c, u"Boiler");
    setup.SetNumber("A_IMPULS", c, 0.5);
    // The time base is a list index, not a factor. Index 3 selects 3600, the seconds of an hour,
    // as the rate multiplier.
    setup.SetU16("A_ZBASIS", c, 3);
    setup.SetNumber("A_FRQ_L", c, 1.0);
    setup.SetNumber("A_FRQ_H", c, 500.0);
    Apply();
    const TAnalogChannelSetup& s = Analog(c);
    EXPECT_EQ(s.signalType, 1u);
    EXPECT_EQ(s.rangeType, 2u);
    EXPECT_EQ(s.typeCode, 11u);
    EXPECT_EQ(s.storageMode, 4u);
    EXPECT_FLOAT_EQ(s.rangeStart, -10.0f);
    EXPECT_FLOAT_EQ(s.rangeEnd, 90.0f);
    EXPECT_FLOAT_EQ(s.filterTime, 2.5f);
    EXPECT_EQ(s.decimals, 3);
    EXPECT_EQ(s.comparisonPoint, 1);
    EXPECT_FLOAT_EQ(s.comparisonTemperature, 21.5f);
    EXPECT_FLOAT_EQ(s.lineResistance, 1.25f);
    EXPECT_EQ(s.connection, 2);
    EXPECT_EQ(s.namur, 1);
    // The test sets no threshold field; these currents are expected alongside the NAMUR switch
    // alone.
    EXPECT_FLOAT_EQ(s.namurThreshold[0], 3.6f);
    EXPECT_FLOAT_EQ(s.namurThreshold[3], 21.0f);
    EXPECT_EQ(s.errorRelay, 2);
    EXPECT_EQ(s.errorBehaviour, 7u);
    EXPECT_FLOAT_EQ(s.freeValue, 42.0f);
    EXPECT_EQ(s.saveEvent, 1);
    // The event texts are built while the setup is applied, from the channel name, a colon and a
    // fixed phrase. A new name therefore reaches them with the next Apply.
    EXPECT_EQ(std::u16string(s.eventText[kTextOpenCircuit]), u"Boiler: Open circuit!");
    EXPECT_EQ(std::u16string(s.eventText[kTextUnderRange]), u"Boiler: Under range!");
    EXPECT_EQ(std::u16string(s.eventText[kTextOverrange]), u"Boiler: Overrange!");
    EXPECT_EQ(std::u16string(s.eventText[kTextInvalidValue]), u"Boiler: Invalid value!");
    EXPECT_DOUBLE_EQ(s.pulseWeight, 0.5);
    EXPECT_EQ(s.rateMultiplier, 3600);
    EXPECT_FLOAT_EQ(s.lowerFrequency, 1.0f);
    EXPECT_FLOAT_EQ(s.upperFrequency, 500.0f);
    // Defaults: the channel name holds its number, no error relay.
    EXPECT_EQ(std::u16string(Analog(0).eventText[kTextOpenCircuit]), u"Analog 1: Open circuit!");
    EXPECT_EQ(Analog(0).errorRelay, -1);
}

TEST_F(MeasMgrSetup, CorrectionSwitchesOffOnlyWhenBothPointPairsAreEqual) {
    struct Case {
        double l1, l2, h1, h2;
        std::uint8_t on;
    };
    // The columns are l1, l2, h1, h2 and the expected switch. A pair is equal when its measured
    // and wanted values agree, so {5, 5, 80, 80} corrects nothing and is off, while {5, 6, 80, 80}
    // is on because the lower pair alone differs. The four points are copied in either case.
    const Case cases[] = {{0, 0, 0, 0, 0}, {5, 5, 80, 80, 0}, {5, 6, 80, 80, 1}, {5, 5, 80, 79, 1}};
    for (const Case& k : cases) {
        setup.SetNumber("A_OFF_L1", 0, k.l1);
        setup.SetNumber("A_OFF_L2", 0, k.l2);
        setup.SetNumber("A_OFF_H1", 0, k.h1);
        setup.SetNumber("A_OFF_H2", 0, k.h2);
        Apply();
        EXPECT_EQ(Analog(0).correctionOn, k.on) << k.l1 << " " << k.l2 << " " << k.h1 << " " << k.h2;
        EXPECT_FLOAT_EQ(Analog(0).corr1Measured, static_cast<float>(k.l1));
        EXPECT_FLOAT_EQ(Analog(0).corr1Wanted, static_cast<float>(k.l2));
        EXPECT_FLOAT_EQ(Analog(0).corr2Measured, static_cast<float>(k.h1));
        EXPECT_FLOAT_EQ(Analog(0).corr2Wanted, static_cast<float>(k.h2));
    }
}

// Three channels separate the two conditions. Channel 0 has the totalizer on but its signal off,
// channel 2 the reverse, and both must end with time base 0. Channel 1 has both on and is the one
// that takes over base, threshold and factor.
TEST_F(MeasMgrSetup, TotalizerOnlyForASwitchedOnSignal) {
    for (int c : {0, 1}) {
        setup.SetU16("A_INTEGR", c, 1);
        setup.SetU16("A_I_BASE", c, 2);
        setup.SetNumber("A_I_SCHW", c, 0.25);
        setup.SetNumber("A_I_FACT", c, 3.5);
    }
    setup.SetU16("A_SIGNAL", 0, 0);
    setup.SetU16("A_SIGNAL", 1, 1);
    setup.SetU16("A_INTEGR", 2, 0);
    setup.SetU16("A_SIGNAL", 2, 1);
    Apply();
    EXPECT_EQ(Analog(0).totalizerTimeBase, 0u);
    EXPECT_EQ(Analog(0).totalizerFactor, 0.0);
    // The stored base index 2 becomes 3, because 0 in the engine means that no totalizer runs. The
    // math channel test shows the lower end of the same shift, where index 0 becomes 1.
    EXPECT_EQ(Analog(1).totalizerTimeBase, 3u);
    EXPECT_FLOAT_EQ(Analog(1).totalizerThreshold, 0.25f);
    EXPECT_DOUBLE_EQ(Analog(1).totalizerFactor, 3.5);
    EXPECT_EQ(Analog(2).totalizerTimeBase, 0u);
}

TEST_F(MeasMgrSetup, MathChannelFieldsAndDefaultedEventTexts) {
    setup.SetU16("M_FKT", 0, 1);
    setup.SetU16("M_MODE", 0, 2);
    setup.SetNumber("M_ZOOM_L", 0, -5.0);
    setup.SetNumber("M_ZOOM_H", 0, 5.0);
    setup.SetU16("M_RESULT", 0, 1);
    setup.SetAnsi("M_FORMEL", 0, "AI1+AI2");
    setup.SetU16("M_RELERR", 0, 12);
    // Relay 0 again means none, but the state relay marks that with 0xFFFF where the analog error
    // relay uses -1. The error relay beside it is shifted as usual, from 12 to 11.
    setup.SetU16("M_RELAY", 0, 0);
    setup.SetText("M_CHNAME", 0, u"Sum");
    // An empty event text is replaced by the channel name with ": L->H" or ": H->L", while a given
    // text is kept as it is. Channel 0 leaves the rising text empty and channel 1 the falling one,
    // so both defaults are covered.
    setup.SetText("M_LH", 0, u"");
    setup.SetText("M_HL", 0, u"Sum falls");
    setup.SetU16("M_STOREM", 0, 2);
    setup.SetU16("M_INTEGR", 0, 1);
    setup.SetU16("M_I_BASE", 0, 0);
    setup.SetNumber("M_I_FACT", 0, 2.0);
    setup.SetText("M_CHNAME", 1, u"Pump");
    setup.SetText("M_HL", 1, u"");
    Apply();
    const TMathChannelSetup& s = Math(0);
    EXPECT_EQ(s.on, 1);
    EXPECT_EQ(s.rateIndex1, 11u);
    EXPECT_EQ(s.storageMode, 2u);
    EXPECT_FLOAT_EQ(s.zoomStart, -5.0f);
    EXPECT_EQ(s.resultType, 1u);
    EXPECT_STREQ(s.formula, "AI1+AI2");
    EXPECT_EQ(s.errorRelay, 11);
    EXPECT_EQ(s.stateRelay, 0xFFFF);
    EXPECT_EQ(std::u16string(s.lowToHighText), u"Sum: L->H");
    EXPECT_EQ(std::u16string(s.highToLowText), u"Sum falls");
    // The stored mode 2 arrives as the flag 1, not as its own number.
    EXPECT_EQ(s.saveEvent, 1);
    EXPECT_EQ(s.totalizerTimeBase, 1u);
    EXPECT_DOUBLE_EQ(s.totalizerFactor, 2.0);
    EXPECT_EQ(std::u16string(Math(1).highToLowText), u"Pump: H->L");
    EXPECT_EQ(Math(1).totalizerTimeBase, 0u);
}

TEST_F(MeasMgrSetup, AnalysesLinearisationAndSimulation) {
    setup.SetU16("ANALYSE1", 0, 17);
    setup.SetU16("ANALYSE4", 0, 1);
    // The synchronisation time is written as raw bytes: two 16-bit words, the hour first and then
    // the minute, here 6:30.
    const std::uint16_t sync[2] = {6, 30};
    setup.SetBytes("SYNCTIME", 0, sync, sizeof sync);
    // The low byte carries the first day of the week: 0x0102 gives 2.
    setup.SetU16("WEEK_BEG", 0, 0x0102);
    setup.SetU16("L_LINEAR", 4, 1);
    setup.SetU16("L_COUNT", 4, 3);
    setup.SetNumber("L_VALX01", 4, 0.0);
    setup.SetNumber("L_VALX03", 4, 100.0);
    setup.SetNumber("L_VALY32", 4, 7.0);
    setup.SetU16("SER_MODE", 0, 1);
    Apply();
    const TAnalysisSettings& a = engine->GetAnalysisSettings();
    EXPECT_EQ(a.mode[0], 17u);
    EXPECT_EQ(a.mode[1], 0u);
    EXPECT_EQ(a.mode[3], 1u);
    EXPECT_EQ(a.syncHour, 6);
    EXPECT_EQ(a.syncMinute, 30);
    EXPECT_EQ(a.firstDayOfWeek, 2);
    CLinearisation* table = engine->GetAnalogChannel(4)->GetItsCLinearisation();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetCount(), 3);
    // The table hangs on the channel whose L_LINEAR is set. Its neighbour has a null pointer
    // rather than an empty table, so code using the table has to check for null.
    EXPECT_EQ(engine->GetAnalogChannel(3)->GetItsCLinearisation(), nullptr);
    EXPECT_EQ(engine->IsSimulation(), 1);
    // Simulation covers the first twenty analog channels, 0 to 19. Both sides of that border are
    // checked, since channel 20 has to keep measuring while the engine reports simulation.
    EXPECT_EQ(engine->GetAnalogChannel(0)->IsSimulating(), 1);
    EXPECT_EQ(engine->GetAnalogChannel(19)->IsSimulating(), 1);
    EXPECT_EQ(engine->GetAnalogChannel(20)->IsSimulating(), 0);

    // Leaving simulation has to reset the channels too, not just the engine's flag. A second Apply
    // on the same engine shows that nothing stays behind from the first.
    setup.SetU16("SER_MODE", 0, 2);
    Apply();
    EXPECT_EQ(engine->IsSimulation(), 0);
    EXPECT_EQ(engine->GetAnalogChannel(0)->IsSimulating(), 0);
}

// The engine answers the batch count of the setup applied last; a stored
// count above the four batches runs all four.
TEST_F(MeasMgrSetup, BatchCountFollowsTheAppliedSetup) {
    // The cases run in order on one engine. The closing 0 follows a stored 9 that was held to 4,
    // so it shows the count falling back to none.
    const struct { std::uint16_t stored, answered; } cases[] = {{0, 0}, {1, 1}, {4, 4}, {9, 4}, {0, 0}};
    for (const auto& c : cases) {
        setup.SetU16("BATCOUNT", 0, c.stored);
        Apply();
        EXPECT_EQ(static_cast<IMeasurement*>(engine)->GetBatchCount(), c.answered) << c.stored;
    }
}

TEST_F(MeasMgrSetup, GroupsPassEachChannelOnceForItsFirstValueSlot) {
    // Group 2: blue and red both show analog channel 3 as instantaneous value,
    // black a totalizer, green everything, violet a repeated channel as
    // average, cyan a math channel.
    const struct {
        const char* channel;
        const char* mode;
        // The channel number counts from 1 across all channel kinds, and 0 means the slot is
        // empty. The kind decides whether the slot can pass its channel: 1, 2 and 11 do so here,
        // while 9 and 0 leave the slot empty.
        std::uint16_t number, kind;
    } slots[] = {{"GRPBLUE", "GRP_S1MD", 3, 1},   {"GRPBLACK", "GRP_S2MD", 7, 9}, {"GRPRED", "GRP_S3MD", 3, 1},
                 {"GRPGREEN", "GRP_S4MD", 8, 11}, {"GRPVIOLT", "GRP_S5MD", 8, 4}, {"GRPORANG", "GRP_S6MD", 9, 0},
                 {"GRPCYAN", "GRP_S7MD", 55, 2},  {"GRPBRWN", "GRP_S8MD", 0, 1}};
    for (const auto& s : slots) {
        setup.SetU16(s.channel, 2, s.number);
        setup.SetU16(s.mode, 2, s.kind);
    }
    setup.SetU16("GRP_STD", 2, 10);
    Apply();
    vt::storage::CGroupStorage* group = engine->GetGroupStorage(2);
    // The declared return type converts each channel to the interface pointer that the group
    // holds, so the comparisons below are between pointers of one type.
    auto channel = [&](std::uint16_t number) -> vt::storage::IGroupChannel* { return engine->GetChannel(number); };
    // A skipped slot stays null and later channels do not move up. Red repeats channel 3 from
    // blue, and violet repeats channel 8 from green, so both are null, while cyan still sits in
    // slot 6. Brown asks for an instantaneous value of channel 0, which is no channel.
    EXPECT_EQ(group->GetItsChannel(0), channel(3));
    EXPECT_EQ(group->GetItsChannel(1), nullptr);
    EXPECT_EQ(group->GetItsChannel(2), nullptr);
    EXPECT_EQ(group->GetItsChannel(3), channel(8));
    EXPECT_EQ(group->GetItsChannel(4), nullptr);
    EXPECT_EQ(group->GetItsChannel(5), nullptr);
    EXPECT_EQ(group->GetItsChannel(6), channel(55));
    EXPECT_EQ(group->GetItsChannel(7), nullptr);
    EXPECT_EQ(group->GetNormalRate(), vt::storage::CGroupStorage::RateOfIndex(10));
}

TEST_F(MeasMgrSetup, ADamagedRecordIsReadWithinItsBoundsOnly) {
    // Texts without terminators and list values outside their lists.
    for (std::size_t i = 0; i < sizeof record; ++i) record[i] = 0xFF;
    Apply();
    // The name is cut at its 16 characters.
    EXPECT_EQ(std::u16string(Analog(0).eventText[0]).substr(16), u": Open circuit!");
    // The time base index is far outside its list here and has to give 0 instead of reading past
    // the table of multipliers.
    EXPECT_EQ(Analog(0).rateMultiplier, 0);
    // No byte of the record is zero, so the copy has to add the terminator at index 200 itself.
    EXPECT_EQ(Math(0).formula[200], 0);
}

TEST_F(MeasMgrSetup, DigitalChannelFieldsAndDefaultedEventTexts) {
    setup.SetU16("D_FKT", 2, 3);
    setup.SetU16("D_FACTM", 2, 1);
    // With D_FACTM 1 the weight is per hour and is divided by 3600: 7200 becomes 2. With D_FACTM
    // 0, as on channel 3, it is per second already and 0.25 stays 0.25.
    setup.SetNumber("D_IMPULS", 2, 7200.0);
    setup.SetU16("D_KOMMA", 2, 2);
    setup.SetText("D_CHNAME", 2, u"Pump");
    setup.SetText("D_LH", 2, u"");
    setup.SetText("D_HL", 2, u"Pump stopped");
    setup.SetU16("D_STOREM", 2, 1);
    setup.SetU16("D_SHWMSG", 2, 1);
    setup.SetU16("D_DAUER", 2, 1);
    setup.SetU16("D_CTRL", 2, 7);
    setup.SetU16("D_GROUP", 2, 3);
    // The limit number is shifted like a relay number: 12 becomes 11, and the 0 on channel 3
    // becomes -1 for no limit. The group number above is not shifted; 3 stays 3.
    setup.SetU16("D_LIMIT", 2, 12);
    setup.SetU16("D_FACTM", 3, 0);
    setup.SetNumber("D_IMPULS", 3, 0.25);
    setup.SetText("D_CHNAME", 3, u"Door");
    setup.SetText("D_LH", 3, u"Door opened");
    setup.SetText("D_HL", 3, u"");
    setup.SetU16("D_STOREM", 3, 0);
    setup.SetU16("D_LIMIT", 3, 0);
    setup.SetU16("D_FACTM", 4, 2);  // no such basis: no weight
    setup.SetNumber("D_IMPULS", 4, 3.0);
    Apply();
    const TDigitalChannelSetup& s = Digital(2);
    EXPECT_EQ(s.function, TDigitalChannelSetup::kPulseCounter);
    EXPECT_EQ(s.typeCode, 11u);
    EXPECT_EQ(s.typeCode2, 11u);
    EXPECT_FLOAT_EQ(s.pulseWeight, 2.0f);  // per hour
    EXPECT_EQ(s.decimals, 2);
    EXPECT_EQ(std::u16string(s.onText), u"Pump: L->H");
    EXPECT_EQ(std::u16string(s.offText), u"Pump stopped");
    EXPECT_EQ(s.saveEvent, 1);
    EXPECT_EQ(s.message, 1);
    EXPECT_EQ(s.recordDuration, 1);
    EXPECT_EQ(s.controlAction, TDigitalChannelSetup::kSingleLimit);
    EXPECT_EQ(s.group, 3);
    EXPECT_EQ(s.limit, 11);
    const TDigitalChannelSetup& t = Digital(3);
    EXPECT_FLOAT_EQ(t.pulseWeight, 0.25f);  // per second
    EXPECT_EQ(std::u16string(t.onText), u"Door opened");
    EXPECT_EQ(std::u16string(t.offText), u"Door: H->L");
    EXPECT_EQ(t.saveEvent, 0);
    EXPECT_EQ(t.recordDuration, 0);
    EXPECT_EQ(t.limit, -1);
    EXPECT_FLOAT_EQ(Digital(4).pulseWeight, 0.0f);
}

TEST_F(MeasMgrSetup, LimitFieldsOnAnAnalogChannel) {
    setup.SetText("A_CHNAME", 2, u"Boiler");
    setup.SetText("A_DIM", 2, u"bar");
    setup.SetText("A_I_DIM", 2, u"m3");
    setup.SetU16("A_KOMMA", 2, 1);
    setup.SetNumber("A_SCAL_L", 2, 0.0);
    setup.SetNumber("A_SCAL_H", 2, 200.0);
    // Limit 7: upper set point with percent hysteresis, delay, relay,
    // messages, alarm cycle, duration, default ON and given OFF text.
    setup.SetU16("GW_CH", 7, 3);
    setup.SetU16("GW_TYPE", 7, CLimit::kUpper);
    setup.SetNumber("GW_ANLG", 7, 80.5);
    // GWHYSTER chooses which hysteresis field counts. With 0 it is the percentage of the channel's
    // range, 10 % of 200, which gives 20. The 99 in the absolute field is there to show up if the
    // wrong one is read. Limit 8 uses 1 and takes its 2.5 directly.
    setup.SetU16("GWHYSTER", 7, 0);
    setup.SetNumber("GW_HYPRZ", 7, 10.0);
    setup.SetNumber("GW_HYABS", 7, 99.0);
    setup.SetU16("GW_DELAY", 7, 3);
    setup.SetU16("GW_RELAY", 7, 4);
    setup.SetU16("GW_SMSG", 7, 1);
    setup.SetU16("GW_QMSG", 7, 1);
    // The relay is held until confirmation only if there is also a message to confirm. Limit 7
    // sets both fields and holds it; limit 8 sets this one with GW_QMSG at 0 and does not.
    setup.SetU16("GW_ROFF", 7, 1);
    setup.SetU16("GW_ACYC", 7, 1);
    setup.SetU16("GW_SAVED", 7, 1);
    setup.SetText("GW_TXT1", 7, u"");
    setup.SetText("GW_TXT0", 7, u"Boiler cooled");
    // Limit 8: absolute hysteresis; the relay is released with the violation.
    setup.SetU16("GW_CH", 8, 3);
    setup.SetU16("GW_TYPE", 8, CLimit::kLower);
    setup.SetNumber("GW_ANLG", 8, 10.0);
    setup.SetU16("GWHYSTER", 8, 1);
    setup.SetNumber("GW_HYABS", 8, 2.5);
    setup.SetU16("GW_QMSG", 8, 0);
    setup.SetU16("GW_ROFF", 8, 1);
    setup.SetU16("GW_SMSG", 8, 0);
    // Limit 9: the counter of analysis 2, in the totaliser's unit.
    setup.SetU16("GW_CH", 9, 3);
    setup.SetU16("GW_TYPE", 9, CLimit::kAnalysis1 + 1);
    // A limit on an analysis counter reads its set point from GW_DIG, where the upper, lower and
    // gradient limits use GW_ANLG. Its default text likewise takes the unit from A_I_DIM, so "m3"
    // appears and not "bar".
    setup.SetNumber("GW_DIG", 9, 1234.5);
    // Limit 10: a gradient; its span is held to the 60 seconds the ring keeps.
    setup.SetU16("GW_CH", 10, 3);
    setup.SetU16("GW_TYPE", 10, CLimit::kGradient);
    setup.SetNumber("GW_ANLG", 10, 5.0);
    setup.SetU16("GW_TIME", 10, 10);
    setup.SetU16("GW_CH", 11, 3);
    setup.SetU16("GW_TYPE", 11, CLimit::kGradient);
    setup.SetU16("GW_TIME", 11, 99);
    Apply();

    CLimit& upper = Limit(7);
    EXPECT_EQ(upper.GetType(), CLimit::kUpper);
    EXPECT_EQ(upper.GetItsIChannel(), engine->GetChannel(3));
    EXPECT_FLOAT_EQ(static_cast<float>(upper.GetSetPoint()), 80.5f);
    EXPECT_NEAR(upper.GetHysteresis(), 20.0, 1e-9);  // 10 % of 0 to 200
    EXPECT_EQ(upper.GetDelayCycles(), 30);
    EXPECT_EQ(upper.GetRelay(), 3);
    EXPECT_EQ(upper.GetEventLog(), 1);
    EXPECT_EQ(upper.GetMessageSetting(), 1);
    EXPECT_EQ(upper.KeepsRelayUntilConfirmed(), 1);
    EXPECT_EQ(upper.GetAlarmCycle(), 1);
    EXPECT_EQ(upper.GetRecordDuration(), 1);
    // The default text joins channel name, comparison sign, two spaces, set point and unit. The
    // number has as many decimals as A_KOMMA asks for, here one, and carries the device's decimal
    // sign.
    EXPECT_EQ(std::u16string(upper.GetOnText()), u"Boiler >  " + DeviceNumber(u"80.5") + u" bar");
    EXPECT_EQ(std::u16string(upper.GetOffText()), u"Boiler cooled");

    CLimit& lower = Limit(8);
    EXPECT_EQ(lower.GetType(), CLimit::kLower);
    EXPECT_NEAR(lower.GetHysteresis(), 2.5, 1e-9);
    EXPECT_EQ(lower.GetRelay(), -1);
    EXPECT_EQ(lower.GetEventLog(), 0);
    EXPECT_EQ(lower.KeepsRelayUntilConfirmed(), 0);  // nothing to confirm
    // The OFF text describes the way back, so its sign is the reverse of the limit's own: a lower
    // limit at 10.0 ends when the value is above it.
    EXPECT_EQ(std::u16string(lower.GetOffText()), u"Boiler >  " + DeviceNumber(u"10.0") + u" bar");

    EXPECT_DOUBLE_EQ(Limit(9).GetSetPoint(), 1234.5);
    EXPECT_EQ(std::u16string(Limit(9).GetOnText()), u"Boiler >  " + DeviceNumber(u"1234.5") + u" m3");
    EXPECT_EQ(Limit(10).GetTimeSpan(), 10);
    EXPECT_EQ(Limit(11).GetTimeSpan(), 60);
}

TEST_F(MeasMgrSetup, LimitOnADigitalOrMathChannelAndWithoutAChannel) {
    // Channel 45 is digital channel 5: its name and unit, range 0 to 0.
    setup.SetText("D_CHNAME", 4, u"Pump");
    setup.SetText("D_DIM", 4, u"h");
    setup.SetU16("D_KOMMA", 4, 0);
    // The operating time changes how a counter limit is printed. The 3725 seconds of limit 1 read
    // as 1h02:05, with a space but no unit behind them. Limit 0 watches the same channel with an
    // ordinary upper limit and still prints "1 h".
    setup.SetU16("D_SIGNAL", 4, TDigitalChannelSetup::kOperatingTime);
    setup.SetU16("GW_CH", 0, 45);
    setup.SetU16("GW_TYPE", 0, CLimit::kUpper);
    setup.SetNumber("GW_ANLG", 0, 1.0);
    setup.SetU16("GWHYSTER", 0, 0);
    setup.SetNumber("GW_HYPRZ", 0, 10.0);
    setup.SetU16("GW_CH", 1, 45);
    setup.SetU16("GW_TYPE", 1, CLimit::kAnalysis1);
    setup.SetNumber("GW_DIG", 1, 3725.0);  // an operating time: shown as a duration
    // Channel 56 is math channel 2; operating time as its result.
    setup.SetText("M_CHNAME", 1, u"Sum");
    setup.SetText("M_DIM", 1, u"kW");
    setup.SetText("M_I_DIM", 1, u"kWh");
    setup.SetU16("M_KOMMA", 1, 0);
    setup.SetNumber("M_ZOOM_L", 1, 0.0);
    setup.SetNumber("M_ZOOM_H", 1, 50.0);
    setup.SetU16("GW_CH", 2, 56);
    setup.SetU16("GW_TYPE", 2, CLimit::kLower);
    setup.SetNumber("GW_ANLG", 2, 20.0);
    setup.SetU16("GWHYSTER", 2, 0);
    setup.SetNumber("GW_HYPRZ", 2, 10.0);
    setup.SetU16("GW_CH", 3, 56);
    setup.SetU16("GW_TYPE", 3, CLimit::kAnalysis1);
    setup.SetNumber("GW_DIG", 3, 3725.0);
    setup.SetU16("M_RESULT", 1, 3);
    // No channel (0) and a number beyond the channels: the limit is off.
    for (int l : {4, 5}) {
        // Both limits get a type and a relay, and an ON text as well, so the checks show that a
        // limit without a channel drops its other settings too. Otherwise a limit that can never
        // be evaluated would still claim a relay.
        setup.SetU16("GW_CH", static_cast<std::uint16_t>(l), l == 4 ? 0 : 63);
        setup.SetU16("GW_TYPE", static_cast<std::uint16_t>(l), CLimit::kUpper);
        setup.SetU16("GW_RELAY", static_cast<std::uint16_t>(l), 2);
        setup.SetText("GW_TXT1", static_cast<std::uint16_t>(l), u"Never");
    }
    Apply();

    EXPECT_EQ(Limit(0).GetItsIChannel(), engine->GetChannel(45));
    EXPECT_EQ(Limit(0).GetItsIChannel(), engine->GetDigitalChannel(4));
    // The digital channel's range is 0 to 0, so 10 % of it is 0. On the math channel the zoom
    // range of 0 to 50 serves as the range, and the same 10 % gives 5.
    EXPECT_EQ(Limit(0).GetHysteresis(), 0.0);
    EXPECT_EQ(std::u16string(Limit(0).GetOnText()), u"Pump >  1 h");
    EXPECT_EQ(std::u16string(Limit(1).GetOnText()), u"Pump >  1h02:05 ");
    EXPECT_EQ(Limit(2).GetItsIChannel(), engine->GetMathChannel(1));
    EXPECT_NEAR(Limit(2).GetHysteresis(), 5.0, 1e-9);
    EXPECT_EQ(std::u16string(Limit(2).GetOnText()), u"Sum <  20 kW");
    EXPECT_EQ(std::u16string(Limit(3).GetOnText()), u"Sum >  1h02:05 ");
    for (int l : {4, 5}) {
        EXPECT_EQ(Limit(l).GetType(), CLimit::kOff) << l;
        EXPECT_EQ(Limit(l).GetItsIChannel(), nullptr) << l;
        EXPECT_EQ(Limit(l).GetRelay(), -1) << l;
        EXPECT_EQ(std::u16string(Limit(l).GetOnText()), u"") << l;
    }
}

TEST_F(MeasMgrSetup, RelayModesAndCollectiveFlags) {
    setup.SetU16("R_MODE", 2, 1);
    setup.SetU16("R_SAMMEL", 5, 1);
    Apply();
    CRelais* relais = engine->GetRelais();
    ASSERT_NE(relais, nullptr);
    EXPECT_EQ(relais->GetRelayMode(2), 1u);
    EXPECT_EQ(relais->GetRelayMode(3), 0u);
    // Two users in one cycle: a collective relay stays on when one wants it.
    for (std::uint8_t r : {4, 5}) {
        // Relay states build up between two clears, so each pass starts from off. The wish for on
        // comes first and the wish for off second: an ordinary relay follows the last caller and
        // ends at 0, while collective relay 5 keeps the 1.
        relais->ClearRelays();
        relais->SwitchRelay(r, 1);
        relais->SwitchRelay(r, 0);
        EXPECT_EQ(relais->GetRelay(r), r == 5 ? 1 : 0) << int{r};
    }
}

TEST_F(MeasMgrSetup, CurrentOutputFields) {
    // Math channel 1 computes 50; output 0 follows it on 0 to 100.
    setup.SetU16("M_FKT", 0, 1);
    setup.SetAnsi("M_FORMEL", 0, "50");
    const struct {
        const char* what;
        std::uint16_t signal;
        double start, end;
        std::int16_t filter;
        std::uint16_t namur, error;
        double errorValue, uist, usoll, oist, osoll;
        // The current expected from the card after one cycle. At 4-20 mA, 50 on 0 to 100 gives 4 +
        // 16 * 0.5 = 12. With the 0.9 s filter the first 0.1 s cycle covers a tenth of the way,
        // 1.2. On 100 to 200 the value lies half a range below the start, so 4 - 8 = -4. The
        // correction lifts 50 to 60, which gives 4 + 16 * 0.6 = 13.6.
        float driven;
    } cases[] = {
        {"4-20 mA", 1, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 12.0f},
        {"0-20 mA", 2, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f},
        {"filter 0.9 s from 0 mA", 1, 0, 100, 9, 0, 0, 0, 0, 0, 0, 0, 1.2f},
        {"below the range", 1, 100, 200, 0, 0, 0, 0, 0, 0, 0, 0, -4.0f},
        {"NAMUR holds it at 3.8 mA", 1, 100, 200, 0, 1, 0, 0, 0, 0, 0, 0, 3.8f},
        {"correction 0->10, 100->110", 1, 0, 100, 0, 0, 0, 0, 0, 10, 100, 110, 13.6f},
        {"a range of zero drives the error value", 1, 5, 5, 0, 0, COutput::kErrorValue, 3.6, 0, 0, 0, 0, 3.6f},
        {"21 mA on a fault", 1, 5, 5, 0, 0, COutput::kHighAlarm, 3.6, 0, 0, 0, 0, 21.0f},
    };
    for (const auto& k : cases) {
        setup.SetU16("AOSIGNAL", 0, k.signal);
        setup.SetU16("AO_CH", 0, 55);
        setup.SetNumber("AO_START", 0, k.start);
        setup.SetNumber("AO_END", 0, k.end);
        setup.SetU16("AOFILTER", 0, static_cast<std::uint16_t>(k.filter));
        setup.SetU16("AO_NAMUR", 0, k.namur);
        setup.SetU16("AO_ERROR", 0, k.error);
        setup.SetNumber("AOEVALUE", 0, k.errorValue);
        setup.SetNumber("AO_UIST", 0, k.uist);
        setup.SetNumber("AO_USOLL", 0, k.usoll);
        setup.SetNumber("AO_OIST", 0, k.oist);
        setup.SetNumber("AO_OSOLL", 0, k.osoll);
        Apply();
        // None of the cases expects -1, so an output that is not driven in this cycle cannot pass
        // with the current left by the case before.
        cards.outputCurrent[0] = -1.0f;
        RunCycle();
        EXPECT_NEAR(cards.outputCurrent[0], k.driven, 1e-4) << k.what;
    }
    // Output 1 was never given a signal, and setting up output 0 must not have touched it.
    EXPECT_EQ(engine->GetOutput(1)->GetSignal(), COutput::kOff);
    setup.SetU16("AOSIGNAL", 1, 4);  // no such signal: the output is not set up
    Apply();
    EXPECT_EQ(engine->GetOutput(1)->GetSignal(), COutput::kOff);
}

TEST_F(MeasMgrSetup, PulseOutputFields) {
    // Digital channel 1 counts 3 pulses of weight 1 a cycle; output 1 gives a
    // pulse for every 1.5, each 10 ms wide.
    setup.SetU16("D_FKT", 0, TDigitalChannelSetup::kPulseCounter);
    setup.SetU16("D_FACTM", 0, 0);
    setup.SetNumber("D_IMPULS", 0, 1.0);
    setup.SetU16("AOSIGNAL", 1, COutput::kPulses);
    setup.SetU16("AO_CH", 1, 41);
    setup.SetNumber("AO_IWERT", 1, 1.5);
    setup.SetU16("AOIWIDTH", 1, 0);
    setup.SetNumber("AOIVALUE", 1, 10.0);
    Apply();
    EXPECT_EQ(engine->GetOutput(1)->GetSignal(), COutput::kPulses);
    for (int i = 0; i < 3; ++i) {
        // The card delivers a running count, not the pulses of one cycle. Readings of 0, 3 and 6
        // make a difference of 3 in each cycle after the first.
        cards.digitalCount[0] = static_cast<std::uint16_t>(3 * i);
        RunCycle();
    }
    // The last cycle adds 3, which holds two portions of 1.5 and leaves nothing in the
    // accumulator. Width and period are in microseconds: 10 ms is 10000, and the two pulses share
    // 95000, so they start 47500 apart and fit within the 100 ms cycle.
    EXPECT_EQ(cards.lastPulses[1].count, 2);
    EXPECT_EQ(cards.lastPulses[1].width, 10000u);
    EXPECT_EQ(cards.lastPulses[1].period, 95000u / 2);
    EXPECT_NEAR(engine->GetOutput(1)->GetPulseAccumulator(), 0.0, 1e-9);
}

TEST_F(MeasMgrSetup, TemperatureUnitMemoryWarningAndTheRelaysMedia) {
    FakeStorageSysMgr storage;
    FakeFileSystem internal, sd, usb;
    FakeMessageList messages;
    for (IFileSystem* medium :
         {static_cast<IFileSystem*>(&internal), static_cast<IFileSystem*>(&sd), static_cast<IFileSystem*>(&usb)}) {
        storage.itsIFileSystem.Add(medium);
    }
    // The storage manager has to be linked before InitRelations, which hands its media on to the
    // relays. They keep the order in which they were added, so index 1 is the SD card, the medium
    // whose fill level is changed below.
    manager->StoreItsIStorageSysMgr(&storage);
    manager->InitRelations();
    EXPECT_EQ(manager->GetItsIRelais(), engine->GetRelais());
    EXPECT_EQ(engine->GetRelais()->GetItsIFileSystem(1), &sd);

    setup.SetU16("TEMP_DIM", 0, 2);
    setup.SetU16("MEM_WARN", 0, 50);
    setup.SetU16("RLY_FULL", 0, 3);
    Apply();
    EXPECT_EQ(engine->GetTemperatureUnit(), 2u);
    sd.usedPercent = 60;
    // The fill level is looked at during a measuring cycle, not when the setup is applied. At 60 %
    // used against a level of 50 the cycle switches relay 3, index 2, and sends one message.
    RunCycle();
    EXPECT_EQ(engine->GetRelais()->GetRelay(2), 1);
    EXPECT_EQ(messages.ReceivedCount(), 1u);

    // A negative level (the signed byte 0xFF) never warns; no relay (0) is none.
    setup.SetU16("MEM_WARN", 0, 0xFF);
    setup.SetU16("RLY_FULL", 0, 0);
    Apply();
    // A full card would exceed any level from 0 to 99, so relays that stay off show that the
    // warning itself is disabled.
    sd.usedPercent = 100;
    RunCycle();
    for (std::uint8_t r = 0; r < 12; ++r) EXPECT_EQ(engine->GetRelais()->GetRelay(r), 0) << int{r};
    // The storage fake is local to this test, while the manager belongs to the fixture and
    // outlives it. Without the unlinking the manager would keep a pointer to a destroyed object.
    manager->StoreItsIStorageSysMgr(nullptr);
}

// The setup handlers reach the engine while the manager has linked it, and
// never after the manager is gone.
TEST_F(MeasMgrSetup, RegistersItsMeasurementWithTheSetupHandlers) {
    // Clearing the link first makes sure that the pointer found afterwards was set by
    // InitRelations and not earlier.
    vt::params::SetHandlerMeasurement(nullptr);
    manager->InitRelations();
    EXPECT_EQ(vt::params::HandlerMeasurement(), static_cast<IMeasurement*>(engine));
    // Ending the manager has to clear the link again, since a setup handler called later would
    // otherwise use a stale measurement pointer.
    DropManager();
    EXPECT_EQ(vt::params::HandlerMeasurement(), nullptr);
}

}  // namespace
}  // namespace meastest

// The setup record reaches every analog and math channel, analysis,
// linearisation table and signal group of the engine.

#include <string>

#include "MeasMgrSupport.hpp"
#include "firmware/measurement/CLinearisation.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/storage/CGroupStorage.hpp"

namespace meastest {
namespace {

class MeasMgrSetup : public ManagerFixture {
 protected:
  void Apply() {
    manager->ApplyChannelSetup(1);
    Pump();
  }
  const TAnalogChannelSetup& Analog(int c) { return *engine->GetAnalogChannel(static_cast<std::uint16_t>(c))->GetSetupBlock(); }
  const TMathChannelSetup& Math(int c) { return engine->GetMathChannel(static_cast<std::uint16_t>(c))->GetSetup(); }
};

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
  setup.SetU16("A_FILTER", c, 25);
  setup.SetU16("A_KOMMA", c, 3);
  setup.SetU16("A_TREF", c, 0x0101);
  setup.SetNumber("A_TMPREF", c, 21.5);
  setup.SetNumber("RWTOFFST", c, 1.25);
  setup.SetU16("A_CONTYP", c, 2);
  setup.SetU16("A_NAMUR", c, 1);
  setup.SetU16("A_RELERR", c, 3);
  setup.SetU16("A_ERROR", c, 7);
  setup.SetNumber("A_EVALUE", c, 42.0);
  setup.SetU16("A_RELMSG", c, 1);
  setup.SetText("A_CHNAME", c, u"Boiler");
  setup.SetNumber("A_IMPULS", c, 0.5);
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
  EXPECT_FLOAT_EQ(s.namurThreshold[0], 3.6f);
  EXPECT_FLOAT_EQ(s.namurThreshold[3], 21.0f);
  EXPECT_EQ(s.errorRelay, 2);
  EXPECT_EQ(s.errorBehaviour, 7u);
  EXPECT_FLOAT_EQ(s.freeValue, 42.0f);
  EXPECT_EQ(s.saveEvent, 1);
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
  setup.SetU16("M_RELAY", 0, 0);
  setup.SetText("M_CHNAME", 0, u"Sum");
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
  EXPECT_EQ(s.saveEvent, 1);
  EXPECT_EQ(s.totalizerTimeBase, 1u);
  EXPECT_DOUBLE_EQ(s.totalizerFactor, 2.0);
  EXPECT_EQ(std::u16string(Math(1).highToLowText), u"Pump: H->L");
  EXPECT_EQ(Math(1).totalizerTimeBase, 0u);
}

TEST_F(MeasMgrSetup, AnalysesLinearisationAndSimulation) {
  setup.SetU16("ANALYSE1", 0, 17);
  setup.SetU16("ANALYSE4", 0, 1);
  const std::uint16_t sync[2] = {6, 30};
  setup.SetBytes("SYNCTIME", 0, sync, sizeof sync);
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
  EXPECT_EQ(engine->GetAnalogChannel(3)->GetItsCLinearisation(), nullptr);
  EXPECT_EQ(engine->IsSimulation(), 1);
  EXPECT_EQ(engine->GetAnalogChannel(0)->IsSimulating(), 1);
  EXPECT_EQ(engine->GetAnalogChannel(19)->IsSimulating(), 1);
  EXPECT_EQ(engine->GetAnalogChannel(20)->IsSimulating(), 0);

  setup.SetU16("SER_MODE", 0, 2);
  Apply();
  EXPECT_EQ(engine->IsSimulation(), 0);
  EXPECT_EQ(engine->GetAnalogChannel(0)->IsSimulating(), 0);
}

TEST_F(MeasMgrSetup, GroupsPassEachChannelOnceForItsFirstValueSlot) {
  // Group 2: blue and red both show analog channel 3 as instantaneous value,
  // black a totalizer, green everything, violet a repeated channel as
  // average, cyan a math channel.
  const struct {
    const char* channel;
    const char* mode;
    std::uint16_t number, kind;
  } slots[] = {{"GRPBLUE", "GRP_S1MD", 3, 1},  {"GRPBLACK", "GRP_S2MD", 7, 9},  {"GRPRED", "GRP_S3MD", 3, 1},
               {"GRPGREEN", "GRP_S4MD", 8, 11}, {"GRPVIOLT", "GRP_S5MD", 8, 4}, {"GRPORANG", "GRP_S6MD", 9, 0},
               {"GRPCYAN", "GRP_S7MD", 55, 2}, {"GRPBRWN", "GRP_S8MD", 0, 1}};
  for (const auto& s : slots) {
    setup.SetU16(s.channel, 2, s.number);
    setup.SetU16(s.mode, 2, s.kind);
  }
  setup.SetU16("GRP_STD", 2, 10);
  Apply();
  vt::storage::CGroupStorage* group = engine->GetGroupStorage(2);
  auto channel = [&](std::uint16_t number) -> vt::storage::IGroupChannel* { return engine->GetChannel(number); };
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
  EXPECT_EQ(Analog(0).rateMultiplier, 0);
  EXPECT_EQ(Math(0).formula[200], 0);
}

}  // namespace
}  // namespace meastest

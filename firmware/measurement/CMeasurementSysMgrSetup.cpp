// ApplyChannelSetup: the applied setup record, read by parameter name and
// instance, becomes the setup of the engine's channels, analyses,
// linearisation tables and signal groups.

#include <algorithm>
#include <string_view>

#include "firmware/core/Events.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/SourceIfFirstUse.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/CMeasurementSysMgr.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/measurement/TAnalogChannelSetup.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

using namespace meas;

namespace {

constexpr std::size_t kEventTextUnits = 40;
constexpr std::uint16_t kTextOpenCircuitId = 48;
constexpr std::uint16_t kTextOverrangeId = 49;
constexpr std::uint16_t kTextUnderRangeId = 50;
constexpr std::uint16_t kTextInvalidValueId = 51;
constexpr std::int32_t kRateMultiplier[] = {0, 1, 60, 3600, 86400};
constexpr std::uint32_t kMathTypeCode = 11;

constexpr std::string_view kSlotChannel[8] = {"GRPBLUE",  "GRPBLACK", "GRPRED",  "GRPGREEN",
                                              "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
constexpr std::string_view kSlotMode[8] = {"GRP_S1MD", "GRP_S2MD", "GRP_S3MD", "GRP_S4MD",
                                           "GRP_S5MD", "GRP_S6MD", "GRP_S7MD", "GRP_S8MD"};
constexpr std::string_view kAnalysisMode[4] = {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"};

// "L_VALX01" ... "L_VALX32" and "L_VALY01" ... "L_VALY32".
struct PointNames {
  char x[32][9];
  char y[32][9];
  constexpr PointNames() : x{}, y{} {
    for (int k = 0; k < 32; ++k) {
      const char name[] = {'L', '_', 'V', 'A', 'L', 'X', static_cast<char>('0' + (k + 1) / 10),
                           static_cast<char>('0' + (k + 1) % 10), 0};
      for (int i = 0; i < 9; ++i) x[k][i] = y[k][i] = name[i];
      y[k][5] = 'Y';
    }
  }
};
constexpr PointNames kPointNames;

// Appends text to out (capacity units with the terminator) after its
// current length; the result stays terminated.
void Append(char16_t* out, std::size_t capacity, std::u16string_view text) {
  std::size_t n = 0;
  while (n + 1 < capacity && out[n] != 0) ++n;
  for (char16_t unit : text) {
    if (n + 1 >= capacity) break;
    out[n++] = unit;
  }
  out[n] = 0;
}

// name + ": " + suffix, cut to 40 units.
void NameWith(const SetupRecordAccess& setup, std::string_view nameParam, std::uint16_t channel,
              std::u16string_view suffix, char16_t (&out)[kEventTextUnits + 1]) {
  setup.CopyText(nameParam, channel, out, std::size(out));
  Append(out, std::size(out), u": ");
  Append(out, std::size(out), suffix);
}

// The event text of the setup, or name + ": " + suffix when it is empty.
void EventText(const SetupRecordAccess& setup, std::string_view textParam, std::string_view nameParam,
               std::uint16_t channel, std::u16string_view suffix, char16_t (&out)[kEventTextUnits + 1]) {
  if (setup.CopyText(textParam, channel, out, std::size(out)) == 0) NameWith(setup, nameParam, channel, suffix, out);
}

float F32(const SetupRecordAccess& setup, std::string_view name, std::uint16_t i) {
  return static_cast<float>(setup.Number(name, i));
}

}  // namespace

void CMeasurementSysMgr::ApplyAnalogChannels() {
  const SetupRecordAccess setup(static_cast<std::uint8_t*>(GetPVar()));
  const vt::params::Language language =
      vt::params::DisplayLanguage(formatRecord != nullptr ? formatRecord->logLanguage : vt::params::kEnglish);
  for (std::uint16_t c = 0; c < kAnalogChannels; ++c) {
    TAnalogChannelSetup s;
    s.signalType = setup.Unsigned("A_SIGNAL", c);
    s.rangeType = setup.Unsigned("A_SIGRNG", c);
    s.typeCode = 11;
    s.typeCode2 = 11;
    s.storageMode = setup.Unsigned("A_MODE", c);
    s.rangeStart = F32(setup, "A_SCAL_L", c);
    s.rangeEnd = F32(setup, "A_SCAL_H", c);
    s.corr1Measured = F32(setup, "A_OFF_L1", c);
    s.corr2Measured = F32(setup, "A_OFF_H1", c);
    s.corr1Wanted = F32(setup, "A_OFF_L2", c);
    s.corr2Wanted = F32(setup, "A_OFF_H2", c);
    s.correctionOn = (s.corr2Wanted == s.corr2Measured && s.corr1Wanted == s.corr1Measured) ? 0 : 1;
    s.filterTime = static_cast<float>(setup.Signed("A_FILTER", c) * 0.1);
    s.decimals = static_cast<std::uint16_t>(setup.Unsigned("A_KOMMA", c));
    s.comparisonPoint = static_cast<std::uint8_t>(setup.Unsigned("A_TREF", c) & 0xFF);
    s.comparisonTemperature = F32(setup, "A_TMPREF", c);
    s.lineResistance = F32(setup, "RWTOFFST", c);
    s.connection = static_cast<std::uint16_t>(setup.Unsigned("A_CONTYP", c));
    s.namur = setup.Unsigned("A_NAMUR", c) == 1 ? 1 : 0;
    s.errorRelay = static_cast<std::int16_t>(setup.Unsigned("A_RELERR", c) - 1);
    s.errorBehaviour = setup.Unsigned("A_ERROR", c);
    s.freeValue = F32(setup, "A_EVALUE", c);
    s.saveEvent = setup.Unsigned("A_RELMSG", c) == 1 ? 1 : 0;
    NameWith(setup, "A_CHNAME", c, vt::params::GuiText(language, kTextOpenCircuitId), s.eventText[kTextOpenCircuit]);
    NameWith(setup, "A_CHNAME", c, vt::params::GuiText(language, kTextUnderRangeId), s.eventText[kTextUnderRange]);
    NameWith(setup, "A_CHNAME", c, vt::params::GuiText(language, kTextOverrangeId), s.eventText[kTextOverrange]);
    NameWith(setup, "A_CHNAME", c, vt::params::GuiText(language, kTextInvalidValueId),
             s.eventText[kTextInvalidValue]);
    if (s.signalType != 0 && setup.Unsigned("A_INTEGR", c) != 0) {
      s.totalizerTimeBase = setup.Unsigned("A_I_BASE", c) + 1;
      s.totalizerThreshold = F32(setup, "A_I_SCHW", c);
      s.totalizerFactor = setup.Number("A_I_FACT", c);
    }
    s.pulseWeight = static_cast<double>(F32(setup, "A_IMPULS", c));
    const std::uint32_t base = setup.Unsigned("A_ZBASIS", c);
    s.rateMultiplier = base < std::size(kRateMultiplier) ? kRateMultiplier[base] : 0;
    s.lowerFrequency = F32(setup, "A_FRQ_L", c);
    s.upperFrequency = F32(setup, "A_FRQ_H", c);
    cMeasurement->SetupAnalogChannel(c, &s);
  }
}

void CMeasurementSysMgr::ApplyDigitalChannels() {
  // The digital channels take their setup here once the engine builds them.
}

void CMeasurementSysMgr::ApplyMathChannels() {
  const SetupRecordAccess setup(static_cast<std::uint8_t*>(GetPVar()));
  for (std::uint16_t c = 0; c < kMathChannels; ++c) {
    TMathChannelSetup s;
    s.on = setup.Unsigned("M_FKT", c) != 0 ? 1 : 0;
    s.rateIndex1 = kMathTypeCode;
    s.rateIndex2 = kMathTypeCode;
    s.storageMode = setup.Unsigned("M_MODE", c);
    s.zoomStart = F32(setup, "M_ZOOM_L", c);
    s.zoomEnd = F32(setup, "M_ZOOM_H", c);
    s.resultType = setup.Unsigned("M_RESULT", c);
    const std::string_view formula = setup.Ansi("M_FORMEL", c);
    const std::size_t length = std::min<std::size_t>(formula.size(), 200);
    std::copy_n(formula.data(), length, s.formula);
    s.formula[length] = 0;
    s.errorRelay = static_cast<std::int16_t>(setup.Unsigned("M_RELERR", c) - 1);
    s.errorBehaviour = setup.Unsigned("M_ERROR", c);
    s.freeValue = F32(setup, "M_EVALUE", c);
    EventText(setup, "M_LH", "M_CHNAME", c, u"L->H", s.lowToHighText);
    EventText(setup, "M_HL", "M_CHNAME", c, u"H->L", s.highToLowText);
    s.saveEvent = setup.Unsigned("M_STOREM", c) != 0 ? 1 : 0;
    s.messageSetting = static_cast<std::uint16_t>(setup.Unsigned("M_SHWMSG", c));
    s.stateRelay = static_cast<std::uint16_t>(setup.Unsigned("M_RELAY", c) - 1);
    if (setup.Unsigned("M_INTEGR", c) != 0) {
      s.totalizerTimeBase = setup.Unsigned("M_I_BASE", c) + 1;
      s.totalizerThreshold = F32(setup, "M_I_SCHW", c);
      s.totalizerFactor = setup.Number("M_I_FACT", c);
    }
    cMeasurement->SetupMathChannel(c, &s);
  }
}

void CMeasurementSysMgr::ApplyAnalyses(std::uint8_t restart) {
  const SetupRecordAccess setup(static_cast<std::uint8_t*>(GetPVar()));
  TAnalysisSettings settings;
  for (int a = 0; a < 4; ++a) settings.mode[a] = setup.Unsigned(kAnalysisMode[a], 0);
  setup.Time("SYNCTIME", 0, settings.syncHour, settings.syncMinute);
  settings.firstDayOfWeek = static_cast<std::uint8_t>(setup.Unsigned("WEEK_BEG", 0) & 0xFF);
  cMeasurement->SetAnalysisModes(settings, restart);
}

void CMeasurementSysMgr::ApplyLinearisation() {
  const SetupRecordAccess setup(static_cast<std::uint8_t*>(GetPVar()));
  for (std::uint16_t t = 0; t < kLinearisationTables; ++t) {
    TLinearisationTable table{};
    table.on = setup.Unsigned("L_LINEAR", t) != 0 ? 1 : 0;
    table.count = static_cast<std::uint16_t>(setup.Unsigned("L_COUNT", t));
    for (int k = 0; k < 32; ++k) {
      table.x[k] = F32(setup, kPointNames.x[k], t);
      table.y[k] = F32(setup, kPointNames.y[k], t);
    }
    cMeasurement->SetLinearisation(t, &table);
  }
}

void CMeasurementSysMgr::ApplyGroups() {
  const SetupRecordAccess setup(static_cast<std::uint8_t*>(GetPVar()));
  for (std::uint16_t g = 0; g < kGroups; ++g) {
    std::uint16_t numbers[8] = {};
    for (std::uint16_t s = 0; s < 8; ++s) {
      const auto channel = static_cast<std::uint16_t>(setup.Unsigned(kSlotChannel[s], g));
      const auto mode = static_cast<std::uint16_t>(setup.Unsigned(kSlotMode[s], g));
      numbers[s] = SourceIfFirstUse(setup, g, s, channel, mode);
    }
    cMeasurement->SetupGroup(g, static_cast<std::int16_t>(setup.Unsigned("GRP_STD", g)),
                             static_cast<std::int16_t>(setup.Unsigned("GRP_ALRM", g)), numbers);
  }
}

void CMeasurementSysMgr::ApplyChannelSetup(std::uint8_t restart) {
  if (cMeasurement != nullptr && GetPVar() != nullptr) {
    const SetupRecordAccess setup(static_cast<std::uint8_t*>(GetPVar()));
    ApplyAnalogChannels();
    ApplyDigitalChannels();
    cMeasurement->ResetFormulaConstants();
    ApplyMathChannels();
    ApplyAnalyses(restart);
    // Limits, relays, outputs, the temperature unit and the memory warning
    // take their setup here once the engine builds them.
    ApplyLinearisation();
    ApplyGroups();
    cMeasurement->SetSimulation(setup.Unsigned("SER_MODE", 0) == 1 ? 1 : 0);
  }
  if (cMeasurement != nullptr) cMeasurement->Init(restart);
  if (restart == 0) ReportReadyForStart();
}

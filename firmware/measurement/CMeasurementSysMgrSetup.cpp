// ApplyChannelSetup: the applied setup record, read by parameter name and
// instance, becomes the setup of the engine's channels, analyses, limits,
// relays, linearisation tables, outputs and signal groups.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "firmware/core/Events.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/SourceIfFirstUse.hpp"
#include "firmware/measurement/CLimit.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/CMeasurementSysMgr.hpp"
#include "firmware/measurement/COutput.hpp"
#include "firmware/measurement/CRelais.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/measurement/TAnalogChannelSetup.hpp"
#include "firmware/measurement/TDigitalChannelSetup.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"

using namespace meas;

namespace {

// Length in UTF-16 units without the terminator; the event text buffers are declared one unit
// longer.
constexpr std::size_t kEventTextUnits = 40;
constexpr std::uint16_t kTextOpenCircuitId = 48;
constexpr std::uint16_t kTextOverrangeId = 49;
constexpr std::uint16_t kTextUnderRangeId = 50;
constexpr std::uint16_t kTextInvalidValueId = 51;
// Indexed by the A_ZBASIS code, so the order of the entries is part of the setup format: code 2
// gives 60, code 4 gives 86400. Codes past the end get 0 where the table is used.
constexpr std::int32_t kRateMultiplier[] = {0, 1, 60, 3600, 86400};
constexpr std::uint32_t kMathTypeCode = 11;
constexpr std::uint32_t kOperatingTimeResult = 3;  // math result kind "operating time"
// Channel numbers in the setup are one-based and run through the three kinds in a row: 1 to 40
// analog, 41 to 54 digital, 55 and up math. Subtracting the first number of a kind gives the
// zero-based instance for the record, for example 43 - 41 = digital instance 2.
constexpr std::uint16_t kFirstDigitalNumber = 41;
constexpr std::uint16_t kFirstMathNumber = 55;
constexpr std::uint16_t kOutputs = 2;
constexpr std::size_t kNameUnits = 16;
constexpr std::size_t kUnitUnits = 6;

// The position in this table is the slot within a group. kSlotMode below has to keep the same
// order, because ApplyGroups reads both with one index.
constexpr std::string_view kSlotChannel[8] = {"GRPBLUE",  "GRPBLACK", "GRPRED",  "GRPGREEN",
                                              "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
constexpr std::string_view kSlotMode[8] = {"GRP_S1MD", "GRP_S2MD", "GRP_S3MD", "GRP_S4MD",
                                           "GRP_S5MD", "GRP_S6MD", "GRP_S7MD", "GRP_S8MD"};
constexpr std::string_view kAnalysisMode[4] = {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"};

// "L_VALX01" ... "L_VALX32" and "L_VALY01" ... "L_VALY32".
struct PointNames {
    // Eight characters and a terminator. The terminator is needed because the names are turned
    // into string_view without a length.
    char x[32][9];
    char y[32][9];
    // Builds both name sets at compile time. For k = 11 the digits are 12 / 10 = 1 and 12 % 10 =
    // 2, which gives "L_VALX12"; the y name is the same text with position 5 replaced.
    constexpr PointNames() : x{}, y{} {
        for (int k = 0; k < 32; ++k) {
            const char name[] = {'L',
                                 '_',
                                 'V',
                                 'A',
                                 'L',
                                 'X',
                                 static_cast<char>('0' + (k + 1) / 10),
                                 static_cast<char>('0' + (k + 1) % 10),
                                 0};
            for (int i = 0; i < 9; ++i) x[k][i] = y[k][i] = name[i];
            y[k][5] = 'Y';
        }
    }
};
constexpr PointNames kPointNames;

// Appends text to out (capacity units with the terminator) after its
// current length; the result stays terminated.
void Append(char16_t* out, std::size_t capacity, std::u16string_view text) {
    // Looks for the end of the present text but never past capacity - 1, so a full buffer without
    // a terminator is still handled. The capacity must be at least 1, since the terminator is
    // written in every case.
    std::size_t n = 0;
    while (n + 1 < capacity && out[n] != 0) ++n;
    for (char16_t unit : text) {
        // Keeps the last unit for the terminator: with a capacity of 41, at most 40 units of text
        // remain and the rest is dropped.
        if (n + 1 >= capacity) break;
        out[n++] = unit;
    }
    out[n] = 0;
}

// name + ": " + suffix, cut to 40 units.
void NameWith(const SetupRecordAccess& setup, std::string_view nameParam, std::uint16_t channel,
              std::u16string_view suffix, char16_t (&out)[kEventTextUnits + 1]) {
    // CopyText has to come first, as it fills the buffer that the two Append calls continue. The
    // suffix is what gets cut: after a name of 16 units and the separator, 22 units are left for
    // it.
    setup.CopyText(nameParam, channel, out, std::size(out));
    Append(out, std::size(out), u": ");
    Append(out, std::size(out), suffix);
}

// The event text of the setup, or name + ": " + suffix when it is empty.
void EventText(const SetupRecordAccess& setup, std::string_view textParam, std::string_view nameParam,
               std::uint16_t channel, std::u16string_view suffix, char16_t (&out)[kEventTextUnits + 1]) {
    // A result of 0 counts as an empty text; NameWith then fills the same buffer from its start.
    if (setup.CopyText(textParam, channel, out, std::size(out)) == 0) NameWith(setup, nameParam, channel, suffix, out);
}

// Narrows the number to float. Values that should not pass through float, such as the totalizer
// factors and GW_DIG, are read with Number directly.
float F32(const SetupRecordAccess& setup, std::string_view name, std::uint16_t i) {
    return static_cast<float>(setup.Number(name, i));
}

}  // namespace

// Reads the parameters of one channel after the other into a fresh record and hands it to the
// engine. As the record is new in each pass, a field that is not filled keeps its default and
// nothing carries over from the channel before.
void CMeasurementSysMgr::ApplyAnalogChannels(const SetupRecordAccess& setup) {
    // The fault texts are put together here in the language of the log, with English when no
    // format record is set. They follow a language change only when the setup is applied again.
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
        // The correction is switched on only if it would change something: measured 0 and 100 with
        // wanted 0 and 100 leaves it off, wanted 0 and 101 turns it on.
        s.correctionOn = (s.corr2Wanted == s.corr2Measured && s.corr1Wanted == s.corr1Measured) ? 0 : 1;
        // The record holds the filter time in tenths: 25 becomes 2.5.
        s.filterTime = static_cast<float>(setup.Signed("A_FILTER", c) * 0.1);
        s.decimals = static_cast<std::uint16_t>(setup.Unsigned("A_KOMMA", c));
        s.comparisonPoint = static_cast<std::uint8_t>(setup.Unsigned("A_TREF", c) & 0xFF);
        s.comparisonTemperature = F32(setup, "A_TMPREF", c);
        s.lineResistance = F32(setup, "RWTOFFST", c);
        s.connection = static_cast<std::uint16_t>(setup.Unsigned("A_CONTYP", c));
        s.namur = setup.Unsigned("A_NAMUR", c) == 1 ? 1 : 0;
        // The record counts relays from 1 and the engine from 0. Relay 1 becomes 0, and 0 wraps in
        // the unsigned subtraction and arrives as -1, which is no valid index.
        s.errorRelay = static_cast<std::int16_t>(setup.Unsigned("A_RELERR", c) - 1);
        s.errorBehaviour = setup.Unsigned("A_ERROR", c);
        s.freeValue = F32(setup, "A_EVALUE", c);
        s.saveEvent = setup.Unsigned("A_RELMSG", c) == 1 ? 1 : 0;
        // The four fault texts always consist of the channel name and a device text; unlike the
        // digital and math channels there is no text of the user's own to prefer. The kText
        // constants fix the place of each text in the array.
        NameWith(setup, "A_CHNAME", c, vt::params::GuiText(language, kTextOpenCircuitId),
                 s.eventText[kTextOpenCircuit]);
        NameWith(setup, "A_CHNAME", c, vt::params::GuiText(language, kTextUnderRangeId), s.eventText[kTextUnderRange]);
        NameWith(setup, "A_CHNAME", c, vt::params::GuiText(language, kTextOverrangeId), s.eventText[kTextOverrange]);
        NameWith(setup, "A_CHNAME", c, vt::params::GuiText(language, kTextInvalidValueId),
                 s.eventText[kTextInvalidValue]);
        // The totalizer fields are filled only for a channel that has a signal and has integration
        // turned on; otherwise they keep their defaults. The time base is shifted by one, so code
        // 0 of the record becomes 1.
        if (s.signalType != 0 && setup.Unsigned("A_INTEGR", c) != 0) {
            s.totalizerTimeBase = setup.Unsigned("A_I_BASE", c) + 1;
            s.totalizerThreshold = F32(setup, "A_I_SCHW", c);
            s.totalizerFactor = setup.Number("A_I_FACT", c);
        }
        s.pulseWeight = static_cast<double>(F32(setup, "A_IMPULS", c));
        const std::uint32_t base = setup.Unsigned("A_ZBASIS", c);
        // The code comes from the record, so it is checked before it is used as an index; 5 or
        // more gives a multiplier of 0.
        s.rateMultiplier = base < std::size(kRateMultiplier) ? kRateMultiplier[base] : 0;
        s.lowerFrequency = F32(setup, "A_FRQ_L", c);
        s.upperFrequency = F32(setup, "A_FRQ_H", c);
        cMeasurement->SetupAnalogChannel(c, &s);
    }
}

// Works like the analog pass, with a fresh record for each input. The event texts are the user's
// own if given, otherwise they are made from the name, for example "Pump: L->H".
void CMeasurementSysMgr::ApplyDigitalChannels(const SetupRecordAccess& setup) {
    for (std::uint16_t c = 0; c < kDigitalChannels; ++c) {
        TDigitalChannelSetup s;
        s.function = setup.Unsigned("D_FKT", c);
        s.typeCode = 11;
        s.typeCode2 = 11;
        const std::uint32_t per = setup.Unsigned("D_FACTM", c);
        const float weight = F32(setup, "D_IMPULS", c);
        // D_FACTM selects what the weight refers to: code 0 takes it as it is, code 1 divides it
        // by 3600 (7200 becomes 2), and other codes give a weight of 0.
        s.pulseWeight = per == 0 ? weight : per == 1 ? weight * (1.0f / 3600.0f) : 0.0f;
        s.decimals = static_cast<std::uint16_t>(setup.Unsigned("D_KOMMA", c));
        EventText(setup, "D_LH", "D_CHNAME", c, u"L->H", s.onText);
        EventText(setup, "D_HL", "D_CHNAME", c, u"H->L", s.offText);
        s.saveEvent = setup.Unsigned("D_STOREM", c) == 1 ? 1 : 0;
        s.message = static_cast<std::uint16_t>(setup.Unsigned("D_SHWMSG", c));
        // Only whether a duration is set matters here; values above 0 all become 1.
        s.recordDuration = setup.Unsigned("D_DAUER", c) > 0 ? 1 : 0;
        s.controlAction = setup.Unsigned("D_CTRL", c);
        s.group = static_cast<std::uint16_t>(setup.Unsigned("D_GROUP", c));
        // The same shift from one-based to zero-based as for relays: limit 3 becomes index 2, and
        // 0 becomes -1.
        s.limit = static_cast<std::int16_t>(setup.Unsigned("D_LIMIT", c) - 1);
        cMeasurement->SetupDigitalChannel(c, &s);
    }
}

// Hands each formula channel to the engine, which can refuse it. A refusal is reported and the
// loop goes on, so the other channels still get their new setup.
void CMeasurementSysMgr::ApplyMathChannels(const SetupRecordAccess& setup) {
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
        // The formula is cut to 200 characters. The terminator goes to position length, so the
        // field needs room for 201.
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
        // This field is unsigned, unlike errorRelay: relay 1 becomes 0, but relay 0 arrives as
        // 65535 and not as -1.
        s.stateRelay = static_cast<std::uint16_t>(setup.Unsigned("M_RELAY", c) - 1);
        if (setup.Unsigned("M_INTEGR", c) != 0) {
            s.totalizerTimeBase = setup.Unsigned("M_I_BASE", c) + 1;
            s.totalizerThreshold = F32(setup, "M_I_SCHW", c);
            s.totalizerFactor = setup.Number("M_I_FACT", c);
        }
        // The message carries the one-based channel number, as the setup counts.
        if (!cMeasurement->SetupMathChannel(c, &s)) ReportRefusedStep("math channel", c + 1);
    }
}

// These parameters exist once per device, so they are read with instance 0. The restart flag is
// passed on unchanged for the engine to act on.
void CMeasurementSysMgr::ApplyAnalyses(const SetupRecordAccess& setup, std::uint8_t restart) {
    TAnalysisSettings settings;
    for (int a = 0; a < 4; ++a) settings.mode[a] = setup.Unsigned(kAnalysisMode[a], 0);
    setup.Time("SYNCTIME", 0, settings.syncHour, settings.syncMinute);
    settings.firstDayOfWeek = static_cast<std::uint8_t>(setup.Unsigned("WEEK_BEG", 0) & 0xFF);
    cMeasurement->SetAnalysisModes(settings, restart);
}

// A limit watches the channel GW_CH names (1 to 62) and takes its name,
// unit, decimals and range for its default texts and percent hysteresis;
// without a channel it is set up switched off.
void CMeasurementSysMgr::ApplyLimits(const SetupRecordAccess& setup) {
    for (std::uint16_t l = 0; l < kLimits; ++l) {
        const auto number = static_cast<std::uint16_t>(setup.Unsigned("GW_CH", l));
        // The setup record only points to these four buffers, so they must live until SetupLimit
        // returns. Being declared inside the loop, they start empty for each limit, and no text of
        // the previous one can show up.
        char16_t offText[CLimit::kTextLength + 1] = {};
        char16_t onText[CLimit::kTextLength + 1] = {};
        char16_t name[kNameUnits + 1] = {};
        char16_t unit[kUnitUnits + 1] = {};
        TLimitSetup s;
        s.offText = offText;
        s.onText = onText;
        s.channelName = name;
        s.channelUnit = unit;
        // A limit without a valid channel is still handed over, with the defaults of TLimitSetup;
        // skipping the call would leave the limit of an earlier setup in force.
        if (number == 0 || number > kChannels) {
            cMeasurement->SetupLimit(l, s, 0);  // type 0, no relay, empty texts
            continue;
        }
        s.type = setup.Unsigned("GW_TYPE", l);
        s.setPoint = F32(setup, "GW_ANLG", l);
        s.counterSetPoint = setup.Number("GW_DIG", l);
        s.timeSpan = static_cast<std::uint16_t>(setup.Unsigned("GW_TIME", l));
        s.hysteresisKind = setup.Unsigned("GWHYSTER", l);
        s.hysteresis = F32(setup, "GW_HYABS", l);
        s.hysteresisPercent = F32(setup, "GW_HYPRZ", l);
        s.delaySeconds = static_cast<std::uint16_t>(setup.Signed("GW_DELAY", l));
        s.relayNumber = static_cast<std::uint8_t>(setup.Unsigned("GW_RELAY", l) & 0xFF);
        s.saveEvent = setup.Unsigned("GW_SMSG", l) == 1 ? 1 : 0;
        s.acknowledge = static_cast<std::uint16_t>(setup.Unsigned("GW_QMSG", l));
        setup.CopyText("GW_TXT0", l, offText, std::size(offText));
        setup.CopyText("GW_TXT1", l, onText, std::size(onText));
        s.alarmCycle = setup.Unsigned("GW_ACYC", l) == 1 ? 1 : 0;
        s.recordDuration = setup.Unsigned("GW_SAVED", l) == 1 ? 1 : 0;
        // Needs both the parameter and an acknowledgement setting of 1, so acknowledge has to be
        // filled before this line.
        s.relayAfterAcknowledge = setup.Unsigned("GW_ROFF", l) == 1 && s.acknowledge == 1 ? 1 : 0;
        // Limit types of the analysis kinds compare with the totalizer, so their texts need the
        // unit of the totalizer instead of the unit of the measured value.
        const bool onCounter = s.type >= CLimit::kAnalysis1 && s.type <= CLimit::kAnalysis4;
        // The number decides the parameter family. Numbers 1 to 40 are analog, so number 40 reads
        // instance 39 of the A_ parameters.
        if (number < kFirstDigitalNumber) {
            const auto c = static_cast<std::uint16_t>(number - 1);
            setup.CopyText("A_CHNAME", c, name, std::size(name));
            setup.CopyText(onCounter ? "A_I_DIM" : "A_DIM", c, unit, std::size(unit));
            s.decimals = static_cast<std::uint16_t>(setup.Unsigned("A_KOMMA", c));
            s.rangeStart = F32(setup, "A_SCAL_L", c);
            s.rangeEnd = F32(setup, "A_SCAL_H", c);
        } else if (number < kFirstMathNumber) {
            // Numbers 41 to 54 give digital instances 0 to 13. The range stays at its defaults,
            // because no range is read for a digital input.
            const auto c = static_cast<std::uint16_t>(number - kFirstDigitalNumber);
            setup.CopyText("D_CHNAME", c, name, std::size(name));
            setup.CopyText("D_DIM", c, unit, std::size(unit));
            s.decimals = static_cast<std::uint16_t>(setup.Unsigned("D_KOMMA", c));
            const std::uint32_t signal = setup.Unsigned("D_SIGNAL", c);
            // Set when the input counts operating time, alone or together with events; the value
            // of the limit is then a duration and not a plain number.
            s.durationFlag =
                signal == TDigitalChannelSetup::kOperatingTime || signal == TDigitalChannelSetup::kEventAndOperatingTime
                    ? 1
                    : 0;
        } else {
            // Number 55 is math instance 0. The zoom range takes the place of the scaling that an
            // analog channel has.
            const auto c = static_cast<std::uint16_t>(number - kFirstMathNumber);
            setup.CopyText("M_CHNAME", c, name, std::size(name));
            setup.CopyText(onCounter ? "M_I_DIM" : "M_DIM", c, unit, std::size(unit));
            s.decimals = static_cast<std::uint16_t>(setup.Unsigned("M_KOMMA", c));
            s.rangeStart = F32(setup, "M_ZOOM_L", c);
            s.rangeEnd = F32(setup, "M_ZOOM_H", c);
            s.durationFlag = setup.Unsigned("M_RESULT", c) == kOperatingTimeResult ? 1 : 0;
        }
        cMeasurement->SetupLimit(l, s, number);
    }
}

// The operating menu writes GW_ANLG, GW_TIME and GW_DIG back into the setup
// in force under the setup lock; they are read under it, and the engine
// takes them on its own thread (a limit keeps its state).
void CMeasurementSysMgr::TakeOverLimitLevels() {
    // Allocated before the lock is taken, so the lock is held only while the values are read.
    auto levels = std::make_unique<CMeasurement::TLimitLevels>();
    {
        auto lock = vt::params::LockSetup();
        // Reads the setup in force itself and not the copy in appliedSetup, since the menu writes
        // its changes there.
        const SetupRecordAccess setup(static_cast<std::uint8_t*>(GetPVar()));
        for (std::uint16_t l = 0; l < kLimits; ++l) {
            // The values of every limit are read, also of those without a channel, so the index in
            // the arrays is the limit number minus one.
            levels->level[l] = F32(setup, "GW_ANLG", l);
            levels->counterLevel[l] = setup.Number("GW_DIG", l);
            levels->span[l] = static_cast<std::uint16_t>(setup.Unsigned("GW_TIME", l));
        }
    }
    // Called after the inner block has released the setup lock, so no thread waits for that lock
    // while the engine takes the values.
    cMeasurement->QueueLimitLevels(*levels);
}

void CMeasurementSysMgr::ApplyRelays(const SetupRecordAccess& setup) {
    CRelais* relais = cMeasurement->GetRelais();
    // Without a relay object there is nothing to set up, and the remaining steps of
    // ApplyChannelSetup still run.
    if (relais == nullptr) return;
    for (int r = 0; r < kRelays; ++r) {
        const auto relay = static_cast<std::uint16_t>(r);
        const std::uint32_t mode = setup.Unsigned("R_MODE", relay);
        relais->SetupRelay(static_cast<std::uint8_t>(r), &mode, setup.Unsigned("R_SAMMEL", relay) == 1 ? 1 : 0);
    }
}

void CMeasurementSysMgr::ApplyOutputs(const SetupRecordAccess& setup) {
    for (std::uint16_t o = 0; o < kOutputs; ++o) {
        const std::uint32_t signal = setup.Unsigned("AOSIGNAL", o);
        const auto channel = static_cast<std::uint16_t>(setup.Unsigned("AO_CH", o));
        // Codes 0 to 2 take this way, so an output that is switched off is also passed on and can
        // be stopped. Code 3 takes the pulse branch, and a higher code calls neither.
        if (signal <= COutput::kCurrent0To20) {
            // AOFILTER is in tenths of a second, so 15 becomes 1.5 s. The channel is passed by its
            // number, not as an instance of one kind.
            cMeasurement->SetupOutput(o, signal, channel, F32(setup, "AO_START", o), F32(setup, "AO_END", o),
                                      static_cast<float>(setup.Signed("AOFILTER", o) * 0.1),
                                      setup.Unsigned("AO_NAMUR", o) != 0 ? 1 : 0,
                                      static_cast<std::uint16_t>(setup.Unsigned("AO_ERROR", o)),
                                      F32(setup, "AOEVALUE", o), F32(setup, "AO_UIST", o), F32(setup, "AO_USOLL", o),
                                      F32(setup, "AO_OIST", o), F32(setup, "AO_OSOLL", o));
        } else if (signal == COutput::kPulses) {
            cMeasurement->SetupPulseOutput(o, signal, channel, F32(setup, "AO_IWERT", o),
                                           static_cast<std::uint16_t>(setup.Unsigned("AOIWIDTH", o)),
                                           F32(setup, "AOIVALUE", o));
        }
    }
}

// The temperature unit, the batch count, and the memory warning: MEM_WARN
// is a signed byte.
void CMeasurementSysMgr::ApplyDeviceSettings(const SetupRecordAccess& setup) {
    cMeasurement->SetTemperatureUnit(setup.Unsigned("TEMP_DIM", 0));
    cMeasurement->SetBatchCount(setup.Unsigned("BATCOUNT", 0));
    // RLY_FULL is one-based like the other relay parameters: 0 becomes -1 and relay 1 becomes 0.
    cMeasurement->SetMemoryWarning(static_cast<std::uint16_t>(setup.Signed("MEM_WARN", 0)),
                                   static_cast<std::int16_t>(setup.Unsigned("RLY_FULL", 0) - 1));
}

void CMeasurementSysMgr::ApplyLinearisation(const SetupRecordAccess& setup) {
    for (std::uint16_t t = 0; t < kLinearisationTables; ++t) {
        // Cleared for each table, so no points of the table before remain in it.
        TLinearisationTable table{};
        table.on = setup.Unsigned("L_LINEAR", t) != 0 ? 1 : 0;
        table.count = static_cast<std::uint16_t>(setup.Unsigned("L_COUNT", t));
        // All 32 points are copied whatever L_COUNT says; the count goes along in the table. Point
        // k has the number k + 1 in the parameter names.
        for (int k = 0; k < 32; ++k) {
            table.x[k] = F32(setup, kPointNames.x[k], t);
            table.y[k] = F32(setup, kPointNames.y[k], t);
        }
        cMeasurement->SetLinearisation(t, &table);
    }
}

void CMeasurementSysMgr::ApplyGroups(const SetupRecordAccess& setup) {
    for (std::uint16_t g = 0; g < kGroups; ++g) {
        std::uint16_t numbers[8] = {};
        // A slot keeps its place: index s takes its channel and its mode from the same position of
        // the two name tables, and the result goes to numbers[s].
        for (std::uint16_t s = 0; s < 8; ++s) {
            const auto channel = static_cast<std::uint16_t>(setup.Unsigned(kSlotChannel[s], g));
            const auto mode = static_cast<std::uint16_t>(setup.Unsigned(kSlotMode[s], g));
            numbers[s] = SourceIfFirstUse(setup, g, s, channel, mode);
        }
        cMeasurement->SetupGroup(g, static_cast<std::int16_t>(setup.Unsigned("GRP_STD", g)),
                                 static_cast<std::int16_t>(setup.Unsigned("GRP_ALRM", g)), numbers);
    }
}

// The engine refuses a step only while it is not idle; the setup then goes
// on with the old values of that part, which must not pass unnoticed.
void CMeasurementSysMgr::ReportRefusedStep(const char* part, int number) {
    // Relaxed order is enough, because the counter stands alone and no other data is published
    // through it.
    refusedSetupSteps.fetch_add(1, std::memory_order_relaxed);
    char text[96];
    // snprintf cuts the text to the buffer and terminates it, so a long part name cannot write
    // past the end.
    std::snprintf(text, sizeof text, "Measurement setup: %s %d refused, the measurement was not idle", part, number);
    ErrorLogWrite(text);
}

// The setup in force is copied whole under the setup lock (taken before any
// of the measurement's own locks) and applied from the copy: a setup that
// the setup controller or a service command accepts meanwhile never reaches
// the channels half-copied; it comes into force with the next restart.
void CMeasurementSysMgr::ApplyChannelSetup(std::uint8_t restart) {
    // Without an engine or a setup record the whole transfer is left out; the steps after this
    // block still run as far as they can.
    if (cMeasurement != nullptr && GetPVar() != nullptr) {
        const std::size_t size = vt::params::SetupModule().recordSize;
        // The buffer is allocated only when the record size differs, normally on the first call.
        // Later calls reuse it, and the copy below overwrites all of it.
        if (appliedSetup.size() != size) appliedSetup.assign(size, 0);
        {
            // The lock covers only the copy. The steps that follow can take long without holding
            // up the menu or a service command.
            auto lock = vt::params::LockSetup();
            std::memcpy(appliedSetup.data(), GetPVar(), size);
        }
        const SetupRecordAccess setup(appliedSetup.data());
        ApplyAnalogChannels(setup);
        ApplyDigitalChannels(setup);
        // Done once before the formulas are handed over channel by channel. The step belongs to no
        // channel, so the message gets the number 0.
        if (!cMeasurement->ResetFormulaConstants()) ReportRefusedStep("formula constants", 0);
        ApplyMathChannels(setup);
        ApplyAnalyses(setup, restart);
        ApplyLimits(setup);
        ApplyRelays(setup);
        ApplyLinearisation(setup);
        ApplyOutputs(setup);
        ApplyDeviceSettings(setup);
        ApplyGroups(setup);
        cMeasurement->SetSimulation(setup.Unsigned("SER_MODE", 0) == 1 ? 1 : 0);
    }
    // Comes after all parts have been set up, so the engine initialises with the new values; it
    // also runs when there was no record to apply.
    if (cMeasurement != nullptr) cMeasurement->Init(restart);
    // Only a call with restart 0 reports readiness, and it does so even when there is no engine.
    if (restart == 0) ReportReadyForStart();
}

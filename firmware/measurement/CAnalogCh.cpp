/*
 * Each cycle starts in Measure, which reads the card or the simulation and leaves the corrected,
 * linearised result in current, status and quality. Process then publishes these working values,
 * or adds them to the totals or to one analysis, depending on its target. The totals and analysis
 * targets combine current with the published status and quality, so publishing has to come between
 * Measure and them, or a value is paired with the status of the cycle before. Interval statistics
 * are updated inside Measure and restarted by ResetInterval. SetSetup precomputes what the cycle
 * needs.
 */
#include "firmware/measurement/CAnalogCh.hpp"

#include <cmath>
#include <numbers>

#include "firmware/core/IOCardRecords.hpp"
#include "firmware/core/IRelais.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CLinearisation.hpp"
#include "firmware/measurement/MeasStatus.hpp"
#include "firmware/measurement/detail/ChannelValues.hpp"

using namespace meas;

namespace {

// SetSetup derives these three from signal types 5 to 7. They lie above the range types 1 to 35,
// so Measure and Process can separate the ordinary inputs, which have error substitution and event
// reports, with a plain comparison.
constexpr std::uint32_t kRangePulse = 36;
constexpr std::uint32_t kRangeFrequency = 37;
constexpr std::uint32_t kRangeFieldbus = 38;
constexpr std::uint32_t kEventClassDiagnostics = 6;

// Part of the totalizer's time unit that one 100 ms cycle covers.
constexpr double kCycleStep[] = {0.0, 0.1, 0.1 / 60, 0.1 / 3600, 0.1 / 86400};

// The card's state code (modulo 128) as a diagnostic code; 7 also means "do not count".
std::uint8_t CodeOfCardState(std::uint8_t state, bool& noCount) {
    // The modulo drops the top bit of the card's byte, so 131 is read as 3 and gives an overrange.
    switch (state % 128) {
        case 0:
            return kValid;
        case 1:
        case 4:
            return kOpenCircuit;
        case 2:
            return kUnderRange;
        case 3:
            return kOverrange;
        case 7:
            // The flag is set here but not cleared in the other cases, so the caller has to pass
            // it in as false.
            noCount = true;
            return kValid;
        default:
            return kInvalidValue;
    }
}

}  // namespace

VT_CONCRETE_LINK_END(I_HAL_Anybus, CAnalogCh, itsI_HAL_Anybus);

// The channel keeps pointers into the persistent block, which therefore has to outlive it. The
// record address follows from the index: channel 2 starts at 616 + 2 * 136 = 888.
CAnalogCh::CAnalogCh(std::uint16_t channelIndex, std::uint8_t* persistentBlock, CAnalysisData* analysisData)
    : FieldbusLink(this),
      index(channelIndex),
      record(persistentBlock + kRecordOffset + kRecordSize * channelIndex),
      itsCAnalysisData(analysisData) {
    publishedValue.Bind(record + kRecValue);
    publishedStatus.Bind(record + kRecStatus);
    for (int t = 0; t < 10; ++t) {
        tenthValue[t].Bind(record + kRecTenthValue + 4 * t);
        tenthStatus[t].Bind(record + kRecTenthStatus + t);
    }
    intervalMin.Bind(record + kRecMin);
    intervalMax.Bind(record + kRecMax);
    intervalAvg.Bind(record + kRecAvg);
    intervalSum.Bind(record + kRecSum);
    intervalCount.Bind(record + kRecCount);
    lastQuantity.Bind(record + kRecQuantity);
    totalCounter.Bind(record + kRecTotal);
    intervalStatus.Bind(record + kRecIntervalStatus);
    CAnalogCh::ReloadAnalysis();
}

// Attaches the shadows of counter A and its status to the entries that AnalysisEntry finds in the
// live set. Process adds to counter A only through these shadows, while it writes counter B
// straight into the entry.
void CAnalogCh::ReloadAnalysis() {
    BindAnalysisCounters(counterA, counterStatus, [this](std::uint16_t k) { return AnalysisEntry(k); });
}

CAnalogCh::~CAnalogCh() {
    record = nullptr;
    ClearLinks();
}

// Also usable outside the destructor. Afterwards AnalysisEntry returns null, so Process skips the
// analyses, and Measure treats the absent card link as an open circuit.
void CAnalogCh::ClearLinks() {
    itsI_HAL_Anybus.CleanUp();
    itsIRelais = nullptr;
    itsCAnalysisData = nullptr;
    itsCLinearisation = nullptr;
    itsI_HAL_IOCards = nullptr;
}

// Age 0 selects the live set. The result is null without a store, and also for a channel or
// analysis number the store does not have, so callers test it before use.
std::uint8_t* CAnalogCh::AnalysisEntry(std::uint16_t analysis) const {
    return itsCAnalysisData != nullptr ? itsCAnalysisData->GetAnalogEntry(index, static_cast<std::int16_t>(analysis), 0)
                                       : nullptr;
}

// A null block leaves the previous setup in force. The adjustments below change only the channel's
// own copy.
void CAnalogCh::SetSetup(const TAnalogChannelSetup* block) {
    if (block == nullptr) return;
    setup = *block;
    // Signal type 6, for example, becomes range type 37, frequency, whatever range type the setup
    // carried.
    if (setup.signalType >= 5 && setup.signalType <= 7) setup.rangeType = kRangePulse + (setup.signalType - 5);
    // Text buffers always end in a terminator, whatever the setup held.
    for (auto& text : setup.eventText) text[40] = 0;
    // Half the width of the range, used as amplitude and offset of the simulation: a range of 4 to
    // 20 gives 8.
    halfSpan = (setup.rangeEnd - setup.rangeStart) * 0.5f;
    // A time base of 5 or more would index past the end of kCycleStep. It is taken as 0, whose
    // step of 0.0 makes every counted quantity zero.
    const std::uint32_t base = setup.totalizerTimeBase < 5 ? setup.totalizerTimeBase : 0;
    cycleFactor = kCycleStep[base] * setup.totalizerFactor;
    on.store(setup.signalType != 0 ? 1 : 0, std::memory_order_relaxed);
    // The card gets its configuration only at this point, so the hardware flag and the card link
    // have to be set before SetSetup is called. Setting them later does not send it.
    if (hardwarePresent != 0 && itsI_HAL_IOCards != nullptr) {
        TAnalogInputConfig config{};
        config.rangeType = setup.rangeType;
        config.rangeStart = setup.rangeStart;
        config.rangeEnd = setup.rangeEnd;
        config.lowerFrequency = setup.lowerFrequency;
        config.upperFrequency = setup.upperFrequency;
        config.pulseWeight = static_cast<float>(setup.pulseWeight);
        config.filterTime = setup.filterTime;
        config.comparisonPoint = setup.comparisonPoint;
        config.comparisonTemperature = setup.comparisonTemperature;
        config.lineResistance = setup.lineResistance;
        config.connection = static_cast<std::uint8_t>(setup.connection);
        config.namur = setup.namur != 0 ? 1 : 0;
        itsI_HAL_IOCards->SetAnalogInputConfig(index, &config);
    }
}

void CAnalogCh::SetRunningCounter(double value) {
    SetRunningCounters([this](std::uint16_t k) { return AnalysisEntry(k); }, CAnalysisData::kEntryCounterB, value);
}

// Prepares a rotation by theta per cycle, starting at the point (0, halfSpan). One full turn takes
// 320 * (index + 1) cycles, so each channel swings at its own speed: 32 s for channel 0 at 100 ms
// per cycle. The amplitude is taken from halfSpan here, so SetSetup has to run first. Each call
// restarts the wave.
void CAnalogCh::SetSimulation(std::uint8_t simOn) {
    const double theta = (std::numbers::pi / 160.0) / (index + 1);
    simA = static_cast<float>(std::cos(-theta));
    simB = static_cast<float>(-std::sin(-theta));
    simC = -simB;
    simD = simA;
    simX = 0.0f;
    simY = halfSpan;
    simulation = simOn;
}

// One rotation step replaces a sine call per cycle. With a range of 4 to 20 on channel 0 the
// output starts near 12, reaches about 20 after 80 calls and later falls to about 4.
float CAnalogCh::NextSimulationValue() {
    // Both new coordinates need the old pair, so simX and simY are overwritten only after x and y
    // are computed. Otherwise the radius, and with it the amplitude, would drift.
    const float x = simX * simA + simY * simB;
    const float y = simX * simC + simY * simD;
    simX = x;
    simY = y;
    return x + halfSpan + setup.rangeStart;
}

void CAnalogCh::SwitchErrorRelay(std::uint8_t relayOn) {
    // Relay numbers outside 0 to 11 count as none.
    if (itsIRelais == nullptr || setup.errorRelay < 0 || setup.errorRelay >= kRelays) return;
    itsIRelais->SwitchRelay(static_cast<std::uint8_t>(setup.errorRelay), relayOn);
}

// Posts on a change of code only, so a lasting fault gives one event instead of ten per second. A
// return to valid posts nothing but is remembered, so the same fault is reported again when it
// comes back.
void CAnalogCh::ReportCode(std::uint8_t code) {
    if (code == lastCode) return;
    static const char16_t* const kCodes[] = {nullptr, u"F101", u"M102", u"M103", u"M104"};
    static const int kTexts[] = {0, kTextOpenCircuit, kTextOverrange, kTextUnderRange, kTextInvalidValue};
    // The code itself is the index into both tables, so their order has to match the numbering of
    // the diagnostic codes.
    if (code >= 1 && code <= 4) {
        PostEvent(0.0, 0, kEventClassDiagnostics, setup.eventText[kTexts[code]], nullptr, nullptr, 1, kCodes[code], 0);
    }
    lastCode = code;
}

// A channel that is off returns before anything is touched. Otherwise the result stays in the
// working members, and readers of the published value do not see it until Process runs with the
// publish target.
std::int32_t CAnalogCh::Measure(std::uint16_t /*index*/, std::uint64_t /*time*/, std::uint8_t tenth) {
    if (setup.signalType == 0) return -1;
    std::uint8_t code = kValid;
    // "Last valid value" holds the published value, which is already
    // corrected and linearised: those steps are not applied to it again.
    bool held = false;
    const std::uint32_t range = setup.rangeType;
    if (range >= 1 && range <= kRangeFrequency) {
        // The alarm bit is dropped once per second, at the first tenth, so an alarm set through
        // SetStatusBits lasts until the next second begins.
        if (tenth == 0) {
            intervalStatus.Set(intervalStatus.Get() & ~kAlarmBit);
            status &= ~kAlarmBit;
        }
        float raw = 0.0f;
        // A pulse input is read from the card even during simulation, since the sine wave stands
        // for a measured value and not for a quantity per cycle.
        if (simulation != 0 && range != kRangePulse) {
            raw = NextSimulationValue();
        } else {
            noCount = 0;
            bool skipCount = false;
            // Without a card link the state 4 is assumed, which CodeOfCardState turns into an open
            // circuit; raw stays 0.
            const std::uint8_t state = itsI_HAL_IOCards != nullptr ? itsI_HAL_IOCards->GetAnalogInput(index, &raw) : 4;
            code = CodeOfCardState(state, skipCount);
            if (skipCount) noCount = 1;
        }
        if (range == kRangeFrequency) {
            current = raw;
        } else if (range == kRangePulse) {
            // The quantity of this cycle is kept for Process to count, and the factor 10 turns it
            // into a rate per second. A reading of 3 with weight 0.5 gives a quantity of 1.5 and,
            // with a multiplier of 1, a rate of 15.
            const double quantity = static_cast<double>(raw) * setup.pulseWeight;
            lastQuantity.Set(quantity);
            current = static_cast<float>(setup.rateMultiplier * quantity * 10.0);
        } else if (code == kValid) {
            // A valid reading clears the whole quality, including bits that SetStatusBits added
            // since the last cycle.
            quality = 0;
            current = raw;
            SwitchErrorRelay(0);
        } else {
            // Only case 0 skips the later steps. The substitutes of the other cases pass through
            // correction and linearisation like a reading, so the published value can differ from
            // the configured one.
            switch (setup.errorBehaviour) {
                case 0:
                    current = publishedValue.Get();
                    quality = 1;
                    held = true;
                    break;
                case 1:
                    current = setup.rangeStart;
                    quality = 1;
                    break;
                case 2:
                    current = setup.rangeEnd;
                    quality = 1;
                    break;
                case 7:
                    current = setup.freeValue;
                    quality = 1;
                    break;
                case 6:
                    current = 0.0f;
                    quality = 2;
                    break;
                default:
                    current = 0.0f;
                    break;
            }
            SwitchErrorRelay(1);
        }
        // Pulse and frequency inputs post no diagnostic event. Their code still reaches the status
        // below.
        if (range <= 35) ReportCode(code);
        if (!held) input = current;
    } else {
        // Fieldbus and unknown range types read nothing: they keep their
        // input value, which is corrected and linearised like a new one (never
        // the result of the last cycle again).
        current = input;
    }

    if (setup.correctionOn != 0 && !held) {
        // Equal measured points would divide by zero, so the output is then that point, whatever
        // the reading.
        if (setup.corr2Measured == setup.corr1Measured) {
            current = setup.corr2Measured;
        } else {
            // The straight line through both calibration points. With measured 10 and 90 and
            // wanted 0 and 100, a reading of 30 gives 20 * 100 / 80 + 0 = 25.
            current = (current - setup.corr1Measured) * (setup.corr2Wanted - setup.corr1Wanted) /
                          (setup.corr2Measured - setup.corr1Measured) +
                      setup.corr1Wanted;
        }
    }
    // The table is applied after the correction, so its input points are corrected values.
    if (itsCLinearisation != nullptr && !held) current = itsCLinearisation->Evaluate(current);
    UpdateIntervalStatistics(code, quality, current);
    // Only the code bits are replaced. Limit and alarm bits set through SetStatusBits survive into
    // the next cycle.
    status = static_cast<std::uint8_t>((status & ~kCodeMask) | code);
    return 0;
}

void CAnalogCh::UpdateIntervalStatistics(std::uint8_t code, std::uint8_t q, float value) {
    // An invalid value changes neither the figures nor the status, so an interval without a single
    // usable value keeps the kInvalidValue that ResetInterval stored.
    if (q & kInvalid) return;
    AddToIntervalStatistics(intervalMin, intervalMax, intervalAvg, intervalSum, intervalCount, value);
    // Measure runs before publishing, so these limit bits come from the cycle published last. They
    // are only added here and thus collect over the interval.
    std::uint8_t s = static_cast<std::uint8_t>(intervalStatus.Get() | (publishedStatus.Get() & kLimitMask));
    // A valid value removes an earlier fault code, so the interval does not keep a record of every
    // fault.
    if (code == kValid) {
        s &= ~kCodeMask;
    } else if (code <= kInvalidValue && (s & 0xF8) != 0) {
        // This channel class applies a fault code only while limit or alarm bits are set.
        s = static_cast<std::uint8_t>((s & ~kCodeMask) | code);
    }
    intervalStatus.Set(s);
}

void CAnalogCh::Process(std::int16_t target, std::uint64_t time, std::uint8_t tenth) {
    if (setup.signalType == 0) return;
    if (target == kTargetPublish) {
        PublishCycle(publishedValue, publishedStatus, publishedQuality, tenthValue, tenthStatus, current, status,
                     quality, tenth);
        return;
    }
    const bool totals = target == kTargetTotals;
    // Any other target is ignored. Past this line a target that is not the totals is a valid index
    // into the four counters.
    if (!totals && (target < 0 || target > 3)) return;
    std::uint8_t* entry = totals ? nullptr : AnalysisEntry(static_cast<std::uint16_t>(target));
    if (!totals && entry == nullptr) return;
    const std::uint8_t pubStatus = publishedStatus.Get();

    // Nothing is counted for an invalid value. An entry still marked kInvalidValue takes over the
    // published code, so that it shows the actual reason for having no value.
    if (publishedQuality.load(std::memory_order_relaxed) & kInvalid) {
        if (!totals) {
            const std::uint8_t es = LoadField<std::uint8_t>(entry + CAnalysisData::kEntryStatus);
            if ((es & kCodeMask) == kInvalidValue) {
                StoreField<std::uint8_t>(entry + CAnalysisData::kEntryStatus,
                                         static_cast<std::uint8_t>((es & ~kCodeMask) | (pubStatus & kCodeMask)));
            }
        }
        return;
    }

    const float value = current;
    if (!totals) {
        AddToEntryStatistics(entry, value, time);
        std::uint8_t es = LoadField<std::uint8_t>(entry + CAnalysisData::kEntryStatus);
        // The code is replaced only while it is not zero. Once a valid value has brought it to 0,
        // later faults with a substitute value leave it there; limit bits are still collected
        // below.
        if (es & kCodeMask) es = static_cast<std::uint8_t>((es & ~kCodeMask) | pubStatus);
        es |= pubStatus & kLimitMask;
        StoreField(entry + CAnalysisData::kEntryStatus, es);
    }

    auto addToCounters = [&](double quantity) {
        // With the totals target there is no entry and target is not an index, so the counters
        // must not be touched.
        if (totals) return;
        counterA[target].Set(counterA[target].Get() + quantity);
        std::uint8_t* b = entry + CAnalysisData::kEntryCounterB;
        StoreField(b, LoadField<double>(b) + quantity);
    };
    const std::uint32_t range = setup.rangeType;
    if ((range >= 1 && range <= 35) || range == kRangeFrequency) {
        // The threshold is compared with the magnitude, so small values around zero are left out
        // in both directions. With a threshold of 0.5 a value of -0.4 is ignored, while -2 is
        // counted and lowers the counter.
        if (setup.totalizerTimeBase != 0 && std::fabs(value) > setup.totalizerThreshold && noCount == 0) {
            // With time base 2 and factor 1, a value of 30 per minute adds 30 * 0.1 / 60 = 0.05
            // per cycle, or 0.5 per second.
            const double quantity = value * cycleFactor;
            if (totals) {
                lastQuantity.Set(quantity);
                totalCounter.Set(totalCounter.Get() + quantity);
            } else {
                addToCounters(quantity);
            }
        } else {
            // Without this, readers of the last quantity would go on seeing the amount of an
            // earlier cycle.
            lastQuantity.Set(0.0);
        }
    } else if (range == kRangePulse) {
        // Measure has already worked out the pulse quantity, so no time factor applies. Each
        // target may run only once per Measure, or the same quantity is counted twice.
        if (totals) {
            totalCounter.Set(totalCounter.Get() + lastQuantity.Get());
        } else {
            addToCounters(lastQuantity.Get());
        }
    }
}

// Starts the entry anew and marks whether the channel takes part. Counter A and its status are
// cleared through their shadows, because Process and GetKindValue work on those. A number above 3
// is ignored.
void CAnalogCh::ResetAnalysis(std::uint16_t analysis) {
    std::uint8_t* entry = analysis < 4 ? AnalysisEntry(analysis) : nullptr;
    if (entry == nullptr) return;
    StoreField<std::uint8_t>(entry + CAnalysisData::kEntryActive, setup.signalType != 0 ? 1 : 0);
    ClearEntryStatistics(entry);
    counterA[analysis].Set(0.0);
    counterStatus[analysis].Set(0);
}

// Refreshes only the active flag and keeps the collected statistics, unlike ResetAnalysis.
void CAnalogCh::PrepareAnalysis(std::uint16_t analysis) {
    std::uint8_t* entry = analysis < 4 ? AnalysisEntry(analysis) : nullptr;
    if (entry != nullptr) StoreField<std::uint8_t>(entry + CAnalysisData::kEntryActive, setup.signalType != 0 ? 1 : 0);
}

void CAnalogCh::GetValue(double* value, std::uint16_t* statusWord) {
    if (!IsOn()) {
        *value = 0.0;
        *statusWord = kInvalidValue;
        return;
    }
    *value = publishedValue.Get();
    *statusWord = StatusWord();
}

// The status does not always belong to the kind: minimum, maximum and average come with the
// published status, the last quantity with the interval status, and the total with 0.
void CAnalogCh::GetKindValue(std::uint32_t kind, double* value, std::uint16_t* statusWord) {
    switch (kind) {
        case kKindCurrent:
            *value = publishedValue.Get();
            *statusWord = StatusWord();
            return;
        case kKindIntervalMin:
            *value = intervalMin.Get();
            *statusWord = StatusWord();
            return;
        case kKindIntervalMax:
            *value = intervalMax.Get();
            *statusWord = StatusWord();
            return;
        case kKindIntervalAvg:
            *value = intervalAvg.Get();
            *statusWord = StatusWord();
            return;
        case kKindTotal:
            *value = totalCounter.Get();
            *statusWord = 0;
            return;
        case kKindLastQuantity:
            *value = lastQuantity.Get();
            *statusWord = intervalStatus.Get();
            return;
        default:
            break;
    }
    if (kind >= kKindAnalysis1 && kind <= kKindAnalysis4) {
        *value = counterA[kind - kKindAnalysis1].Get();
        *statusWord = counterStatus[kind - kKindAnalysis1].Get();
        return;
    }
    *value = 0.0;
    *statusWord = kind == kKindNone ? kInvalidValue : 0;
}

std::uint16_t CAnalogCh::GetKindStatus(std::uint32_t kind) {
    if ((kind >= kKindCurrent && kind <= kKindIntervalAvg) || kind == kKindTotal || kind == kKindLastQuantity) {
        return StatusWord();
    }
    if (kind >= kKindAnalysis1 && kind <= kKindAnalysis4) return counterStatus[kind - kKindAnalysis1].Get();
    return 0;
}

// The mask is laid out like StatusWord, with the status in the low byte and the quality in the
// high byte: 0x0201 sets status bit 0 and quality bit 1.
void CAnalogCh::SetStatusBits(std::uint32_t kind, std::uint16_t mask) {
    const auto low = static_cast<std::uint8_t>(mask);
    const auto high = static_cast<std::uint8_t>(mask >> 8);
    if (kind == kKindCurrent || kind == kKindTotal || kind == kKindLastQuantity) {
        // These are working values and show up for readers only after the next publish. The
        // interval kinds below change the published quality at once, atomically because other
        // threads read it.
        status |= low;
        quality |= high;
    } else if (kind >= kKindIntervalMin && kind <= kKindIntervalAvg) {
        intervalStatus.Set(intervalStatus.Get() | low);
        publishedQuality.fetch_or(high, std::memory_order_relaxed);
    } else if (kind >= kKindAnalysis1 && kind <= kKindAnalysis4) {
        counterStatus[kind - kKindAnalysis1].Set(counterStatus[kind - kKindAnalysis1].Get() | low);
    }
}

void CAnalogCh::ClearStatusBits(std::uint32_t kind, std::uint16_t mask) {
    // Inverted first, so that the AND keeps all other bits: a mask of 0x0010 gives 0xEF for the
    // status and 0xFF for the quality.
    const auto low = static_cast<std::uint8_t>(~mask);
    const auto high = static_cast<std::uint8_t>(~(mask >> 8));
    if (kind == kKindCurrent || kind == kKindTotal || kind == kKindLastQuantity) {
        status &= low;
        quality &= high;
    } else if (kind >= kKindIntervalMin && kind <= kKindIntervalAvg) {
        intervalStatus.Set(intervalStatus.Get() & low);
        publishedQuality.fetch_and(high, std::memory_order_relaxed);
    } else if (kind >= kKindAnalysis1 && kind <= kKindAnalysis4) {
        counterStatus[kind - kKindAnalysis1].Set(counterStatus[kind - kKindAnalysis1].Get() & low);
    }
}

void CAnalogCh::GetStorageValues(double* first, double* second, std::uint16_t* statusWord) {
    // When no values are picked for the storage mode, the status word is not written, so the
    // caller has to preset it.
    if (!PickStorageValues(setup.storageMode, publishedValue.Get(), intervalAvg.Get(), intervalMin.Get(),
                           intervalMax.Get(), lastQuantity.Get(), first, second)) {
        return;
    }
    *statusWord = intervalStatus.Get();
}

void CAnalogCh::GetTenthValue(std::uint8_t tenth, float* value, std::uint16_t* statusWord) {
    ReadTenth(tenthValue, tenthStatus, tenth, value, statusWord);
}

void CAnalogCh::ResetInterval() {
    // The extremes start the wrong way round, beyond ordinary measured values, so that the first
    // one can replace both. Until then readers get these start values along with kInvalidValue as
    // the interval status.
    intervalMax.Set(-1e12f);
    intervalMin.Set(1e12f);
    intervalCount.Set(0);
    intervalSum.Set(0.0);
    intervalAvg.Set(0.0f);
    intervalStatus.Set(kInvalidValue);
    SetResetPending(0);
}

// Writes only the published side; the working values of Measure stay as they are. Error behaviour
// 0 takes its held value from here if the next reading fails.
void CAnalogCh::SetValue(double value, std::uint16_t statusWord) {
    publishedValue.Set(static_cast<float>(value));
    publishedStatus.Set(static_cast<std::uint8_t>(statusWord));
    publishedQuality.store(static_cast<std::uint8_t>(statusWord >> 8), std::memory_order_relaxed);
}

// All kinds except the analyses store their status in the one interval status, so after several
// restores the last call decides it.
void CAnalogCh::RestoreKindValue(std::uint32_t kind, double value, std::uint8_t s) {
    const auto v = static_cast<float>(value);
    switch (kind) {
        case kKindCurrent:
            publishedValue.Set(v);
            intervalStatus.Set(s);
            return;
        case kKindIntervalMin:
            intervalMin.Set(v);
            intervalStatus.Set(s);
            return;
        case kKindIntervalMax:
            intervalMax.Set(v);
            intervalStatus.Set(s);
            return;
        case kKindIntervalAvg:
            intervalAvg.Set(v);
            intervalStatus.Set(s);
            return;
        case kKindTotal:
            // Totals keep the full double. As a float, a counter of 16777217 would already lose
            // its last unit.
            totalCounter.Set(value);
            intervalStatus.Set(s);
            return;
        case kKindLastQuantity:
            lastQuantity.Set(value);
            intervalStatus.Set(s);
            return;
        default:
            break;
    }
    if (kind >= kKindAnalysis1 && kind <= kKindAnalysis4) {
        counterA[kind - kKindAnalysis1].Set(value);
        counterStatus[kind - kKindAnalysis1].Set(s);
    }
}

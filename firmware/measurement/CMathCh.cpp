// Math channel: setup, the cycle's calculation, publication, statistics,
// analyses and totals.

#include "firmware/measurement/CMathCh.hpp"

#include <cmath>
#include <iterator>
#include <string_view>

#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IRelais.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/MeasStatus.hpp"
#include "firmware/measurement/detail/ChannelValues.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

using namespace meas;

namespace {

constexpr std::uint32_t kEventClassState = 2;
constexpr std::uint32_t kMessageClassState = 3;
// GUI text of each formula error code 0 to 26; codes 18 and 8, 21 and 17
// share their texts.
constexpr std::uint16_t kFormulaErrorText[27] = {328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338, 339, 340, 341,
                                                 342, 343, 344, 345, 336, 346, 347, 345, 348, 349, 350, 351, 352};
// Share of the time unit that one 0.1 s cycle covers: index 1 per second, 2 per minute, 3 per
// hour, 4 per day; index 0 adds nothing. A value of 36 at index 3 with factor 1 adds 36 × 0.1 /
// 3600 = 0.001 per cycle.
constexpr double kTotalizerStep[5] = {0.0, 0.1, 0.1 / 60, 0.1 / 3600, 0.1 / 86400};

}  // namespace

// The stored fields live in this channel's slice of the persistent block, so the block must
// outlive the channel. Their places come from TMathValueRecord; reordering that struct changes
// where stored values are looked for.
CMathCh::CMathCh(std::uint16_t channelIndex, std::uint8_t* persistentBlock, CAnalysisData* analysisData,
                 const vt::params::ModuleFormat* format)
    : record(persistentBlock + kRecordOffset + kRecordSize * channelIndex),
      index(channelIndex),
      formatBlock(format),
      itsCAnalysisData(analysisData) {
    using R = TMathValueRecord;
    publishedValue.Bind(record + offsetof(R, publishedValue));
    publishedStatus.Bind(record + offsetof(R, publishedStatus));
    stateLatch.Bind(record + offsetof(R, stateLatch));
    // Values lie 4 bytes apart and status bytes 1 apart, so tick 3 sits at offsets 12 and 3 within
    // the two arrays.
    for (int t = 0; t < 10; ++t) {
        tickValue[t].Bind(record + offsetof(R, tickValue) + 4 * t);
        tickStatus[t].Bind(record + offsetof(R, tickStatus) + t);
    }
    minimum.Bind(record + offsetof(R, minimum));
    maximum.Bind(record + offsetof(R, maximum));
    average.Bind(record + offsetof(R, average));
    sum.Bind(record + offsetof(R, sum));
    count.Bind(record + offsetof(R, count));
    lastQuantity.Bind(record + offsetof(R, lastQuantity));
    totalCounter.Bind(record + offsetof(R, totalCounter));
    intervalStatus.Bind(record + offsetof(R, intervalStatus));
    // Needs index and itsCAnalysisData, which the initialiser list has set by now, because Entry
    // reads both.
    CMathCh::ReloadAnalysis();
}

// Passes Entry as the lookup, so a channel without analysis data offers null instead of an
// address.
void CMathCh::ReloadAnalysis() {
    BindAnalysisCounters(counterA, counterStatus, [this](std::uint16_t k) { return Entry(k); });
}

// The formula has to be released before ClearLinks, which sets the parser pointer to null.
CMathCh::~CMathCh() {
    if (itsIFormelParser != nullptr) itsIFormelParser->Release(formula);
    ClearLinks();
}

// Drops the pointers without releasing the formula. Afterwards Calculate keeps its preset error,
// SwitchRelay does nothing and Entry returns null.
void CMathCh::ClearLinks() {
    itsIFormelParser = nullptr;
    itsIRelais = nullptr;
    itsCAnalysisData = nullptr;
}

// Takes a copy of the setup, then swaps the compiled formula: the old one is released before the
// new one is compiled. A null pointer changes nothing, and a channel that is off stops before
// compiling.
void CMathCh::SetSetup(const TMathChannelSetup* newSetup) {
    if (newSetup == nullptr) return;
    setup = *newSetup;
    // These texts are passed on without a length, so the last element of each is forced to zero
    // whatever the caller filled in.
    setup.formula[sizeof setup.formula - 1] = '\0';
    setup.lowToHighText[40] = 0;
    setup.highToLowText[40] = 0;
    on.store(setup.on != 0 ? 1 : 0, std::memory_order_relaxed);
    if (itsIFormelParser == nullptr) return;
    itsIFormelParser->Release(formula);
    if (!IsOn()) return;

    itsIFormelParser->RaiseTotalSelector(static_cast<std::int32_t>(setup.resultType));
    // Quantity that a value of 1 adds per cycle. A time base outside the table gives 0 instead of
    // reading past its end; base 2 with factor 60 gives 0.1 / 60 × 60 = 0.1.
    cycleFactor = setup.totalizerTimeBase < 5 ? kTotalizerStep[setup.totalizerTimeBase] * setup.totalizerFactor : 0.0;
    std::uint16_t length = 0;
    std::int16_t errorPosition = -1;
    formula = itsIFormelParser->Compile(setup.formula, "", length, errorPosition);
    const std::uint16_t error = itsIFormelParser->GetError();
    // A message appears only when nothing was compiled and an error is set; an error code beside a
    // non-zero length is passed over.
    if (length == 0 && error != 0) {
        // Codes past the end of the table take the entry of code 17, so code 30 shows text 345.
        const std::uint16_t textId = kFormulaErrorText[error > 26 ? 17 : error];
        const vt::params::Language language = formatBlock != nullptr
                                                  ? vt::params::DisplayLanguage(vt::format::Load(formatBlock->language))
                                                  : vt::params::kEnglish;
        const std::u16string_view deviceText = vt::params::GuiText(language, textId);
        // string_view::copy writes no terminator. The zero-filled buffer and the limit of 127
        // characters leave one in place, and a longer text is cut.
        char16_t text[128] = {};
        deviceText.copy(text, std::size(text) - 1);
        PostDisplayMessage(0.0, 0, 1, 120, text, -1, 0, nullptr);
    }
}

void CMathCh::SwitchRelay(std::int32_t relay, std::uint8_t relayOn) {
    // Relay numbers outside 0 to 11 count as none.
    if (itsIRelais == nullptr || relay < 0 || relay >= kRelays) return;
    itsIRelais->SwitchRelay(static_cast<std::uint8_t>(relay), relayOn);
}

// Evaluates the formula into currentValue, statusByte and quality; readers of the published value
// see the result after Process has run with kTargetPublish. Returns -1 for a channel that is off,
// otherwise 0, even when the formula failed.
std::int32_t CMathCh::Calculate(std::uint16_t, std::uint64_t, std::uint8_t tick) {
    if (!IsOn()) return -1;
    lastTick = tick;
    // The alarm bit is dropped here at tick 0 alone, so this step leaves a bit set at tick 3
    // standing through ticks 4 to 9.
    if (tick == 0) {
        intervalStatus.Set(intervalStatus.Get() & ~kAlarmBit);
        statusByte &= static_cast<std::uint8_t>(~kAlarmBit);
    }

    // Preset to an error so that a channel without a parser ends up invalid rather than as a valid
    // 0.0.
    std::uint16_t error = CFormelParser::kErrEmptyFunction;
    double value = 0.0;
    if (itsIFormelParser != nullptr) value = itsIFormelParser->EvaluateForChannel(formula, index, &error);
    const std::uint8_t code = error == 0                               ? kValid
                              : error == CFormelParser::kErrSubstitute ? kFromSubstitute
                                                                       : kInvalidValue;

    // Only the code bits are renewed each cycle; the other bits, such as those from SetStatusBits,
    // carry over.
    statusByte &= static_cast<std::uint8_t>(~kCodeMask);
    if (code == kValid) {
        currentValue = value;
        quality = kMeasured;
    } else if (code == kFromSubstitute) {
        currentValue = value;
        quality = kSubstitute;
        statusByte |= kFromSubstitute;
    } else {
        // A failed formula still yields a number. Apart from behaviour 6 it is marked as a
        // substitute, and UpdateIntervalStatistics tests the quality, not the code, to decide
        // whether the number is counted.
        quality = kSubstitute;
        switch (setup.errorBehaviour) {
            case 0:
                // Publishing follows the calculation, so this is still the previous cycle's value,
                // and a lasting error keeps holding it.
                currentValue = publishedValue.Get();
                break;
            case 1:
                currentValue = setup.zoomStart;
                break;
            case 2:
                currentValue = setup.zoomEnd;
                break;
            case 7:
                currentValue = setup.freeValue;
                break;
            case 6:
                // An invalid value: consumers read the quality; the number is 0.0,
                // as for the analog channel.
                currentValue = 0.0;
                quality = kInvalid;
                break;
            default:
                currentValue = 0.0;
                break;
        }
        // Set for each behaviour, so the status shows the failure even when the number looks
        // plausible.
        statusByte |= kInvalidValue;
    }

    // Remembers a high state until ResetInterval, so that a pulse shorter than the storage
    // interval still reaches GetStorageValues.
    if (setup.resultType == kState && currentValue > 0.5) stateLatch.Set(1);
    // Runs before this cycle is published, so the limit bits merged there come from the previous
    // publication.
    UpdateIntervalStatistics(code, quality, static_cast<float>(currentValue));
    // Switched in both directions on each call: the relay drops again with the first result that
    // is not invalid. A result from a substitute does not raise it.
    SwitchRelay(setup.errorRelay, code == kInvalidValue ? 1 : 0);

    // Failed or substituted results leave lastValue and the state relay alone. The sequence 1,
    // error, 1 therefore reports nothing, while 0, error, 1 reports one change to high.
    if (setup.resultType == kState && code == kValid) {
        const bool high = currentValue >= 0.5;
        if (high && lastValue < 0.5) ReportStateChange(setup.lowToHighText);
        if (!high && lastValue >= 0.5) ReportStateChange(setup.highToLowText);
        if (setup.stateRelay < kRelays) SwitchRelay(setup.stateRelay, high ? 1 : 0);
        lastValue = currentValue;
    }
    return 0;
}

void CMathCh::ReportStateChange(const char16_t* text) {
    if (setup.saveEvent != 0) PostEvent(0.0, 0, kEventClassState, text, nullptr, nullptr, 0, nullptr, 0);
    if (setup.messageSetting != 0) PostDisplayMessage(0.0, kMessageClassState, 1, 0, text, -1, 1, nullptr);
}

// Folds one cycle into the running interval. An invalid quality leaves the interval as it is, its
// status included.
void CMathCh::UpdateIntervalStatistics(std::uint8_t code, std::uint8_t valueQuality, float value) {
    if ((valueQuality & kInvalid) != 0) return;
    AddToIntervalStatistics(minimum, maximum, average, sum, count, value);
    // Limit bits are merged with OR, so a brief violation remains visible in the interval after
    // the limit has recovered.
    std::uint8_t s = static_cast<std::uint8_t>(intervalStatus.Get() | (publishedStatus.Get() & kLimitMask));
    // One valid value clears the interval's code, and an error code is accepted only while a code
    // is still present. After a reset, the sequence error, valid, error thus ends without an error
    // code.
    if (code == kValid) {
        s &= static_cast<std::uint8_t>(~kCodeMask);
    } else if (code >= kOpenCircuit && code <= kInvalidValue && (s & kCodeMask) != 0) {
        s = static_cast<std::uint8_t>((s & ~kCodeMask) | code);
    }
    intervalStatus.Set(s);
}

// Quality goes into the high byte and status into the low byte: quality 0x02 and status 0x10 give
// 0x0210.
std::uint16_t CMathCh::PublishedWord() const {
    return static_cast<std::uint16_t>(publishedQuality.load(std::memory_order_relaxed) << 8 | publishedStatus.Get());
}

// The interval has no quality of its own; the last published one is combined with the interval's
// status.
std::uint16_t CMathCh::IntervalWord() const {
    return static_cast<std::uint16_t>(publishedQuality.load(std::memory_order_relaxed) << 8 | intervalStatus.Get());
}

// Null means no analysis data or a number above 3, so callers must test the result before using
// it.
std::uint8_t* CMathCh::Entry(std::uint16_t analysis) const {
    if (itsCAnalysisData == nullptr || analysis > 3) return nullptr;
    return itsCAnalysisData->GetMathEntry(index, static_cast<std::int16_t>(analysis), 0);
}

// Carries out one step of the cycle, chosen by target: publication, the totals, or analysis 0 to
// 3. Publication has to come first, because the other steps read the published value and status.
void CMathCh::Process(std::int16_t target, std::uint64_t time, std::uint8_t tenth) {
    if (!IsOn()) return;
    if (target == kTargetPublish) {
        PublishCycle(publishedValue, publishedStatus, publishedQuality, tickValue, tickStatus, currentValue, statusByte,
                     quality, tenth);
        return;
    }
    if (target < kTargetTotals || target > 3) return;
    const bool totals = target == kTargetTotals;
    std::uint8_t* entry = totals ? nullptr : Entry(static_cast<std::uint16_t>(target));
    if (!totals && entry == nullptr) return;
    const double published = publishedValue.Get();
    using E = CAnalysisData;
    // The entry is null for the totals, so only the analysis branches may call this.
    auto addToCounterB = [&](double quantity) {
        std::uint8_t* b = entry + E::kEntryCounterB;
        StoreField(b, LoadField<double>(b) + quantity);
    };

    switch (setup.resultType) {
        case kInstantaneous:
            if ((publishedQuality.load(std::memory_order_relaxed) & kInvalid) == 0) {
                if (entry != nullptr) {
                    AddToEntryStatistics(entry, published, time);
                    const std::uint8_t es = LoadField<std::uint8_t>(entry + E::kEntryStatus);
                    // A usable cycle clears the entry's code, while limit bits pile up over the
                    // whole analysis.
                    StoreField<std::uint8_t>(
                        entry + E::kEntryStatus,
                        static_cast<std::uint8_t>((es & ~kCodeMask) | (publishedStatus.Get() & kLimitMask)));
                }
                // The magnitude is compared but the signed value is added. With a threshold of
                // 0.5, a value of -2 lowers the total, while 0.3 is ignored and noise around zero
                // cannot creep in.
                if (setup.totalizerTimeBase != 0 && std::abs(published) > setup.totalizerThreshold) {
                    if (totals) {
                        lastQuantity.Set(published * cycleFactor);
                        totalCounter.Set(totalCounter.Get() + lastQuantity.Get());
                    } else {
                        counterA[target].Set(counterA[target].Get() + currentValue * cycleFactor);
                        addToCounterB(currentValue * cycleFactor);
                    }
                }
            } else if (entry != nullptr) {
                const std::uint8_t es = LoadField<std::uint8_t>(entry + E::kEntryStatus);
                // An invalid cycle may write its code only while the entry still carries
                // kInvalidValue; once a usable cycle has cleared that, later failures leave the
                // status alone.
                if ((es & kCodeMask) == kInvalidValue) {
                    StoreField<std::uint8_t>(
                        entry + E::kEntryStatus,
                        static_cast<std::uint8_t>((es & ~kCodeMask) | (publishedStatus.Get() & kCodeMask)));
                }
            }
            break;
        case kCounter:
            // The published value is itself the quantity of this cycle, so it is added without
            // cycleFactor or threshold.
            if (totals) {
                totalCounter.Set(totalCounter.Get() + published);
                lastQuantity.Set(published);
            } else {
                counterA[target].Set(counterA[target].Get() + published);
                StoreField(entry + E::kEntryCounterB, published);
            }
            break;
        case kOperatingTime:
            // Counts 0.1 s for each cycle with a non-zero value: 25 such cycles add 2.5 s.
            if (totals) {
                if (published == 0.0) {
                    lastQuantity.Set(0.0);
                } else {
                    totalCounter.Set(totalCounter.Get() + 0.1);
                    lastQuantity.Set(0.1);
                }
            } else {
                // Set whether or not time was counted, so the bit does not tell if the value was
                // non-zero; ResetAnalysis clears it.
                counterStatus[target].Set(counterStatus[target].Get() | kAlarmBit);
                if (published != 0.0) {
                    counterA[target].Set(counterA[target].Get() + 0.1);
                    addToCounterB(0.1);
                }
            }
            break;
        default:  // State: nothing
            break;
    }
}

void CMathCh::GetValue(double* value, std::uint16_t* status) {
    // A channel that is off reports invalid instead of the value left in the persistent record.
    if (!IsOn()) {
        *value = 0.0;
        *status = kInvalidValue;
        return;
    }
    *value = publishedValue.Get();
    *status = PublishedWord();
}

// Gives the interval word even for the current value and the total, whereas GetKindValue returns
// the published word for the former and 0 for the latter.
std::uint16_t CMathCh::GetKindStatus(std::uint32_t kind) {
    if ((kind >= kKindCurrent && kind <= kKindIntervalAvg) || kind == kKindTotal || kind == kKindLastQuantity) {
        return IntervalWord();
    }
    if (kind >= kKindAnalysis1 && kind <= kKindAnalysis4) return counterStatus[kind - kKindAnalysis1].Get();
    return 0;
}

// Has to be called before ResetInterval, which wipes the latch, the average and the extremes. A
// state channel stores 1.0 if it was high at some time in the interval, even if it is low now.
void CMathCh::GetStorageValues(double* first, double* second, std::uint16_t* status) {
    if (setup.resultType == kState) {
        *first = stateLatch.Get() != 0 ? 1.0 : 0.0;
        *second = 0.0;
    } else {
        PickStorageValues(setup.storageMode, publishedValue.Get(), average.Get(), minimum.Get(), maximum.Get(),
                          lastQuantity.Get(), first, second);
    }
    *status = intervalStatus.Get();
}

void CMathCh::GetTenthValue(std::uint8_t tenth, float* value, std::uint16_t* status) {
    ReadTenth(tickValue, tickStatus, tenth, value, status);
}

void CMathCh::GetKindValue(std::uint32_t kind, double* value, std::uint16_t* status) {
    switch (kind) {
        case kKindNone:
            *value = 0.0;
            *status = kInvalidValue;
            return;
        case kKindCurrent:
            *value = publishedValue.Get();
            *status = PublishedWord();
            return;
        case kKindIntervalMin:
            *value = minimum.Get();
            *status = IntervalWord();
            return;
        case kKindIntervalMax:
            *value = maximum.Get();
            *status = IntervalWord();
            return;
        case kKindIntervalAvg:
            *value = average.Get();
            *status = IntervalWord();
            return;
        case kKindTotal:
            *value = totalCounter.Get();
            *status = 0;
            return;
        case kKindLastQuantity:
            *value = lastQuantity.Get();
            *status = intervalStatus.Get();
            return;
        // Analysis kinds are handled below by their distance from the first one. An unknown kind
        // yields 0.0 with status 0, unlike kKindNone, which is marked invalid.
        default:
            break;
    }
    if (kind >= kKindAnalysis1 && kind <= kKindAnalysis4) {
        *value = counterA[kind - kKindAnalysis1].Get();
        *status = counterStatus[kind - kKindAnalysis1].Get();
        return;
    }
    *value = 0.0;
    *status = 0;
}

void CMathCh::ResetInterval() {
    // The extremes start at opposite far ends so that the first value, say 5, replaces both. Until
    // then the numbers mean nothing, which the kInvalidValue status below tells the reader.
    maximum.Set(-1e12f);
    minimum.Set(1e12f);
    count.Set(0);
    sum.Set(0.0);
    average.Set(0.0f);
    intervalStatus.Set(kInvalidValue);
    stateLatch.Set(0);
    SetResetPending(0);
}

// Splits the word the way PublishedWord joins it: 0x0210 becomes status 0x10 and quality 0x02.
// currentValue is not touched, so the next publication replaces what was set here.
void CMathCh::SetValue(double value, std::uint16_t status) {
    publishedValue.Set(value);
    publishedStatus.Set(static_cast<std::uint8_t>(status & 0xFF));
    publishedQuality.store(static_cast<std::uint8_t>(status >> 8), std::memory_order_relaxed);
}

// Only the low byte of the mask counts, so the quality cannot be changed here. Bits for the
// current value, total and last quantity go to statusByte and reach readers of the published
// status with the next publication; interval and analysis bits go straight into the stored status.
void CMathCh::SetStatusBits(std::uint32_t kind, std::uint16_t mask) {
    const auto bits = static_cast<std::uint8_t>(mask & 0xFF);
    if (kind == kKindCurrent || kind == kKindTotal || kind == kKindLastQuantity) {
        statusByte |= bits;
    } else if (kind >= kKindIntervalMin && kind <= kKindIntervalAvg) {
        intervalStatus.Set(intervalStatus.Get() | bits);
    } else if (kind >= kKindAnalysis1 && kind <= kKindAnalysis4) {
        counterStatus[kind - kKindAnalysis1].Set(counterStatus[kind - kKindAnalysis1].Get() | bits);
    }
}

void CMathCh::ClearStatusBits(std::uint32_t kind, std::uint16_t mask) {
    // The mask names the bits to remove: 0x30 gives keep = 0xCF.
    const auto keep = static_cast<std::uint8_t>(~(mask & 0xFF));
    if (kind == kKindCurrent || kind == kKindTotal || kind == kKindLastQuantity) {
        statusByte &= keep;
    } else if (kind >= kKindIntervalMin && kind <= kKindIntervalAvg) {
        intervalStatus.Set(intervalStatus.Get() & keep);
    } else if (kind >= kKindAnalysis1 && kind <= kKindAnalysis4) {
        counterStatus[kind - kKindAnalysis1].Set(counterStatus[kind - kKindAnalysis1].Get() & keep);
    }
}

// Writes back one saved value. Current, interval, total and last quantity share intervalStatus, so
// when several are restored in turn the last one decides it; each analysis has its own status.
void CMathCh::RestoreKindValue(std::uint32_t kind, double value, std::uint8_t status) {
    switch (kind) {
        case kKindCurrent:
            publishedValue.Set(value);
            break;
        case kKindIntervalMin:
            minimum.Set(static_cast<float>(value));
            break;
        case kKindIntervalMax:
            maximum.Set(static_cast<float>(value));
            break;
        case kKindIntervalAvg:
            average.Set(static_cast<float>(value));
            break;
        case kKindTotal:
            totalCounter.Set(value);
            break;
        case kKindLastQuantity:
            lastQuantity.Set(value);
            break;
        default:
            if (kind >= kKindAnalysis1 && kind <= kKindAnalysis4) {
                counterA[kind - kKindAnalysis1].Set(value);
                counterStatus[kind - kKindAnalysis1].Set(status);
            }
            // Skips the shared status below, so that restoring an analysis or passing an unknown
            // kind leaves the interval alone.
            return;
    }
    intervalStatus.Set(status);
}

void CMathCh::ResetAnalysis(std::uint16_t analysis) {
    std::uint8_t* entry = Entry(analysis);
    // Also serves as the range check: Entry refuses numbers above 3, which keeps the counter
    // indices below within bounds.
    if (entry == nullptr) return;
    using E = CAnalysisData;
    ClearEntryStatistics(entry);
    counterA[analysis].Set(0.0);
    counterStatus[analysis].Set(0);
    // Process gathers nothing for a state channel, so its entry is marked inactive; types beyond
    // those handled here leave the flag as it was.
    if (setup.resultType == kState) {
        StoreField<std::uint8_t>(entry + E::kEntryActive, 0);
    } else if (setup.resultType <= kOperatingTime) {
        StoreField<std::uint8_t>(entry + E::kEntryActive, 1);
    }
}

// Clears just the active flag, leaving statistics and counters in place; ResetAnalysis sets the
// flag again for the types that gather data.
void CMathCh::PrepareAnalysis(std::uint16_t analysis) {
    if (std::uint8_t* entry = Entry(analysis)) StoreField<std::uint8_t>(entry + CAnalysisData::kEntryActive, 0);
}

// Math channel: setup, the cycle's calculation, publication, statistics,
// analyses and totals.

#include "firmware/measurement/CMathCh.hpp"

#include <atomic>
#include <cmath>
#include <iterator>
#include <string_view>

#include "firmware/parameters/DeviceTexts.hpp"

namespace {

constexpr std::uint8_t kCodeMask = 0x07;
constexpr std::uint8_t kLimitBits = 0x78;
constexpr std::uint8_t kAlarm = 0x80;
constexpr std::uint8_t kQualityInvalid = 0x02;
constexpr std::uint8_t kCodeInvalid = 4;
constexpr std::uint8_t kCodeSubstitute = 6;
// GUI text of each formula error code 0 to 26; codes 18 and 8, 21 and 17
// share their texts.
constexpr std::uint16_t kFormulaErrorText[27] = {328, 329, 330, 331, 332, 333, 334, 335, 336, 337,
                                                 338, 339, 340, 341, 342, 343, 344, 345, 336, 346,
                                                 347, 345, 348, 349, 350, 351, 352};
constexpr double kTotalizerStep[5] = {0.0, 0.1, 0.1 / 60, 0.1 / 3600, 0.1 / 86400};

template <typename T>
T LoadRelaxed(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <typename T>
void StoreRelaxed(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

} // namespace

CMathCh::CMathCh(std::uint16_t channelIndex, std::uint8_t* persistentBlock, IAnalysisEntries* analysisData,
                 const vt::params::ModuleFormat* format)
    : record(reinterpret_cast<TMathValueRecord*>(persistentBlock + kRecordOffset + kRecordSize * channelIndex)),
      index(channelIndex),
      formatBlock(format),
      itsCAnalysisData(analysisData) {}

CMathCh::~CMathCh() {
  if (itsIFormelParser != nullptr) itsIFormelParser->Release(formula);
  ClearLinks();
}

void CMathCh::ClearLinks() {
  itsIFormelParser = nullptr;
  itsIRelais = nullptr;
  itsCAnalysisData = nullptr;
}

void CMathCh::SetSetup(const TMathChannelSetup* newSetup) {
  setup = *newSetup;
  setup.formula[sizeof setup.formula - 1] = '\0';
  if (itsIFormelParser == nullptr) return;
  itsIFormelParser->Release(formula);
  if (!IsOn()) return;

  itsIFormelParser->RaiseTotalSelector(static_cast<std::int32_t>(setup.resultType));
  cycleFactor = setup.totalizerTimeBase < 5 ? kTotalizerStep[setup.totalizerTimeBase] * setup.totalizerFactor : 0.0;
  std::uint16_t length = 0;
  std::int16_t errorPosition = -1;
  formula = itsIFormelParser->Compile(setup.formula, "", length, errorPosition);
  const std::uint16_t error = itsIFormelParser->GetError();
  if (length == 0 && error != 0 && itsPosting != nullptr) {
    const std::uint16_t textId = kFormulaErrorText[error > 26 ? 17 : error];
    const vt::params::Language language =
        formatBlock != nullptr ? vt::params::DisplayLanguage(formatBlock->language) : vt::params::kEnglish;
    const std::u16string_view deviceText = vt::params::GuiText(language, textId);
    char16_t text[128] = {};
    deviceText.copy(text, std::size(text) - 1);
    itsPosting->PostDisplayMessage(0.0, 0, 1, 120, text, -1, 0, nullptr);
  }
}

std::int32_t CMathCh::Calculate(std::uint16_t, std::uint64_t, std::uint8_t tick) {
  if (!IsOn()) return -1;
  lastTick = tick;
  if (tick == 0) {
    record->intervalStatus &= static_cast<std::uint8_t>(~kAlarm);
    statusByte &= static_cast<std::uint8_t>(~kAlarm);
  }

  std::uint16_t error = CFormelParser::kErrEmptyFunction;
  double value = 0.0;
  if (itsIFormelParser != nullptr) value = itsIFormelParser->EvaluateForChannel(formula, index, &error);
  const std::uint8_t code = error == 0 ? 0 : error == CFormelParser::kErrSubstitute ? kCodeSubstitute : kCodeInvalid;

  statusByte &= static_cast<std::uint8_t>(~kCodeMask);
  if (code == 0) {
    currentValue = value;
    quality = 0;
  } else if (code == kCodeSubstitute) {
    currentValue = value;
    quality = 1;
    statusByte |= kCodeSubstitute;
  } else {
    quality = 1;
    switch (setup.errorBehaviour) {
      case 0: currentValue = LoadRelaxed(record->publishedValue); break;
      case 1: currentValue = setup.zoomStart; break;
      case 2: currentValue = setup.zoomEnd; break;
      case 7: currentValue = setup.freeValue; break;
      case 6:
        // An invalid value: consumers read the quality; the number is 0.0,
        // as for the analog channel.
        currentValue = 0.0;
        quality = 2;
        break;
      default: currentValue = 0.0; break;
    }
    statusByte |= kCodeInvalid;
  }

  if (setup.resultType == kState && currentValue > 0.5) record->stateLatch = 1;
  UpdateIntervalStatistics(code, quality, static_cast<float>(currentValue));
  if (setup.errorRelay >= 0 && itsIRelais != nullptr) itsIRelais->SwitchRelay(setup.errorRelay, code == kCodeInvalid);

  if (setup.resultType == kState && code == 0) {
    const bool on = currentValue >= 0.5;
    if (on && lastValue < 0.5) ReportStateChange(setup.lowToHighText);
    if (!on && lastValue >= 0.5) ReportStateChange(setup.highToLowText);
    if (setup.stateRelay < 12 && itsIRelais != nullptr) {
      itsIRelais->SwitchRelay(static_cast<std::int16_t>(setup.stateRelay), on ? 1 : 0);
    }
    lastValue = currentValue;
  }
  return 0;
}

void CMathCh::ReportStateChange(const char16_t* text) {
  if (itsPosting == nullptr) return;
  if (setup.saveEvent != 0) itsPosting->PostEvent(0.0, 0, 2, text, nullptr, nullptr, 0, nullptr, 0);
  if (setup.messageSetting != 0) itsPosting->PostDisplayMessage(0.0, 3, 1, 0, text, -1, 1, nullptr);
}

void CMathCh::UpdateIntervalStatistics(std::uint8_t code, std::uint8_t valueQuality, float value) {
  if ((valueQuality & kQualityInvalid) != 0) return;
  TMathValueRecord& r = *record;
  if (value > r.maximum) r.maximum = value;
  if (value < r.minimum) r.minimum = value;
  ++r.count;
  r.sum += value;
  r.average = static_cast<float>(r.sum / r.count);
  r.intervalStatus |= static_cast<std::uint8_t>(LoadRelaxed(r.publishedStatus) & kLimitBits);
  if (code == 0) {
    r.intervalStatus &= static_cast<std::uint8_t>(~kCodeMask);
  } else if (code >= 1 && code <= 4 && (r.intervalStatus & kCodeMask) != 0) {
    r.intervalStatus = static_cast<std::uint8_t>((r.intervalStatus & ~kCodeMask) | code);
  }
}

std::uint16_t CMathCh::PublishedWord() const {
  return static_cast<std::uint16_t>(LoadRelaxed(publishedQuality) * 256 + LoadRelaxed(record->publishedStatus));
}

TAnalysisEntry* CMathCh::Entry(std::uint16_t analysis) const {
  if (itsCAnalysisData == nullptr || analysis > 3) return nullptr;
  return itsCAnalysisData->GetMathEntry(index, static_cast<std::int16_t>(analysis), 0);
}

void CMathCh::Process(std::int16_t target, std::uint64_t time, std::uint8_t tenth) {
  if (!IsOn()) return;
  TMathValueRecord& r = *record;
  if (target == -2) {
    StoreRelaxed(r.publishedStatus, statusByte);
    StoreRelaxed(r.publishedValue, currentValue);
    if (tenth < 10) {
      StoreRelaxed(r.tickValue[tenth], static_cast<float>(currentValue));
      StoreRelaxed(r.tickStatus[tenth], statusByte);
    }
    statusByte &= static_cast<std::uint8_t>(~kLimitBits);
    StoreRelaxed(publishedQuality, quality);
    return;
  }
  if (target < -1 || target > 3) return;
  TAnalysisEntry* entry = target >= 0 ? Entry(static_cast<std::uint16_t>(target)) : nullptr;
  if (target >= 0 && entry == nullptr) return;
  const double published = r.publishedValue;

  switch (setup.resultType) {
    case kInstantaneous:
      if ((publishedQuality & kQualityInvalid) == 0) {
        if (entry != nullptr) {
          const float value = static_cast<float>(published);
          if (value > entry->maximum || entry->maximumTime == 0) {
            entry->maximum = value;
            entry->maximumTime = time;
          }
          if (value < entry->minimum || entry->minimumTime == 0) {
            entry->minimum = value;
            entry->minimumTime = time;
          }
          ++entry->count;
          entry->sum += published;
          entry->average = static_cast<float>(entry->sum / entry->count);
          entry->status =
              static_cast<std::uint8_t>((entry->status & ~kCodeMask) | (r.publishedStatus & kLimitBits));
        }
        if (setup.totalizerTimeBase != 0 && std::abs(published) > setup.totalizerThreshold) {
          if (entry == nullptr) {
            r.lastQuantity = published * cycleFactor;
            r.totalCounter += r.lastQuantity;
          } else {
            entry->counterA += currentValue * cycleFactor;
            entry->counterB += currentValue * cycleFactor;
          }
        }
      } else if (entry != nullptr && (entry->status & kCodeMask) == kCodeInvalid) {
        entry->status = static_cast<std::uint8_t>((entry->status & ~kCodeMask) | (r.publishedStatus & kCodeMask));
      }
      break;
    case kCounter:
      if (entry == nullptr) {
        r.totalCounter += published;
        r.lastQuantity = published;
      } else {
        entry->counterA += published;
        entry->counterB = published;
      }
      break;
    case kOperatingTime:
      if (entry == nullptr) {
        if (published == 0.0) {
          r.lastQuantity = 0.0;
        } else {
          r.totalCounter += 0.1;
          r.lastQuantity = 0.1;
        }
      } else {
        entry->counterStatus |= kAlarm;
        if (published != 0.0) {
          entry->counterA += 0.1;
          entry->counterB += 0.1;
        }
      }
      break;
    default: // State: nothing
      break;
  }
}

void CMathCh::GetValue(double* value, std::uint16_t* status) const {
  if (!IsOn()) {
    *value = 0.0;
    *status = kCodeInvalid;
    return;
  }
  *value = LoadRelaxed(record->publishedValue);
  *status = PublishedWord();
}

std::uint16_t CMathCh::GetKindStatus(std::uint32_t kind) const {
  if ((kind >= 1 && kind <= 4) || kind == 9 || kind == 10) {
    return static_cast<std::uint16_t>(LoadRelaxed(publishedQuality) * 256 + record->intervalStatus);
  }
  if (kind >= 5 && kind <= 8) {
    const TAnalysisEntry* entry = Entry(static_cast<std::uint16_t>(kind - 5));
    return entry != nullptr ? entry->counterStatus : 0;
  }
  return 0;
}

void CMathCh::GetStorageValues(double* first, double* second, std::uint16_t* status) const {
  const TMathValueRecord& r = *record;
  if (setup.resultType == kState) {
    *first = r.stateLatch != 0 ? 1.0 : 0.0;
    *second = 0.0;
  } else {
    switch (setup.storageMode) {
      case 0:
      case 5: *first = r.publishedValue; *second = 0.0; break;
      case 1: *first = r.average; *second = 0.0; break;
      case 2: *first = r.minimum; *second = 0.0; break;
      case 3: *first = r.maximum; *second = 0.0; break;
      case 4: *first = r.minimum; *second = r.maximum; break;
      case 6: *first = r.publishedValue; *second = r.lastQuantity; break;
      default: break;
    }
  }
  *status = r.intervalStatus;
}

void CMathCh::GetTenthValue(std::uint8_t tenth, float* value, std::uint16_t* status) const {
  if (tenth >= 10) {
    *value = 0.0f;
    *status = kCodeInvalid;
    return;
  }
  *value = LoadRelaxed(record->tickValue[tenth]);
  *status = LoadRelaxed(record->tickStatus[tenth]);
}

void CMathCh::GetKindValue(std::uint32_t kind, double* value, std::uint16_t* status) const {
  const TMathValueRecord& r = *record;
  const std::uint16_t intervalWord = static_cast<std::uint16_t>(LoadRelaxed(publishedQuality) * 256 + r.intervalStatus);
  switch (kind) {
    case 0: *value = 0.0; *status = kCodeInvalid; return;
    case 1: *value = LoadRelaxed(r.publishedValue); *status = PublishedWord(); return;
    case 2: *value = r.minimum; *status = intervalWord; return;
    case 3: *value = r.maximum; *status = intervalWord; return;
    case 4: *value = r.average; *status = intervalWord; return;
    case 5: case 6: case 7: case 8: {
      const TAnalysisEntry* entry = Entry(static_cast<std::uint16_t>(kind - 5));
      *value = entry != nullptr ? entry->counterA : 0.0;
      *status = entry != nullptr ? entry->counterStatus : 0;
      return;
    }
    case 9: *value = r.totalCounter; *status = 0; return;
    case 10: *value = r.lastQuantity; *status = r.intervalStatus; return;
    default: *value = 0.0; *status = 0; return;
  }
}

void CMathCh::ResetInterval() {
  TMathValueRecord& r = *record;
  r.maximum = -1e12f;
  r.minimum = 1e12f;
  r.count = 0;
  r.sum = 0.0;
  r.average = 0.0f;
  r.intervalStatus = kCodeInvalid;
  r.stateLatch = 0;
  resetPending.store(0, std::memory_order_relaxed);
}

void CMathCh::SetValue(double value, std::uint16_t status) {
  StoreRelaxed(record->publishedValue, value);
  StoreRelaxed(record->publishedStatus, static_cast<std::uint8_t>(status & 0xFF));
  StoreRelaxed(publishedQuality, static_cast<std::uint8_t>(status >> 8));
}

void CMathCh::SetStatusBits(std::uint32_t kind, std::uint16_t mask) {
  const auto bits = static_cast<std::uint8_t>(mask & 0xFF);
  if (kind == 1 || kind == 9 || kind == 10) {
    statusByte |= bits;
  } else if (kind >= 2 && kind <= 4) {
    record->intervalStatus |= bits;
  } else if (kind >= 5 && kind <= 8) {
    if (TAnalysisEntry* entry = Entry(static_cast<std::uint16_t>(kind - 5))) entry->counterStatus |= bits;
  }
}

void CMathCh::ClearStatusBits(std::uint32_t kind, std::uint16_t mask) {
  const auto keep = static_cast<std::uint8_t>(~(mask & 0xFF));
  if (kind == 1 || kind == 9 || kind == 10) {
    statusByte &= keep;
  } else if (kind >= 2 && kind <= 4) {
    record->intervalStatus &= keep;
  } else if (kind >= 5 && kind <= 8) {
    if (TAnalysisEntry* entry = Entry(static_cast<std::uint16_t>(kind - 5))) entry->counterStatus &= keep;
  }
}

void CMathCh::RestoreKindValue(std::uint32_t kind, double value, std::uint8_t status) {
  TMathValueRecord& r = *record;
  switch (kind) {
    case 1: StoreRelaxed(r.publishedValue, value); break;
    case 2: r.minimum = static_cast<float>(value); break;
    case 3: r.maximum = static_cast<float>(value); break;
    case 4: r.average = static_cast<float>(value); break;
    case 9: r.totalCounter = value; break;
    case 10: r.lastQuantity = value; break;
    case 5: case 6: case 7: case 8:
      if (TAnalysisEntry* entry = Entry(static_cast<std::uint16_t>(kind - 5))) {
        entry->counterA = value;
        entry->counterStatus = status;
      }
      return;
    default: return;
  }
  r.intervalStatus = status;
}

void CMathCh::ResetAnalysis(std::uint16_t analysis) {
  TAnalysisEntry* entry = Entry(analysis);
  if (entry == nullptr) return;
  entry->maximum = 0.0f;
  entry->maximumTime = 0;
  entry->minimum = 0.0f;
  entry->minimumTime = 0;
  entry->count = 0;
  entry->sum = 0.0;
  entry->average = 0.0f;
  entry->counterA = 0.0;
  entry->status = kCodeInvalid;
  entry->counterStatus = 0;
  if (setup.resultType == kState) {
    entry->active = 0;
  } else if (setup.resultType <= kOperatingTime) {
    entry->active = 1;
  }
}

void CMathCh::PrepareAnalysis(std::uint16_t analysis) {
  if (TAnalysisEntry* entry = Entry(analysis)) entry->active = 0;
}

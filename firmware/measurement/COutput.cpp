/*
 * Turns the value of a channel into a current or into pulses on the output card, once per
 * measurement cycle. A setup call chooses the signal and the channel; Update then leads either to
 * the current path, which corrects, scales, filters and limits the value, or to the pulse path,
 * which collects quantities and sends whole pulses. The last current is kept between cycles as the
 * state of the filter, and the quantity not yet sent as the state of the pulse path. A test sets a
 * flag that stops Update until ResetTest or a new setup clears it.
 */
#include "firmware/measurement/COutput.hpp"

#include <cmath>

#include "firmware/core/IChannel.hpp"
#include "firmware/core/IOCardRecords.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/measurement/MeasStatus.hpp"

namespace {
constexpr double kCycleSeconds = 0.1;
constexpr float kNamurLow = 3.8f;
constexpr float kNamurHigh = 20.5f;
constexpr float kHighAlarmCurrent = 21.0f;
constexpr float kMaxTestCurrent = 21.0f;
constexpr float kMinTestFrequency = 0.1f;
constexpr float kMaxTestFrequency = 2000.0f;
}  // namespace

COutput::COutput(std::uint16_t index) : index(index) {}

void COutput::SetupOutput(std::uint32_t signalKind, IChannel* channel, float start, float end, float filter,
                          std::uint8_t namurOn, std::uint16_t behaviour, float faultValue, float m1, float w1, float m2,
                          float w2) {
    signal = signalKind;
    itsIChannel = channel;
    rangeStart = start;
    rangeEnd = end;
    span = end - start;
    // A negative time constant would make the filter diverge (and -0.1 divide by 0).
    filterTime = filter > 0.0f ? filter : 0.0f;
    namur = namurOn;
    errorBehaviour = behaviour;
    errorValue = faultValue;
    measured1 = m1;
    wanted1 = w1;
    measured2 = m2;
    wanted2 = w2;
    correctionOn = (w2 == m2 && w1 == m1) ? 0 : 1;
    if (signal == kCurrent4To20) {
        currentSpan = 16.0f;
        currentOffset = 4.0f;
        fullScaleCurrent = 20.0f;
    } else if (signal == kCurrent0To20) {
        currentSpan = 20.0f;
        currentOffset = 0.0f;
        fullScaleCurrent = 20.0f;
    } else if (signal == kOff && itsI_HAL_IOCards != nullptr) {
        const TCardInfo* card = itsI_HAL_IOCards->ReadCardInfo(kCard);
        // Only a digital card gets the stop command, so that pulses from an earlier setup end.
        if (card != nullptr && card->type == kCardDigital) Pulses(0, 0, 0);
    }
    lastOutput.store(0.0f, std::memory_order_relaxed);
    // Must follow the assignment of signal, because ResetTest looks at it to decide about the
    // pulse command.
    ResetTest();
}

void COutput::SetupPulseOutput(std::uint32_t signalKind, IChannel* channel, float value, std::uint16_t widthMode,
                               float widthMs) {
    signal = signalKind;
    itsIChannel = channel;
    pulseValue = value;
    pulseWidth = 0;
    // A width of 0 stands for dynamic, so other modes leave it there. In mode 0, 0.5 ms becomes
    // 500 microseconds.
    if (widthMode == 0) {
        const double us = static_cast<double>(widthMs) * 1000.0;
        // Whole microseconds; nonsense widths count as dynamic.
        if (us >= 1.0 && us < 4294967296.0) pulseWidth = static_cast<std::uint32_t>(us);
    }
    lastOutput.store(0.0f, std::memory_order_relaxed);
    ResetTest();
}

void COutput::Update() {
    if (testFlag.load(std::memory_order_relaxed) != 0) return;
    switch (signal) {
        case kCurrent4To20:
        case kCurrent0To20:
            UpdateCurrent();
            break;
        case kPulses:
            UpdatePulses();
            break;
        default:
            Pulses(0, 0, 0);
            break;
    }
}

void COutput::Drive(float milliampere) {
    if (itsI_HAL_IOCards != nullptr) itsI_HAL_IOCards->SetAnalogOutput(kCard, index, milliampere);
}

void COutput::DriveFault() {
    // The last output stays, so the filter resumes from the last valid current.
    switch (errorBehaviour) {
        case kStartValue:
            Drive(currentOffset);
            break;
        case kFullScale:
            Drive(fullScaleCurrent);
            break;
        case kErrorValue:
        case kFreeValue:
            Drive(errorValue);
            break;
        case kHighAlarm:
            Drive(kHighAlarmCurrent);
            break;
        default:
            break;  // keeps the last current
    }
}

void COutput::UpdateCurrent() {
    if (itsIChannel == nullptr) return;
    double v = 0.0;
    std::uint16_t status = 0;
    itsIChannel->GetValue(&v, &status);
    // The validity flags are in the high byte of the status, hence the shift.
    if ((status >> 8) & meas::kInvalid) {
        DriveFault();
        return;
    }
    // A straight line through the two correction points: measured 0 and 100 with wanted 1 and 103
    // turns 50 into 102 * 50 / 100 + 1 = 52. Equal measured points would divide by zero, so the
    // value then passes uncorrected.
    if (correctionOn != 0 && measured2 != measured1)
        v = (static_cast<double>(wanted2) - wanted1) * (v - measured1) / (static_cast<double>(measured2) - measured1) +
            wanted1;
    // Maps the range to the current: with a range of 0 to 200 and 4 to 20 mA, 50 gives 0.25 * 16 +
    // 4 = 8 mA.
    const double target = (v - rangeStart) / span * currentSpan + currentOffset;
    // A range of zero width (or a value that is not a number) has no current;
    // it is a fault, not a value the filter could keep for ever.
    if (span == 0.0f || !std::isfinite(target)) {
        DriveFault();
        return;
    }
    double last = lastOutput.load(std::memory_order_relaxed);
    if (last < 0.0) last = target;
    // First-order filter for a cycle of 0.1 s: with a filter time of 0.9 s each cycle covers a
    // tenth of the distance, so from 8 towards 12 mA the output is 8.4. A filter time of 0 gives
    // the target at once.
    double out = (target - last) * kCycleSeconds / (kCycleSeconds + filterTime) + last;
    if (namur != 0 && signal == kCurrent4To20) {
        if (out < kNamurLow) out = kNamurLow;
        if (out > kNamurHigh) out = kNamurHigh;
    }
    // The limited value is stored, so the filter goes on from what was really put out.
    lastOutput.store(static_cast<float>(out), std::memory_order_relaxed);
    Drive(static_cast<float>(out));
}

std::uint16_t COutput::Pulses(std::uint16_t count, std::uint32_t period, std::uint32_t width) {
    if (itsI_HAL_IOCards == nullptr) return 1;
    return itsI_HAL_IOCards->SetPulseOutput(kCard, index, count, period, width, 0);
}

void COutput::UpdatePulses() {
    if (itsIChannel == nullptr || !(pulseValue > 0.0f)) return;
    double quantity = 0.0;
    std::uint16_t status = 0;
    itsIChannel->GetKindValue(meas::kKindLastQuantity, &quantity, &status);
    // One value that is not finite would spoil the sum for good, so it is left out.
    if (std::isfinite(quantity)) pulseAccumulator += quantity;
    // Only whole pulses are sent: with 1.75 collected and a pulse value of 0.5 there are 3, and
    // 0.25 stays for later cycles.
    const double pulses = std::trunc(pulseAccumulator / pulseValue);
    if (!(pulses >= 1.0)) return;
    const std::uint32_t n = pulses > kMaxPulsesPerCycle ? kMaxPulsesPerCycle : static_cast<std::uint32_t>(pulses);
    std::uint32_t period = 0;
    std::uint32_t width = 0;
    if (pulseWidth == 0) {
        if (n == 1) {
            width = 50000;
            period = 95000;
        } else {
            // Spreads the pulses over 90 ms of the 100 ms cycle: 4 pulses get a period of 22500
            // and a width of 11250 microseconds.
            period = 90000 / n;
            width = period / 2;
        }
    } else {
        width = pulseWidth;
        // With a fixed width of 10000 and 4 pulses the period is 23750 microseconds. From 50 ms
        // width on, the period is twice the width and may exceed a cycle.
        period = pulseWidth < 50000 ? 95000 / n : 2 * pulseWidth;
    }
    // The quantity is taken off only when the command returned 0; otherwise it stays and is tried
    // again in the next cycle.
    if (Pulses(static_cast<std::uint16_t>(n), period, width) == 0)
        pulseAccumulator -= n * static_cast<double>(pulseValue);
}

void COutput::ResetTest() {
    testFlag.store(0, std::memory_order_relaxed);
    if (signal == kPulses) Pulses(1, 1, 1);
}

void COutput::TestFrequency(float hertz) {
    // Set before the output is touched, so that Update leaves the test signal alone.
    testFlag.store(1, std::memory_order_relaxed);
    if (!(hertz >= kMinTestFrequency)) hertz = kMinTestFrequency;  // also a value that is not a number
    if (hertz > kMaxTestFrequency) hertz = kMaxTestFrequency;
    const std::uint32_t period = static_cast<std::uint32_t>(1000000.0 / hertz);
    // The width must fit into half the period: at 100 Hz the period is 10000, so a width of 6000
    // is replaced by 5000. The product is formed in 64 bits, since twice a large width would
    // overflow 32.
    const std::uint32_t width = (pulseWidth == 0 || 2ull * pulseWidth > period) ? period / 2 : pulseWidth;
    Pulses(0, period, width);
}

void COutput::TestCurrent(float milliampere) {
    testFlag.store(1, std::memory_order_relaxed);
    if (!(milliampere >= 0.0f)) milliampere = 0.0f;
    if (milliampere > kMaxTestCurrent) milliampere = kMaxTestCurrent;
    // Stored so that GetOutputValue shows the test current; the filter also starts from it after
    // the test.
    lastOutput.store(milliampere, std::memory_order_relaxed);
    Drive(milliampere);
}

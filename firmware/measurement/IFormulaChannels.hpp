#pragma once
// The channel reads of the formula evaluator: the measurement's channels by
// family and index, each possibly absent. The measurement implements it and
// hands itself to its parser (SetMeasurement); it is called on the measuring
// thread while math channels are evaluated.

#include <cstdint>

class IFormulaChannels {
public:
    // Channel families in the measurement's kind order, with their sizes.
    enum Family : std::uint8_t { kAnalog = 0, kDigital = 1, kMath = 2 };
    static constexpr int kAnalogCount = 40;
    static constexpr int kDigitalCount = 14;
    static constexpr int kMathCount = 8;
    static constexpr int FamilySize(Family family) {
        return family == kAnalog ? kAnalogCount : family == kDigital ? kDigitalCount : kMathCount;
    }

    virtual ~IFormulaChannels() = default;

    // The channel's current value and status word; false (nothing written)
    // when the channel does not exist. index lies within the family's size.
    virtual bool GetValue(Family family, int index, double* value, std::uint16_t* status) const = 0;
    // The value of a value kind (9 total counter, 10 quantity of the last
    // cycle, ...) with its status word; false when the channel does not exist.
    virtual bool GetKindValue(Family family, int index, std::uint32_t kind, double* value,
                              std::uint16_t* status) const = 0;
};

// The linearisation tables of analog inputs 1..20: reading and writing the
// 32 points, sorting them by x-value, and checking that the table runs from
// the input's range start to its range end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "firmware/parameters/SignalRangePresets.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

inline constexpr std::uint16_t kLinearisedInputs = 20;
inline constexpr std::uint16_t kLinearisationPoints = 32;

using LinearisationAxis = std::array<PresetNumber, kLinearisationPoints>;

// The x- and y-values of an input's 32 points; an input past the tables
// reads zeros.
void GetLinearisationPoints(const ValueRecord& setup, std::uint16_t input, LinearisationAxis& x, LinearisationAxis& y);
// Writes the points back without setting changed bytes.
void PutLinearisationPoints(ValueRecord& setup, std::uint16_t input, const LinearisationAxis& x,
                            const LinearisationAxis& y);
// Orders the first `count` points (at most 32) by ascending x-value, each
// y-value moving with its x-value.
void SortLinearisationPoints(std::uint32_t count, LinearisationAxis& x, LinearisationAxis& y);
// The points a stored L_COUNT indexes: at most 32.
std::uint16_t UsedLinearisationPoints(std::uint32_t storedCount);
// Copies the analog input's scale, lower end first, into L_SCAL_L and
// L_SCAL_H, with or without changed bytes.
void RefreshLinearisationRange(ValueRecord& setup, std::uint16_t input, bool markChanged);
// 0: in order or not applicable (input off, linearisation off, fewer than
// two points); 1: the first x-value is not the range start; 2: the last
// x-value is not the range end. Sorts the points and refreshes the range
// first. Takes the setup lock.
std::uint16_t CheckLinearisationTable(std::uint16_t input);

// A type-12 value of a setup parameter (zero when the name is no number);
// the writer sets the changed byte.
PresetNumber ReadNumberValue(const ValueRecord& setup, std::string_view name, std::uint32_t instance);
void WriteNumberValue(ValueRecord& setup, std::string_view name, std::uint32_t instance, PresetNumber number);

// Record names of the points: heading L_nn, x-value L_VALXnn, y-value L_VALYnn.
struct LinearisationNames {
    std::array<std::array<char, 9>, kLinearisationPoints> heading, x, y;
};

constexpr LinearisationNames MakeLinearisationNames() {
    LinearisationNames names{};
    for (std::size_t n = 0; n < kLinearisationPoints; ++n) {
        const char tens = static_cast<char>('0' + (n + 1) / 10);
        const char ones = static_cast<char>('0' + (n + 1) % 10);
        names.heading[n] = {'L', '_', tens, ones, '\0'};
        names.x[n] = {'L', '_', 'V', 'A', 'L', 'X', tens, ones, '\0'};
        names.y[n] = {'L', '_', 'V', 'A', 'L', 'Y', tens, ones, '\0'};
    }
    return names;
}

inline constexpr LinearisationNames kLinearisationNames = MakeLinearisationNames();

// The names of point n (1..32); empty past the table.
std::string_view LinearisationXName(std::uint16_t point);
std::string_view LinearisationYName(std::uint16_t point);

}  // namespace vt::params

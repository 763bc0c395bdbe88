/*
 * Reads, sorts, stores and checks the linearisation points of an analog input in a setup record.
 * CheckLinearisationTable ties the steps together: under the setup lock it loads both axes, sorts
 * the used points by x, writes them back, refreshes the range from the input's scaling and
 * compares the outer points with it. Point access goes through record pointers that are looked up
 * once, while single numbers are read and written by name. Points are counted from 1 in the name
 * functions and from 0 in the arrays.
 */
#include "firmware/parameters/LinearisationTable.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

// A stored number has the float value in bytes 0 to 3 and the decimals in byte 4. The remaining
// three bytes are written as zero.
constexpr std::size_t kNumberBytes = 8;

constexpr std::size_t kPointNameLength = 8;  // "L_VALXnn"

std::string_view XName(std::size_t index) { return {kLinearisationNames.x[index].data(), kPointNameLength}; }
std::string_view YName(std::size_t index) { return {kLinearisationNames.y[index].data(), kPointNameLength}; }

// The point records, looked up once: the check of all inputs reads and
// writes 64 values each.
struct PointRecords {
    std::array<const Record*, kLinearisationPoints> x{}, y{};
};

const PointRecords& Points(const ValueRecord& setup) {
    // The records found through the first setup passed in serve all later calls, so every setup
    // given to these functions must use the same record descriptions.
    static const PointRecords records = [&] {
        PointRecords r;
        for (std::size_t n = 0; n < kLinearisationPoints; ++n) {
            r.x[n] = ParamOf(setup, XName(n));
            r.y[n] = ParamOf(setup, YName(n));
        }
        return r;
    }();
    return records;
}

PresetNumber ReadPoint(const ValueRecord& setup, const Record* r, std::uint16_t input) {
    PresetNumber n{0.0f, 0};
    if (r == nullptr) return n;
    const auto bytes = setup.Read(*r, input);
    // A missing record or a field of another size reads as 0 with no decimals, so the caller
    // cannot tell it from a stored zero.
    if (bytes.size() != kNumberBytes) return n;
    std::memcpy(&n.value, bytes.data(), 4);
    std::memcpy(&n.decimals, bytes.data() + 4, 1);
    return n;
}

void PresetPoint(ValueRecord& setup, const Record* r, std::uint16_t input, PresetNumber n) {
    if (r == nullptr) return;
    std::byte bytes[kNumberBytes] = {};
    std::memcpy(bytes, &n.value, 4);
    std::memcpy(bytes + 4, &n.decimals, 1);
    setup.PresetBytes(*r, input, bytes);
}

}  // namespace

std::string_view LinearisationXName(std::uint16_t point) {
    // Point 1 maps to index 0. Point 0 and numbers past the last point give an empty name instead
    // of reading outside the table.
    return point >= 1 && point <= kLinearisationPoints ? XName(point - 1u) : std::string_view{};
}
std::string_view LinearisationYName(std::uint16_t point) {
    return point >= 1 && point <= kLinearisationPoints ? YName(point - 1u) : std::string_view{};
}

PresetNumber ReadNumberValue(const ValueRecord& setup, std::string_view name, std::uint32_t instance) {
    std::byte bytes[kNumberBytes] = {};
    PresetNumber n{0.0f, 0};
    if (!ReadBytes(setup, name, instance, bytes)) return n;
    std::memcpy(&n.value, bytes, 4);
    std::memcpy(&n.decimals, bytes + 4, 1);
    return n;
}

// Differs from a plain preset by also marking the value as changed.
void WriteNumberValue(ValueRecord& setup, std::string_view name, std::uint32_t instance, PresetNumber number) {
    PresetNumberValue(setup, name, instance, number);
    MarkChanged(setup, name, instance);
}

void GetLinearisationPoints(const ValueRecord& setup, std::uint16_t input, LinearisationAxis& x, LinearisationAxis& y) {
    const PointRecords& records = Points(setup);
    for (std::uint16_t n = 0; n < kLinearisationPoints; ++n) {
        x[n] = ReadPoint(setup, records.x[n], input);
        y[n] = ReadPoint(setup, records.y[n], input);
    }
}

void PutLinearisationPoints(ValueRecord& setup, std::uint16_t input, const LinearisationAxis& x,
                            const LinearisationAxis& y) {
    if (input >= kLinearisedInputs) return;
    const PointRecords& records = Points(setup);
    // Covers the unused points too, so both axes must hold a full set, as GetLinearisationPoints
    // delivers it.
    for (std::uint16_t n = 0; n < kLinearisationPoints; ++n) {
        PresetPoint(setup, records.x[n], input, x[n]);
        PresetPoint(setup, records.y[n], input, y[n]);
    }
}

std::uint16_t UsedLinearisationPoints(std::uint32_t storedCount) {
    // The limit is applied before narrowing to 16 bits. A stored 65537 would otherwise turn into 1
    // instead of the maximum.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(storedCount, kLinearisationPoints));
}

// A Shell sort by halving gaps; equal x-values are never swapped with each
// other directly, so a table that is in order stays as it is.
void SortLinearisationPoints(std::uint32_t count, LinearisationAxis& x, LinearisationAxis& y) {
    const std::size_t n = UsedLinearisationPoints(count);
    // With fewer than two points the gap starts at 0 and nothing moves. For x = 3, 1, 2 the only
    // gap is 1: the first step gives 1, 3, 2 and the second 1, 2, 3.
    for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::size_t start = 0; start + gap < n; ++start) {
            std::size_t j = start;
            while (x[j + gap].value < x[j].value) {
                std::swap(x[j], x[j + gap]);
                // The y-value travels with its x, otherwise the points would be torn apart.
                std::swap(y[j], y[j + gap]);
                // After a swap the smaller value is followed back by one gap, stopping at index 0
                // so that the unsigned j does not wrap.
                j = j > gap ? j - gap : 0;
            }
        }
    }
}

void RefreshLinearisationRange(ValueRecord& setup, std::uint16_t input, bool markChanged) {
    if (input >= kLinearisedInputs) return;
    PresetNumber low = ReadNumberValue(setup, "A_SCAL_L", input);
    PresetNumber high = ReadNumberValue(setup, "A_SCAL_H", input);
    // The shown range runs upwards even if the input is scaled downwards: limits of 100 and 20 are
    // stored as 20 and 100.
    if (!(high.value > low.value)) std::swap(low, high);
    if (markChanged) {
        WriteNumberValue(setup, "L_SCAL_L", input, low);
        WriteNumberValue(setup, "L_SCAL_H", input, high);
    } else {
        PresetNumberValue(setup, "L_SCAL_L", input, low);
        PresetNumberValue(setup, "L_SCAL_H", input, high);
    }
}

std::uint16_t CheckLinearisationTable(std::uint16_t input) {
    // Held until return, so that no other holder of the lock can change points between reading
    // them and writing them back.
    auto lock = LockSetup();
    ValueRecord& setup = LiveSetup();
    if (input >= kLinearisedInputs) return 0;
    // A result of 0 also covers inputs with nothing to check: no signal, linearisation off or
    // fewer than two points.
    if (ReadValue(setup, "A_SIGNAL", input) == 0 || ReadValue(setup, "L_LINEAR", input) == 0) return 0;
    const std::uint16_t count = UsedLinearisationPoints(ReadValue(setup, "L_COUNT", input));
    if (count < 2) return 0;
    LinearisationAxis x{};
    LinearisationAxis y{};
    GetLinearisationPoints(setup, input, x, y);
    SortLinearisationPoints(count, x, y);
    PutLinearisationPoints(setup, input, x, y);
    // Must come before the comparisons, which read the range just stored here. Sorting has already
    // put the smallest used x at index 0 and the largest at count - 1.
    RefreshLinearisationRange(setup, input, false);
    // Exact comparison works for end points copied from the scaling, as the float is carried over
    // unchanged. If both ends are off, only the first is reported.
    if (x[0].value != ReadNumberValue(setup, "L_SCAL_L", input).value) return 1;
    if (x[count - 1u].value != ReadNumberValue(setup, "L_SCAL_H", input).value) return 2;
    return 0;
}

}  // namespace vt::params

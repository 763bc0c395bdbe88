#pragma once
// A module of our own with a parameter of every value type (two instances
// each, under one node) and the masks, decimals sources and list that the
// setup lacks, for the value text tests and the parser fuzz.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "firmware/menus/CMenuFkts.hpp"

namespace vt::menus::test {

class ValueTextModule {
public:
    static constexpr std::size_t kRecords = 32;
    static constexpr std::size_t kValueBytes = 1024;
    static constexpr std::size_t kChangedBytes = 96;

    ValueTextModule();

    // T00 .. T23 (the type's number), and DEC12 (u8 holding 12), I16DEC12
    // (type 1 with its decimals from DEC12), I32V999 (type 2, "v999"),
    // F64V7 (type 11, "v9999999", 2 decimals), LIST (values 3, 5, 9) and
    // T99 (a type no value has).
    const vt::params::Record* Param(std::string_view name) const;
    std::span<const vt::params::Record> Records() const { return records; }

    vt::params::ModuleFormat format;
    vt::params::ModuleStorage<kValueBytes, kChangedBytes> storage;
    std::unique_ptr<vt::params::ValueRecord> values;
    std::unique_ptr<CMenuFkts> fkts;

private:
    std::array<vt::params::Record, kRecords> records{};
    std::array<std::uint16_t, kRecords> byName{};
    vt::params::ModuleDesc module{};
    std::size_t count = 0;
};

}  // namespace vt::menus::test

/*
 * Catches writes that stray outside the slots a test meant to edit. The constructor copies the
 * state before the edit, and ExpectOnly later compares the live state with that copy, so the
 * snapshot has to be built first. It refers to the state rather than owning it, and the state must
 * outlive it.
 */
#pragma once
// The setup record's bytes and changed bytes before an edit, and the check
// that afterwards only the edited instances differ in either.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "firmware/parameters/ModelState.hpp"

namespace vt::menus::test {

class SetupRecordSnapshot {
public:
    using Edited = std::vector<std::pair<const vt::params::Record*, std::uint16_t>>;

    explicit SetupRecordSnapshot(const vt::params::ModuleState& state)
        : state(state), bytes(state.record.Bytes().begin(), state.record.Bytes().end()) {
        // ExpectOnly walks the records and instances in this same order and finds each earlier
        // changed byte by its running index alone.
        for (const vt::params::Record& r : vt::params::SetupModule().records)
            if (r.IsParameter())
                for (std::uint32_t i = 0; i < r.instances; ++i) changed.push_back(state.record.Changed(r, i));
    }

    void ExpectOnly(const Edited& edited) const {
        const auto now = state.record.Bytes();
        ASSERT_EQ(now.size(), bytes.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            bool inEdited = false;
            for (const auto& [record, instance] : edited) {
                // With offset 100, width 4 and instance 2 the slot covers bytes 108 to 111.
                const std::size_t at = record->offset + std::size_t{instance} * record->width;
                inEdited = inEdited || (i >= at && i < at + record->width);
            }
            if (!inEdited) {
                EXPECT_EQ(now[i], bytes[i]) << i;
            }
        }
        std::size_t k = 0;
        for (const vt::params::Record& r : vt::params::SetupModule().records) {
            if (!r.IsParameter()) continue;
            for (std::uint32_t i = 0; i < r.instances; ++i, ++k) {
                bool isEdited = false;
                for (const auto& [record, instance] : edited) isEdited = isEdited || (record == &r && instance == i);
                // An edited instance must read exactly 1, while the others keep their earlier
                // value, which may already have been set.
                EXPECT_EQ(state.record.Changed(r, i), isEdited ? 1 : changed[k]) << r.Name() << " " << i;
            }
        }
    }

private:
    const vt::params::ModuleState& state;
    std::vector<std::byte> bytes;
    std::vector<std::uint8_t> changed;
};

}  // namespace vt::menus::test

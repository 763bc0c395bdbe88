/*
 * Scans the earlier slots of one group in the setup and returns the channel only at its first use,
 * so the caller can treat 0 as nothing to hand over.
 */
#include "firmware/core/SourceIfFirstUse.hpp"

#include <string_view>

#include "firmware/core/ISetupAccess.hpp"

namespace {

// The eight trace slots of a group: channel number and source kind.
constexpr std::string_view kSlotChannel[8] = {"GRPBLUE",  "GRPBLACK", "GRPRED",  "GRPGREEN",
                                              "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
constexpr std::string_view kSlotKind[8] = {"GRP_S1MD", "GRP_S2MD", "GRP_S3MD", "GRP_S4MD",
                                           "GRP_S5MD", "GRP_S6MD", "GRP_S7MD", "GRP_S8MD"};

bool IsHandedOverKind(std::uint16_t kind) { return (kind >= 1 && kind <= 4) || kind == 11; }

}  // namespace

std::uint16_t SourceIfFirstUse(const ISetupAccess& setup, std::uint16_t group, std::uint16_t slot,
                               std::uint16_t channel, std::uint16_t kind) {
    if (!IsHandedOverKind(kind)) return 0;
    // The cap keeps the loop inside the two eight-entry name tables.
    const std::uint16_t earlier = slot < 8 ? slot : 8;
    for (std::uint16_t s = 0; s < earlier; ++s) {
        std::uint16_t otherChannel = 0;
        std::uint16_t otherKind = 0;
        // A slot whose channel or kind cannot be read does not count as an earlier use.
        if (!setup.GetU16(kSlotChannel[s], group, otherChannel) || !setup.GetU16(kSlotKind[s], group, otherKind))
            continue;
        // With channel 5 of kind 1 in slots 1 and 3, slot 1 yields 5 and slot 3 yields 0.
        if (otherChannel == channel && IsHandedOverKind(otherKind)) return 0;
    }
    return channel;
}

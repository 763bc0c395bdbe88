#pragma once
// Signal-group duplicate filter: a channel shown twice in one group is handed
// over only for its first slot.

#include <cstdint>

class ISetupAccess;

// The channel for this slot of the group when no earlier slot of the group
// shows the same channel with a source kind of 1 to 4 or 11; 0 otherwise, and
// 0 when kind itself is none of those. group 0..9, slot 0..7 (the earlier
// slots are read from the setup: GRPBLUE ... GRPBRWN and GRP_S1MD ... GRP_S8MD).
std::uint16_t SourceIfFirstUse(const ISetupAccess& setup, std::uint16_t group, std::uint16_t slot,
                               std::uint16_t channel, std::uint16_t kind);

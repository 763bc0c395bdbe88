/*
 * Answers what a channel can show in a signal group and whether the groups holding it agree. Each
 * channel question first runs the number through Classify, which yields the kind and the parameter
 * instance, and then reads the parameters of that kind from the record passed in. HasCurrentValue
 * and HasTotalizer feed IsDisplayModeAllowed; CheckSlotMode asks that and falls back on
 * DefaultDisplayMode. The cycle checks compare a group with the others through the slot table.
 * Nothing is written to the record: corrections go out through the reference arguments.
 */
#include "firmware/parameters/ChannelProperties.hpp"

#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {

const char* const kGroupSlotNames[kGroupSlotCount] = {"GRPBLUE",  "GRPBLACK", "GRPRED",  "GRPGREEN",
                                                      "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
const char* const kGroupSlotModeNames[kGroupSlotCount] = {"GRP_S1MD", "GRP_S2MD", "GRP_S3MD", "GRP_S4MD",
                                                          "GRP_S5MD", "GRP_S6MD", "GRP_S7MD", "GRP_S8MD"};

namespace {

enum class Kind { None, Analog, Digital, Math };

struct Channel {
    Kind kind = Kind::None;
    std::uint32_t index = 0;  // instance of the channel's parameters
};

// Parameter instances restart at 0 for each kind: channel 41 is digital instance 0 and channel 62
// is maths instance 7. Numbers outside the three ranges give None, so no caller reads an instance
// past them.
Channel Classify(std::uint16_t c) {
    if (c >= 1 && c <= 40) return {Kind::Analog, c - 1u};
    if (c >= 41 && c <= 54) return {Kind::Digital, c - 41u};
    if (c >= 55 && c <= kLastChannel) return {Kind::Math, c - 55u};
    return {};
}

bool HasRange(const ValueRecord& setup, std::uint32_t i) { return ReadValue(setup, "A_SIGRNG", i) != 0; }

// Needs the application code from the card configuration as well as the channel's own function.
// The cards are current state, not part of `setup`, so the answer for a copied record can change
// with them.
bool MathOn(const ValueRecord& setup, std::uint32_t i) {
    return CurrentCards().applicationCode > 0 && ReadValue(setup, "M_FKT", i) != 0;
}

}  // namespace

bool HasCurrentValue(const ValueRecord& setup, std::uint16_t channel) {
    const Channel ch = Classify(channel);
    switch (ch.kind) {
        case Kind::Analog: {
            const std::uint32_t mode = ReadValue(setup, "A_MODE", ch.index);
            // Mode 6 counts here and in HasTotalizer, so such an input may be shown either way;
            // mode 5 has a totalizer only.
            return HasRange(setup, ch.index) && (mode <= 4 || mode == 6);
        }
        case Kind::Digital: {
            const std::uint32_t signal = ReadValue(setup, "D_SIGNAL", ch.index);
            return signal == 1 || signal == 2 || signal == 5;
        }
        case Kind::Math:
            return MathOn(setup, ch.index) && ReadValue(setup, "M_RESULT", ch.index) <= 1;
        case Kind::None:
            return false;
    }
    return false;
}

bool HasTotalizer(const ValueRecord& setup, std::uint16_t channel) {
    const Channel ch = Classify(channel);
    switch (ch.kind) {
        case Kind::Analog: {
            if (!HasRange(setup, ch.index)) return false;
            const std::uint32_t mode = ReadValue(setup, "A_MODE", ch.index);
            return mode == 5 || mode == 6 || (mode <= 4 && ReadValue(setup, "A_INTEGR", ch.index) != 0);
        }
        case Kind::Digital: {
            const std::uint32_t signal = ReadValue(setup, "D_SIGNAL", ch.index);
            // Signal 5 is the one value that also passes HasCurrentValue; 3, 4 and 6 have a
            // totalizer alone.
            return signal >= 3 && signal <= 6;
        }
        case Kind::Math: {
            if (!MathOn(setup, ch.index)) return false;
            const std::uint32_t result = ReadValue(setup, "M_RESULT", ch.index);
            // Results 2 and 3 are totals in themselves. Result 0 has one only when M_INTEGR is on,
            // and result 1 has none.
            return result == 2 || result == 3 || (result == 0 && ReadValue(setup, "M_INTEGR", ch.index) != 0);
        }
        case Kind::None:
            return false;
    }
    return false;
}

bool IsDisplayModeAllowed(const ValueRecord& setup, std::uint16_t channel, std::uint16_t mode) {
    static constexpr const char* kAnalyses[] = {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"};
    if (mode == 1) return HasCurrentValue(setup, channel);
    // The range test keeps the index within 0 to 3: mode 7 reads ANALYSE3. The mode is refused
    // while that analysis is off, even if the channel has a totalizer.
    if (mode >= 5 && mode <= 8) return ReadValue(setup, kAnalyses[mode - 5]) != 0 && HasTotalizer(setup, channel);
    if (mode == 9 || mode == 11) return HasTotalizer(setup, channel);
    return false;
}

std::uint16_t DefaultDisplayMode(const ValueRecord& setup, std::uint16_t channel) {
    const Channel ch = Classify(channel);
    switch (ch.kind) {
        case Kind::Analog: {
            if (!HasRange(setup, ch.index)) return kModeOff;
            const std::uint32_t mode = ReadValue(setup, "A_MODE", ch.index);
            if (mode <= 4) return kModeValue;
            // Mode 6 could show a current value too, but the totalizer is its default. Digital
            // signal 5, which also has both, defaults to the value instead.
            if (mode == 5 || mode == 6) return kModeTotalizer;
            return kModeOff;
        }
        case Kind::Digital: {
            const std::uint32_t signal = ReadValue(setup, "D_SIGNAL", ch.index);
            if (signal == 1 || signal == 2 || signal == 5) return kModeValue;
            if (signal == 3 || signal == 4 || signal == 6) return kModeTotalizer;
            return kModeOff;
        }
        case Kind::Math: {
            if (!MathOn(setup, ch.index)) return kModeOff;
            const std::uint32_t result = ReadValue(setup, "M_RESULT", ch.index);
            if (result <= 1) return kModeValue;
            if (result <= 3) return kModeTotalizer;
            return kModeOff;
        }
        case Kind::None:
            return kModeOff;
    }
    return kModeOff;
}

void SetDefaultDisplayMode(const ValueRecord& setup, std::uint16_t channel, std::uint16_t& mode, bool& changed) {
    const std::uint16_t fallback = DefaultDisplayMode(setup, channel);
    // `changed` is only ever raised, never lowered, so one flag can collect the result over
    // several slots. The caller must start it at false.
    if (fallback != mode) {
        mode = fallback;
        changed = true;
    }
}

bool CheckSlotMode(const ValueRecord& setup, std::uint16_t channel, std::uint16_t& mode, bool& changed) {
    // Without a channel the mode is left as it stands, whatever it holds.
    if (Classify(channel).kind == Kind::None) return true;
    if (IsDisplayModeAllowed(setup, channel, mode)) return true;
    // Mode 0 is never allowed for an existing channel, so a slot switched off gets the channel's
    // default mode here.
    SetDefaultDisplayMode(setup, channel, mode, changed);
    return false;
}

void DropMissingChannel(const ValueRecord& setup, std::uint16_t& channel) {
    const Channel ch = Classify(channel);
    bool missing = false;
    switch (ch.kind) {
        case Kind::Analog:
            missing = !HasRange(setup, ch.index);
            break;
        case Kind::Digital:
            // Presence of a digital input hangs on D_FKT, whereas the display questions above look
            // at D_SIGNAL.
            missing = ReadValue(setup, "D_FKT", ch.index) == 0;
            break;
        case Kind::Math:
            missing = !MathOn(setup, ch.index);
            break;
        case Kind::None:
            missing = true;
            break;
    }
    if (missing) channel = 0;
}

bool ChannelCyclesConsistent(const ValueRecord& setup, std::uint16_t group, std::uint16_t channel) {
    if (Classify(channel).kind == Kind::None || group >= kGroupCount) return true;
    const std::uint32_t save = ReadValue(setup, "GRP_STD", group);
    const std::uint32_t alarm = ReadValue(setup, "GRP_ALRM", group);
    // A group with both cycles off cannot conflict, so its channels are not looked up elsewhere.
    if (save == 0 && alarm == 0) return true;
    for (std::uint16_t k = 0; k < kGroupCount; ++k) {
        if (k == group) continue;
        const std::uint32_t otherSave = ReadValue(setup, "GRP_STD", k);
        const std::uint32_t otherAlarm = ReadValue(setup, "GRP_ALRM", k);
        if (otherSave == 0 && otherAlarm == 0) continue;
        // The return ends the search at the first holder. If this group has save 2 and alarm 1 and
        // the channel is also in a group with 2 and 1, the answer is true; with 3 and 1 it is
        // false, and later groups are not consulted.
        for (const char* slot : kGroupSlotNames)
            if (ReadValue(setup, slot, k) == channel) return otherSave == save && otherAlarm == alarm;
    }
    return true;
}

std::uint16_t GroupCyclesConsistent(const ValueRecord& setup, std::uint16_t group) {
    // Empty slots need no test of their own, since channel 0 counts as consistent.
    for (const char* slot : kGroupSlotNames)
        if (!ChannelCyclesConsistent(setup, group, static_cast<std::uint16_t>(ReadValue(setup, slot, group))))
            return 302;
    return 1;
}

std::uint16_t SlotChannelCheck(const ValueRecord& setup, std::uint16_t group, std::uint16_t channel) {
    return ChannelCyclesConsistent(setup, group, channel) ? 1 : 301;
}

}  // namespace vt::params

/*
 * Turns the changed bytes of the live setup into event-log entries in two steps. Each changed
 * parameter first calls the handler of its nearest enclosing node, which raises a flag in one
 * shared array; the raised flags are then posted in a fixed order. Many changes in one area thus
 * end as one entry. Flags can also be raised from outside and stay up until the scan or an
 * explicit clear, and the public functions guard them with the setup lock.
 */
#include "firmware/parameters/ChangeScan.hpp"

#include <array>
#include <vector>

#include "firmware/core/Posting.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"

namespace vt::params {
namespace {

// Flag layout: the first flag of each area.
constexpr std::uint16_t kFactoryFlag = 0;
constexpr std::uint16_t kBasicFlag = 1;
constexpr std::uint16_t kInputsFlag = 2;
constexpr std::uint16_t kFieldbusFlag = 3;
// Each block starts where the one before it ends: 4 + 40 = 44, 44 + 14 = 58, and so on up to the
// service flag 212, the last of 213. A changed count moves every later start, and must also be
// changed in the node table, the posting calls and kScanFlagCount.
constexpr std::uint16_t kAnalogFlags = 4;     // 40
constexpr std::uint16_t kDigitalFlags = 44;   // 14
constexpr std::uint16_t kMathFlags = 58;      // 8
constexpr std::uint16_t kLinearFlags = 66;    // 20
constexpr std::uint16_t kSetPointFlags = 86;  // 100
constexpr std::uint16_t kGroupFlags = 186;    // 10
constexpr std::uint16_t kOutputsFlag = 196;
constexpr std::uint16_t kAnalogOutFlags = 197;  // 2
constexpr std::uint16_t kRelayFlags = 199;      // 12
constexpr std::uint16_t kApplicationFlag = 211;
constexpr std::uint16_t kServiceFlag = 212;

constexpr std::uint32_t kSetupEntryClass = 3;
constexpr std::uint32_t kSetupEntryDetail = 5;

std::array<std::uint8_t, kScanFlagCount> gFlags{};
ScanPoster gPoster = &PostEvent;

// The bound keeps an instance inside its own block: for the digital channels instance 3 raises
// flag 47, while instance 14 is ignored and does not spill into the maths flags. The handler takes
// no lock itself; LogSetupChanges calls it with the lock held.
template <std::uint16_t First, std::uint16_t Count>
void RaiseIn(std::uint16_t instance) {
    if (instance < Count) gFlags[First + instance] = 1;
}
// Ignores the instance, so any number of changes below the node leads to a single entry.
template <std::uint16_t Flag>
void RaiseOne(std::uint16_t) {
    gFlags[Flag] = 1;
}

// The three fieldbus nodes share one flag. Nodes with numbered instances use RaiseIn, whose count
// must match the size of the block in the layout above.
constexpr NodeBinding kSetupNodes[] = {
    {"M_BASIC", {.onChildChanged = &RaiseOne<kBasicFlag>}},
    {"M_INPUT", {.onChildChanged = &RaiseOne<kInputsFlag>}},
    {"FIELDBUS", {.onChildChanged = &RaiseOne<kFieldbusFlag>}},
    {"FBUS_SDN", {.onChildChanged = &RaiseOne<kFieldbusFlag>}},
    {"FBUS_RCV", {.onChildChanged = &RaiseOne<kFieldbusFlag>}},
    {"M_ANLGCH", {.onChildChanged = &RaiseIn<kAnalogFlags, 40>}},
    {"M_DIGCH", {.onChildChanged = &RaiseIn<kDigitalFlags, 14>}},
    {"M_MATHCH", {.onChildChanged = &RaiseIn<kMathFlags, 8>}},
    {"M_LIN_X", {.onChildChanged = &RaiseIn<kLinearFlags, 20>}},
    {"M_GW", {.onChildChanged = &RaiseIn<kSetPointFlags, 100>}},
    {"M_GROUP", {.onChildChanged = &RaiseIn<kGroupFlags, 10>}},
    {"M_OUTPUT", {.onChildChanged = &RaiseOne<kOutputsFlag>}},
    {"M_AOUTX", {.onChildChanged = &RaiseIn<kAnalogOutFlags, 2>}},
    {"M_RELAYX", {.onChildChanged = &RaiseIn<kRelayFlags, 12>}},
    {"M_APP", {.onChildChanged = &RaiseOne<kApplicationFlag>}},
    {"M_SERVIC", {.onChildChanged = &RaiseOne<kServiceFlag>}},
};

// Raises the same flags as M_GW in the setup, so a set point gets one entry whichever of the two
// nodes reported it.
constexpr NodeBinding kOperatingMenuNodes[] = {
    {"AM_M_GW", {.onChildChanged = &RaiseIn<kSetPointFlags, 100>}},
};

// For every parameter of the setup's name index, the nearest enclosing
// node's OnChildChanged (null when none encloses it).
const std::vector<OnChildChangedFn>& NearestHandlers() {
    // Built once, on the first call, and kept for good: the parent walk depends on the model's
    // description and the handler tables, not on setup values. Position k matches position k of
    // the setup's name index, which the scan relies on.
    static const std::vector<OnChildChangedFn> handlers = [] {
        const ModuleDesc& setup = SetupModule();
        std::vector<OnChildChangedFn> all(setup.byName.size(), nullptr);
        for (std::size_t k = 0; k < setup.byName.size(); ++k) {
            // Climbs from the parameter's parent towards the root, where a negative parent index
            // ends the walk. The first handler found wins, so a change below nested nodes is
            // reported for the inner area and not for the outer one as well.
            for (std::int16_t at = setup.records[setup.byName[k]].parent; at >= 0; at = setup.At(at).parent) {
                const NodeHandlers* h = NodeHandlersOf(setup, setup.At(at));
                if (h != nullptr && h->onChildChanged != nullptr) {
                    all[k] = h->onChildChanged;
                    break;
                }
            }
        }
        return all;
    }();
    return handlers;
}

// Posts one entry: the GUI text in the log language, "%d" replaced by the number.
void Post(Language language, std::uint16_t textId, std::uint32_t number) {
    char16_t text[64];
    FormatBounded(GuiText(language, textId), number, text, std::size(text));
    // The poster runs while LogSetupChanges holds the setup lock, so a replacement poster must not
    // wait for another thread that needs this lock.
    gPoster(0.0, 0, kSetupEntryClass, text, nullptr, nullptr, 0, nullptr, kSetupEntryDetail);
}

}  // namespace

namespace areas {
extern const HandlerArea kChangeScanSetup{"change scan", &SetupModule, {}, kSetupNodes};
extern const HandlerArea kChangeScanOperatingMenu{"change scan", &OperatingMenuModule, {}, kOperatingMenuNodes};
}  // namespace areas

void SetScanPoster(ScanPoster poster) {
    auto lock = LockSetup();
    gPoster = poster != nullptr ? poster : &PostEvent;
}

void ClearSetupScanFlags() {
    auto lock = LockSetup();
    gFlags.fill(0);
}

void RaiseFactoryResetFlag() { RaiseScanFlag(kFactoryFlag); }

void RaiseScanFlag(std::uint16_t index) {
    auto lock = LockSetup();
    if (index < kScanFlagCount) gFlags[index] = 1;
}

bool ScanFlag(std::uint16_t index) {
    auto lock = LockSetup();
    return index < kScanFlagCount && gFlags[index] != 0;
}

void LogSetupChanges() {
    // Fetched before the lock is taken here, so the one-time build of the table does not lengthen
    // the locked section.
    const auto& handlers = NearestHandlers();
    auto lock = LockSetup();
    ModuleState* state = StateOf(SetupModule());
    // Without a state the function returns before anything is cleared, so raised flags remain for
    // a later call.
    if (state == nullptr) return;
    ValueRecord& record = state->record;
    const Language language = DisplayLanguage(state->format.logLanguage);

    // After a factory reset the changed bytes are not even walked. One entry stands for the whole
    // setup, and the clearing at the end drops the rest.
    if (gFlags[kFactoryFlag] != 0) {
        Post(language, 318, 0);
    } else {
        const ModuleDesc& setup = SetupModule();
        for (std::size_t k = 0; k < setup.byName.size(); ++k) {
            // A parameter outside every reporting node produces no entry, but its changed bytes
            // are still cleared at the end.
            if (handlers[k] == nullptr) continue;
            const Record& r = setup.records[setup.byName[k]];
            // The instance selects the flag: a change at instance 2 below M_ANLGCH raises flag 4 +
            // 2 = 6, which is later posted as text 307 with the number 3.
            for (std::uint32_t i = 0; i < r.instances; ++i)
                if (record.Changed(r, i) != 0) handlers[k](static_cast<std::uint16_t>(i));
        }

        // One copy serves all the checks below, so they judge the same hardware. Flags of channels
        // or cards that are not available are cleared without an entry.
        const CardConfiguration cards = CurrentCards();
        const auto postRange = [&](std::uint16_t first, std::uint16_t count, std::uint16_t textId, auto available) {
            for (std::uint16_t i = 0; i < count; ++i)
                if (gFlags[first + i] != 0 && available(i)) Post(language, textId, i + 1u);
        };
        const auto always = [](std::uint16_t) { return true; };
        if (gFlags[kBasicFlag] != 0) Post(language, 304, 0);
        if (gFlags[kInputsFlag] != 0) Post(language, 305, 0);
        if (gFlags[kFieldbusFlag] != 0 && cards.fieldbusType != 0) Post(language, 306, 0);
        postRange(kAnalogFlags, 40, 307, [&](std::uint16_t i) { return IsAnalogChannelAvailable(cards, i); });
        postRange(kDigitalFlags, 14, 308, [&](std::uint16_t i) { return IsDigitalInputAvailable(cards, i); });
        postRange(kMathFlags, 8, 309, [&](std::uint16_t) { return cards.applicationCode > 0; });
        postRange(kLinearFlags, 20, 310, always);
        postRange(kSetPointFlags, 100, 311, always);
        postRange(kGroupFlags, 10, 312, always);
        if (gFlags[kOutputsFlag] != 0) Post(language, 313, 0);
        // Both analog outputs depend on the same card, so one test covers the whole range.
        if (AreAnalogOutputsAvailable(cards)) postRange(kAnalogOutFlags, 2, 314, always);
        postRange(kRelayFlags, 12, 315, [&](std::uint16_t i) { return IsRelayAvailable(cards, i); });
        if (gFlags[kApplicationFlag] != 0) Post(language, 316, 0);
        if (gFlags[kServiceFlag] != 0) Post(language, 317, 0);
    }
    // Reached from both branches. Flags and changed bytes must go together: bytes left behind
    // would raise the same flags at the next scan and repeat the entries.
    gFlags.fill(0);
    record.ClearChanged();
}

}  // namespace vt::params

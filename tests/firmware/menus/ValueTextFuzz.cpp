/*
 * Turns arbitrary bytes into one call of SetValueFromText and aborts when the outcome breaks a
 * rule. The first four bytes choose the module, form, parameter and instance, and the rest is the
 * text. Values and changed bytes are copied before the call and compared afterwards, so a refused
 * text must leave no trace and an accepted one may touch only its own instance.
 */
#include "ValueTextFuzz.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ValueTextModule.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace {

using namespace vt::params;

constexpr std::size_t kSetupBytes = 56576;
constexpr std::size_t kSetupChanged = 6551;

struct FuzzState {
    FuzzState() {
        setupValues.LoadDefaults();
        for (const Record& r : SetupModule().records)
            if (r.IsParameter()) setupParams.push_back(&r);
        for (const Record& r : types.Records())
            if (r.IsParameter()) typeParams.push_back(&r);
    }
    // The order of these members matters: the value record is built on this storage, and the
    // functions object on the record and the format.
    std::unique_ptr<ModuleStorage<kSetupBytes, kSetupChanged>> setup =
        std::make_unique<ModuleStorage<kSetupBytes, kSetupChanged>>();
    ValueRecord setupValues{SetupModule(), *setup};
    ModuleFormat setupFormat;
    CMenuFkts setupFkts{&setupFormat, &setupValues, 0};
    vt::menus::test::ValueTextModule types;
    std::vector<const Record*> setupParams;
    std::vector<const Record*> typeParams;
};

[[noreturn]] void Fail(const char* what, const Record& r, std::uint16_t instance, char status) {
    std::fprintf(stderr, "value text fuzz: %s (%.12s instance %u status %c)\n", what, r.name, unsigned{instance},
                 status);
    // Aborting makes a broken rule look like a crash, which a fuzzer detects and for which it
    // keeps the input.
    std::abort();
}

}  // namespace

bool ValueTextFuzzOne(const std::uint8_t* data, std::size_t size) {
    // Built once and shared by later calls, since loading the defaults for every input would be
    // slow.
    static FuzzState state;
    if (size < 5) return false;
    const bool useSetup = (data[0] & 1) != 0;
    const bool fixedForm = (data[0] & 2) != 0;
    const std::vector<const Record*>& params = useSetup ? state.setupParams : state.typeParams;
    // Bytes 0x34 and 0x12 give 0x1234, or 4660, and the remainder keeps the index within the list.
    const Record& r = *params[(data[1] | (data[2] << 8)) % params.size()];
    CMenuFkts& fkts = useSetup ? state.setupFkts : *state.types.fkts;
    const auto count = static_cast<std::uint16_t>(fkts.GetInstanceCount(&r));
    // The remainder reaches two past the last instance: with a count of 3 it runs from 0 to 4, so
    // 3 and 4 test the refusal.
    const auto instance = static_cast<std::uint16_t>(data[3] % (count + 2u));
    std::u16string text;
    // Two bytes make one character, low byte first: 0x41 0x00 is "A". A single byte left over is
    // dropped, and unpaired surrogates can occur.
    for (std::size_t k = 4; k + 1 < size && text.size() < 1000; k += 2)
        text.push_back(static_cast<char16_t>(data[k] | (data[k + 1] << 8)));

    std::span<std::byte> bytes =
        useSetup ? std::span<std::byte>(state.setup->values) : std::span<std::byte>(state.types.storage.values);
    std::span<std::uint8_t> changed =
        useSetup ? std::span<std::uint8_t>(state.setup->changed) : std::span<std::uint8_t>(state.types.storage.changed);
    const std::vector<std::byte> before(bytes.begin(), bytes.end());
    const std::vector<std::uint8_t> changedBefore(changed.begin(), changed.end());

    const char status = fkts.SetValueFromText(&r, instance, text, fixedForm);
    if (std::string_view("0389AB").find(status) == std::string_view::npos) Fail("unknown status", r, instance, status);
    if (instance >= count && status != '3') Fail("instance beyond the count accepted", r, instance, status);
    // Only the instance's own slot and changed byte may differ, and only when done.
    const bool done = status == '0';
    // Used only for an accepted write, whose instance the check above has already shown to be
    // below the count.
    const std::size_t slot = r.offset + std::size_t{instance} * r.width;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const bool inSlot = done && k >= slot && k < slot + r.width;
        if (!inSlot && bytes[k] != before[k]) Fail("byte outside the slot changed", r, instance, status);
    }
    for (std::size_t k = 0; k < changed.size(); ++k) {
        const bool own = done && k == r.changedOffset + instance;
        if (!own && changed[k] != changedBefore[k]) Fail("changed byte outside the instance", r, instance, status);
    }
    if (done) {
        // A stored value always has an interface text again.
        char16_t again[CMenuFkts::kInterfaceTextCapacity];
        if (!fkts.FormatValueForInterface(&r, instance, again, true))
            Fail("stored value has no text", r, instance, status);
        char16_t shown[34];
        // The display text is not compared; the call is there so that an overrun or crash in
        // formatting comes to light.
        fkts.FormatValue(&r, instance, 1, shown);
    }
    // Keep the setup near its defaults so later cases meet sound neighbours.
    if (done && useSetup) std::memcpy(bytes.data(), before.data(), bytes.size());
    return done;
}

#ifdef VT_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ValueTextFuzzOne(data, size);
    return 0;
}
#endif

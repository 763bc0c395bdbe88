#include "firmware/parameters/SetupWorkingCopy.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "firmware/parameters/ModelState.hpp"

namespace vt::params {
namespace {

// The setup in force as the working copy was loaded from it, or last took
// it; empty until then. Guarded by the setup lock.
std::vector<std::byte>& LoadedFrom() {
    static std::vector<std::byte> loaded;
    return loaded;
}

std::span<std::byte> WorkingBytes() {
    ModuleState* state = StateOf(SetupModule());
    return state != nullptr ? state->record.Bytes() : std::span<std::byte>();
}

}  // namespace

void LoadWorkingCopy(const std::uint8_t* setupInForce) {
    auto lock = LockSetup();
    const std::span<std::byte> working = WorkingBytes();
    if (setupInForce == nullptr || working.empty()) return;
    std::memcpy(working.data(), setupInForce, working.size());
    MarkWorkingCopyLoaded();
}

void MarkWorkingCopyLoaded() {
    auto lock = LockSetup();
    const std::span<std::byte> working = WorkingBytes();
    LoadedFrom().assign(working.begin(), working.end());
}

void TakeSetupInForce(const std::uint8_t* setupInForce) {
    auto lock = LockSetup();
    const std::span<std::byte> working = WorkingBytes();
    if (setupInForce == nullptr || working.empty()) return;
    const auto* inForce = reinterpret_cast<const std::byte*>(setupInForce);
    std::vector<std::byte>& loaded = LoadedFrom();
    if (loaded.size() != working.size()) {
        LoadWorkingCopy(setupInForce);
        return;
    }
    for (const Record& r : SetupModule().records) {
        if (!r.IsParameter()) continue;
        for (std::uint32_t instance = 0; instance < r.instances; ++instance) {
            const std::size_t at = r.offset + std::size_t{instance} * r.width;
            if (at + r.width > working.size()) break;
            if (std::memcmp(working.data() + at, loaded.data() + at, r.width) == 0)
                std::memcpy(working.data() + at, inForce + at, r.width);
        }
    }
    std::copy(inForce, inForce + working.size(), loaded.begin());
}

}  // namespace vt::params

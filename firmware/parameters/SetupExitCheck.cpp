#include "firmware/parameters/SetupExitCheck.hpp"

#include <array>
#include <string_view>

#include "firmware/parameters/ChannelProperties.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/LinearisationTable.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kMathChannels = 8;
constexpr std::uint16_t kDigitalInputs = 14;
constexpr std::uint16_t kFailed = kUsageBufferTextId;
constexpr std::uint16_t kMissingFormulaText = 381;
constexpr std::uint16_t kNoControlInputText = 373;
constexpr std::uint16_t kSeveralControlInputsText = 374;
constexpr std::uint16_t kGroupCyclesText = 303;
constexpr std::uint16_t kModesCorrectedText = 380;
constexpr std::uint16_t kInvalidTableText = 264;
constexpr std::uint32_t kExternallyControlled = 1;
constexpr std::uint32_t kControlInput = 1;
constexpr std::uint32_t kFirstAnalysisAction = 8;
constexpr std::array<const char*, 4> kAnalyses{"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"};

std::uint16_t Fail(std::uint16_t text, std::uint32_t number, std::u16string_view tag = {}) {
    const auto buffer = UsageBuffer();
    FormatBounded(GuiText(SetupLanguage(), text), number, buffer.data(), static_cast<std::uint16_t>(buffer.size()),
                  tag);
    return kFailed;
}

bool FormulaEmpty(const ValueRecord& setup, std::uint16_t channel) {
    const Record* r = ParamOf(setup, "M_FORMEL");
    if (r == nullptr) return false;
    const auto bytes = setup.Read(*r, channel);
    return bytes.empty() || bytes[0] == std::byte{0};
}

std::uint16_t CheckFormulas(const ValueRecord& setup) {
    for (std::uint16_t m = 0; m < kMathChannels; ++m)
        if (ReadValue(setup, "M_FKT", m) != 0 && FormulaEmpty(setup, m)) return Fail(kMissingFormulaText, m + 1u);
    return 0;
}

std::uint16_t CheckControlInputs(const ValueRecord& setup) {
    for (std::uint32_t k = 0; k < kAnalyses.size(); ++k) {
        if (ReadValue(setup, kAnalyses[k]) != kExternallyControlled) continue;
        unsigned inputs = 0;
        for (std::uint16_t d = 0; d < kDigitalInputs; ++d)
            if (ReadValue(setup, "D_SIGNAL", d) == kControlInput &&
                ReadValue(setup, "D_CTRL", d) == kFirstAnalysisAction + k)
                ++inputs;
        if (inputs == 0) return Fail(kNoControlInputText, k + 1u);
        if (inputs > 1) return Fail(kSeveralControlInputsText, k + 1u);
    }
    return 0;
}

// Every slot of a group is checked and corrected before the group fails.
std::uint16_t CheckGroups(ValueRecord& setup) {
    const Record* tag = ParamOf(setup, "GRP_TAG");
    for (std::uint16_t g = 1; g < kGroupCount; ++g) {
        const std::u16string_view name = tag != nullptr ? setup.ReadText(*tag, g) : std::u16string_view{};
        if (GroupCyclesConsistent(setup, g) != 1) return Fail(kGroupCyclesText, 0, name);
        bool corrected = false;
        for (std::uint16_t s = 0; s < kGroupSlotCount; ++s) {
            const auto channel = static_cast<std::uint16_t>(ReadValue(setup, kGroupSlotNames[s], g));
            auto mode = static_cast<std::uint16_t>(ReadValue(setup, kGroupSlotModeNames[s], g));
            bool changed = false;
            if (CheckSlotMode(setup, channel, mode, changed)) continue;
            PresetValue(setup, kGroupSlotModeNames[s], g, mode);
            MarkChanged(setup, kGroupSlotModeNames[s], g);
            corrected = true;
        }
        if (corrected) return Fail(kModesCorrectedText, 0, name);
    }
    return 0;
}

// The table check sorts each table and refreshes its range on the way.
std::uint16_t CheckLinearisationTables() {
    for (std::uint16_t input = 0; input < kLinearisedInputs; ++input)
        if (CheckLinearisationTable(input) != 0) return Fail(kInvalidTableText, input + 1u);
    return 0;
}

}  // namespace

std::uint16_t CheckSetupOnExit() {
    auto lock = LockSetup();
    UsageBuffer()[0] = u'\0';
    ValueRecord& setup = LiveSetup();
    if (const std::uint16_t answer = CheckFormulas(setup)) return answer;
    if (const std::uint16_t answer = CheckControlInputs(setup)) return answer;
    if (const std::uint16_t answer = CheckGroups(setup)) return answer;
    return CheckLinearisationTables();
}

}  // namespace vt::params

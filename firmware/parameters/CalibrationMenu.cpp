// The calibration menu: which analog inputs can be chosen, their names, and
// the start line, whose answer 100 makes the menu run the calibration.
#include "firmware/parameters/ActiveSetup.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MainMenu.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kInputs = 20;
constexpr std::uint16_t kInputsPerCard = 4;
constexpr std::uint16_t kNameUnits = 16;
constexpr std::int32_t kRunCalibration = 100;

ValueRecord& Calibration() { return StateOf(CalibrationModule())->record; }

// Four inputs per analog card, slots 1-5.
std::uint16_t InputOffered(std::uint16_t, std::uint16_t entry) {
    if (entry == 0) return 1;
    if (entry > kInputs) return 0;
    return CurrentCards().cardType[(entry - 1u) / kInputsPerCard] == kAnalogCard ? 1 : 0;
}

// The input's name in the setup in force; its number when it has none.
const char16_t* InputName(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry == 0 || entry > kInputs) return nullptr;
    std::u16string_view name;
    const std::optional<ValueRecord> active = ActiveSetupView();
    if (active) {
        if (const Record* r = ParamOf(*active, "A_CHNAME"))
            name = active->ReadText(*r, entry - 1u).substr(0, kNameUnits);
    }
    if (!name.empty()) return CopyBounded(name, buffer, capacity);
    const Language language = StateOf(CalibrationModule())->format.language;
    return FormatBounded(MenuListText(CalibrationModule(), "CL_CHANNEL", entry, language), entry, buffer, capacity);
}

std::uint16_t StartVisible(std::uint16_t, std::uint16_t) {
    return ReadValue(Calibration(), "CL_CHANNEL") != 0 ? kLineEditable : kLineHidden;
}
std::int32_t StartCalibration(std::uint16_t) { return kRunCalibration; }

constexpr ParamBinding kCalibrationParams[] = {
    {"CL_CHANNEL", {.isEntryAllowed = &InputOffered, .getEntryText = &InputName}},
};

constexpr NodeBinding kCalibrationNodes[] = {
    {"CL_START_AI", {.isVisible = &StartVisible, .onEnter = &StartCalibration}},
};

}  // namespace

namespace areas {
extern const HandlerArea kCalibrationMenu{"calibration", &CalibrationModule, kCalibrationParams, kCalibrationNodes};
}  // namespace areas

}  // namespace vt::params

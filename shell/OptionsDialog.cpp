/*
 * Turns the hardware options into a request for a modal dialog and turns the dialog's answer back
 * into options. A fixed table of lists drives both directions: a list's position picks the option
 * field, and an item's position is the number stored in it. The dialog object keeps only its
 * window placement; options are passed in and returned, so storing an accepted result is left to
 * the caller.
 */
#include "shell/OptionsDialog.hpp"

namespace shell {
namespace {

// Gives a pointer so that the same mapping serves reading and writing. Indexes 0 to 4 go to the
// slots through the default branch, which checks no range, so callers pass only positions of the
// table.
std::int32_t* Field(platform::HardwareOptions& options, int list) {
    switch (list) {
        case 5:
            return &options.powerSupply;
        case 6:
            return &options.anybus;
        case 7:
            return &options.comm;
        case 8:
            return &options.application;
        default:
            return &options.slot[static_cast<std::size_t>(list)];
    }
}

// Must agree with the list's position in the table and with its case in Field.
constexpr int kPowerSupply = 5;

}  // namespace

// Moving a list means changing Field as well, and moving an item changes the meaning of numbers
// already stored. Built on the first call and shared afterwards.
const std::array<Tdlg_Options::List, Tdlg_Options::kListCount>& Tdlg_Options::Lists() {
    static const std::vector<std::string> slot{"None", "Analog card (4 analog inputs)"};
    static const std::array<List, kListCount> lists{{
        {"cb_Slot1", "Slot 1:", slot, true},
        {"cb_Slot2", "Slot 2:", slot, true},
        {"cb_Slot3", "Slot 3:", slot, true},
        {"cb_Slot4", "Slot 4:", slot, true},
        {"cb_Slot5",
         "Slot 5:",
         {"None", "Analog card (4 analog inputs)", "Digital card (8 digital inputs, 12 relay, 2 analog outputs)"},
         true},
        {"cb_PowerSupply", "Power Supply:", {"1 Digital input, 6 Relay", "6 Digital input, 6 Relay", ""}, false},
        {"cb_Anybus", "Anybus:", {"none", "Profibus DP", "Modbus RTU", "Modbus ETH"}, true},
        {"cb_Comm", "Communication card:", {"no", "yes"}, true},
        {"cb_Application",
         "Application/Option:",
         {"Standard software", "Math", "Tele alarm + Math", "Batch + Math", "Tele alarm + Batch + Math",
          "Waste water + Math", "Waste water + Tele alarm Math"},
         true},
    }};
    return lists;
}

Tdlg_Options::Tdlg_Options(Settings& settings, VirtualScreen screen) : settings(settings), screen(screen) {}

void Tdlg_Options::FormCreate() { settings.LoadFormPlacement(&placement, "dlg_Options", screen); }

void Tdlg_Options::FormDestroy() { settings.SaveFormPlacement(&placement, "dlg_Options"); }

platform::ModalRequest Tdlg_Options::Request(const platform::HardwareOptions& options, int focus) const {
    platform::ModalRequest request;
    request.kind = "options";
    request.title = kCaption;
    // A copy, because Field needs options it may change.
    platform::HardwareOptions values = options;
    for (int i = 0; i < kListCount; ++i) {
        const List& list = Lists()[static_cast<std::size_t>(i)];
        const std::int32_t value = *Field(values, i);
        std::optional<std::int64_t> selected;
        // A stored number without an item, such as 2 for slot 1 with its two items, is shown as no
        // selection rather than replaced by another choice.
        if (value >= 0 && static_cast<std::size_t>(value) < list.items.size()) selected = value;
        request.lists.push_back({list.name, list.label, list.items, selected, list.enabled});
    }
    // Slots focus their own list, 5 focuses OK, and anything else, such as -1 from the menu,
    // focuses Cancel.
    if (focus >= 0 && focus <= 4)
        request.focus = Lists()[static_cast<std::size_t>(focus)].name;
    else
        request.focus = focus == kPowerSupply ? "btn_OK" : "btn_Cancel";
    return request;
}

// All or nothing: changes go into a copy, and the first bad value drops it with a message in
// error. Lists absent from the answer keep their stored value.
std::optional<platform::HardwareOptions> Tdlg_Options::Apply(const platform::HardwareOptions& stored,
                                                             const platform::ModalAnswer& answer, std::string& error,
                                                             std::string& notes) {
    using Kind = platform::ModalValue::Kind;
    platform::HardwareOptions result = stored;
    for (const auto& [name, value] : answer.values) {
        int index = -1;
        for (int i = 0; i < kListCount; ++i)
            if (name == Lists()[static_cast<std::size_t>(i)].name) index = i;
        if (index < 0) {
            // The name comes from the answer, so its length in the message is limited.
            error = "\"" + name.substr(0, 64) + "\" is no list of the dialog";
            return std::nullopt;
        }
        // Must come before the number check, which would reject it. This also preserves a stored
        // value that could not be shown as an item.
        if (value.kind == Kind::NoSelection) continue;  // the stored value stays
        const List& list = Lists()[static_cast<std::size_t>(index)];
        if (value.kind != Kind::Integer) {
            error = std::string("the value for ") + list.name + " is no number";
            return std::nullopt;
        }
        // Tested before the range, so an integer of any size here gives a note and not an error.
        if (index == kPowerSupply) {
            notes = "the power-supply list cannot be changed; its value was ignored";
            continue;
        }
        // Compared in 64 bits before the value is narrowed: 4294967296 would otherwise turn into 0
        // and pass as the first item.
        if (value.number < 0 || value.number >= static_cast<std::int64_t>(list.items.size())) {
            error = std::string("item ") + std::to_string(value.number) + " of " + list.name + " is out of range 0-" +
                    std::to_string(list.items.size() - 1);
            return std::nullopt;
        }
        *Field(result, index) = static_cast<std::int32_t>(value.number);
    }
    return result;
}

}  // namespace shell

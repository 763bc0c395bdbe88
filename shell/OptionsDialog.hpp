#pragma once
// The hardware-options dialog, Tdlg_Options: the cards of the five slots,
// the power supply, the fieldbus module, the communication card and the
// application, each a drop-down list whose item index is the option's value.
// The page shows it as a modal dialog; this class builds the request from
// the stored options and checks the page's answer. Its placement is kept
// under "dlg_Options" on the virtual screen (the page does not apply it).

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/FrontPanel.hpp"
#include "platform/ModalBroker.hpp"
#include "shell/Settings.hpp"

namespace shell {

class Tdlg_Options {
public:
    static constexpr const char* kCaption = "Options";
    static constexpr int kListCount = 9;

    struct List {
        const char* name;
        const char* label;
        std::vector<std::string> items;
        bool enabled;
    };
    // In the order of the options: Slot1..5, PowerSupply, Anybus, Comm, Application.
    static const std::array<List, kListCount>& Lists();

    explicit Tdlg_Options(Settings& settings, VirtualScreen screen = {});

    void FormCreate();
    void FormDestroy();

    // Steps 1 and 2: each list's item from the options (a value that is no
    // index of its list shows no selection) and the focus: the slot's list
    // for 0..4, OK for 5 (the power-supply list cannot take it), else Cancel.
    platform::ModalRequest Request(const platform::HardwareOptions& options, int focus) const;

    // The options after an OK answer: a list the page sends without a
    // selection (or not at all) keeps its stored value; a value for the
    // disabled power-supply list is ignored (noted in `notes`). Nothing when
    // any value is no index of its list or no number, or names no list:
    // then `error` says why.
    static std::optional<platform::HardwareOptions> Apply(const platform::HardwareOptions& stored,
                                                          const platform::ModalAnswer& answer, std::string& error,
                                                          std::string& notes);

    const FormPlacement& Placement() const { return placement; }

private:
    Settings& settings;
    VirtualScreen screen;
    // As designed, in the middle of the virtual screen.
    FormPlacement placement{WindowState::Normal, (1080 - 338) / 2, (1920 - 528) / 2, 338, 528, false};
};

}  // namespace shell

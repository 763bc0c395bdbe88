/*
 * Ties the firmware to the front-panel model for as long as a PanelFirmware exists. The
 * constructor registers the panel with the hardware layer and a HardwareView with the core,
 * through which the firmware's calls reach the panel. InitFramework and then CreateMainControl
 * start the firmware; the handle returned posts events to the running manager and stops the
 * firmware when deleted. The handle refers to the Firmware object held here, so it must be deleted
 * before its PanelFirmware.
 */
#include "shell/PanelFirmware.hpp"

#include <algorithm>
#include <filesystem>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IFrontPanel.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/parts/DeviceParts.hpp"
#include "platform/FrontPanel.hpp"

namespace shell {

// The panel as the firmware's core sees it (hardware options, restart
// request); the I/O cards and media use the front-panel model directly.
class PanelFirmware::HardwareView final : public IFrontPanel {
public:
    explicit HardwareView(platform::FrontPanel& panel) : panel(panel) {}

    // A bar the panel does not know reads as the slider's zero position, not as the number 0; the
    // boxes and lamps below fall back to false or 0.
    int GetAnalogPosition(unsigned bar) const override {
        return panel.SliderPosition(bar).value_or(platform::kSliderZeroPercent);
    }
    bool IsDigitalChecked(unsigned box) const override { return panel.DigitalInput(box).value_or(false); }
    std::uint32_t GetDigitalCount(unsigned box) const override { return panel.DigitalCount(box).value_or(0); }
    std::uint8_t GetRelayLed(unsigned relay) const override { return panel.RelayLamp(relay).value_or(false) ? 1 : 0; }
    void SetRelayLed(unsigned relay, std::uint8_t on) override { panel.SetRelayLamp(relay, on != 0); }
    void SetAnalogOutCaption(unsigned output, const std::string& caption) override {
        panel.SetAnalogOutText(output, caption);
    }
    bool IsSdInserted() const override { return panel.MediumInserted(platform::Medium::SDCard); }
    bool IsUsbStickInserted() const override { return panel.MediumInserted(platform::Medium::USBStick); }
    // The page lists the parameter files of the preset's folder.
    bool ChooseFile(const std::string&, std::string& fileName) override {
        // fileName is both input and output: on entry it holds the preset, whose parent folder is
        // listed ("/data/a.par" gives "/data"), and it is overwritten only when a file was chosen,
        // so a cancelled choice leaves the preset as it was.
        const std::string folder = std::filesystem::path(fileName).parent_path().string();
        const platform::FileChoice choice = panel.ChooseParameterFile(folder, fileName);
        if (!choice.chosen) return false;
        fileName = choice.fileName;
        return true;
    }
    void RequestRestart() override { panel.RequestRestart(); }
    void StartInputSimulation() override {
        // The simulation is fetched anew at each call because it can be set or cleared while this
        // view lives; without one the request does nothing.
        if (IInputSimulation* simulation = GetHalInputSimulation()) simulation->StartInputSimulation();
    }
    void StopInputSimulation() override {
        if (IInputSimulation* simulation = GetHalInputSimulation()) simulation->StopInputSimulation();
    }
    void StepInputSimulation() override {
        if (IInputSimulation* simulation = GetHalInputSimulation()) simulation->StepInputSimulation();
    }
    void SetSdCardLed(std::uint8_t on) override { panel.SetMediumLamp(platform::Medium::SDCard, on != 0); }
    void SetUsbStickLed(std::uint8_t on) override { panel.SetMediumLamp(platform::Medium::USBStick, on != 0); }
    // The form has already replaced out-of-range options by their defaults.
    SimHardwareOptions GetHardwareOptions() const override {
        const platform::HardwareOptions options = panel.Options();
        // Limits a value before narrowing it, since a plain cast would wrap: 300 becomes 255 here
        // rather than 44, and -1 becomes 0 rather than 255.
        const auto byte = [](std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); };
        SimHardwareOptions result;
        for (std::size_t i = 0; i < platform::kSlotCount; ++i) result.slot[i] = byte(options.slot[i]);
        result.powerSupply = byte(options.powerSupply);
        result.anybus = byte(options.anybus);
        result.comm = byte(options.comm);
        result.application = static_cast<std::uint16_t>(std::clamp(options.application, 0, 0xFFFF));
        return result;
    }

private:
    platform::FrontPanel& panel;
};

// The form's handle on the running firmware: deleting it ends the firmware.
class PanelFirmware::Running final : public MainControl {
public:
    explicit Running(Firmware& firmware) : firmware(firmware) {}
    ~Running() override { firmware.Stop(); }
    IMainSysMgr* GetMainSysMgr() const override { return firmware.Manager(); }
    // False means that no reset is on its way, either because no manager runs or because it did
    // not take the event.
    bool PostReset(std::uint32_t kind) override {
        CMainControlSysMgr* manager = firmware.Manager();
        if (manager == nullptr) return false;
        auto* reset = new evReset(kind);
        // An accepted event belongs to the framework and must not be touched again; a refused one
        // is still ours and is deleted below.
        if (manager->GenerateDefaultEvent(reset)) return true;
        delete reset;
        return false;
    }
    // The I/O cards are the measurement's; they take the event on its thread.
    bool PostTestData(std::uint32_t seconds) override {
        CMainControlSysMgr* manager = firmware.Manager();
        // Each step down from the manager may yield null, and a dynamic_cast of null is null
        // again, so one check of `cards` at the end covers a missing manager, measurement or card
        // object as well as one of another type.
        auto* measurement = manager != nullptr ? dynamic_cast<CMeasurement*>(manager->GetItsIMeasurement()) : nullptr;
        auto* cards = measurement != nullptr ? dynamic_cast<RtReactive*>(measurement->GetItsI_HAL_IOCards()) : nullptr;
        if (cards == nullptr) return false;
        auto* request = new evTestData(seconds);
        if (cards->GenerateDefaultEvent(request)) return true;
        delete request;
        return false;
    }

private:
    Firmware& firmware;
};

PanelFirmware::PanelFirmware(platform::FrontPanel& panel, IMainControlParts& parts, std::vector<SetupSetting> setup)
    : parts(parts), view(std::make_unique<HardwareView>(panel)) {
    // The cast gives null when the parts are not DeviceParts, and the setup is then handed over
    // without them.
    firmware.SetSetup(std::move(setup), dynamic_cast<DeviceParts*>(&parts));
    SetHalFrontPanel(&panel);
    SetFrontPanel(view.get());
}

PanelFirmware::~PanelFirmware() {
    // The firmware stops first, while the panel and the view are still registered, because its
    // threads may use them until then. The global pointers are cleared afterwards, before the view
    // they refer to is destroyed with the members.
    firmware.Stop();
    SetHalInputSimulation(nullptr);
    SetFrontPanel(nullptr);
    SetHalFrontPanel(nullptr);
}

bool PanelFirmware::InitFramework() { return firmware.InitFramework(); }

std::unique_ptr<MainControl> PanelFirmware::CreateMainControl() {
    // The handle is made only after a successful start, so a refused start leaves nothing whose
    // deletion would stop the firmware.
    if (!firmware.Start(parts)) return nullptr;
    return std::make_unique<Running>(firmware);
}

void PanelFirmware::SetInputSimulation(IInputSimulation* simulation) { SetHalInputSimulation(simulation); }

}  // namespace shell

#include "shell/Firmware.hpp"

#include <string>
#include <utility>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/I_HAL_SRAM_Mgr.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceGuiTextTable.hpp"
#include "firmware/parts/DeviceParts.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/rtframework.hpp"
#include "shell/SetupSettings.hpp"

namespace shell {

Firmware::Firmware() = default;

Firmware::~Firmware() { Stop(); }

bool Firmware::InitFramework() {
    if (!RtInit(0, 0, 0, 0, kTickMs, kMaxTimeouts, true)) return false;
    frameworkUp = true;
    texts = std::make_unique<vt::params::DeviceGuiTextTable>();
    SetGuiTextTable(texts.get());
    return true;
}

bool Firmware::Start(IMainControlParts& parts) {
    if (!frameworkUp || manager != nullptr) return false;
    setupError.clear();
    imageInUse.clear();
    // The device's parts load the setup's defaults during the start; the
    // settings go over them there.
    if (!setup.empty() && setupLoader != nullptr)
        setupLoader->SetSetupEdit([settings = setup](std::uint8_t* record) {
            std::string ignored;  // checked on the manager's record below
            ApplySetupSettings(record, settings, ignored);
        });
    try {
        manager = TaggedNewObject<CMainControlSysMgr>("CMainControlSysMgr", 0, 0, &parts);
    } catch (const SRAMImageInUse& refusal) {
        // The manager's construction has undone its own steps.
        imageInUse = refusal.what();
        Stop();
        return false;
    }
    const auto applySetup = [this] {
        return setup.empty() || ApplySetupSettings(manager->GetSetupData(), setup, setupError);
    };
    if (manager == nullptr || !applySetup() || !manager->StartBehaviour()) {
        Stop();
        return false;
    }
    RtStart(1);
    return true;
}

void Firmware::Stop() {
    if (CMainControlSysMgr* ending = std::exchange(manager, nullptr)) {
        // The orderly shutdown, which writes "sram.dat" back, runs on
        // "mainThread": the manager's parts include objects of that thread
        // (the subsystem managers without a thread of their own, the I/O
        // cards, the real-time clock), and they must not be deleted while it
        // dispatches their events and timeouts.
        if (RtMainThread* mainThread = RtMainThread::Instance(false)) {
            mainThread->RunJob([ending] { delete ending; });
        } else {
            delete ending;
        }
    }
    if (setupLoader != nullptr) setupLoader->SetSetupEdit(nullptr);
    if (!frameworkUp) return;
    frameworkUp = false;
    SetGuiTextTable(nullptr);
    RtShutdown();
    texts.reset();
}

}  // namespace shell

// The graphic manager's services to the rest of the device: a new language,
// changed limits, the user state, the media fill levels and the soft keys
// that depend on them.
#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CDispBasicWindow.hpp"
#include "firmware/screens/CFirmwareUpdate.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {
// The format blocks whose texts follow the device language.
const vt::params::ModuleDesc* const kLanguageModules[] = {
    &vt::params::SetupModule(), &vt::params::MainMenuModule(), &vt::params::OperatingMenuModule(),
    &vt::params::UserManagementModule(), &vt::params::CalibrationModule()};

IConfigData* ConfigDataOf(IStorageSysMgr* storage) {
    return storage != nullptr ? storage->GetItsIConfigData() : nullptr;
}
}  // namespace

// Under the GUI lock and then the setup lock: the screens and menus read the
// blocks while they draw. A code outside the list stays in the record while
// the texts are English.
void CGraphicSysMgr::ApplyLanguage(std::uint16_t code) {
    GuiLockGuard gui;
    auto* record = static_cast<std::uint8_t*>(GetPVar());
    {
        auto lock = vt::params::LockSetup();
        SetupRecordAccess setup(record);
        setup.SetU16("LANGUAGE", 0, code);
        for (const vt::params::ModuleDesc* module : kLanguageModules) {
            vt::params::ModuleState* state = vt::params::StateOf(*module);
            if (state == nullptr) continue;
            vt::params::ModuleFormat next = state->format;
            next.SetLanguageFromValue(code);
            vt::format::Store(state->format.language, next.language);
            vt::format::Store(state->format.logLanguage, next.logLanguage);
        }
    }
    if (activeWindow != nullptr) activeWindow->RefreshContents();
    // The main menu whose own line switched the language stays open: its soft
    // keys lie on the screen behind it, whose labels follow the setup's block
    // that changed only now (the menu labelled them before, in the old language).
    if (mainMenuOpen != 0 && currentMainMenu < kMainMenus)
        if (CBasicWindow* menu = mainMenus[currentMainMenu].window) menu->RefreshSoftKeys();
    if (IConfigData* config = ConfigDataOf(GetItsIStorageSysMgr()); config != nullptr && record != nullptr)
        config->SaveSetup(record, 0);
}

// The save shows the progress dialog; nothing else would hide it, and the
// manager would stay in Progress refusing every request. A hidden dialog
// ignores the hide, so it is sent whether or not the save showed it.
void CGraphicSysMgr::ApplyLimitsChanged() {
    GuiLockGuard gui;
    auto* record = static_cast<const std::uint8_t*>(GetPVar());
    if (IConfigData* config = ConfigDataOf(GetItsIStorageSysMgr()); config != nullptr && record != nullptr) {
        config->SaveSetup(record, 1);
        SendTo(cProgressDlg, new (std::nothrow) evProgressDlgHide());
    }
    if (IMeasurementSysMgr* measurement = GetItsIMeasurementSysMgr())
        SendTo(measurement, new (std::nothrow) evLimitsChanged());
    ReturnToLastVisualisation(false);
}

void CGraphicSysMgr::RefreshUserState() {
    GuiLockGuard gui;
    ApplyUserSettings();
    IUserManagement* users = GetItsIUserManagement();
    CBasicWindow::SetLoginAllowed(users != nullptr && users->IsActive() && users->HasAdministrator());
    UpdateDisplaySoftKeys();
}

// Only a measured-value or chart display in front, and not in history,
// refreshes its soft keys.
void CGraphicSysMgr::UpdateDisplaySoftKeys() {
    GuiLockGuard gui;
    if (activeWindow == nullptr || historyMode != 0) return;
    constexpr std::uint32_t kOrder[] = {kScreenCurves,   kScreenWaterfall,     kScreenDigital,
                                        kScreenBargraph, kScreenCircularChart, kScreenInstrument};
    for (std::uint32_t screen : kOrder)
        if (CDispBasicWindow* display = DisplayOfScreen(screen); display != nullptr && display == activeWindow) {
            SendTo(display, new (std::nothrow) evUpdateSoftkeys());
            return;
        }
}

void CGraphicSysMgr::RefreshMediumLevels() {
    IMemory* memory = GetItsIMemory();
    for (std::uint8_t medium = 1; medium <= 2; ++medium)
        CBasicWindow::SetMediumFill(medium, memory != nullptr ? memory->GetMediumFill(medium) : -1);
}

void CGraphicSysMgr::StartFirmwareUpdate() {
    GuiLockGuard gui;
    if (cFirmwareUpdate == nullptr) {
        cFirmwareUpdate =
            TaggedNewObject<CFirmwareUpdate>("cFirmwareUpdate", allocFlag, std::int16_t{0}, std::int16_t{0},
                                             std::int16_t{800}, std::int16_t{480}, kScreenStyle);
        if (cFirmwareUpdate != nullptr) cFirmwareUpdate->SetGraphicSysMgr(this);
    }
    if (GuiPresentationManager* root = GetGuiRoot(); root != nullptr && cFirmwareUpdate != nullptr) {
        if (cFirmwareUpdate->Parent() == root) root->Remove(cFirmwareUpdate, false);
        root->Add(cFirmwareUpdate, true);
    }
    WaitReleased(kFirmwareUpdateWaitMs);
    SetStartMode(2);
    SendToMain(new (std::nothrow) evShutDown());
}

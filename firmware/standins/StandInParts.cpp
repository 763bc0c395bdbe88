#include "firmware/standins/StandInParts.hpp"

#include "firmware/comm/CCommSysMgr.hpp"
#include "firmware/core/CClock.hpp"
#include "firmware/core/COptions.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_SPI.hpp"
#include "firmware/measurement/CMeasurementSysMgr.hpp"
#include "firmware/menus/DeviceMenus.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/standins/CGraphicSysMgr.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CStorageSysMgr.hpp"
#include "firmware/users/CUMMenu.hpp"
#include "firmware/users/UserDialogs.hpp"

namespace standins {

IGraphicSysMgr* StandInParts::NewGraphicSysMgr(std::uint32_t number, std::uint8_t sramCleared, std::uint8_t allocFlag) {
    // The device's manager takes the start-up kind and the owner flag; the
    // memory-cleared flag is not its concern.
    if (deviceGui) {
        ::CGraphicSysMgr::SetMenuFactory(&vt::menus::DeviceMenuFactory());
        auto* device =
            TaggedNewObject<::CGraphicSysMgr>("CMainControlSysMgr::cGraphicSysMgr", allocFlag, number, allocFlag);
        // The medium arrow of the measured-value screens shows the storage's copy job.
        if (device != nullptr) device->SetCopyFlagQuery(&vt::storage::CFileSystem::CopyToExtMediumActive);
        // The password dialogs and the user-management menu stand above the screens.
        if (device != nullptr) device->SetUserWindowsFactory(UserWindowsFactory{&MakeUserMenu, &MakeUserDialogs});
        return device;
    }
    return TaggedNewObject<CGraphicSysMgr>("CMainControlSysMgr::cGraphicSysMgr", allocFlag, number, sramCleared,
                                           allocFlag);
}

IStorageSysMgr* StandInParts::NewStorageSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) {
    return TaggedNewObject<vt::storage::CStorageSysMgr>("CMainControlSysMgr::cStorageSysMgr", allocFlag, sramCleared,
                                                        allocFlag, nullptr);
}

bool StandInParts::LoadSavedSetup(const MainControlPartSet& parts) {
    auto* storage = dynamic_cast<vt::storage::CStorageSysMgr*>(parts.storage);
    if (storage == nullptr) return false;
    auto* options = dynamic_cast<COptions*>(parts.options);
    auto* clock = dynamic_cast<CClock*>(parts.clock);
    // The configuration data notes the save of a first start in the event
    // log: with the real-time clock's time, not the clock's unset one.
    if (clock != nullptr && storage->GetSPI() != nullptr) {
        std::uint16_t date[3] = {};
        std::uint16_t time[3] = {};
        storage->GetSPI()->GetDateTime(date, time);
        clock->SetDateTimeNow(date, time, 1);
    }
    TUserTable users{};
    storage->Setup(options != nullptr ? options->GetUnitData() : nullptr, parts.setupData, &users,
                   clock != nullptr ? clock->GetCounters() : nullptr,
                   options != nullptr ? options->GetStartScreen() : nullptr);
    // The loaded table reaches user management through its hand-in only.
    if (parts.userManagement != nullptr) parts.userManagement->ReplaceUserTable(users);
    return true;
}

ICommSysMgr* StandInParts::NewCommSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) {
    return TaggedNewObject<CCommSysMgr>("CMainControlSysMgr::cCommSysMgr", allocFlag, sramCleared, allocFlag, nullptr);
}

IMeasurementSysMgr* StandInParts::NewMeasurementSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) {
    return TaggedNewObject<CMeasurementSysMgr>("CMainControlSysMgr::cMeasurementSysMgr", allocFlag, sramCleared,
                                               allocFlag, nullptr);
}

void StandInParts::WireBaseObjects(const MainControlPartSet& parts) {
    DeviceParts::WireBaseObjects(parts);
    if (auto* measurement = dynamic_cast<CMeasurementSysMgr*>(parts.measurement)) measurement->MarkAvailableChannels();
}

// Each operation reaches the manager that NewGraphicSysMgr created.
void StandInParts::GraphicOnSecond(IGraphicSysMgr* graphic) {
    if (auto* device = dynamic_cast<::CGraphicSysMgr*>(graphic)) device->AutoLogoutTick();
}

std::uint8_t StandInParts::GraphicActivityFlag(IGraphicSysMgr* graphic) {
    if (auto* device = dynamic_cast<::CGraphicSysMgr*>(graphic)) return device->IsMessageActive() ? 1 : 0;
    if (auto* standIn = dynamic_cast<CGraphicSysMgr*>(graphic)) return standIn->IsMessageActive();
    return 0;
}

void StandInParts::MarkSetupChanged(IGraphicSysMgr* graphic) {
    if (auto* device = dynamic_cast<::CGraphicSysMgr*>(graphic)) device->MarkSetupChanged();
}

void StandInParts::UpdateDebugMode(IGraphicSysMgr* graphic) {
    if (auto* device = dynamic_cast<::CGraphicSysMgr*>(graphic)) device->LinkExtMediumSupervisor();
}

// The storage manager shows its jobs' progress in the graphic manager's
// dialog, which exists once the graphic manager reported ready.
void StandInParts::HandOverProgressDialog(IGraphicSysMgr* graphic, IStorageSysMgr* storage) {
    if (graphic != nullptr && storage != nullptr) storage->StoreItsIProgressDlg(graphic->GetItsIProgressDlg());
}

}  // namespace standins

// The graphic manager's part for the jobs on the SD card and the USB stick:
// it makes the external-medium job controller with the screens, links it
// with the progress dialog, the memory, the configuration data, the
// supervisor and the media's file systems (which recognise their medium
// only once a controller is linked), starts it and deletes it; and the
// operating menu's medium page that an inserted medium opens.
#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/ISupervisor.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CExtMediumCtrl.hpp"
#include "firmware/screens/CExtMediumMsg.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

void CGraphicSysMgr::CreateMediaParts() {
    if (cExtMediumCtrl != nullptr) return;
    cExtMediumCtrl = TaggedNewObject<CExtMediumCtrl>("cExtMediumCtrl", allocFlag, formatBlock, ActiveWindowAddress(),
                                                     allocFlag, static_cast<RtThread*>(nullptr));
}

void CGraphicSysMgr::WireMediaParts() {
    if (cExtMediumCtrl == nullptr) return;
    cExtMediumCtrl->SetGraphicSysMgr(this);
    StoreItsIExtMediumCtrl(cExtMediumCtrl);
    cExtMediumCtrl->StoreItsIProgressDlg(cProgressDlg);
    cExtMediumCtrl->StoreItsISupervisor(GetPublishedSupervisor());
    IStorageSysMgr* storage = GetItsIStorageSysMgr();
    cExtMediumCtrl->StoreItsIConfigData(storage != nullptr ? storage->GetItsIConfigData() : nullptr);
    IMemory* memory = GetItsIMemory();
    if (memory == nullptr) return;
    cExtMediumCtrl->LinkItsIMemory(memory);
    for (std::uint32_t medium = 1; medium < kMediumCount; ++medium)
        if (IFileSystem* fileSystem = memory->GetCFileSystem(medium))
            fileSystem->StoreItsIExtMediumCtrl(cExtMediumCtrl);
}

// Debug mode on or off: the controller sends its copies to the supervisor
// that exists now, or to none.
void CGraphicSysMgr::LinkExtMediumSupervisor() {
    GuiLockGuard lock;
    if (cExtMediumCtrl != nullptr) cExtMediumCtrl->StoreItsISupervisor(GetPublishedSupervisor());
}

void CGraphicSysMgr::DetachMediaParts() {
    CExtMediumMsg* dialog = cExtMediumCtrl != nullptr ? cExtMediumCtrl->GetItsCExtMediumMsg() : nullptr;
    if (dialog != nullptr && dialog->Parent() != nullptr) dialog->Parent()->Remove(dialog, false);
}

// A memory still linked is alive (its end of the link goes with it): its
// file systems must not keep a controller that is going.
void CGraphicSysMgr::DeleteMediaParts() {
    if (cExtMediumCtrl == nullptr) return;
    if (IMemory* memory = cExtMediumCtrl->GetItsIMemory()) {
        for (std::uint32_t medium = 1; medium < kMediumCount; ++medium) {
            IFileSystem* fileSystem = memory->GetCFileSystem(medium);
            if (fileSystem != nullptr && fileSystem->GetItsIExtMediumCtrl() == cExtMediumCtrl)
                fileSystem->StoreItsIExtMediumCtrl(nullptr);
        }
    }
    if (GetItsIExtMediumCtrl() == cExtMediumCtrl) StoreItsIExtMediumCtrl(nullptr);
    DeleteManagerPart(cExtMediumCtrl);
}

// An inserted medium opens the operating menu at its page once the system
// runs, unless a menu of any kind is open. A message, the progress dialog,
// the test mode or a held focus keeps the input: the menu then waits behind
// every other window without the focus.
void CGraphicSysMgr::OpenMediumPage(std::uint32_t medium) {
    constexpr std::uint16_t kOperatingMenu = 1;
    const char* entry = medium == 1 ? "AM_CF" : "AM_USBSTICK";
    if (systemStarted.load(std::memory_order_acquire) == 0) return;
    GuiLockGuard lock;
    if (mainMenuOpen != 0 || setupOpen != 0 || umSetupOpen != 0 || calibrationOpen != 0) return;
    const bool inputTaken =
        testModeActive.load(std::memory_order_acquire) != 0 || IsMessageActive() || IsProgressActive() || IsFocusHeld();
    ShowMainMenuAt(kOperatingMenu, MainMenuNode(kOperatingMenu, entry), !inputTaken);
}

// A medium that goes closes the operating menu (its page may be the one of
// that medium) and brings the last display back.
void CGraphicSysMgr::LeaveMediumPage() {
    constexpr std::uint16_t kOperatingMenu = 1;
    GuiLockGuard lock;
    if (currentMainMenu == kOperatingMenu) CloseMainMenu();
}

// The soft keys that depend on a medium being present.
void CGraphicSysMgr::RefreshFrontSoftKeys() {
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr) return;
    GuiLockGuard lock;
    if (auto* front = dynamic_cast<CBasicWindow*>(root->FirstChild())) front->RefreshSoftKeys();
}

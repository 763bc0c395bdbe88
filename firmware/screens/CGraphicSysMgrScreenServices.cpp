// The graphic manager's screen services: the snapshot of the screen onto a
// medium, the brightness and display-test window, the deletion of the
// internal measured-data memory and the two service test windows. The
// windows and the deletion flow are reactive parts of the framework main
// thread, created, linked, started and deleted with the other parts.
#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/ScreenshotRequest.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/screens/CDeleteMemory.hpp"
#include "firmware/screens/CDigitalIOTest.hpp"
#include "firmware/screens/CDisplayTest.hpp"
#include "firmware/screens/CEditContrast.hpp"
#include "firmware/screens/CGraphic.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CMessageDlg2.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/CScreenSnapshot.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

// The snapshot object lives for this one call and takes the graphic, main manager and format block
// links as they stand now. Any non-zero kind reaches Save as true, so 1 and 2 do the same, and the
// result of Save is passed through.
bool CGraphicSysMgr::SaveSnapshot(std::uint16_t kind) {
    CScreenSnapshot snapshot(GetItsIGraphic(), GetItsIMainSysMgr(), formatBlock);
    return snapshot.Save(kind != 0);
}

// The request is read here and not reset, so each call made while it is non-zero saves another
// snapshot. The result of the save is dropped.
void CGraphicSysMgr::SnapshotIfEnabled() {
    if (ScreenshotRequest().load() != 0) SaveSnapshot(1);
}

// One window serves both modes, and the mode also picks the screen number for ShowScreen. The mode
// is set and the update start sent before the window is shown. Another mode, or a missing window,
// returns before anything changes.
void CGraphicSysMgr::ShowEditContrast(std::uint8_t mode) {
    if (cEditContrast == nullptr || (mode != CEditContrast::kBrightness && mode != CEditContrast::kDisplayTest)) return;
    GuiLockGuard lock;
    cEditContrast->SetMode(mode);
    SendTo(cEditContrast, new (std::nothrow) evStartUpdate());
    activeWindow = cEditContrast;
    ShowScreen(cEditContrast, mode == CEditContrast::kBrightness ? kScreenBrightness : kScreenDisplayTest);
}

void CGraphicSysMgr::ShowDeleteMemory() {
    if (cDeleteMemory != nullptr) cDeleteMemory->Show();
}

// The pointer is compared and not dereferenced, so the part behind it need not be usable any more.
// Once its member is null, DetachScreenServices and the wiring pass the window over.
void CGraphicSysMgr::ForgetServiceWindow(const void* part) {
    GuiLockGuard lock;
    if (part == static_cast<const void*>(cDigitalIOTest)) cDigitalIOTest = nullptr;
    if (part == static_cast<const void*>(cDisplayTest)) cDisplayTest = nullptr;
}

// Runs after the parts are made: a part that does not exist yet is passed over and stays unlinked,
// and the deletion flow takes the progress dialog's pointer as it is at this moment.
void CGraphicSysMgr::WireScreenServices() {
    GuiLockGuard lock;
    CStdWindow* const screens[] = {cEditContrast, cDigitalIOTest, cDisplayTest};
    for (CStdWindow* screen : screens)
        if (screen != nullptr) screen->SetOwner(this);
    if (cEditContrast != nullptr && cGraphic != nullptr) cEditContrast->SetDisplay(cGraphic->GetDisplay());
    IMainSysMgr* main = GetItsIMainSysMgr();
    if (IClock* clock = main != nullptr ? main->GetItsIClock() : nullptr)
        for (CStdWindow* screen : screens)
            if (screen != nullptr) screen->StoreItsIClock(clock);
    // Ends the links of the deletion flow alone; the three windows have theirs by now.
    if (cDeleteMemory == nullptr) return;
    cDeleteMemory->SetGraphicSysMgr(this);
    cDeleteMemory->StoreItsIProgressDlg(cProgressDlg);
    cDeleteMemory->StoreItsIMainSysMgr(main);
    if (IStorageSysMgr* storage = GetItsIStorageSysMgr()) cDeleteMemory->LinkItsIStorageSysMgr(storage);
    if (IMeasurementSysMgr* measurement = GetItsIMeasurementSysMgr())
        cDeleteMemory->LinkItsIMeasurementSysMgr(measurement);
}

// Has to run before DeleteScreenServices, because the message box is fetched through
// cDeleteMemory. A window without a parent is passed over.
void CGraphicSysMgr::DetachScreenServices() {
    GuiThing* const windows[] = {cEditContrast, cDigitalIOTest, cDisplayTest,
                                 cDeleteMemory != nullptr ? cDeleteMemory->GetMessageBox() : nullptr};
    for (GuiThing* window : windows)
        if (window != nullptr && window->Parent() != nullptr) window->Parent()->Remove(window, false);
}

void CGraphicSysMgr::DeleteScreenServices() {
    // Takes back the display given in WireScreenServices while the window still exists.
    if (cEditContrast != nullptr) cEditContrast->ClearDisplay();
    DeleteManagerPart(cEditContrast);
    DeleteManagerPart(cDeleteMemory);
    DeleteManagerPart(cDigitalIOTest);
    DeleteManagerPart(cDisplayTest);
}

// Only in Normal, like the other requests of the menus.
int CGraphicSysMgr::DispatchScreenServices(std::int16_t eventId) {
    if (GetRunningSubState() != kNormal) return kNotHandled;
    switch (eventId) {
        case evShowEditBrightness::kId:
            ShowEditContrast(CEditContrast::kBrightness);
            // Counts as handled even if the window is missing and nothing was shown.
            return 1;
        case evShowDisplayTest::kId:
            ShowEditContrast(CEditContrast::kDisplayTest);
            return 1;
        case evShowDeleteMemory::kId:
            ShowDeleteMemory();
            return 1;
        default:
            return kNotHandled;
    }
}

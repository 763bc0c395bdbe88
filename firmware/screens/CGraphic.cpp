/*
 * Creates the display driver, keeps the two-way link to it and deletes it at the end; version
 * queries go to that driver, screen captures to the toolkit's screen.
 */
#include "firmware/screens/CGraphic.hpp"

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/screens/CDisplayDrv.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiScreen.hpp"
#include "gui-toolkit/GuiThing.hpp"

CGraphic::CGraphic(std::uint8_t ownerFlag, CSRAMMgr* store, bool startTaskThread)
    : screenArea(0, 0, kWidth - 1, kHeight - 1) {
    cDisplayDrv = TaggedNewObject<CDisplayDrv>("cDisplayDrv", ownerFlag, static_cast<std::uint32_t>(kWidth),
                                               static_cast<std::uint32_t>(kHeight), ownerFlag, store, startTaskThread);
    // A failed allocation links null, and GetDisplayVersion then returns false.
    LinkItsCDisplayDrv(cDisplayDrv);
}

CGraphic::~CGraphic() {
    if (itsCDisplayDrv != nullptr) {
        // Unlinked before the delete, so the driver no longer points at a CGraphic that is being
        // destroyed.
        itsCDisplayDrv->SetItsCGraphic(nullptr);
        delete itsCDisplayDrv;
    }
    itsCDisplayDrv = nullptr;
    cDisplayDrv = nullptr;
    itsIOptions = nullptr;
}

void CGraphic::LinkItsCDisplayDrv(CDisplayDrv* driver) {
    // Relinking the same driver skips this, so its back link is never briefly null.
    if (itsCDisplayDrv != nullptr && itsCDisplayDrv != driver) itsCDisplayDrv->SetItsCGraphic(nullptr);
    itsCDisplayDrv = driver;
    if (driver != nullptr) driver->SetItsCGraphic(this);
}

IDisplay_Fkts* CGraphic::GetDisplay() const { return itsCDisplayDrv; }

bool CGraphic::GetDisplayVersion(char* buffer) {
    if (itsCDisplayDrv == nullptr || buffer == nullptr) return false;
    itsCDisplayDrv->GetVersion(buffer);
    return true;
}

std::uint8_t* CGraphic::CaptureScreen(std::uint32_t& size) {
    // Set before the early return, so a missing screen gives null with size 0.
    size = 0;
    GuiLockGuard lock;
    GuiScreen* screen = GuiThing::Screen();
    if (screen == nullptr) return nullptr;
    return screen->MakeBmpImage(size, screenArea);
}

#include "firmware/menus/DeviceMenus.hpp"

#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/menus/CMainSetup.hpp"
#include "firmware/menus/CSetup.hpp"
#include "framework/rtthread.hpp"

namespace vt::menus {

namespace {

CSetup* ControllerOf(ISetup* setup) { return dynamic_cast<CSetup*>(setup); }

ISetup* CreateSetup(std::uint8_t ownerFlag) {
    // The controller's chart runs on the framework main thread.
    CSetup* setup = TaggedNewObject<CSetup>("CGraphicSysMgr::cSetup", ownerFlag, ownerFlag, static_cast<RtThread*>(nullptr));
    if (setup != nullptr) setup->StartBehaviour();
    return setup;
}

void CreateMenus(ISetup* setup) {
    if (CSetup* controller = ControllerOf(setup)) controller->CreateMainSetup();
}

void LinkMenus(ISetup* setup, const CGraphicSysMgr::MenuLinks& links) {
    CSetup* controller = ControllerOf(setup);
    if (controller == nullptr) return;
    controller->LinkItsIGraphicSysMgr(links.graphic);
    controller->LinkItsIMainSysMgr(links.main);
    controller->LinkItsIOptions(links.options);
    controller->LinkItsIUserManagement(links.users);
    if (controller->GetItsIStorageSysMgr() != links.storage) controller->StoreItsIStorageSysMgr(links.storage);
    if (controller->GetItsIConfigData() != links.configData) controller->StoreItsIConfigData(links.configData);
    // The editors' formula parser comes with the formula editor.
    controller->LinkMainSetup(links.measurement, nullptr);
}

void DetachMenus(ISetup* setup) {
    CSetup* controller = ControllerOf(setup);
    if (controller == nullptr || controller->GetItsCMainSetup() == nullptr) return;
    CMainSetup* menu = controller->GetItsCMainSetup();
    if (menu->Parent() != nullptr) menu->Parent()->Remove(menu, false);
}

void DeleteSetup(ISetup* setup) { delete ControllerOf(setup); }

constexpr CGraphicSysMgr::MenuFactory kFactory{&CreateSetup, &CreateMenus, &LinkMenus, &DetachMenus, &DeleteSetup};

}  // namespace

const CGraphicSysMgr::MenuFactory& DeviceMenuFactory() { return kFactory; }

}  // namespace vt::menus

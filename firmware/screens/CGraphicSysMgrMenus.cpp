// The graphic manager's part in the setup controller and its menu: made
// through the functions the menu library installs, linked with the manager's
// firmware services, and deleted with the manager.

#include <atomic>

#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/ISetup.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {

std::atomic<const CGraphicSysMgr::MenuFactory*> installedFactory{nullptr};

}  // namespace

void CGraphicSysMgr::SetMenuFactory(const MenuFactory* factory) { installedFactory.store(factory); }

void CGraphicSysMgr::CreateSetupController() {
    const MenuFactory* factory = installedFactory.load();
    if (cSetup != nullptr || factory == nullptr || factory->createSetup == nullptr) return;
    cSetup = factory->createSetup(allocFlag);
    // Ahead of the user management's: the service commands take the first.
    if (cSetup != nullptr) AddItsISetup(cSetup);
}

void CGraphicSysMgr::CreateMenus() {
    const MenuFactory* factory = installedFactory.load();
    if (cSetup == nullptr || factory == nullptr || factory->createMenus == nullptr) return;
    GuiLockGuard lock;
    factory->createMenus(cSetup);
}

void CGraphicSysMgr::WireMenus() {
    const MenuFactory* factory = installedFactory.load();
    if (cSetup == nullptr || factory == nullptr || factory->linkMenus == nullptr) return;
    MenuLinks links;
    links.graphic = this;
    links.options = itsIOptions;
    links.measurement = GetItsIMeasurement();
    if (IMainSysMgr* main = GetItsIMainSysMgr()) {
        links.main = main;
        links.users = main->GetItsIUserManagement();
        if (links.options == nullptr) links.options = main->GetItsIOptions();
    }
    if (IStorageSysMgr* storage = GetItsIStorageSysMgr()) {
        links.storage = storage;
        links.configData = storage->GetItsIConfigData();
    }
    factory->linkMenus(cSetup, links);
}

void CGraphicSysMgr::DetachMenus() {
    const MenuFactory* factory = installedFactory.load();
    if (cSetup == nullptr || factory == nullptr || factory->detachMenus == nullptr) return;
    factory->detachMenus(cSetup);
}

void CGraphicSysMgr::DeleteMenus() {
    if (cSetup == nullptr) return;
    RemoveItsISetup(cSetup);
    const MenuFactory* factory = installedFactory.load();
    if (factory != nullptr && factory->deleteSetup != nullptr) factory->deleteSetup(cSetup);
    cSetup = nullptr;
}

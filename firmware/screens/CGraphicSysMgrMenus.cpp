// The graphic manager's part in the setup controller, its menu and the
// calibration menu: made
// through the functions the menu library installs, linked with the manager's
// firmware services, and deleted with the manager.

#include <atomic>

#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/ISetup.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/screens/IHelpMenu.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiThing.hpp"

namespace {

// Holds the table of functions through which the menu library makes, links, opens and deletes the
// menus. Methods that call the library load the pointer anew and test the entry they need, so
// without a table, or with an incomplete one, the manager goes on without that menu.
// CreateSetupController comes before CreateMenus, which needs cSetup, and WireMenus follows both.
// At the end DetachMenus has to run before DeleteMenus, while the menus still exist.
std::atomic<const CGraphicSysMgr::MenuFactory*> installedFactory{nullptr};

}  // namespace

// Stores the pointer and not a copy, so the table must stay valid until DeleteMenus has used its
// delete entries.
void CGraphicSysMgr::SetMenuFactory(const MenuFactory* factory) { installedFactory.store(factory); }

void CGraphicSysMgr::CreateSetupController() {
    const MenuFactory* factory = installedFactory.load();
    // A controller that already exists is kept, so a second call makes no second one.
    if (cSetup != nullptr || factory == nullptr || factory->createSetup == nullptr) return;
    cSetup = factory->createSetup(allocFlag);
    // Ahead of the user management's: the service commands take the first.
    if (cSetup != nullptr) AddItsISetup(cSetup);
}

// Fills empty places only, so it can be called again. The setup menus need the controller from
// CreateSetupController; the main menus and the calibration menu do not.
void CGraphicSysMgr::CreateMenus() {
    const MenuFactory* factory = installedFactory.load();
    if (factory == nullptr) return;
    GuiLockGuard lock;
    if (cSetup != nullptr && factory->createMenus != nullptr) factory->createMenus(cSetup);
    for (int index = 0; index < kMainMenuCount && factory->createMainMenu != nullptr; ++index)
        if (cMainMenu[index] == nullptr) {
            cMainMenu[index] = factory->createMainMenu(index, *this);
            // In index order, so the navigation's slots are the menus' numbers.
            if (IHelpMenu* menu = cMainMenu[index])
                RegisterMainMenu(menu->GetReactivePart(), dynamic_cast<CBasicWindow*>(menu->GetWindowPart()));
        }
    if (cCalibration == nullptr && factory->createCalibration != nullptr)
        cCalibration = factory->createCalibration(*this);
}

void CGraphicSysMgr::WireMenus() {
    const MenuFactory* factory = installedFactory.load();
    if (factory == nullptr) return;
    // One set of links serves the setup, main and calibration menus. A service whose manager is
    // not linked yet keeps the value MenuLinks starts with.
    MenuLinks links;
    links.graphic = this;
    links.options = itsIOptions;
    links.measurement = GetItsIMeasurement();
    // The manager's own measurement link wins; the measurement manager's is taken only when that
    // one is null.
    if (IMeasurementSysMgr* measurement = GetItsIMeasurementSysMgr(); links.measurement == nullptr && measurement)
        links.measurement = measurement->GetItsIMeasurement();
    if (IMeasurementSysMgr* measurementManager = GetItsIMeasurementSysMgr())
        links.formulaParser = measurementManager->GetItsIFormelParser();
    if (IMainSysMgr* main = GetItsIMainSysMgr()) {
        links.main = main;
        links.users = main->GetItsIUserManagement();
        links.clock = main->GetItsIClock();
        // Same rule as for the measurement: the main manager's options are a fallback for a
        // missing own link.
        if (links.options == nullptr) links.options = main->GetItsIOptions();
    }
    if (IStorageSysMgr* storage = GetItsIStorageSysMgr()) {
        links.storage = storage;
        links.configData = storage->GetItsIConfigData();
    }
    if (cSetup != nullptr && factory->linkMenus != nullptr) factory->linkMenus(cSetup, links);
    for (IHelpMenu* menu : cMainMenu)
        if (menu != nullptr && factory->linkMainMenu != nullptr) factory->linkMainMenu(menu, links);
    if (cCalibration != nullptr && factory->linkCalibration != nullptr) factory->linkCalibration(cCalibration, links);
}

// What the menus show over themselves (an open editor, code entry, help or
// question) goes with them: the toolkit's tree would delete it.
void CGraphicSysMgr::DetachMenus() {
    const MenuFactory* factory = installedFactory.load();
    if (factory == nullptr) return;
    // The main menus are named by index here, so a change of kMainMenuCount has to be followed in
    // this list too.
    for (IHelpMenu* menu : {cCalibration, cMainMenu[0], cMainMenu[1], cMainMenu[2]})
        if (menu != nullptr && factory->detachMenu != nullptr) factory->detachMenu(menu);
    if (cSetup != nullptr && factory->detachMenus != nullptr) factory->detachMenus(cSetup);
}

// Whichever main menu is open when a screen comes in front closes, and one
// whose start its thread has not taken yet does not open; one that is
// closed stays as it is.
void CGraphicSysMgr::CloseMainMenusAtOnce() {
    const MenuFactory* factory = installedFactory.load();
    if (factory == nullptr || factory->closeMainMenu == nullptr) return;
    GuiLockGuard lock;
    for (IHelpMenu* menu : cMainMenu)
        if (menu != nullptr) factory->closeMainMenu(menu);
}

// The menu pointers are null afterwards in every case, so a second call finds nothing to delete.
void CGraphicSysMgr::DeleteMenus() {
    const MenuFactory* factory = installedFactory.load();
    if (cCalibration != nullptr) {
        // Nothing queued may reach it once it is gone.
        RtReactive* reactive = cCalibration->GetReactivePart();
        if (RtThread* thread = reactive != nullptr ? reactive->GetThread() : nullptr) thread->CancelEvents(reactive);
        if (factory != nullptr && factory->deleteCalibration != nullptr) factory->deleteCalibration(cCalibration);
        cCalibration = nullptr;
    }
    // A reference to the pointer, so that the slot in cMainMenu itself is cleared and not a copy.
    for (IHelpMenu*& menu : cMainMenu) {
        // Empties the navigation's entry while the menu still exists: ShowMainMenuAt then finds a
        // null menu and sends it no event.
        if (menu != nullptr) ForgetMainMenu(menu->GetReactivePart());
        if (menu != nullptr && factory != nullptr && factory->deleteMainMenu != nullptr) factory->deleteMainMenu(menu);
        menu = nullptr;
    }
    if (cSetup == nullptr) return;
    // Leaves the list of setups before it is deleted, so the list keeps no pointer to a deleted
    // controller.
    RemoveItsISetup(cSetup);
    if (factory != nullptr && factory->deleteSetup != nullptr) factory->deleteSetup(cSetup);
    cSetup = nullptr;
}

// Returns the window that opened, or null if none did. OpenSetupSettings relies on the null to
// take its open flag back.
GuiThing* CGraphicSysMgr::OpenSetupMenu(std::int32_t accessLevel) {
    const MenuFactory* factory = installedFactory.load();
    if (cSetup == nullptr || factory == nullptr || factory->openSetup == nullptr) return nullptr;
    GuiLockGuard lock;
    GuiThing* window = factory->openSetup(cSetup, accessLevel);
    if (window != nullptr) SetSetupOpen(true);
    return window;
}

void CGraphicSysMgr::CloseSetupMenu() {
    const MenuFactory* factory = installedFactory.load();
    if (cSetup != nullptr && factory != nullptr && factory->closeSetup != nullptr) factory->closeSetup(cSetup);
}

// ---- The calibration menu ----------------------------------------------------------------

void CGraphicSysMgr::OpenCalibration() {
    GuiPresentationManager* root = GetGuiRoot();
    const MenuFactory* factory = installedFactory.load();
    if (root == nullptr) return;
    GuiLockGuard lock;
    // The open flags exclude one another: ReturnToLastWindow tests them in a fixed order, so an
    // old setup or main menu flag would win over the calibration.
    historyMode = 0;
    calibrationOpen = 1;
    setupOpen = 0;
    umSetupOpen = 0;
    mainMenuOpen = 0;
    // A window is taken out only if it hangs directly under the root; one that is not on the
    // screen is left alone.
    if (shownWindow != nullptr && shownWindow->Parent() == root) root->Remove(shownWindow, false);
    if (CBasicWindow* menu = mainMenus[currentMainMenu].window; menu != nullptr && menu->Parent() == root)
        root->Remove(menu, false);
    // The display and the main menu are already off the screen here, so without a calibration menu
    // the last display has to be shown again.
    if (cCalibration == nullptr || factory == nullptr || factory->openCalibration == nullptr) {
        calibrationOpen = 0;  // no menu: the display comes back
        ReturnToLastVisualisation(false);
        return;
    }
    factory->openCalibration(cCalibration);
}

void CGraphicSysMgr::HideCalibration() {
    const MenuFactory* factory = installedFactory.load();
    if (cCalibration != nullptr && factory != nullptr && factory->hideCalibration != nullptr)
        factory->hideCalibration(cCalibration);
}

void CGraphicSysMgr::RaiseCalibration() {
    GuiPresentationManager* root = GetGuiRoot();
    GuiThing* window = cCalibration != nullptr ? cCalibration->GetWindowPart() : nullptr;
    // Raises a calibration window that is already on the screen; it does not open one.
    if (root == nullptr || window == nullptr || window->Parent() != root) return;
    root->RaiseChild(window, true);
    KeepMessagesInFront(window);
}

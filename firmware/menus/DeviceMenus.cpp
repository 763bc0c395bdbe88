/*
 * Gives the graphic manager a constant table of plain functions for making, linking, opening,
 * closing and deleting the setup controller, the main menus and the calibration menu without
 * knowing their classes. The functions keep no state: existing objects come in as ISetup or
 * IHelpMenu pointers and are cast back with dynamic_cast, so a null pointer or an object of
 * another class is ignored. A menu is made from the layout of its index, and its links follow in a
 * separate call.
 */
#include "firmware/menus/DeviceMenus.hpp"

#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/menus/CCalibration.hpp"
#include "firmware/menus/CMainMenu.hpp"
#include "firmware/menus/CMainSetup.hpp"
#include "firmware/menus/CSetup.hpp"
#include "framework/rtthread.hpp"

namespace vt::menus {

// GetMenuLayout tells the menus apart by index alone: 0 to 2 are main menus, 3 is the calibration
// menu. A fourth main menu would take index 3 and get the calibration layout, so this stops the
// build until kCalibrationMenu moves too.
static_assert(kCalibrationMenu == CMainMenu::kCount, "the calibration menu follows the main menus");

namespace {

CSetup* ControllerOf(ISetup* setup) { return dynamic_cast<CSetup*>(setup); }

ISetup* CreateSetup(std::uint8_t ownerFlag) {
    // The controller's chart runs on the framework main thread.
    CSetup* setup =
        TaggedNewObject<CSetup>("CGraphicSysMgr::cSetup", ownerFlag, ownerFlag, static_cast<RtThread*>(nullptr));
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
    // Storage and configuration links are stored only when they differ, so linking again with the
    // same objects does not call these setters.
    if (controller->GetItsIStorageSysMgr() != links.storage) controller->StoreItsIStorageSysMgr(links.storage);
    if (controller->GetItsIConfigData() != links.configData) controller->StoreItsIConfigData(links.configData);
    controller->LinkMainSetup(links.measurement, links.formulaParser);
}

void DetachMenus(ISetup* setup) {
    CSetup* controller = ControllerOf(setup);
    // The main setup exists only once CreateMenus has run, so a controller without one has nothing
    // to detach.
    if (controller == nullptr || controller->GetItsCMainSetup() == nullptr) return;
    controller->GetItsCMainSetup()->DetachFromToolkit();
}

// Deleting through CSetup runs the right destructor whatever ISetup declares, and deleting the
// null of a failed cast does nothing.
void DeleteSetup(ISetup* setup) { delete ControllerOf(setup); }

// A menu of the manager, started unless the manager starts it with its
// screens, the manager its host; on the framework main thread, like every
// screen and menu. Only the three main menus take the main menus' colours.
template <class Menu>
Menu* MakeMenu(int index, const char* tag, const char* name, CGraphicSysMgr& manager) {
    TMenuLayout layout;
    GetMenuLayout(index, manager, layout);
    // A fresh layout has null values, so an index whose layout supplies no value record ends here,
    // before anything is allocated.
    if (layout.values == nullptr) return nullptr;
    // The layout is a local that ends with this call, so the menu must copy what it keeps of it.
    auto* menu = TaggedNewObject<Menu>(tag, 0, &layout, name, std::uint8_t{0}, static_cast<RtThread*>(nullptr));
    if (menu == nullptr) return nullptr;
    if (index != kCalibrationMenu) {
        menu->SetColors(245, 0, 12, 15, 4, 15, 4);
        menu->StartBehaviour();
    }
    // The host is set after StartBehaviour, so nothing the start runs can count on it yet.
    menu->SetHost(&manager);
    return menu;
}

IHelpMenu* CreateMainMenu(int index, CGraphicSysMgr& manager) {
    // Index 3 must be refused as well as negative ones: MakeMenu would otherwise build a CMainMenu
    // from the calibration layout.
    if (index < 0 || index >= CMainMenu::kCount) return nullptr;
    return MakeMenu<CMainMenu>(index, "cMainMenu", CMainMenu::WindowName(index), manager);
}

void LinkMainMenu(IHelpMenu* menu, const CGraphicSysMgr::MenuLinks& links) {
    if (auto* mainMenu = dynamic_cast<CMainMenu*>(menu)) mainMenu->SetUserManagement(links.users);
}

void DeleteMainMenu(IHelpMenu* menu) { delete dynamic_cast<CMainMenu*>(menu); }

void CloseMainMenu(IHelpMenu* menu) {
    if (auto* mainMenu = dynamic_cast<CMainMenu*>(menu)) mainMenu->CloseAtOnce();
}

void DetachMenu(IHelpMenu* menu) {
    // The cast goes to CMenu, not to one menu class, so one table entry serves every menu built on
    // that engine.
    if (auto* engine = dynamic_cast<CMenu*>(menu)) engine->DetachFromToolkit();
}

GuiThing* OpenSetup(ISetup* setup, std::int32_t accessLevel) {
    CSetup* controller = ControllerOf(setup);
    return controller != nullptr ? controller->OpenSetup(accessLevel) : nullptr;
}

void CloseSetup(ISetup* setup) {
    if (CSetup* controller = ControllerOf(setup)) controller->CloseMainSetup();
}

IHelpMenu* CreateCalibration(CGraphicSysMgr& manager) {
    return MakeMenu<CCalibration>(kCalibrationMenu, "cCalibration", "cCalibration", manager);
}

void LinkCalibration(IHelpMenu* menu, const CGraphicSysMgr::MenuLinks& links) {
    if (auto* calibration = dynamic_cast<CCalibration*>(menu)) {
        calibration->SetItsIClock(links.clock);
        calibration->SetItsIMeasurement(links.measurement);
    }
}

void OpenCalibration(IHelpMenu* menu) {
    if (auto* calibration = dynamic_cast<CCalibration*>(menu)) calibration->Open();
}

void HideCalibration(IHelpMenu* menu) {
    if (auto* calibration = dynamic_cast<CCalibration*>(menu)) calibration->Hide(true);
}

void DeleteCalibration(IHelpMenu* menu) { delete dynamic_cast<CCalibration*>(menu); }

// Designated initialisers must follow the order in which MenuFactory declares its members. A
// member left out compiles and silently takes its default, so a new entry has to be added here by
// hand.
constexpr CGraphicSysMgr::MenuFactory kFactory{.createSetup = &CreateSetup,
                                               .createMenus = &CreateMenus,
                                               .linkMenus = &LinkMenus,
                                               .detachMenus = &DetachMenus,
                                               .deleteSetup = &DeleteSetup,
                                               .createMainMenu = &CreateMainMenu,
                                               .linkMainMenu = &LinkMainMenu,
                                               .deleteMainMenu = &DeleteMainMenu,
                                               .closeMainMenu = &CloseMainMenu,
                                               .detachMenu = &DetachMenu,
                                               .openSetup = &OpenSetup,
                                               .closeSetup = &CloseSetup,
                                               .createCalibration = &CreateCalibration,
                                               .linkCalibration = &LinkCalibration,
                                               .openCalibration = &OpenCalibration,
                                               .hideCalibration = &HideCalibration,
                                               .deleteCalibration = &DeleteCalibration};

}  // namespace

// Any index other than kCalibrationMenu goes to CMainMenu unchecked; CreateMainMenu does its range
// check before it gets here.
void GetMenuLayout(int menu, const CGraphicSysMgr& manager, TMenuLayout& layout) {
    if (menu == kCalibrationMenu)
        CCalibration::GetLayout(layout);
    else
        CMainMenu::GetLayout(menu, layout, manager.ActiveWindowAddress());
}

// The table has static storage, so the reference stays valid for the whole run.
const CGraphicSysMgr::MenuFactory& DeviceMenuFactory() { return kFactory; }

}  // namespace vt::menus

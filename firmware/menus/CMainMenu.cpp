/*
 * Describes three pop-up menus as rows of one table and ties their opening and closing to the
 * screen beneath. GetLayout turns a row into the descriptor that the CMenu constructor reads, with
 * pointers into the module state. The base class then calls OnStart when a queued start event is
 * taken, and OnClose or OnAccept when the menu goes. SetHost and SetUserManagement have to come
 * before the first start for the hooks to reach the manager and the login.
 */
#include "firmware/menus/CMainMenu.hpp"

#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {

namespace params = vt::params;

constexpr std::int16_t kScreenWidth = 800, kScreenHeight = 480;
constexpr std::int16_t kTopGap = 4, kBottomGap = 4 + 26;
constexpr std::uint16_t kFrameStyle = 0x10;
constexpr std::uint16_t kCompareLength = 11;

struct Instance {
    const char* name;
    const params::ModuleDesc& (*module)();
    std::uint16_t lineCount;
    std::uint16_t choiceLineCount;
    std::uint16_t titleTextId;
};

constexpr Instance kInstances[CMainMenu::kCount] = {
    {"cMainMenu[0]", &params::MainMenuModule, 30, 27, 0},
    {"cMainMenu[1]", &params::OperatingMenuModule, 101, 63, 1},
    {"cMainMenu[2]", &params::ContextMenuModule, 3, 0, 2},
};

}  // namespace

CMainMenu::CMainMenu(const TMenuLayout* layout, const char* name, std::uint8_t ownerFlag, RtThread* thread)
    : CMenu(layout, name, ownerFlag, thread) {}

CMainMenu::~CMainMenu() {
    itsIGraphicSysMgr = nullptr;
    itsIUserManagement = nullptr;
}

const char* CMainMenu::WindowName(int index) { return index >= 0 && index < kCount ? kInstances[index].name : ""; }

void CMainMenu::GetLayout(int index, TMenuLayout& layout, CBasicWindow* const* softKeyWindow) {
    layout = TMenuLayout{};
    // An index out of range leaves the layout at its defaults, without a module's values.
    if (index < 0 || index >= kCount) return;
    const Instance& instance = kInstances[index];
    params::ModuleState* state = params::StateOf(instance.module());
    params::ModuleState* mainMenu = params::StateOf(params::MainMenuModule());
    const std::int16_t fontHeight = static_cast<std::int16_t>(FontText26.Height);
    layout.x = (kScreenWidth - kWidth) / 2;
    layout.y = static_cast<std::int16_t>(fontHeight + kTopGap);
    layout.width = kWidth;
    // With a font height of 30, y is 34 and the height is 480 - 60 - 34 = 386; FitToContent later
    // shrinks the window from there.
    layout.height = static_cast<std::int16_t>(kScreenHeight - (fontHeight + kBottomGap) - layout.y);
    layout.listMargin = 0;
    layout.frameStyle = kFrameStyle;
    // The layout points into the module's state rather than copying it, so that state has to
    // outlive the menu.
    layout.values = state != nullptr ? &state->record : nullptr;
    layout.lineCount = instance.lineCount;
    layout.choiceLineCount = instance.choiceLineCount;
    layout.titleTextId = instance.titleTextId;
    layout.compareLength = kCompareLength;
    layout.accessControl = 0;
    layout.nodeMarker = 1;
    layout.idInHeader = 0;
    layout.fitToContent = 1;
    layout.changedColour = 0;
    layout.entryMessageId = -1;
    layout.leaveQuestionId = -1;
    layout.endLine = 1;
    // One title field over the whole width and nothing below the lines: the
    // soft keys shown are those of the window behind (softKeyWindow).
    layout.windowLayout.headerCount = 1;
    layout.windowLayout.headerWidths[0] = kWidth;
    layout.windowLayout.clockIndex = -1;
    layout.windowLayout.userIndex = -1;
    layout.windowLayout.statusField = 0;
    layout.windowLayout.softKeyCount = 0;
    layout.windowLayout.rightStatusLine = 0;
    layout.windowLayout.bottomStatusLine = 0;
    layout.windowLayout.format = mainMenu != nullptr ? &mainMenu->format : nullptr;
    layout.softKeyWindow = softKeyWindow;
}

void CMainMenu::SetHost(IGraphicSysMgr* host) {
    itsIGraphicSysMgr = host;
    SetOwner(host);
}

void CMainMenu::OnStart() {
    if (itsIGraphicSysMgr != nullptr) itsIGraphicSysMgr->SetScreenUpdateInterval(kOpenScreenPeriodMs);
    // CMenu runs this hook before it builds the first page, so the visibility handlers already see
    // the fresh flags. The setup lock is taken inside the GUI lock that DispatchEvent holds.
    auto lock = params::LockSetup();
    params::RefreshUserAccessFlags(itsIUserManagement);
}

void CMainMenu::OnClose() {
    GuiLockGuard lock;
    if (itsIGraphicSysMgr != nullptr) {
        itsIGraphicSysMgr->SetScreenUpdateInterval(kScreenPeriodMs);
        itsIGraphicSysMgr->SetMainMenuOpen(false);
    }
    // The screen under the pop-up stayed in the presentation manager: it
    // shows again once the pop-up is gone and the screen is redrawn.
    if (GuiThing* parent = Parent()) {
        // Taken out before the redraw, or the root would paint the closing menu once more.
        parent->Remove(this, false);
        if (GuiPresentationManager* root = Presentation()) {
            root->Invalidate(root->Full);
            root->Draw();
        }
    }
    // The snapshot comes last so that it is taken without the pop-up.
    if (itsIGraphicSysMgr != nullptr) itsIGraphicSysMgr->SnapshotIfEnabled();
}

// Reached through ExitMenu when a node without children is chosen: its onEnter handler has run by
// then, and the pop-up goes just as it does on Escape.
void CMainMenu::OnAccept() { OnClose(); }

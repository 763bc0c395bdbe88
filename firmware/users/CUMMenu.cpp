#include "firmware/users/CUMMenu.hpp"

#include "firmware/core/Events.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/UserManagementSettings.hpp"
#include "firmware/users/CUMSetup.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {

// The module's handlers close their page through the registered menu; the
// link is read under the setup lock they run under.
void EscapeToUserMenu() {
    if (CUMMenu* menu = vt::params::UserManagementMenu()) menu->SendEscape();
}

}  // namespace

TMenuLayout CUMMenu::Layout(const TWindowLayout& screen, CBasicWindow* const* softKeyWindow) {
    TMenuLayout layout;
    layout.x = 0;
    layout.y = 0;
    layout.width = 800;
    layout.height = 480;
    {
        auto lock = vt::params::LockSetup();
        layout.values = &vt::params::StateOf(vt::params::UserManagementModule())->record;
    }
    layout.lineCount = kLines;
    layout.choiceLineCount = TMenuLayout::kMaxChoiceLines;
    layout.titleTextId = kTitleText;
    layout.compareLength = kNameLength;
    layout.accessControl = 1;
    layout.leaveQuestionId = static_cast<std::int16_t>(kQuestionText);
    // The device's format block: the menu speaks the device language.
    layout.windowLayout = screen;
    layout.softKeyWindow = softKeyWindow;
    return layout;
}

CUMMenu::CUMMenu(const TMenuLayout* layout, std::uint8_t threadFlag, RtThread* thread)
    : CMenu(layout, "cUMMenu", threadFlag, thread) {
    auto lock = vt::params::LockSetup();
    vt::params::SetUserManagementMenu(this);
    vt::params::SetUserMenuEscape(&EscapeToUserMenu);
}

CUMMenu::~CUMMenu() {
    auto lock = vt::params::LockSetup();
    if (vt::params::UserManagementMenu() == this) {
        vt::params::SetUserMenuEscape(nullptr);
        vt::params::SetUserManagementMenu(nullptr);
    }
}

void CUMMenu::SendEscape() { Post(new evEscape); }

// Leaving or accepting takes the window off the screen: the screen the
// graphic manager returns to is drawn over it, and a window left behind it
// would stay in the toolkit's tree.
void CUMMenu::OnClose() {
    if (itsCUMSetup != nullptr) itsCUMSetup->ExitToParent();
    Hide(false);
}

void CUMMenu::OnAccept() {
    if (itsCUMSetup != nullptr) itsCUMSetup->ApplySetup();
    Hide(false);
}

std::int32_t CUMMenu::GetExitMessage() { return itsCUMSetup != nullptr ? itsCUMSetup->ExitMessage() : 0; }

int32_t CUMMenu::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    if (msg->Type == GuiMsg::KeyUp && msg->Param == GuiKey::Left) {
        Post(new evEscape);
        return 0;
    }
    if (msg->Type == GuiMsg::KeyUp && msg->Param == GuiKey::Right) {
        // Only a node opens; a parameter waits for Enter.
        if (CMenuItem* line = SelectedItem(); line != nullptr && line->GetKind() == CMenuItem::kNode) {
            Post(new evUpdate);
            Post(new evReturn);
        }
        return 0;
    }
    return CMenu::Message(msg);
}

void CUMMenu::Attach(RtReactive* owner, IMeasurement* measurement) {
    GuiLockGuard lock;
    SetOwner(owner);
    itsIMeasurement = measurement;
}

void CUMMenu::Open(std::int32_t accessLevel) {
    GuiLockGuard lock;
    SetAccessLevel(accessLevel);
    Post(new evMenuStart(nullptr));
    GuiPresentationManager* pm = Presentation();
    if (pm == nullptr) return;
    if (Parent() != pm) pm->Add(this, false);
    GuiThing* focus = pm->GetInputThing();
    while (focus != nullptr && focus != this) focus = focus->Parent();
    if (focus == nullptr) pm->GiveFocus(this);
}

void CUMMenu::Show() {
    GuiLockGuard lock;
    if (GuiPresentationManager* pm = Presentation(); pm != nullptr && Parent() != pm) pm->Add(this, false);
}

// What it shows over itself (an editor, the help, a question) leaves the
// screen with it: the toolkit's end would delete it with its tree.
void CUMMenu::Hide(bool flag) {
    GuiLockGuard lock;
    GuiThing* parent = Parent();
    DetachFromToolkit();
    if (flag && parent != nullptr) {
        parent->Invalidate(parent->Full);
        parent->Draw();
    }
}

void CUMMenu::Close() {
    Hide(false);
    Post(new evResetMenu);
}

IUserMenu* MakeUserMenu(CUMSetup& setup, const TWindowLayout& screen, CBasicWindow* const* softKeyWindow,
                        std::uint8_t threadFlag) {
    const TMenuLayout layout = CUMMenu::Layout(screen, softKeyWindow);
    auto* menu = TaggedNewObject<CUMMenu>("CUMMenu::cMainSetup", threadFlag, &layout, threadFlag,
                                          static_cast<RtThread*>(nullptr));
    if (menu == nullptr) return nullptr;
    menu->SetItsCUMSetup(&setup);
    menu->StartBehaviour();
    return menu;
}

/*
 * Uses one window class in two roles, the full-screen scene and the modal dialog, told apart by
 * the dialog flag. Show adds the scene and queues a message for it; handling that message builds
 * the dialog and stays inside Execute until the dialog ends. The flag also splits Message, so each
 * role reacts only to its own message and leaves the others to GuiWindow.
 */
#include "shell/TestDialogScene.hpp"

#include <cstdio>

#include "firmware/screens/CButton.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiVertList.hpp"

namespace shell {
namespace {
constexpr uint16_t kOpenDialog = GuiMsg::User;
constexpr uint16_t kButtonStyle = GuiButtonStyle::Enabled;
}  // namespace

// Area edges are inclusive: 0 to 799 is 800 wide, and the dialog from 200 to 599 is 400 wide. Only
// the dialog gets children.
TestDialogScene::TestDialogScene(bool dialog)
    : GuiWindow(dialog ? GuiArea(200, 80, 599, 399) : GuiArea(0, 0, 799, 479),
                dialog ? GuiFrame::Raised : GuiFrame::Flat),
      dialog(dialog) {
    Colors[0] = dialog ? 7 : 23;
    if (!dialog) return;
    auto* list = new GuiVertList(GuiArea(215, 95, 584, 314), 20, GuiFrame::Line);
    list->SetScrollMode(GuiScrollMode::VAuto);
    static const char16_t* const names[] = {u"Channel 1", u"Channel 2",  u"Channel 3",  u"Channel 4",
                                            u"Channel 5", u"Channel 6",  u"Channel 7",  u"Channel 8",
                                            u"Channel 9", u"Channel 10", u"Channel 11", u"Channel 12"};
    for (const char16_t* name : names)
        list->AddToEnd(new CButton(GuiArea(0, 0, 10, 21), name, 0,
                                   kButtonStyle | GuiButtonStyle::AlignLeft | GuiButtonStyle::Flat),
                       false);
    Add(list, false);
    Add(new CButton(GuiArea(215, 335, 374, 369), u"OK", 1000, kButtonStyle), false);
    Add(new CButton(GuiArea(425, 335, 584, 369), u"Cancel", 1002, kButtonStyle), false);
}

void TestDialogScene::Show(GuiPresentationManager* pm) {
    auto* scene = new TestDialogScene(false);
    pm->Add(scene, true);
    // Queued and not called directly, because Execute would hold up the caller of Show until the
    // dialog closes. Without a message queue the dialog does not open.
    GuiMessage open(scene, kOpenDialog);
    if (GuiThing::MessageQueue()) GuiThing::MessageQueue()->Push(open);
}

int32_t TestDialogScene::Message(GuiMessage* msg) {
    if (!dialog && msg->Type == kOpenDialog) {
        auto* window = new TestDialogScene(true);
        const int32_t result = window->Execute();
        std::printf("test scene: execute returned %d\n", static_cast<int>(result));
        std::fflush(stdout);
        return 0;
    }
    // Handled here for good: the key up is printed and not passed on to GuiWindow.
    if (dialog && msg->Type == GuiMsg::KeyUp) {
        std::printf("test scene: key up %u\n", static_cast<unsigned>(msg->Param));
        std::fflush(stdout);
        return 0;
    }
    return GuiWindow::Message(msg);
}

}  // namespace shell

/*
 * Puts an edit field and an edit box into one window and reports on standard output what they pass
 * up to it, so that a test reading that output can follow them.
 */
#include "shell/TestTextScene.hpp"

#include <cstdio>

#include "gui-toolkit/GuiEditBox.hpp"
#include "gui-toolkit/GuiEditField.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace shell {
namespace {
constexpr uint16_t kEditable = 0x0100;
}  // namespace

TestTextScene::TestTextScene() : GuiWindow(GuiArea(0, 0, 799, 479), 0) {
    Colors[0] = 7;
    auto* field = new GuiEditField(GuiArea(20, 20, 179, 43), u"12.5", FieldId, GuiFrame::Line | kEditable, 8);
    field->SetSignals(0x0700);
    auto* box = new GuiEditBox(GuiArea(20, 60, 299, 161), BoxId, GuiFrame::Line | kEditable, nullptr, 200);
    box->SetSignals(0x0700);
    Add(field, false);
    Add(box, false);
}

void TestTextScene::Show(GuiPresentationManager* pm) {
    auto* scene = new TestTextScene();
    pm->Add(scene, true);
    pm->GiveFocus(scene->Find(FieldId, false));
}

int32_t TestTextScene::Message(GuiMessage* msg) {
    if (msg->Type >= GuiMsg::SignalBase && msg->Type < GuiMsg::User) {
        const unsigned signal = msg->Type - GuiMsg::SignalBase;
        // The type's offset holds ID * 16 + signal: 163 is printed as "10 3", signal 3 of the edit
        // field.
        std::printf("test scene: signal %u %u\n", signal / 16, signal % 16);
        // Through a pipe standard output is fully buffered, so without the flush the reader would
        // wait for the line.
        std::fflush(stdout);
        return 0;
    }
    if (msg->Type == GuiMsg::KeyUp) {
        // The controls pass key ups on: a test knows by them that the keys
        // before have been handled.
        std::printf("test scene: key up %u\n", static_cast<unsigned>(msg->Param));
        std::fflush(stdout);
        return 0;
    }
    return GuiWindow::Message(msg);
}

}  // namespace shell

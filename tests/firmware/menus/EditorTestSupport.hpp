#pragma once
// What the value editors' tests share: the device toolkit of the screens'
// tests, a menu window whose soft keys and status line the editors use, a
// menu that records the editors' answers, a module of our own with the
// parameters the editors need, and handlers bound to its records by the
// test (the editors ask them through their handler lookup).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/CEditor.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/IEditorOwner.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CMemo.hpp"
#include "firmware/screens/CMessageDlg.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/RecordingReceiver.hpp"
#include "support/TestParamModule.hpp"

namespace vt::menus::test {

// The menu the editors answer: records events, focus hand-back and links.
class RecordingMenu : public IEditorOwner, public RecordingReceiver {
public:
    GuiThing* window = nullptr;
    int closed = 0;
    int forgotten = 0;
    RtReactive* EditorEventTarget() override { return this; }
    GuiThing* EditorMenuWindow() override { return window; }
    void ClearActiveEditor(CEditor*) override { ++closed; }
    void ForgetEditor(CEditor*) override { ++forgotten; }
};

// Handlers bound by the test to records of its module.
inline std::map<const vt::params::Record*, vt::params::ParamHandlers>& BoundHandlers() {
    static std::map<const vt::params::Record*, vt::params::ParamHandlers> table;
    return table;
}
inline const vt::params::ParamHandlers* TestHandlerLookup(const vt::params::ModuleDesc&, const vt::params::Record& r) {
    auto it = BoundHandlers().find(&r);
    return it == BoundHandlers().end() ? nullptr : &it->second;
}

class EditorTest : public ScreenTest {
protected:
    CBasicWindow* menuWindow = nullptr;
    CBasicWindow* softKeys = nullptr;  // the variable the editors read the soft-key window from
    RecordingMenu menu;
    TestParamModule module;
    std::unique_ptr<CMenuFkts> fkts;

    void SetUp() override {
        BoundHandlers().clear();
        menuWindow = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cMenu", 0);
        tk.pm->Add(menuWindow, true);
        softKeys = menuWindow;
        menu.window = menuWindow;
    }
    void TearDown() override {
        tk.Drain();
        tk.pm->Remove(menuWindow, false);
        delete menuWindow;
        BoundHandlers().clear();
    }
    // Freezes the module (after the test added its records) and binds the library.
    void FinishModule() {
        record = &module.Finish();
        fkts = std::make_unique<CMenuFkts>(&format, record, 0);
    }
    template <class Editor>
    void Link(Editor& editor) {
        editor.SetItsCMenu(&menu);
        editor.SetItsCMenuFkts(fkts.get());
        editor.SetHandlerLookup(&TestHandlerLookup);
    }
    const vt::params::Record* Param(std::int16_t index) { return &module.At(index); }

    // A key as the device delivers it: to the input thing, then whatever it queued.
    void Key(uint16_t key, uint16_t type = GuiMsg::KeyDown) {
        GuiMessage m = KeyMessage(key, 0, type);
        tk.pm->Dispatch(tk.pm, &m);
        tk.Drain();
    }
    void Press(uint16_t key) {
        Key(key, GuiMsg::KeyDown);
        Key(key, GuiMsg::KeyUp);
    }
    void Wheel(GuiThing* editor, int32_t step) {
        GuiMessage wheel(editor, GuiMsg::Wheel);
        wheel.SetValue(step);
        editor->Message(&wheel);
        tk.Drain();
    }
    // A button's click, as the toolkit delivers it.
    void Click(CButton* button) {
        ASSERT_NE(button, nullptr);
        button->CheckSendSignal(4);
        tk.Drain();
    }
    GuiThing* Focus() const { return tk.pm->GetInputThing(); }
    std::vector<int16_t> Answers() const { return menu.ReceivedIds(); }
    bool IsOpen(const GuiThing* window) const { return window->Parent() == tk.pm; }
    static std::u16string MemoText(CMessageDlg* box) {
        return box && box->Memo() && box->Memo()->GetText() ? std::u16string(box->Memo()->GetText()) : std::u16string();
    }
    static std::u16string TitleOf(CMessageDlg* box) { return box ? TextOf(box->Title()) : std::u16string(); }
    std::uint8_t ChangedByte(std::int16_t index, std::uint16_t instance) const {
        return record->Changed(module.Module().At(index), instance);
    }
    template <class T>
    T Stored(std::int16_t index, std::uint16_t instance) const {
        T value{};
        const auto bytes = record->Read(module.Module().At(index), instance);
        std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
        return value;
    }
    template <class T>
    void StoreRaw(std::int16_t index, std::uint16_t instance, T value) {
        record->Write(module.At(index), instance,
                      std::span<const std::byte>(reinterpret_cast<const std::byte*>(&value), sizeof value));
        std::fill(module.changed.begin(), module.changed.end(), 0);
    }

    vt::params::ValueRecord* record = nullptr;
};

}  // namespace vt::menus::test

// The editor base through a bare editor of its own: OK with the check's
// answer, the wheel's Tab steps over the buttons, the language taken over at
// the next open, and an editor without a menu closing silently.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "firmware/menus/EditorTestSupport.hpp"

namespace vt::menus::test {
namespace {

// Fills in the editor's hooks with as little as possible: no fields, extras or keys, so only the
// base's own buttons can take the focus. The counters show how often the base called a hook, and
// valid is the answer its check receives.
class BareEditor : public CEditor {
public:
    using CEditor::CEditor;
    bool valid = true;
    int stores = 0;
    int languageChanges = 0;
    void Layout() override {}
    bool ValidateValue() override { return valid; }
    void BuildFields() override {}
    void BuildExtras() override {}
    void BuildKeys() override {}
    void StoreValue() override { ++stores; }
    void OnLanguageChanged() override { ++languageChanges; }
};

class EditorBaseTest : public EditorTest {
protected:
    std::unique_ptr<BareEditor> editor;
    void SetUp() override {
        EditorTest::SetUp();
        FinishModule();
        editor = std::make_unique<BareEditor>(menuWindow, 200, 100, 300, 200, &format, &softKeys, 0);
        editor->SetItsCMenu(&menu);
        editor->SetItsCMenuFkts(fkts.get());
    }
    // As the editor points into the fixture's window, menu and library, it goes first.
    void TearDown() override {
        editor.reset();
        EditorTest::TearDown();
    }
    // Opens without a parameter, which works here because the hooks never look at one. The focus
    // is then put on the default button, OK, where the tests start.
    void Open() {
        editor->Open(nullptr, 0, u"Bare", true);
        editor->FocusDefault();
        tk.Drain();
    }
};

TEST_F(EditorBaseTest, OkStoresOnlyWhatTheCheckAccepts) {
    Open();
    editor->valid = false;
    Key(GuiKey::F4, GuiMsg::KeyUp);
    EXPECT_EQ(editor->stores, 0);
    EXPECT_TRUE(IsOpen(editor.get()));
    EXPECT_TRUE(Answers().empty());
    editor->valid = true;
    Press(GuiKey::Enter);  // on OK
    EXPECT_EQ(editor->stores, 1);
    EXPECT_FALSE(IsOpen(editor.get()));
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    // One close in total: the refused OK before it must not have reported anything to the menu.
    EXPECT_EQ(menu.closed, 1);
    // Soft keys 2 and 3 do nothing in the base.
    Open();
    Key(static_cast<uint16_t>(GuiKey::F1 + 1), GuiMsg::KeyUp);
    Key(static_cast<uint16_t>(GuiKey::F1 + 2), GuiMsg::KeyUp);
    EXPECT_TRUE(IsOpen(editor.get()));
    EXPECT_EQ(menuWindow->SoftKeyCode(0), 1005);
    EXPECT_EQ(menuWindow->SoftKeyCode(1), 0);
    EXPECT_EQ(menuWindow->SoftKeyCode(3), 1003);
}

// The three buttons form a ring, and the test does not fix whether Help or Cancel comes after OK.
// It remembers both neighbours as it finds them and checks at the end that they are these two.
TEST_F(EditorBaseTest, TheWheelStepsForwardOnlyForPositiveSteps) {
    Open();
    GuiThing* const ok = Focus();
    ASSERT_EQ(ok, editor->OkButton());
    Wheel(editor.get(), 1);
    GuiThing* const next = Focus();
    EXPECT_NE(next, ok);
    Wheel(editor.get(), -1);
    EXPECT_EQ(Focus(), ok);
    Wheel(editor.get(), -1);
    GuiThing* const previous = Focus();
    EXPECT_NE(previous, ok);
    Wheel(editor.get(), 1);
    // Traced from previous: 1 goes to OK, 0 back to previous, 1 to OK, INT_MAX one step to next,
    // and INT_MIN one step back to OK.
    Wheel(editor.get(), 0);  // 0 steps back like a negative step
    EXPECT_EQ(Focus(), previous);
    Wheel(editor.get(), 1);
    Wheel(editor.get(), INT_MAX);  // one Tab whatever the count
    EXPECT_EQ(Focus(), next);
    Wheel(editor.get(), INT_MIN);
    EXPECT_EQ(Focus(), ok);
    for (GuiThing* thing : {next, previous})
        EXPECT_TRUE(thing == editor->HelpButton() || thing == editor->CancelButton());
}

TEST_F(EditorBaseTest, TheLanguageIsTakenOverAtTheNextOpen) {
    Open();
    EXPECT_EQ(editor->languageChanges, 0);
    format.language = vt::params::kGerman;
    EXPECT_EQ(editor->languageChanges, 0);  // not while open
    // The editor must be closed first, because the new language is noticed in the following Open
    // and the hook runs once there.
    Key(GuiKey::Escape, GuiMsg::KeyUp);
    Open();
    EXPECT_EQ(editor->languageChanges, 1);
    EXPECT_EQ(TextOf(editor->OkButton()), u"OK");
    EXPECT_EQ(TextOf(editor->CancelButton()), u"Esc");
    EXPECT_EQ(TextOf(editor->TitlePrompt()), u"Bare");
}

TEST_F(EditorBaseTest, WithoutAMenuTheEditorClosesSilently) {
    // Takes back the link made in SetUp. With no menu to receive it, the Escape answer is dropped,
    // but the window must still close.
    editor->SetItsCMenu(nullptr);
    Open();
    Key(GuiKey::Escape, GuiMsg::KeyUp);
    EXPECT_FALSE(IsOpen(editor.get()));
    EXPECT_TRUE(Answers().empty());
}

}  // namespace
}  // namespace vt::menus::test

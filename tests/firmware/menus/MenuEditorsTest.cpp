// A menu with the device's own editors over the real setup module and its
// handlers: the language in the choice editor, a filter time guarded by the
// release code through the code entry and the numeric editor, all by toolkit
// keys; only the edited values and their changed bytes differ afterwards.
// A menu destroyed while its editor is open leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/CEditChoice.hpp"
#include "firmware/menus/CEditDA.hpp"
#include "firmware/menus/CEditInt.hpp"
#include "firmware/menus/CEditText.hpp"
#include "firmware/menus/CEnterCode.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SharedLists.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CChoiceItem.hpp"
#include "firmware/screens/CVertList.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "support/FakeOptions.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"
#include "tests/firmware/menus/SetupRecordSnapshot.hpp"

namespace {

using namespace vt::params;
using State = CMenu::State;
using vt::menus::test::SetupRecordSnapshot;

class MenuEditorsTest : public MenuTest {
public:
    ModuleState* state = StateOf(SetupModule());
    ModuleFormat savedFormat{};
    std::vector<std::byte> savedValues;
    FakeOptions options;  // an analog card in slot 1 shows the analog channels

    void SetUp() override {
        ASSERT_NE(state, nullptr);
        auto lock = LockSetup();
        // The model's live state is the process's: it is given back as it was.
        savedFormat = state->format;
        savedValues.assign(state->record.Bytes().begin(), state->record.Bytes().end());
        state->format.language = kEnglish;
        state->format.decimalSeparator = '.';
        state->format.releaseCode = 1234;
        options.SetCards(1, 0, 0, 0, 0, 0, 0, 0, 0);
        SetOptionsObject(&options);
        UpdateCardConfiguration();
        desc.values = &state->record;
        desc.windowLayout.format = &state->format;
        desc.editors = nullptr;  // the device's own editors
        desc.accessControl = 1;
        desc.choiceLineCount = 123;
    }
    void TearDown() override {
        tk.Drain();
        if (menu) {
            tk.pm->Remove(menu.get(), false);
            menu.reset();
        }
        auto lock = LockSetup();
        SetOptionsObject(nullptr);
        UpdateCardConfiguration();
        state->format = savedFormat;
        std::copy(savedValues.begin(), savedValues.end(), state->record.Bytes().begin());
    }
    // The menu open at the page that shows the record.
    void OpenAt(const Record* record) {
        ASSERT_NE(record, nullptr);
        ASSERT_GE(record->parent, 0);
        Make();
        Start(&SetupModule().At(record->parent));
        if (menu->GetState() == State::StartCode) Send(menu.get(), new evEscape);
        ASSERT_EQ(menu->GetState(), State::Idle);
        // A channel with a signal shows its lines.
        {
            auto lock = LockSetup();
            menu->GetItsCMenuFkts()->SetListValue(SetupModule().FindByName("A_SIGNAL"), 0, 1);
        }
        menu->BuildPage();
        tk.pm->GiveFocus(menu.get());
        tk.Drain();
    }
    // A key as the device delivers it: to the input thing, then whatever the
    // toolkit and the menu queued.
    void DeviceKey(std::uint16_t key) {
        for (const std::uint16_t type : {GuiMsg::KeyDown, GuiMsg::KeyUp}) {
            GuiMessage m = KeyMessage(key, 0, type);
            tk.pm->Dispatch(tk.pm, &m);
            tk.Drain();
            Pump(menu.get());
        }
    }
    void Type(std::u16string_view text) {
        for (const char16_t c : text) DeviceKey(c);
    }
    void SoftKey(int index) { DeviceKey(static_cast<std::uint16_t>(GuiKey::F1 + index)); }
    void Click(CButton* button) {
        ASSERT_NE(button, nullptr);
        button->CheckSendSignal(4);
        tk.Drain();
        Pump(menu.get());
    }
};

TEST_F(MenuEditorsTest, LanguageIsChosenInTheChoiceEditor) {
    const Record* language = SetupModule().FindByName("LANGUAGE");
    OpenAt(language);
    {
        auto lock = LockSetup();
        menu->GetItsCMenuFkts()->SetListValue(language, 0, 7);
    }
    const SetupRecordSnapshot before(*state);
    menu->BuildPage();
    Select(language, 0);
    DeviceKey(GuiKey::Enter);
    ASSERT_GE(language->accessMode, 1);  // under access control the release code comes first
    ASSERT_EQ(menu->GetState(), State::EditCode);
    Type(u"1234");
    ASSERT_EQ(menu->GetState(), State::Editing);
    auto* choice = dynamic_cast<CEditChoice*>(menu->GetEditor(MenuEditorKind::Choice));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(menu->ActiveEditor(), static_cast<IMenuEditor*>(choice));
    EXPECT_TRUE(choice->IsOpen());
    const int start = choice->SelectedIndex();
    ASSERT_GE(start, 0);
    const std::uint16_t wanted = choice->Item(start + 1)->ItemId();
    DeviceKey(GuiKey::Down);
    DeviceKey(GuiKey::Enter);
    EXPECT_EQ(menu->GetState(), State::Idle);
    EXPECT_EQ(menu->ActiveEditor(), nullptr);
    EXPECT_FALSE(choice->IsOpen());
    std::uint16_t stored = 0;
    {
        auto lock = LockSetup();
        menu->GetItsCMenuFkts()->GetListValue(language, 0, &stored);
    }
    EXPECT_EQ(stored, wanted);
    before.ExpectOnly({{language, 0}});
}

// Group 1's grid: its line shows the number of grid lines, and the choice
// editor offers "Logarithmic" and the numbers 1 to 20, in every language
// with its own word for the first.
TEST_F(MenuEditorsTest, TheGridDivisionsShowTheirNumbers) {
    const Record* grid = SetupModule().FindByName("GRP_RAST");
    {
        auto lock = LockSetup();
        state->record.LoadDefaults();
    }
    OpenAt(grid);
    Select(grid, 0);
    CMenuItem* line = menu->SelectedItem();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Narrow(line->GetTitle()), "Grid divisions");
    EXPECT_EQ(Narrow(line->GetValueText()), "10");
    DeviceKey(GuiKey::Enter);
    ASSERT_EQ(menu->GetState(), State::EditCode);
    Type(u"1234");
    ASSERT_EQ(menu->GetState(), State::Editing);
    auto* choice = dynamic_cast<CEditChoice*>(menu->GetEditor(MenuEditorKind::Choice));
    ASSERT_NE(choice, nullptr);
    // The list's entries, then the editor's own cancel line.
    std::vector<std::u16string> entries;
    for (int i = 0; i + 1 < choice->EntryCount(); ++i) entries.emplace_back(choice->Item(i)->ItemText());
    std::vector<std::u16string> expected{u"Logarithmic"};
    for (int n = 1; n <= 20; ++n) {
        std::u16string number;
        for (const char c : std::to_string(n)) number += static_cast<char16_t>(c);
        expected.push_back(number);
    }
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(entries[static_cast<std::size_t>(choice->SelectedIndex())], u"10");
    DeviceKey(GuiKey::Escape);
    ASSERT_EQ(menu->GetState(), State::Idle);

    // In German the line and the list's first entry change their words only.
    {
        auto lock = LockSetup();
        state->format.language = kGerman;
    }
    menu->BuildPage();
    Select(grid, 0);
    EXPECT_EQ(Narrow(menu->SelectedItem()->GetTitle()), "Amplitudenraster");
    EXPECT_EQ(Narrow(menu->SelectedItem()->GetValueText()), "10");
    DeviceKey(GuiKey::Enter);
    ASSERT_EQ(menu->GetState(), State::Editing);
    ASSERT_GE(choice->EntryCount(), 21);
    EXPECT_EQ(std::u16string(choice->Item(0)->ItemText()), u"Logarithmisch");
    EXPECT_EQ(std::u16string(choice->Item(1)->ItemText()), u"1");
    EXPECT_EQ(std::u16string(choice->Item(20)->ItemText()), u"20");
}

TEST_F(MenuEditorsTest, ReleaseCodeUnlocksAndTheNumericEditorStoresTenths) {
    const Record* filter = SetupModule().FindByName("A_FILTER");
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(filter->accessMode, 1);  // guarded by the release code
    OpenAt(filter);
    const SetupRecordSnapshot before(*state);
    Select(filter);
    const std::uint16_t instance = menu->SelectedItem()->GetInstance();

    // Escape at the code entry: back to the page, nothing unlocked.
    DeviceKey(GuiKey::Enter);
    ASSERT_EQ(menu->GetState(), State::EditCode);
    auto* code = dynamic_cast<CEnterCode*>(menu->GetEditor(MenuEditorKind::CodeEntry));
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->IsOpen());
    DeviceKey(GuiKey::Escape);
    EXPECT_EQ(menu->GetState(), State::Idle);
    EXPECT_FALSE(menu->IsLevelUnlocked(0));
    EXPECT_FALSE(code->IsOpen());

    // The right code unlocks the level and opens the numeric editor at once.
    DeviceKey(GuiKey::Enter);
    ASSERT_EQ(menu->GetState(), State::EditCode);
    Type(u"1234");
    EXPECT_TRUE(menu->IsLevelUnlocked(0));
    ASSERT_EQ(menu->GetState(), State::Editing);
    auto* numeric = dynamic_cast<CEditInt*>(menu->GetEditor(MenuEditorKind::Numeric));
    ASSERT_NE(numeric, nullptr);
    EXPECT_EQ(menu->ActiveEditor(), static_cast<IMenuEditor*>(numeric));
    ASSERT_EQ(numeric->Mask(), "9999");
    Type(u"12.5");
    EXPECT_EQ(menu->GetState(), State::Idle);
    EXPECT_FALSE(numeric->IsOpen());
    std::int16_t tenths = 0;
    {
        auto lock = LockSetup();
        menu->GetItsCMenuFkts()->GetValueI16(filter, instance, &tenths);
    }
    EXPECT_EQ(tenths, 125);
    before.ExpectOnly({{filter, instance}});
}

TEST_F(MenuEditorsTest, AChannelNameIsTypedOnTheCharacterPages) {
    const Record* name = SetupModule().FindByName("A_CHNAME");
    ASSERT_NE(name, nullptr);
    OpenAt(name);
    const SetupRecordSnapshot before(*state);
    Select(name);
    const std::uint16_t instance = menu->SelectedItem()->GetInstance();
    DeviceKey(GuiKey::Enter);
    if (menu->GetState() == State::EditCode) Type(u"1234");
    ASSERT_EQ(menu->GetState(), State::Editing);
    auto* text = dynamic_cast<CEditText*>(menu->GetEditor(MenuEditorKind::Text));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->IsOpen());
    // Only the wheel and Enter: clear, then walk to each key and press it.
    auto pressKey = [&](int position) {
        GuiThing* const key = text->Key(position);
        tk.pm->GiveFocus(text->OkButton());
        for (int guard = 0; guard < 60 && tk.pm->GetInputThing() != key; ++guard) {
            GuiMessage wheel(text, GuiMsg::Wheel);
            wheel.SetValue(1);
            tk.pm->Dispatch(tk.pm, &wheel);
            tk.Drain();
        }
        ASSERT_EQ(tk.pm->GetInputThing(), key);
        DeviceKey(GuiKey::Enter);
    };
    pressKey(CEditText::kClearKey);
    for (const int position : {12, 25, 19, 22, 15, 28}) pressKey(position);  // B, then o i l e r on page 1
    EXPECT_EQ(std::u16string(text->Field()->GetShownText()), u"Boiler");
    DeviceKey(static_cast<std::uint16_t>(GuiKey::F4));
    EXPECT_EQ(menu->GetState(), State::Idle);
    EXPECT_FALSE(text->IsOpen());
    char16_t stored[CMenuFkts::kInterfaceTextCapacity] = {};
    {
        auto lock = LockSetup();
        menu->GetItsCMenuFkts()->FormatValue(name, instance, 0, stored);
    }
    EXPECT_EQ(std::u16string(stored), u"Boiler");
    before.ExpectOnly({{name, instance}});
}

// The direct-access line open in its editor, after the release code.
class DirectAccessTest : public MenuEditorsTest {
protected:
    CEditDA* da = nullptr;
    void OpenDirectAccess() {
        const Record* line = SetupModule().FindByName("DIRECTAC");
        ASSERT_NE(line, nullptr);
        Make();
        Start();  // the line is on the top page
        if (menu->GetState() == State::StartCode) Send(menu.get(), new evEscape);
        ASSERT_EQ(menu->GetState(), State::Idle);
        tk.pm->GiveFocus(menu.get());
        tk.Drain();
        Select(line);
        DeviceKey(GuiKey::Enter);
        if (menu->GetState() == State::EditCode) Type(u"1234");
        ASSERT_EQ(menu->GetState(), State::Editing);
        da = dynamic_cast<CEditDA*>(menu->GetEditor(MenuEditorKind::DirectAccess));
        ASSERT_NE(da, nullptr);
        ASSERT_TRUE(da->IsOpen());
    }
    static std::u16string Code(std::string_view id, unsigned instance) {
        std::u16string text(id.begin(), id.end());
        const std::string digits = std::to_string(1000 + instance).substr(1);
        text.append(digits.begin(), digits.end());
        return text;
    }
};

TEST_F(DirectAccessTest, ACodeOpensItsParametersEditorInPlaceOfTheDirectAccessEditor) {
    OpenDirectAccess();
    EXPECT_EQ(da->Text(), u"00000/000");
    Type(u"12345");
    EXPECT_EQ(da->Cursor(), 6);  // never on the '/'
    SoftKey(1);
    EXPECT_EQ(da->Cursor(), 4);
    Click(da->Key(CEditInt::kDelKey));
    // The lowest id above "00000" that the resolver lets through.
    const Record* lowest = nullptr;
    for (const Record& r : SetupModule().records)
        if (r.IsParameter() && !r.Id().empty() && r.Id() > "00000" && (!lowest || r.Id() < lowest->Id())) lowest = &r;
    ASSERT_NE(lowest, nullptr);
    ASSERT_NE(ResolveDirectAccess(lowest->Id(), 0), nullptr) << lowest->Name();
    Type(Code(lowest->Id(), 0));  // the eighth digit checks as OK does
    EXPECT_FALSE(da->IsOpen());
    IMenuEditor* opened = menu->GetEditor(EditorKindOf(lowest->type));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(menu->ActiveEditor(), opened);
    EXPECT_EQ(opened->WindowPart()->Parent(), static_cast<GuiThing*>(tk.pm));
    DeviceKey(GuiKey::Escape);
    EXPECT_EQ(menu->GetState(), State::Idle);
}

TEST_F(DirectAccessTest, RefusedCodesOpenNothingAndStartAgainAtZero) {
    OpenDirectAccess();
    const Record* name = SetupModule().FindByName("A_CHNAME");
    const Record* hidden = SetupModule().FindByName("SC_ADMIN");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(hidden, nullptr);
    const std::u16string refused[] = {
        Code(name->Id(), name->instances),  // an instance equal to the count
        u"00000000",                        // the direct-access line itself
        u"99999000",                        // no such code
        Code(hidden->Id(), 0),              // its visibility handler hides it
    };
    for (const std::u16string& code : refused) {
        SCOPED_TRACE(std::string(code.begin(), code.end()));
        Type(code);
        EXPECT_TRUE(da->IsOpen());
        EXPECT_EQ(da->Cursor(), 0);
        EXPECT_EQ(da->Target(), nullptr);
        EXPECT_EQ(menu->ActiveEditor(), static_cast<IMenuEditor*>(da));
        EXPECT_EQ(menu->GetState(), State::Editing);
    }
}

TEST_F(DirectAccessTest, ServiceParametersNeedTheServiceLevel) {
    OpenDirectAccess();
    const Record* preset = SetupModule().FindByName("PRESET");
    ASSERT_NE(preset, nullptr);
    ASSERT_EQ(preset->accessMode, 3);
    Type(Code(preset->Id(), 0));  // only the release code is entered
    EXPECT_TRUE(da->IsOpen());
    EXPECT_EQ(da->Cursor(), 0);
    EXPECT_EQ(menu->ActiveEditor(), static_cast<IMenuEditor*>(da));
    menu->SetCodeLevelValid(2);
    Type(Code(preset->Id(), 0));
    EXPECT_FALSE(da->IsOpen());
    auto* choice = dynamic_cast<CEditChoice*>(menu->GetEditor(MenuEditorKind::Choice));
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->IsOpen());
    EXPECT_EQ(menu->ActiveEditor(), static_cast<IMenuEditor*>(choice));
}

// Without access control a service parameter is on the page, so its code is
// asked for after the direct-access editor has handed over: Escape there opens
// nothing, the right code opens the target's editor.
TEST_F(DirectAccessTest, ATargetNeedingACodeShowsTheCodeEntryFirst) {
    desc.accessControl = 0;
    const Record* preset = SetupModule().FindByName("PRESET");
    ASSERT_NE(preset, nullptr);
    ASSERT_EQ(preset->accessMode, 3);
    const auto choice = [&] { return dynamic_cast<CEditChoice*>(menu->GetEditor(MenuEditorKind::Choice)); };
    for (const bool rightCode : {false, true}) {
        SCOPED_TRACE(rightCode);
        if (menu) {
            tk.pm->Remove(menu.get(), false);
            menu.reset();
        }
        OpenDirectAccess();
        Type(Code(preset->Id(), 0));
        EXPECT_FALSE(da->IsOpen());  // off the screen before the code entry comes
        auto* code = dynamic_cast<CEnterCode*>(menu->GetEditor(MenuEditorKind::CodeEntry));
        ASSERT_NE(code, nullptr);
        ASSERT_TRUE(code->IsOpen());
        EXPECT_EQ(code->Mode(), 3u);  // the service code
        EXPECT_EQ(menu->ActiveEditor(), static_cast<IMenuEditor*>(code));
        EXPECT_TRUE(choice() == nullptr || !choice()->IsOpen());
        if (!rightCode) {
            DeviceKey(GuiKey::Escape);
            EXPECT_FALSE(code->IsOpen());
            EXPECT_FALSE(da->IsOpen());
            EXPECT_TRUE(choice() == nullptr || !choice()->IsOpen());
            EXPECT_EQ(menu->ActiveEditor(), nullptr);
            EXPECT_EQ(menu->GetState(), State::Idle);
            continue;
        }
        Type(u"0739");
        EXPECT_FALSE(code->IsOpen());
        ASSERT_NE(choice(), nullptr);
        EXPECT_TRUE(choice()->IsOpen());
        EXPECT_EQ(menu->ActiveEditor(), static_cast<IMenuEditor*>(choice()));
        EXPECT_EQ(choice()->WindowPart()->Parent(), static_cast<GuiThing*>(tk.pm));
        DeviceKey(GuiKey::Escape);
        EXPECT_EQ(menu->GetState(), State::Idle);
    }
}

TEST_F(DirectAccessTest, EveryResolvableCodeOpensItsEditor) {
    OpenDirectAccess();
    menu->SetCodeLevelValid(2);  // the service level: no line is hidden by its mode
    const Record* line = SetupModule().FindByName("DIRECTAC");
    int opened = 0, refused = 0;
    for (const Record& r : SetupModule().records) {
        if (!r.IsParameter() || r.Id().size() != 5 || r.Id() == "00000") continue;
        SCOPED_TRACE(std::string(r.Name()));
        if (!da->IsOpen()) {
            Select(line);
            DeviceKey(GuiKey::Enter);
            ASSERT_TRUE(da->IsOpen());
        }
        const bool resolvable = ResolveDirectAccess(r.Id(), 0) != nullptr;
        Type(Code(r.Id(), 0));
        IMenuEditor* editor = menu->GetEditor(EditorKindOf(r.type));
        if (!resolvable) {
            ++refused;
            EXPECT_TRUE(da->IsOpen());
            EXPECT_EQ(da->Cursor(), 0);
            continue;
        }
        ++opened;
        EXPECT_FALSE(da->IsOpen());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(menu->ActiveEditor(), editor);
        EXPECT_EQ(editor->WindowPart()->Parent(), static_cast<GuiThing*>(tk.pm));
        DeviceKey(GuiKey::Escape);
        EXPECT_EQ(menu->GetState(), State::Idle);
    }
    EXPECT_GT(opened, 100);  // the rest are hidden by their visibility handlers in this device
    EXPECT_EQ(opened + refused, 456);
}

TEST_F(MenuEditorsTest, ResetInEditingTakesTheEditorOffAndStoresNothing) {
    const Record* language = SetupModule().FindByName("LANGUAGE");
    OpenAt(language);
    const SetupRecordSnapshot before(*state);
    Select(language, 0);
    DeviceKey(GuiKey::Enter);
    Type(u"1234");
    ASSERT_EQ(menu->GetState(), State::Editing);
    auto* choice = dynamic_cast<CEditChoice*>(menu->GetEditor(MenuEditorKind::Choice));
    ASSERT_NE(choice, nullptr);
    DeviceKey(GuiKey::Down);
    Send(menu.get(), new evResetMenu);
    EXPECT_EQ(menu->GetState(), State::Closed);
    EXPECT_FALSE(choice->IsOpen());
    EXPECT_EQ(menu->ActiveEditor(), nullptr);
    // A late OK on the closed editor reaches nothing.
    DeviceKey(GuiKey::Enter);
    EXPECT_EQ(menu->GetState(), State::Closed);
    before.ExpectOnly({});
}

TEST_F(MenuEditorsTest, DestroyingTheMenuWithAnOpenEditorLeavesNothingOnTheScreen) {
    struct Case {
        const char* name;
        MenuEditorKind kind;
    };
    for (const Case c : {Case{"LANGUAGE", MenuEditorKind::Choice}, Case{"A_FILTER", MenuEditorKind::CodeEntry}}) {
        SCOPED_TRACE(c.name);
        const Record* record = SetupModule().FindByName(c.name);
        OpenAt(record);
        Select(record);
        DeviceKey(GuiKey::Enter);
        if (c.kind != MenuEditorKind::CodeEntry) Type(u"1234");
        IMenuEditor* editor = menu->GetEditor(c.kind);
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(menu->ActiveEditor(), editor);
        GuiThing* window = editor->WindowPart();
        ASSERT_EQ(window->Parent(), tk.pm);
        tk.Drain();
        tk.pm->Remove(menu.get(), false);
        menu.reset();  // AddressSanitizer: no part of the editor is used after this
        for (GuiThing* t = tk.pm->FirstChild(); t; t = t->Next()) EXPECT_NE(t, window);
        EXPECT_NE(tk.pm->GetInputThing(), window);
    }
}

}  // namespace

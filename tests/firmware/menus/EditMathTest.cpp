// The formula editor over a module of our own, checking with the real
// formula parser or a fake one: what each key and pop-up key inserts and
// where the caret ends, the 200-character limit, the decimal sign, the
// pop-up's ways to close, the check and store, refusals with the caret at
// the error (clamped to the text), and floods of keys. The settings menu
// runs over the real math-editor module with its handlers and an options
// object registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/measurement/CFormelParser.hpp"
#include "firmware/menus/CEditChoice.hpp"
#include "firmware/menus/CEditInt.hpp"
#include "firmware/menus/CEditMath.hpp"
#include "firmware/menus/CEditMathEditors.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/menus/CEditPopup.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/menus/EditorTestSupport.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CChoiceItem.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "support/FakeOptions.hpp"

namespace vt::menus::test {
namespace {

using namespace vt::params;

// A parser that refuses with a given error and position, and notes the
// constant bracket around each compile.
class FakeParser : public IFormelParser {
public:
    // Zero makes Compile accept any text; any other value is the refusal it reports.
    std::uint16_t error = 0;
    // Handed out only together with an error, and not checked against the text, so a test can
    // place it far outside.
    std::int16_t position = -1;
    // These counts run over the whole test: equal saves and restores show a closed bracket, equal
    // compiles and releases show that no code was kept.
    int saves = 0, restores = 0, compiles = 0, releases = 0;
    std::string seen;

    // Frees the array made in Compile and clears the error as well, so a caller has to read
    // GetError before it releases the formula.
    void Release(TFormulaCode& formula) override {
        ++releases;
        delete[] formula.code;
        formula = {};
        lastError = 0;
    }
    std::uint16_t GetError() const override { return lastError; }
    void RestoreConstants() override { ++restores; }
    void SaveConstants() override { ++saves; }
    // Refusal and success differ in three outputs: with an error the length is 0 and the position
    // is the preset one, without it the length is 1 and the position -1.
    TFormulaCode Compile(const char* text, const char*, std::uint16_t& length, std::int16_t& errorPosition) override {
        ++compiles;
        seen = text;
        lastError = error;
        errorPosition = error ? position : -1;
        length = error ? 0 : 1;
        TFormulaCode code;
        // Allocated with new[] to match the delete[] in Release; the caller owns the array until
        // it hands the formula back there.
        if (!error) code.code = new std::uint8_t[2]{1, 0};
        return code;
    }

private:
    std::uint16_t lastError = 0;
};

// Widens byte by byte without decoding UTF-8, so it is right for ASCII text only.
std::u16string Wide(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// Opens the editor on one text parameter and drives it with key messages. Members are destroyed in
// reverse order, so the parsers and the options would go before the editor that points to them;
// TearDown therefore destroys the editor by hand.
class EditMathTest : public EditorTest {
protected:
    std::int16_t formulaParam = -1;
    std::unique_ptr<CEditMath> editor;
    CFormelParser realParser{CFormelParser::Role::kEditor};
    FakeParser fake;
    FakeOptions options;
    // The math-editor module is not part of the fixture's own module, so its format is kept here
    // and put back for later tests.
    ModuleFormat savedMeFormat{};

    void SetUp() override {
        EditorTest::SetUp();
        // The node and the parameter have to exist before FinishModule, and the parameter's index
        // is what Store, Stored and Open work on. Its size of 201 is one more than the 200
        // characters the tests store.
        const std::int16_t node = module.AddNode("NODE", 2);
        formulaParam = module.AddParam("M_FORMEL", kFormula, 201, node, "");
        FinishModule();
        {
            auto lock = LockSetup();
            SetOptionsObject(&options);  // the channel numbers are bounded only with options
            // Saved before the language is changed, or TearDown would restore the changed format.
            savedMeFormat = StateOf(MathEditorModule())->format;
            // The settings menu's lines and messages are compared with English texts.
            StateOf(MathEditorModule())->format.language = kEnglish;
        }
        MakeEditor();
    }
    void TearDown() override {
        // Comes first, while the parser and the options object it was set up with still exist.
        editor.reset();
        {
            auto lock = LockSetup();
            // The registered pointer leads into this fixture, so it must not outlive it.
            SetOptionsObject(nullptr);
            StateOf(MathEditorModule())->format = savedMeFormat;
        }
        EditorTest::TearDown();
    }
    void MakeEditor() {
        // Destroys the old editor before the new one is built; the assignment below alone would
        // construct the new one while the old one still existed.
        editor.reset();
        SetShutdownPending();
        editor = std::make_unique<CEditMath>(menuWindow, 10, 31, 600, 400, &format, &softKeys, 0);
        Link(*editor);
        // The real parser is the default; tests that need chosen errors or no parser at all
        // replace it after SetUp.
        editor->SetItsFormelParser(&realParser);
        editor->Relayout();
        SetShutdownPending();
    }
    CEditMathEditors* Settings() const { return editor->GetItsCEditMathEditors(); }
    CEditPopup* Popup() const { return editor->GetItsCEditPopup(); }
    // Drains the toolkit, lets the settings menu do its queued work, then drains again for the
    // messages that work has posted. The menu is looked up anew each time and may be null.
    void Pump() {
        tk.Drain();
        if (Settings()) EditorTest::Pump(Settings());
        tk.Drain();
    }
    void Store(std::string_view text) {
        fkts->SetLongTextAnsi(Param(formulaParam), 0, text, 200);
        // Cleared after the write, so that a changed byte seen later comes from the editor and not
        // from this preparation.
        std::fill(module.changed.begin(), module.changed.end(), 0);
    }
    std::string Stored() {
        // Zero-filled and one longer than the longest text, so the result is terminated in any
        // case.
        char text[CMenuFkts::kMaxLongTextLength + 1] = {};
        fkts->GetLongText(Param(formulaParam), 0, text);
        return text;
    }
    // Stores the text first, so each call starts from a known parameter value whatever the
    // previous case left there.
    void Open(std::string_view text) {
        Store(text);
        editor->Open(Param(formulaParam), 0, u"Formula", true);
        Pump();
    }
    std::u16string Shown() const { return editor->Field()->GetShownText(); }
    int Caret() const { return editor->Field()->GetCursorIndex(); }
    // A key as the device delivers it, then what the toolkit and the menus queued.
    void DeviceKey(std::uint16_t key) {
        // The queues are emptied after the press and again after the release, so what the press
        // set off, such as a window opening or closing, is done before the release arrives.
        for (const std::uint16_t type : {GuiMsg::KeyDown, GuiMsg::KeyUp}) {
            GuiMessage m = KeyMessage(key, 0, type);
            tk.pm->Dispatch(tk.pm, &m);
            Pump();
        }
    }
    void PressOn(CButton* key) {
        // A failed ASSERT leaves only this helper; the calling test runs on, with the failure
        // recorded.
        ASSERT_NE(key, nullptr);
        // Enter acts on the focused key, so the focus is moved there first instead of walking the
        // row with arrow keys.
        tk.pm->GiveFocus(key);
        DeviceKey(GuiKey::Enter);
    }
    void PressKey(int position) { PressOn(editor->MathKey(position)); }
    void PressPopupKey(int opener, int position) {
        PressKey(opener);
        // Without an open pad the key below would belong to a closed window, so the helper stops
        // here.
        ASSERT_TRUE(Popup()->IsOpen());
        PressOn(Popup()->Key(position));
    }
    // Counts from F1: index 0 leaves the editor without storing, index 3 is its OK.
    void SoftKey(int index) { DeviceKey(static_cast<std::uint16_t>(GuiKey::F1 + index)); }
    std::u16string BoxText() { return MemoText(editor->MessageBox()); }
    // The lines of the settings menu's page as "title=value".
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        CEditMathEditors* menu = Settings();
        for (int i = 0; i < menu->LinesOnPage(); ++i) {
            std::string line;
            for (const char16_t* c = menu->Item(i)->GetTitle(); c && *c; ++c) line += static_cast<char>(*c);
            if (const char16_t* v = menu->Item(i)->GetValueText(); v && *v) {
                std::string value;
                for (; *v; ++v) value += static_cast<char>(*v);
                // Trims the padding, so "  1 " gives "1". A value of blanks only is safe too: the
                // search returns npos and everything is erased, and on the empty string npos + 1
                // wraps to 0.
                value.erase(0, value.find_first_not_of(' '));
                value.erase(value.find_last_not_of(' ') + 1);
                line += "=" + value;
            }
            out.push_back(line);
        }
        return out;
    }
    // Finds the line by its record name, not by its title, so it does not depend on the language.
    // A missing line is recorded as a failure and the selection stays where it was.
    void SelectLine(const char* name) {
        CEditMathEditors* menu = Settings();
        for (int i = 0; i < menu->LinesOnPage(); ++i)
            if (const Record* r = menu->Item(i)->GetRecord(); r && std::string(r->name) == name) {
                menu->GetList()->SetSelected(menu->Item(i));
                return;
            }
        ADD_FAILURE() << "no line " << name;
    }
    // Enters a channel number on a line through the numeric editor; true
    // when the editor took it.
    bool EnterNumber(const char* line, std::u16string_view digits) {
        SelectLine(line);
        DeviceKey(GuiKey::Enter);
        // The cast gives null when the numeric editor was not created or is of another type; both
        // count as not taken.
        auto* numeric = dynamic_cast<CEditInt*>(Settings()->GetEditor(MenuEditorKind::Numeric));
        if (!numeric || !numeric->IsOpen()) return false;
        // Both positions of the mask "99" are typed over; the last confirms.
        for (const char16_t c : digits) DeviceKey(c);
        // Needed only if the digits alone did not close the editor. A refused value leaves it
        // open, which is how the result becomes false.
        if (numeric->IsOpen()) SoftKey(3);
        return !numeric->IsOpen();
    }
    std::uint32_t MeValue(const char* name) {
        // The record is shared setup data, so it is read under the lock.
        auto lock = LockSetup();
        return ReadValue(StateOf(MathEditorModule())->record, name);
    }
};

// Expected carets count from the start of the whole text: "1+" plus "exp()" puts the caret at 2 +
// 4 = 6, between the brackets. With several arguments it stands before the first semicolon, and
// after "pi()", which takes none, it stands at the end.
TEST_F(EditMathTest, KeysInsertTheirTextWithTheCaretInside) {
    struct Case {
        const char* start;
        int key;       // key of the row (the opener when popupKey >= 0)
        int popupKey;  // position on the pop-up pad, -1 none
        const char* result;
        int caret;
    };
    const int logical = CEditMath::kLogicalKey, trig = CEditMath::kTrigonometricKey;
    const Case cases[] = {
        {"1+", 21, -1, "1+exp()", 6}, {"", 19, -1, "pi()", 4},       {"", 25, -1, "sqrt()", 5},
        {"", 23, -1, "ln()", 3},      {"", 24, -1, "log()", 4},      {"", 26, -1, "abs()", 4},
        {"", 22, -1, "^", 1},         {"", 20, -1, "%", 1},          {"", 12, -1, ";", 1},
        {"2", 13, -1, "2+", 2},       {"", logical, 0, "if(;;)", 3}, {"", logical, 1, "and(;)", 4},
        {"", logical, 2, "or(;)", 3}, {"", logical, 3, "not()", 4},  {"", logical, 5, "<=", 2},
        {"", logical, 9, "<>", 2},    {"", logical, 10, "&&", 2},    {"", logical, 11, "||", 2},
        {"", trig, 3, "asin()", 5},   {"", trig, 7, "grad()", 5},    {"", trig, 0, "sin()", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " key " + std::to_string(c.key) + "/" + std::to_string(c.popupKey));
        Open(c.start);
        // A case with a pad position goes through two keys: the opener in the row, then the key on
        // the pad.
        if (c.popupKey >= 0)
            PressPopupKey(c.key, c.popupKey);
        else
            PressKey(c.key);
        EXPECT_EQ(Shown(), Wide(c.result));
        EXPECT_EQ(Caret(), c.caret);
        if (c.popupKey >= 0) {
            EXPECT_FALSE(Popup()->IsOpen());
            EXPECT_EQ(Focus(), editor->MathKey(c.key)) << "the focus is back on the key that opened the pad";
        }
        // Leaves the editor so that the next case opens it afresh.
        SoftKey(0);
    }
}

TEST_F(EditMathTest, EveryInsertedSnippetCompiles) {
    // Each function with valid arguments in place: what the keys insert is
    // the parser's language.
    for (int i = 0; i < CEditMath::kMathKeyCount; ++i)
        if (const char* text = CEditMath::RowKey(i).text) {
            // The two operators need an operand on each side, giving "7%2" and "7^2". "pi()" is
            // complete as it is. Any other text gets a "2" at its caret offset, so "sqrt()" with
            // offset 5 becomes "sqrt(2)".
            std::string formula = text;
            if (formula == "%" || formula == "^")
                formula = "7" + formula + "2";
            else if (formula != "pi()")
                formula.insert(CEditMath::RowKey(i).offset, "2");
            std::uint16_t size = 0;
            std::int16_t at = 0;
            TFormulaCode code = realParser.Compile(formula.c_str(), "", size, at);
            // A size of 0 is the sign of refusal; the error is read for the message before the
            // code is released.
            EXPECT_NE(size, 0) << formula << " error " << realParser.GetError();
            realParser.Release(code);
        }
    for (std::uint32_t set = 0; set < CEditPopup::kSetCount; ++set)
        for (int i = 0; i < CEditPopup::kSetKeys; ++i) {
            const CEditPopup::SetEntry& e = CEditPopup::Entry(set, i);
            // Entries with offset 0 insert nothing that could be compiled and are passed over.
            if (e.offset == 0) continue;
            std::string formula = e.text;
            if (formula.back() == ')') {
                // One argument more than there are semicolons: "if(;;)" has two, so it becomes
                // "if(1;1;1)", while "not()" becomes "not(1)".
                const std::size_t args = std::count(formula.begin(), formula.end(), ';') + 1;
                std::string inner = "1";
                for (std::size_t a = 1; a < args; ++a) inner += ";1";
                formula = formula.substr(0, formula.find('(') + 1) + inner + ")";
            } else {
                // Whatever does not end in a bracket is treated as an operator between two
                // numbers, for example "1<=2".
                formula = "1" + formula + "2";
            }
            std::uint16_t size = 0;
            std::int16_t at = 0;
            TFormulaCode code = realParser.Compile(formula.c_str(), "", size, at);
            EXPECT_NE(size, 0) << formula << " error " << realParser.GetError();
            realParser.Release(code);
        }
}

// The table holds two limits. An inserted text such as "sqrt()" must leave the formula below 200:
// 193 + 6 = 199 is taken, 194 + 6 = 200 is not. The digit key may fill it up to exactly 200, and
// from there neither key nor typing adds anything.
TEST_F(EditMathTest, AFormulaNeverReachesTwoHundredCharactersByAKey) {
    struct Case {
        std::size_t length;
        int key;  // -1: a typed character
        std::size_t after;
    };
    const Case cases[] = {
        {196, 20, 197},                                                                // "%"
        {196, 25, 196},                                                                // "sqrt()" would make 202
        {194, 25, 194},                                                                // 200 is not below 200
        {193, 25, 199}, {199, 1, 200}, {200, 1, 200}, {200, -1, 200}, {200, 34, 200},  // the pad's "&&"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " key " + std::to_string(c.key));
        Open(std::string(c.length, '1'));
        // Makes sure the editor really took the long start text; otherwise the length after the
        // key would prove nothing.
        ASSERT_EQ(Shown().size(), c.length);
        if (c.key == 34)
            PressPopupKey(34, 10);
        else if (c.key >= 0)
            PressKey(c.key);
        else
            DeviceKey(u'7');
        EXPECT_EQ(Shown().size(), c.after);
        SoftKey(0);
    }
}

TEST_F(EditMathTest, TheDecimalKeyShowsAndInsertsTheModulesSign) {
    for (const char sign : {',', '.'}) {
        SCOPED_TRACE(sign);
        // Set before opening, because the key's label is checked right after it.
        format.decimalSeparator = sign;
        Open("1");
        EXPECT_EQ(TextOf(editor->MathKey(CEditMath::kDecimalKey)), Wide(std::string(1, sign)));
        PressKey(CEditMath::kDecimalKey);
        PressKey(5);
        EXPECT_EQ(Shown(), Wide(std::string("1") + sign + "5"));
        SoftKey(3);
        EXPECT_FALSE(editor->IsOpen()) << "the parser reads ',' as '.'";
        // The text is stored as typed, "1,5" or "1.5"; the comma is not rewritten for the parser.
        EXPECT_EQ(Stored(), std::string("1") + sign + "5");
    }
}

TEST_F(EditMathTest, ThePopUpClosesWithoutInserting) {
    struct Way {
        const char* what;
        std::uint16_t key;  // 0: its "Esc" key
    };
    // Each way must close the pad alone. The editor stays open behind it with its text unchanged,
    // although F1 would close the editor itself if the pad were not there.
    for (const Way way : {Way{"Esc key", 0}, Way{"Escape", GuiKey::Escape}, Way{"F1", GuiKey::F1}}) {
        SCOPED_TRACE(way.what);
        Open("2*");
        PressKey(CEditMath::kLogicalKey);
        ASSERT_TRUE(Popup()->IsOpen());
        EXPECT_TRUE(editor->IsPopupShown());
        // The index one past the set's own entries is the pad's "Esc" key.
        if (way.key == 0)
            PressOn(Popup()->Key(CEditPopup::kSetKeys));
        else
            DeviceKey(way.key);
        EXPECT_FALSE(Popup()->IsOpen());
        EXPECT_FALSE(editor->IsPopupShown());
        EXPECT_TRUE(editor->IsOpen());
        EXPECT_EQ(Shown(), u"2*");
        EXPECT_EQ(Focus(), editor->MathKey(CEditMath::kLogicalKey));
        SoftKey(0);
    }
    // The trigonometric set hides the keys past "grad".
    Open("");
    PressKey(CEditMath::kTrigonometricKey);
    // Positions 0 to 7 carry the trigonometric functions, "grad" being 7, and position 12 stays
    // visible so the pad can still be closed by key.
    for (int i = 0; i < CEditPopup::kKeyCount; ++i) EXPECT_EQ(Popup()->IsKeyShown(i), i < 8 || i == 12) << i;
    EXPECT_EQ(TextOf(Popup()->Key(0)), u"sin");
    DeviceKey(GuiKey::Escape);
    // Three answers are the three times the loop left the editor with F1. The Escape just sent
    // closed only the pad and must not add a fourth.
    EXPECT_TRUE(Answers().size() == 3 && Answers().back() == evEscape::kId);
}

TEST_F(EditMathTest, OkStoresOnlyAFormulaThatCompiles) {
    struct Case {
        const char* formula;
        std::uint16_t text;  // 0: accepted
        int caret;
    };
    // The first two are refused with a text number and a caret position; for the accepted one the
    // caret column is not looked at.
    const Case cases[] = {
        {"(1+2", 342, 3},
        {"1/0", 347, 0},
        {"AI(1;1)*2", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Open("5");
        // The stored "5" is cleared from the field only, so the parameter still holds it when a
        // refused formula is checked below.
        PressKey(CEditMath::kClearKey);
        for (const char ch : std::string_view(c.formula)) DeviceKey(static_cast<std::uint16_t>(ch));
        ASSERT_EQ(Shown(), Wide(c.formula));
        // Checking a formula must not leave its constants behind in the parser, so the count is
        // compared before and after OK.
        const auto constants = realParser.GetConstantCount();
        // Drops earlier answers, so those read below come from this OK alone.
        menu.ClearReceived();
        SoftKey(3);
        EXPECT_EQ(realParser.GetConstantCount(), constants);
        if (c.text != 0) {
            EXPECT_TRUE(editor->IsOpen());
            EXPECT_EQ(BoxText(), GuiText(kEnglish, c.text));
            EXPECT_EQ(Caret(), c.caret);
            EXPECT_EQ(Stored(), "5");
            EXPECT_EQ(ChangedByte(formulaParam, 0), 0);
            EXPECT_TRUE(Answers().empty());
            // The first Enter goes to the message box; only after that does F1 reach the editor.
            DeviceKey(GuiKey::Enter);  // the box's OK
            EXPECT_FALSE(editor->IsMessageBoxOpen());
            SoftKey(0);
        } else {
            EXPECT_FALSE(editor->IsOpen());
            EXPECT_EQ(Stored(), c.formula);
            EXPECT_EQ(ChangedByte(formulaParam, 0), 1);
            EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
        }
    }
}

TEST_F(EditMathTest, ErrorsWithoutATextReadAsSyntaxErrorsWithTheCaretInTheText) {
    editor->SetItsFormelParser(&fake);
    // Far beyond the nine characters of the formula, so the caret shows whether the position is
    // clamped.
    fake.position = 500;
    // Errors 18 and 14 have texts of their own; 21, 27 and 0xFFFF all fall back to the syntax
    // error text 344.
    const struct {
        std::uint16_t error;
        std::uint16_t text;
    } cases[] = {{18, 336}, {21, 344}, {27, 344}, {0xFFFF, 344}, {14, 342}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        fake.error = c.error;
        Open("AI(1;1)+1");
        // Moves the caret off the end first. Otherwise the expected 9 could simply be where the
        // caret already stood, and not the clamped position.
        PressKey(CEditMath::kLeftKey);
        SoftKey(3);
        EXPECT_EQ(fake.seen, "AI(1;1)+1");
        EXPECT_EQ(BoxText(), GuiText(kEnglish, c.text));
        EXPECT_EQ(Caret(), 9);
        EXPECT_EQ(Stored(), "AI(1;1)+1");
        DeviceKey(GuiKey::Enter);
        SoftKey(0);
    }
    // Both must hold after refusals too: the constants are restored and the formula is released
    // even though it was not accepted.
    EXPECT_EQ(fake.saves, fake.restores);
    EXPECT_EQ(fake.compiles, fake.releases);
    // Without a parser every formula is taken.
    editor->SetItsFormelParser(nullptr);
    // Unbalanced on purpose: it can be stored only if nothing checks it.
    Open("(((");
    SoftKey(3);
    EXPECT_EQ(Stored(), "(((");
}

TEST_F(EditMathTest, FloodsOfKeysKeepTheCaretInTheTextAndStoreNothingRefused) {
    editor->SetItsFormelParser(&fake);
    // Every compile is refused, so no path through the keys may change the stored text.
    fake.error = 16;
    std::uint32_t seed = 11;
    // A fixed seed and wrapping 32-bit arithmetic give the same keys on each run. The uses below
    // shift the value first, since the low bits of such a generator repeat after very few steps.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const std::uint16_t deviceKeys[] = {
        GuiKey::Enter,     GuiKey::Escape, GuiKey::F1,    GuiKey::F1 + 1, GuiKey::F1 + 2, GuiKey::F4,
        GuiKey::Backspace, GuiKey::Delete, GuiKey::Shift, u'(',           u'a',           u';'};
    // Starts just below, at and above the limit, and with an empty text. Store cuts 201 down to
    // 200.
    for (const std::size_t length : {199u, 200u, 201u, 0u}) {
        Open(std::string(length, '3'));
        for (int i = 0; i < 300 && editor->IsOpen(); ++i) {
            const std::uint32_t r = next();
            // Only the device's ways: a key of the row is pressed by walking
            // to it, which is possible only while the editor has the focus.
            const bool editorHasFocus =
                !editor->IsMessageBoxOpen() && !Popup()->IsOpen() && Settings()->Parent() == nullptr;
            // Gives -5 to 1000: the remainder is 0 to 1005, less 5. Error positions before the
            // start and far past the end both occur.
            fake.position = static_cast<std::int16_t>(static_cast<int>((r >> 8) % 1006) - 5);
            // One step in four tries a row key, one turns the wheel, and the remaining two press a
            // device key.
            switch ((r >> 4) % 4) {
                case 0:
                    // Not every position holds a key; MathKey(38) is null, and PressOn would fail
                    // on it. When the conditions do not hold, the step does nothing.
                    if (const int k = static_cast<int>((r >> 12) % CEditMath::kMathKeyCount);
                        editorHasFocus && editor->IsMathKeyShown(k))
                        PressKey(k);
                    break;
                case 1: {
                    // Goes to whatever has the focus at that moment, pad, menu and message box
                    // included, with an arbitrary amount that may be negative.
                    GuiMessage wheel(Focus(), GuiMsg::Wheel);
                    wheel.SetValue(static_cast<int32_t>(r));
                    tk.pm->Dispatch(tk.pm, &wheel);
                    Pump();
                    break;
                }
                default:
                    DeviceKey(deviceKeys[(r >> 12) % std::size(deviceKeys)]);
                    break;
            }
            // Checked after each step, so a failure points to the key that caused it and not to
            // the end of the flood.
            ASSERT_GE(Caret(), 0);
            ASSERT_LE(static_cast<std::size_t>(Caret()), Shown().size());
            ASSERT_LE(Shown().size(), 200u);
        }
        // A key of the flood may already have closed the editor, which also ended the loop early.
        if (editor->IsOpen()) {
            editor->CloseQuietly();  // as the menu cancels it
            Pump();
        }
        // However the editor was closed, it must have taken the settings menu and the pad with it.
        EXPECT_EQ(Settings()->Parent(), nullptr);
        EXPECT_EQ(Settings()->GetState(), CMenu::State::Closed);
        EXPECT_FALSE(Popup()->IsOpen());
        EXPECT_EQ(Stored(), std::string(std::min<std::size_t>(length, 200), '3'));
    }
    EXPECT_EQ(fake.saves, fake.restores);
    // Guards the line above, which would also hold with 0 saves and 0 restores if OK had never
    // been reached.
    EXPECT_GT(fake.compiles, 0);
}

TEST_F(EditMathTest, TheSettingsMenuComposesAReference) {
    CEditMathEditors* menu = Settings();
    ASSERT_NE(menu, nullptr);
    TMenuLayout layout;
    CEditMathEditors::GetLayout(layout, &format, &softKeys);
    EXPECT_EQ((std::vector<int>{layout.x, layout.y, layout.width, layout.height}),
              (std::vector<int>{150, 30, 500, 394}));
    EXPECT_EQ(menu->Full.Left, 150);
    EXPECT_EQ(menu->Full.Width(), 500);

    struct Case {
        int key;
        std::vector<std::string> lines;
        std::vector<std::pair<const char*, const char16_t*>> numbers;
        const char* inserted;
    };
    // The reference holds the signal type, then the channel or the range: instantaneous value with
    // channel 03 gives "AI(1;3)". The second case expects channel 1 again, although the first set
    // 3 on the same line.
    const Case cases[] = {
        {27, {"Signal type=Instantaneous value", "Channel number=1", "\u2713 Accept"}, {{"ME_CHNO", u"03"}}, "AI(1;3)"},
        {28, {"Signal type=State", "Channel number=1", "\u2713 Accept"}, {}, "DI(2;1)"},
        {30,
         {"Signal type=Analog input", "Signal type=Instantaneous value", "Channel number from=1", "Channel number to=1",
          "\u2713 Accept"},
         {},
         "sumAI(1;1;1)"},
        {30, {}, {{"ME_CHNOFRM", u"04"}}, "sumAI(1;1;4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted);
        Open("2*");
        PressKey(c.key);
        // The menu is attached to the window manager only while it is open, so its parent tells
        // whether it is shown.
        ASSERT_EQ(menu->Parent(), static_cast<GuiThing*>(tk.pm));
        ASSERT_EQ(menu->GetState(), CMenu::State::Idle);
        // An empty list means that the page is not compared in this case.
        if (!c.lines.empty()) {
            std::vector<std::string> lines = Lines();
            for (std::string& l : lines)  // the accept line's check mark is not ASCII
                if (!l.empty() && l[0] == static_cast<char>(0x13)) l = "\u2713" + l.substr(1);
            EXPECT_EQ(lines, c.lines);
        }
        for (const auto& [line, digits] : c.numbers) EXPECT_TRUE(EnterNumber(line, digits));
        SelectLine("ME_M_OK");
        DeviceKey(GuiKey::Enter);
        EXPECT_EQ(menu->Parent(), nullptr);
        EXPECT_EQ(Shown(), u"2*" + Wide(c.inserted));
        // A reference is complete when inserted, so the caret goes behind it and not between the
        // brackets.
        EXPECT_EQ(Caret(), static_cast<int>(Shown().size()));
        EXPECT_EQ(Focus(), editor->MathKey(c.key));
        SoftKey(0);
    }
    // The last case entered 4 as the start and left the end at 1. The range comes out ascending,
    // in the inserted "sumAI(1;1;4)" and in the stored values alike.
    EXPECT_EQ(MeValue("ME_CHNOFRM"), 1u);
    EXPECT_EQ(MeValue("ME_CHNOTO"), 4u);
}

// Tries zero and the first number above each limit: 41 for key 27, 15 for key 28 and 9 for key 29.
// The last case shows that the limit itself, 40, is still taken.
TEST_F(EditMathTest, TheSettingsMenuBoundsTheChannelNumberByItsKind) {
    const struct {
        int key;
        const char16_t* digits;
        const char* text;
    } cases[] = {
        {27, u"00", "Value must be unequal to Null"},
        {27, u"41", "Value must be <= 40."},
        {28, u"15", "Value must be <= 14."},
        {29, u"09", "Value must be <= 8."},
        {27, u"40", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Open("1+");
        PressKey(c.key);
        ASSERT_EQ(Settings()->GetState(), CMenu::State::Idle);
        const bool taken = EnterNumber("ME_CHNO", c.digits);
        auto* numeric = dynamic_cast<CEditInt*>(Settings()->GetEditor(MenuEditorKind::Numeric));
        ASSERT_NE(numeric, nullptr);
        if (c.text) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(MemoText(numeric->MessageBox()), Wide(c.text));
            DeviceKey(GuiKey::Enter);   // the box's OK
            // A refusal leaves two windows to close before the menu has the focus again; the
            // Escape further down is then the one for the menu.
            DeviceKey(GuiKey::Escape);  // the numeric editor
        } else {
            EXPECT_TRUE(taken);
        }
        // Escape at the top closes the menu and changes nothing.
        DeviceKey(GuiKey::Escape);
        EXPECT_EQ(Settings()->Parent(), nullptr);
        EXPECT_EQ(Settings()->GetState(), CMenu::State::Closed);
        // Holds for the accepted 40 as well: only the accept line writes into the formula.
        EXPECT_EQ(Shown(), u"1+");
        EXPECT_EQ(Focus(), editor->MathKey(c.key));
        SoftKey(0);
    }
}

TEST_F(EditMathTest, TheSignalTypesOfferedFollowTheKind) {
    const struct {
        int key;
        std::vector<std::u16string> entries;
    } cases[] = {
        // The choice editor's last line is its cancel line.
        {27, {u"Instantaneous value", u"Counter", u"\u2717"}},
        {28, {u"State", u"Counter", u"\u2717"}},
        {29, {u"Instantaneous value", u"State", u"Counter", u"\u2717"}},
        {33, {u"Instantaneous value", u"Counter", u"\u2717"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Open("");
        PressKey(c.key);
        SelectLine("ME_CHTYP");
        DeviceKey(GuiKey::Enter);
        auto* choice = dynamic_cast<CEditChoice*>(Settings()->GetEditor(MenuEditorKind::Choice));
        ASSERT_NE(choice, nullptr);
        ASSERT_TRUE(choice->IsOpen());
        std::vector<std::u16string> entries;
        // Copies each text, so the list can still be compared independently of the items.
        for (int i = 0; i < choice->EntryCount(); ++i) entries.emplace_back(choice->Item(i)->ItemText());
        EXPECT_EQ(entries, c.entries);
        DeviceKey(GuiKey::Escape);
        // The first Escape leaves the choice editor, this one the settings menu.
        DeviceKey(GuiKey::Escape);
        EXPECT_EQ(Settings()->Parent(), nullptr);
        SoftKey(0);
    }
}

TEST_F(EditMathTest, TheKeyLabelsHaveGlyphsInTheButtonFont) {
    // A width of 0 means that the font has no glyph and the key would show a gap. Row keys may
    // have no label, hence the null check; the pad's entries below are read without one, so each
    // of them needs a label.
    for (int i = 0; i < CEditMath::kMathKeyCount; ++i)
        for (const char16_t* c = CEditMath::RowKey(i).label; c && *c; ++c)
            EXPECT_GT(GuiCharWidth(&FontSymbol26, *c), 0) << i << " " << static_cast<int>(*c);
    for (std::uint32_t set = 0; set < CEditPopup::kSetCount; ++set)
        for (int i = 0; i < CEditPopup::kSetKeys; ++i)
            for (const char16_t* c = CEditPopup::Entry(set, i).label; *c; ++c)
                EXPECT_GT(GuiCharWidth(&FontSymbol26, *c), 0) << set << " " << i;
}

TEST_F(EditMathTest, TheKeyRowAsDrawn) {
    // Fixed before opening, because the decimal key's label is part of the compared picture.
    format.decimalSeparator = ',';
    Open("AI(1;1)*2");
    EXPECT_EQ(editor->WorkArea().Width(), 608);
    const GuiArea space = editor->MathKey(0)->Full, plus = editor->MathKey(13)->Full,
                  analog = editor->MathKey(27)->Full, pad = editor->MathKey(34)->Full, left = editor->MathKey(36)->Full,
                  clear = editor->MathKey(41)->Full;
    EXPECT_EQ(space.Top - editor->WorkArea().Top, 26 + 12);
    // Positions 0, 13, 27 and 34 lie in four successive rows, 40 apart.
    EXPECT_EQ((std::vector<int>{plus.Top - space.Top, analog.Top - plus.Top, pad.Top - analog.Top}),
              (std::vector<int>{40, 40, 40}));
    EXPECT_EQ(analog.Width(), 80);
    EXPECT_EQ(left.Left - editor->WorkArea().Left, 352);
    EXPECT_EQ(clear.Right, editor->WorkArea().Right);
    EXPECT_EQ(editor->OkButton()->Full.Right, editor->WorkArea().Right);
    // A gap in the row: the position exists but has no key, so callers of MathKey must expect
    // null.
    EXPECT_EQ(editor->MathKey(38), nullptr);
    ExpectScreenGolden(tk, "formula_editor.bmp");
    // The pad is opened only after the first picture is compared, as it would otherwise cover part
    // of the editor.
    PressKey(CEditMath::kLogicalKey);
    EXPECT_EQ(Popup()->Full.Width(), 734);
    ExpectScreenGolden(tk, "formula_pad.bmp");
}

}  // namespace
}  // namespace vt::menus::test

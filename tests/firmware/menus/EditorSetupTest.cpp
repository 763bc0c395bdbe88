// The editors over the real setup module with its handlers: the language in
// the choice editor, a filter time with one decimal in the numeric editor
// after its release code in the code entry, all by toolkit keys; only the
// edited values and their changed bytes differ afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "firmware/menus/CEditChoice.hpp"
#include "firmware/menus/CEditInt.hpp"
#include "firmware/menus/CEnterCode.hpp"
#include "firmware/menus/EditorTestSupport.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/screens/CChoiceItem.hpp"
#include "tests/firmware/menus/SetupRecordSnapshot.hpp"

namespace vt::menus::test {
namespace {

using namespace vt::params;

class EditorSetupTest : public EditorTest {};

TEST_F(EditorSetupTest, EditsByKeysChangeOnlyTheEditedValues) {
    SetupLock lock = LockSetup();
    ModuleState* state = StateOf(SetupModule());
    ASSERT_NE(state, nullptr);
    ModuleFormat& setupFormat = state->format;
    // The model's live state is the process's: it is given back as it was.
    const ModuleFormat savedFormat = setupFormat;
    const std::vector<std::byte> savedValues(state->record.Bytes().begin(), state->record.Bytes().end());
    struct Restore {
        ModuleState* state;
        const ModuleFormat& format;
        const std::vector<std::byte>& values;
        ~Restore() {
            state->format = format;
            std::copy(values.begin(), values.end(), state->record.Bytes().begin());
        }
    } restore{state, savedFormat, savedValues};
    setupFormat.language = kEnglish;
    setupFormat.decimalSeparator = '.';
    setupFormat.releaseCode = 1234;
    CMenuFkts setup(&setupFormat, &state->record, 0);
    const std::span<std::byte> bytes = state->record.Bytes();
    ASSERT_EQ(bytes.size(), 56576u);
    const Record* language = setup.FindParameter("LANGUAGE");
    const Record* filter = setup.FindParameter("A_FILTER");
    ASSERT_NE(language, nullptr);
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(filter->accessMode, 1);  // guarded by the release code
    setup.SetListValue(language, 0, 7);
    const SetupRecordSnapshot before(*state);
    // The editors run on the GUI side, which never waits for the GUI lock
    // under the setup lock; only the direct look at the model holds it.
    lock.unlock();
    {
        CEditChoice choice(menuWindow, 110, 60, 400, 400, &setupFormat, CEditChoice::kMaxEntries, &softKeys, 0);
        CEnterCode code(menuWindow, 100, 100, 300, 300, &setupFormat, &softKeys, 0);
        CEditInt numeric(menuWindow, 100, 100, 300, 300, &setupFormat, &softKeys, 0);
        for (CEditor* editor :
             {static_cast<CEditor*>(&choice), static_cast<CEditor*>(&code), static_cast<CEditor*>(&numeric)}) {
            editor->SetItsCMenu(&menu);
            editor->SetItsCMenuFkts(&setup);
        }

        choice.Open(language, 0, u"Language", true);
        tk.Drain();
        const int start = choice.SelectedIndex();
        ASSERT_GE(start, 0);
        const std::uint16_t wanted = choice.Item(start + 1)->ItemId();
        Key(GuiKey::Down);
        Press(GuiKey::Enter);
        ASSERT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
        std::uint16_t stored = 0;
        setup.GetListValue(language, 0, &stored);
        EXPECT_EQ(stored, wanted);

        menu.ClearReceived();
        code.OpenCode(u"Release code", filter->accessMode, setupFormat.releaseCode, setupFormat.setPointCode, true);
        for (const char16_t c : std::u16string(u"1234")) Key(c);
        ASSERT_EQ(Answers(), std::vector<int16_t>{evCodeValid::kId});
        EXPECT_EQ(menu.Last<evCodeValid>()->accessLevel, 0u);

        menu.ClearReceived();
        numeric.Open(filter, 2, u"Filter", true);
        tk.Drain();
        ASSERT_EQ(numeric.Mask(), "9999");
        for (const char16_t c : std::u16string(u"12.5")) Key(c);
        ASSERT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
        std::int16_t tenths = 0;
        setup.GetValueI16(filter, 2, &tenths);
        EXPECT_EQ(tenths, 125);
    }

    // Only the two values and their changed bytes differ.
    lock.lock();
    before.ExpectOnly({{language, 0}, {filter, 2}});
}

}  // namespace
}  // namespace vt::menus::test

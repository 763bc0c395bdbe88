// The editors over the real setup and operating-menu modules with
// their bound checks: each checked number is typed by keys and confirmed;
// an accepted value is stored, a refused one shows the check's text and
// keeps the editor open with the record unchanged. The checks see the
// value as the f64 the editor offers, whatever the record's stored width.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/menus/CEditInt.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/menus/CEditText.hpp"
#include "firmware/menus/EditorTestSupport.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/OperatingMenu.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "support/FakeUserManagement.hpp"

namespace vt::menus::test {
namespace {

using namespace vt::params;

struct CheckCase {
    bool operatingMenu;
    const char* name;
    std::uint16_t instance;
    const char16_t* typed;  // every position of the mask (the last one confirms)
    std::uint16_t answer;   // 1 accepted, else the text shown
    const char16_t* shown;  // the usage text of answer 999
};

constexpr std::uint16_t kUsage = kUsageBufferTextId;

// Analog 1 scaled 100…200 (zoom, corrections and frequencies set), analog 2
// 0…100 with set point 1 (upper limit) on it, set point 2 a gradient,
// analog output 1 on 4…20 mA.
const CheckCase kCases[] = {
    {false, "A_ZOOM_L", 0, u"+0000150", 1, nullptr},
    {false, "A_ZOOM_L", 0, u"+0000250", 183, nullptr},
    {false, "A_ZOOM_H", 0, u"+0000180", 1, nullptr},
    {false, "A_ZOOM_H", 0, u"+0000090", 183, nullptr},
    {false, "A_SCAL_L", 0, u"+0000150", 1, nullptr},
    {false, "A_SCAL_L", 0, u"+0000200", 172, nullptr},
    {false, "A_SCAL_H", 0, u"+0000300", 1, nullptr},
    {false, "A_SCAL_H", 0, u"+0000100", 172, nullptr},
    {false, "A_OFF_L2", 0, u"+0000150", 1, nullptr},
    {false, "A_OFF_L2", 0, u"+0000250", 179, nullptr},
    {false, "A_OFF_H2", 0, u"+0000180", 1, nullptr},
    {false, "A_OFF_H2", 0, u"+0000100", 178, nullptr},
    {false, "A_OFF_L1", 0, u"+0000150", 1, nullptr},
    {false, "A_OFF_L1", 0, u"+0000200", 178, nullptr},
    {false, "A_OFF_H1", 0, u"+0000150", 1, nullptr},
    {false, "A_OFF_H1", 0, u"+0000100", 178, nullptr},
    {false, "A_TMPREF", 0, u"+0000050", 1, nullptr},
    {false, "A_TMPREF", 0, u"+0000090", kUsage, u"Value must be <= 80\u00B0C."},
    {false, "A_FRQ_L", 0, u"0000500", 1, nullptr},
    {false, "A_FRQ_L", 0, u"0002000", 326, nullptr},
    {false, "A_FRQ_L", 0, u"0013000", kUsage, u"Value must be <= 12500."},
    {false, "A_FRQ_H", 0, u"0002000", 1, nullptr},
    {false, "A_FRQ_H", 0, u"0000005", 326, nullptr},
    {false, "GW_ANLG", 0, u"+0000050", 1, nullptr},
    {false, "GW_ANLG", 0, u"+0000150", 175, nullptr},
    {false, "GW_TIME", 1, u"30", 1, nullptr},
    {false, "GW_TIME", 1, u"00", 173, nullptr},
    {false, "FB_TOUT", 0, u"05", 1, nullptr},
    {false, "FB_TOUT", 0, u"00", 173, nullptr},
    {false, "AO_START", 0, u"+0000005", 1, nullptr},
    {false, "AO_START", 0, u"+0000020", 172, nullptr},
    {false, "AO_END", 0, u"+0000010", 1, nullptr},
    {false, "AO_END", 0, u"+0000004", 172, nullptr},
    {false, "AO_USOLL", 0, u"+0000010", 1, nullptr},
    {false, "AO_USOLL", 0, u"+0000025", 179, nullptr},
    {false, "AO_OSOLL", 0, u"+0000015", 1, nullptr},
    {false, "AO_OSOLL", 0, u"+0000004", 178, nullptr},
    {false, "AO_UIST", 0, u"+0000010", 1, nullptr},
    {false, "AO_UIST", 0, u"+0000020", 178, nullptr},
    {false, "AO_OIST", 0, u"+0000010", 1, nullptr},
    {false, "AO_OIST", 0, u"+0000004", 178, nullptr},
    {false, "AOIVALUE", 0, u"+0000100", 1, nullptr},
    {false, "AOIVALUE", 0, u"+0002000", 324, nullptr},
    {false, "AOEVALUE", 0, u"+0000021", 1, nullptr},
    {false, "AOEVALUE", 0, u"+0000030", 325, nullptr},
    {false, "TA_VERNR", 0, u"03", 1, nullptr},
    {false, "TA_VERNR", 0, u"00", 173, nullptr},
    {false, "TA_CFRMT", 0, u"0010", 1, nullptr},
    {false, "TA_CFRMT", 0, u"0000", 173, nullptr},
    {true, "AM_GW_ANLG", 0, u"+0000050", 1, nullptr},
    {true, "AM_GW_ANLG", 0, u"+0000150", 175, nullptr},
    {true, "AM_GW_TIME", 1, u"30", 1, nullptr},
    {true, "AM_GW_TIME", 1, u"00", 173, nullptr},
};

class EditIntChecksTest : public EditorTest {
protected:
    SetupLock lock = LockSetup();
    ModuleState* setupState = StateOf(SetupModule());
    ModuleState* menuState = StateOf(OperatingMenuModule());
    std::vector<std::byte> savedSetup, savedMenu;
    ModuleFormat savedFormat{}, savedMenuFormat{};
    // The setup in force, which the operating menu copies its set points from.
    std::vector<std::uint8_t> active;

    void SetUp() override {
        lock.unlock();  // (the toolkit's windows are built under the GUI lock)
        EditorTest::SetUp();
        lock.lock();
        ASSERT_NE(setupState, nullptr);
        ASSERT_NE(menuState, nullptr);
        savedSetup.assign(setupState->record.Bytes().begin(), setupState->record.Bytes().end());
        savedMenu.assign(menuState->record.Bytes().begin(), menuState->record.Bytes().end());
        savedFormat = setupState->format;
        savedMenuFormat = menuState->format;
        for (ModuleFormat* f : {&setupState->format, &menuState->format}) {
            f->language = kEnglish;
            f->decimalSeparator = '.';
            f->releaseCode = 0;
            f->setPointCode = 0;
        }
        ValueRecord& setup = setupState->record;
        PresetValue(setup, "TEMP_DIM", 0, 0);
        for (const auto& [channel, low, high] : {std::tuple{0u, 100.0f, 200.0f}, {1u, 0.0f, 100.0f}}) {
            PresetValue(setup, "A_SIGNAL", channel, 1);
            PresetValue(setup, "A_SIGRNG", channel, 1);
            for (const char* n : {"A_SCAL_L", "A_ZOOM_L", "A_OFF_L1", "A_OFF_L2"})
                PresetNumberValue(setup, n, channel, {low, 0});
            for (const char* n : {"A_SCAL_H", "A_ZOOM_H", "A_OFF_H1", "A_OFF_H2"})
                PresetNumberValue(setup, n, channel, {high, 0});
        }
        // Numbers without decimals: the editing form has no separator.
        for (const char* n : {"A_TMPREF", "GW_ANLG", "AOIVALUE", "AOEVALUE"}) PresetNumberValue(setup, n, 0, {0.0f, 0});
        PresetNumberValue(setup, "A_FRQ_L", 0, {10.0f, 0});
        PresetNumberValue(setup, "A_FRQ_H", 0, {1000.0f, 0});
        PresetValue(setup, "GW_CH", 0, 2);
        PresetValue(setup, "GW_TYPE", 0, 2);
        PresetValue(setup, "GW_CH", 1, 2);
        PresetValue(setup, "GW_TYPE", 1, 7);
        PresetValue(setup, "AOSIGNAL", 0, 1);
        // Other than their defaults, which the rows type: an accepted value
        // then marks its line changed whatever an earlier test left.
        PresetValue(setup, "TA_VERNR", 0, 5);
        PresetValue(setup, "TA_CFRMT", 0, 20);
        for (const auto& [n, v] : {std::pair{"AO_START", 4.0f},
                                   {"AO_END", 20.0f},
                                   {"AO_USOLL", 4.0f},
                                   {"AO_OSOLL", 20.0f},
                                   {"AO_UIST", 4.0f},
                                   {"AO_OIST", 20.0f}})
            PresetNumberValue(setup, n, 0, {v, 0});
        setup.ClearChanged();
        // The operating menu edits a copy of the setup in force.
        active.assign(savedSetup.size(), 0);
        std::memcpy(active.data(), setup.Bytes().data(), active.size());
        SetActiveSetupRecord(active.data());
    }
    void TearDown() override {
        SetActiveSetupRecord(nullptr);
        std::copy(savedSetup.begin(), savedSetup.end(), setupState->record.Bytes().begin());
        std::copy(savedMenu.begin(), savedMenu.end(), menuState->record.Bytes().begin());
        setupState->format = savedFormat;
        menuState->format = savedMenuFormat;
        lock.unlock();
        EditorTest::TearDown();
    }
    // What the menu does before the line's editor opens: the set points' page
    // is entered and built (its unit line refreshes the range).
    void BuildPage(const ModuleDesc& module, std::uint16_t instance) {
        const auto node = [&](const char* name) -> const NodeHandlers* {
            for (const Record& r : module.records)
                if (r.Name() == name) return NodeHandlersOf(module, r);
            return nullptr;
        };
        const auto line = [&](const char* name) -> const ParamHandlers* {
            for (const Record& r : module.records)
                if (r.Name() == name) return ParamHandlersOf(module, r);
            return nullptr;
        };
        if (&module == &OperatingMenuModule()) {
            const NodeHandlers* enter = node("AM_CHANGEGW");
            ASSERT_TRUE(enter != nullptr && enter->onEnter != nullptr);
            enter->onEnter(0);
            const ParamHandlers* unit = line("AM_GW_DIM");
            ASSERT_TRUE(unit != nullptr && unit->isVisible != nullptr);
            unit->isVisible(instance);
        } else if (const ParamHandlers* unit = line("GW_DIM"); unit != nullptr && unit->isVisible != nullptr) {
            unit->isVisible(instance);
        }
    }
};

TEST_F(EditIntChecksTest, EveryCheckedNumberIsJudgedAsTyped) {
    for (const CheckCase& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " +
                     std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        ModuleState& state = c.operatingMenu ? *menuState : *setupState;
        const ModuleDesc& module = c.operatingMenu ? OperatingMenuModule() : SetupModule();
        BuildPage(module, c.instance);
        CMenuFkts library(&state.format, &state.record, module.compareLength);
        const Record* r = library.FindParameter(c.name);
        ASSERT_NE(r, nullptr);
        const std::vector<std::byte> before(state.record.Read(*r, c.instance).begin(),
                                            state.record.Read(*r, c.instance).end());
        // The editor runs on the GUI side, which never waits for the GUI lock
        // under the setup lock; only the direct look at the model holds it.
        lock.unlock();
        {
            CEditInt editor(menuWindow, 100, 100, 300, 300, &state.format, &softKeys, 0);
            editor.SetItsCMenu(&menu);
            editor.SetItsCMenuFkts(&library);
            menu.ClearReceived();
            editor.Open(r, c.instance, u"Value", true);
            tk.Drain();
            for (const char16_t k : std::u16string_view(c.typed)) Key(k);
            if (c.answer == 1) {
                EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId}) << editor.IsMessageBoxOpen();
                EXPECT_EQ(state.record.Changed(*r, c.instance), 1);
            } else {
                EXPECT_TRUE(Answers().empty());
                ASSERT_TRUE(editor.IsMessageBoxOpen());
                const std::u16string expected =
                    c.shown != nullptr ? c.shown : std::u16string(GuiText(kEnglish, c.answer));
                EXPECT_EQ(MemoText(editor.MessageBox()), expected);
                const auto now = state.record.Read(*r, c.instance);
                EXPECT_TRUE(std::equal(now.begin(), now.end(), before.begin(), before.end()));
                Press(GuiKey::Enter);  // the box's OK
            }
        }
        lock.lock();
        // Each row starts from the same record.
        state.record.PresetBytes(*r, c.instance, before);
        state.record.ClearChanged();
    }
}

// The user ID typed for a login with external user management: the text
// editor hands over its text as typed (8 units and the terminator for
// "ADMIN001"), which the check copies up to the terminator only.
TEST_F(EditIntChecksTest, ATypedUserIdIsReadUpToItsEnd) {
    FakeUserManagement users;
    users.external = true;
    SetUserManagementObject(&users);
    CMenuFkts library(&menuState->format, &menuState->record, OperatingMenuModule().compareLength);
    const Record* id = library.FindParameter("AM_LI_USRID");
    ASSERT_NE(id, nullptr);
    lock.unlock();  // (the editor runs on the GUI side)
    {
        CEditText editor(menuWindow, 100, 60, 495, 250, &menuState->format, &softKeys, 0);
        editor.Relayout();
        editor.SetItsCMenu(&menu);
        editor.SetItsCMenuFkts(&library);
        for (const auto& [answer, accepted] : {std::pair{std::uint8_t{1}, false}, {std::uint8_t{0}, true}}) {
            users.unknownUserAnswer = answer;
            menu.ClearReceived();
            editor.Open(id, 0, u"User ID", true);
            tk.Drain();
            for (const char16_t k : std::u16string_view(u"ADMIN001")) Key(k);
            Key(static_cast<uint16_t>(GuiKey::F1 + 3), GuiMsg::KeyUp);  // OK
            EXPECT_EQ(editor.IsMessageBoxOpen(), !accepted);
            if (!accepted) {
                Press(GuiKey::Enter);   // the box's OK
                Press(GuiKey::Escape);  // Cancel
            }
        }
    }
    lock.lock();
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    EXPECT_EQ(menuState->record.ReadText(*id, 0), u"ADMIN001");
    SetUserManagementObject(nullptr);
}

}  // namespace
}  // namespace vt::menus::test

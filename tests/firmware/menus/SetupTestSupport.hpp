// What the setup controller's tests share: a real controller with its real
// setup menu over the model's setup record (given back as it was), linked
// with fakes of the main control manager, the graphic manager, the
// configuration data, user management, the measurement and the options, and
// an event list that keeps the audit entries.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/EventRecords.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/menus/CMainSetup.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/CSetup.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/screens/CVertList.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeOptions.hpp"
#include "support/FakeUserManagement.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"

namespace vt::menus::test {

using namespace vt::params;

// Keeps the low byte of each character, so it is exact up to U+00FF only: U+20AC would become
// 0xAC. That is enough for the plain texts compared in these tests.
inline std::string Narrow16(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) out += static_cast<char>(c & 0xFF);
    return out;
}

// The module states outlive a single test, so SetUp saves the formats and values before it loads
// defaults, and TearDown puts them back. Events are queued, which is why the helpers dispatch them
// before a test looks at the result.
class SetupControllerFixture : public MenuTest {
public:
    ModuleState* state = StateOf(SetupModule());
    ModuleState* mainMenu = StateOf(MainMenuModule());
    ModuleFormat savedFormat{}, savedMainFormat{};
    std::vector<std::byte> savedValues;
    // Stands for the setup in force. The fake main hands out this memory, so tests change it to
    // choose what an opening loads and read it to see what an apply has stored.
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(IConfigData::kSetupSize);
    FakeOptions options;
    FakeMainSysMgr main;
    FakeGraphicSysMgr graphic;
    FakeConfigData config;
    FakeUserManagement users;
    FakeMeasurement measurement;
    FakeEventList events;
    // Declared after the fakes it is linked to, so it would be destroyed before them even if
    // TearDown had not released it.
    std::unique_ptr<CSetup> setup;

    void SetUp() override {
        ASSERT_NE(state, nullptr);
        ASSERT_NE(mainMenu, nullptr);
        {
            auto lock = LockSetup();
            savedFormat = state->format;
            savedMainFormat = mainMenu->format;
            savedValues.assign(state->record.Bytes().begin(), state->record.Bytes().end());
            ASSERT_TRUE(state->record.LoadDefaults());
            // The setup in force and the working copy start out identical, so a later difference
            // comes from the test.
            std::memcpy(block.data(), state->record.Bytes().data(), block.size());
            options.SetCards(1, 0, 0, 0, 0, 0, 0, 0, 0);
            options.SetSerial("SN-0001");
            SetOptionsObject(&options);
            UpdateCardConfiguration();
            SetDateTimeChanged(false);
            SetAnalysisResetDone(false);
        }
        main.setupBlock = block.data();
        setup = std::make_unique<CSetup>(0, nullptr);
        setup->StartBehaviour();
        Pump(setup.get());
        TMenuLayout layout;
        CSetup::GetMainSetupLayout(layout);
        // The layout is the controller's own except for two parts: a factory whose editors record
        // their calls and can be made to report, and a pause function from the test support.
        layout.editors = &factory;
        layout.pause = &NoPause;
        setup->CreateMainSetup(&layout);
        setup->LinkItsIGraphicSysMgr(&graphic);
        setup->LinkItsIMainSysMgr(&main);
        setup->LinkItsIOptions(&options);
        setup->LinkItsIUserManagement(&users);
        setup->StoreItsIConfigData(&config);
        setup->LinkMainSetup(&measurement, nullptr);
        SetShutdownPending();
    }
    void TearDown() override {
        tk.Drain();
        // SetUp can stop at a failed LoadDefaults before the controller exists, and TearDown still
        // runs then.
        if (setup) {
            // The menu is reached through the controller, so it has to leave the presentation
            // manager while the controller is still alive, and what that queues is dispatched
            // before the reset.
            tk.pm->Remove(Menu(), false);
            Pump(setup.get());
            setup.reset();
        }
        auto lock = LockSetup();
        // The options fake is a member of this fixture, so the global link to it is cleared before
        // it is destroyed.
        SetOptionsObject(nullptr);
        UpdateCardConfiguration();
        state->format = savedFormat;
        mainMenu->format = savedMainFormat;
        std::copy(savedValues.begin(), savedValues.end(), state->record.Bytes().begin());
        SetDateTimeChanged(false);
        SetAnalysisResetDone(false);
    }

    CMainSetup* Menu() const { return setup->GetItsCMainSetup(); }
    // The opening is only requested by OpenSetup; the entry check and the first state are there
    // after the dispatch. A failed ASSERT ends this helper, not the calling test.
    void Open(std::int32_t level = 0) {
        ASSERT_EQ(setup->OpenSetup(level), static_cast<GuiThing*>(Menu()));
        Pump(setup.get());
    }
    const Record* Find(const char* name) const {
        const Record* record = SetupModule().FindByName(name);
        EXPECT_NE(record, nullptr) << name;
        return record;
    }
    std::uint32_t Working(const char* name, std::uint32_t instance = 0) const {
        auto lock = LockSetup();
        return state->record.ReadUnsigned(*Find(name), instance);
    }
    void SetWorking(const char* name, std::uint32_t value, std::uint32_t instance = 0) {
        auto lock = LockSetup();
        state->record.WriteUnsigned(*Find(name), instance, value);
    }
    // Returns a copy, so it can be kept across later writes and compared after the lock is
    // released.
    std::vector<std::byte> WorkingBytes() const {
        auto lock = LockSetup();
        return {state->record.Bytes().begin(), state->record.Bytes().end()};
    }
    // The texts of the event-log entries posted so far.
    std::vector<std::string> AuditTexts() const {
        std::vector<std::string> texts;
        // Other events are passed over and the posting order is kept, so a test can compare the
        // whole list and notice a doubled or swapped entry.
        for (std::size_t i = 0; i < events.ReceivedCount(); ++i)
            if (const auto* added = dynamic_cast<const evAddEvent*>(events.Received(i))) {
                EXPECT_EQ(added->entry.eventClass, 3u);
                EXPECT_EQ(added->entry.detail, 5u);
                texts.push_back(Narrow16(added->entry.text));
            }
        return texts;
    }
    // Framework time by 100 ms ticks, each dispatched before the next.
    void Tick(int ticks) {
        // The base class must be named, because this one-argument Tick hides the one it calls.
        for (int i = 0; i < ticks; ++i) ScreenTest::Tick(setup.get(), 1);
    }
    // A key pressed and released on the setup menu.
    void Press(std::uint16_t key) {
        // Both halves of the key stroke go straight to the menu; the events they raise are
        // dispatched only after the release.
        for (const std::uint16_t type : {GuiMsg::KeyDown, GuiMsg::KeyUp}) {
            GuiMessage message(Menu(), type);
            message.Param = key;
            Menu()->Message(&message);
        }
        Pump(Menu());
    }
};

}  // namespace vt::menus::test

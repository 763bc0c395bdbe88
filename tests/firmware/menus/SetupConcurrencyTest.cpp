// The setup controller under its threads: a service thread reads and writes
// parameters, opens remote edits (whose loads hand the menu its access
// flags) and applies, while the framework's thread opens the device menu,
// builds its pages, stores a value as an editor does and closes it again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gui-toolkit/GuiLock.hpp"
#include "tests/firmware/menus/SetupTestSupport.hpp"

namespace {

using namespace vt::params;
using SetupConcurrencyTest = vt::menus::test::SetupControllerFixture;

TEST_F(SetupConcurrencyTest, ServiceCommandsAndTheDeviceMenuShareTheWorkingRecord) {
    std::atomic<bool> stop{false};
    std::atomic<int> unexpectedAnswers{0};
    std::atomic<int> refusedWritesThatChanged{0};
    const Record* language = Find("LANGUAGE");
    std::thread service([&] {
        const auto check = [&](char answer) {
            if (answer == '\0' || std::strchr("0389ABD", answer) == nullptr) ++unexpectedAnswers;
        };
        std::string text;
        for (int i = 0; i < 1500; ++i) {
            check(setup->GetParameterText("A_CHNAME", "3", text));
            {
                // A refused write leaves the whole working record as it was.
                auto lock = LockSetup();
                const std::vector<std::byte> before(state->record.Bytes().begin(), state->record.Bytes().end());
                const char answer = setup->SetParameterText("LANGUAGE", "0", "99");
                check(answer);
                if (answer != '0' && !std::equal(before.begin(), before.end(), state->record.Bytes().begin()))
                    ++refusedWritesThatChanged;
            }
            check(setup->SetParameterText("LANGUAGE", "0", i % 2 == 0 ? "0" : "8"));
            check(setup->BeginRemoteEdit(1, i % 3 == 0)[0]);
            if (setup->GetMenuState() > 3) ++unexpectedAnswers;
            if (i % 100 == 99) check(setup->ApplySetup()[0]);
        }
        stop = true;
    });
    int rounds = 0;
    while (!stop) {
        if (!setup->IsMenuOpen() && setup->GetItsCMainSetup()->GetState() == CMenu::State::Closed)
            setup->OpenSetup(rounds % 2 == 0 ? 0 : CMainSetup::kExpertLevel);
        Pump(setup.get());
        Pump(Menu());
        Menu()->BuildPage();
        {
            // What an editor's store does: the GUI lock, then the setup lock.
            GuiLockGuard gui;
            auto lock = LockSetup();
            Menu()->GetItsCMenuFkts()->SetListValue(language, 0, 7);
        }
        Tick(1);
        if (++rounds % 7 == 0) {
            setup->CloseSetup();
            Pump(Menu());
            Send(Menu(), new evResetMenu);
        }
    }
    service.join();
    Pump(setup.get());
    Pump(Menu());
    EXPECT_EQ(unexpectedAnswers, 0);
    EXPECT_EQ(refusedWritesThatChanged, 0);
    EXPECT_GT(rounds, 0);
}

}  // namespace

// The graphic manager's services: a new language, changed limits, the user
// state and the media fill levels.

#include <string>

#include "firmware/core/FormatFields.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CFirmwareUpdate.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/GraphicSysMgrFixture.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace {

using Mgr = CGraphicSysMgr;
using vt::params::Language;

// A save with progress shows the progress dialog, as the real one does.
class ShowingConfigData : public FakeConfigData {
public:
    // Set by a test that wants the dialog to appear. While it is null, a save with progress is
    // just recorded by the base class.
    RtReactive* progress = nullptr;
    bool SaveSetup(const std::uint8_t* setup, std::uint8_t showProgress) override {
        if (showProgress != 0 && progress != nullptr) {
            // The event is handed to the dialog's queue. If the dialog refuses it, nobody else
            // holds it, so it is deleted here.
            auto* show = new evProgressDlgShow();
            if (!progress->GenerateDefaultEvent(show)) delete show;
        }
        // The base class records the call with its flag, which is how the tests can count
        // "SaveSetup(0)" and "SaveSetup(1)" separately.
        return FakeConfigData::SaveSetup(setup, showProgress);
    }
};

class ServicesTest : public GraphicPartsTest {
protected:
    FakeStorageSysMgr storage;
    ShowingConfigData config;
    // Works directly on the fixture's setup bytes, so a value the manager writes there can be read
    // back without another load.
    SetupRecordAccess access{reinterpret_cast<std::uint8_t*>(setup.data())};
    vt::params::ModuleFormat saved[5];
    const vt::params::ModuleDesc* modules[5] = {&vt::params::SetupModule(), &vt::params::MainMenuModule(),
                                                &vt::params::OperatingMenuModule(), &vt::params::UserManagementModule(),
                                                &vt::params::CalibrationModule()};

    ServicesTest() {
        // The format blocks belong to the modules and outlive the test. They are kept here and put
        // back in the destructor, or a language set by one test would carry over into the next.
        for (int i = 0; i < 5; ++i) saved[i] = vt::params::StateOf(*modules[i])->format;
    }
    ~ServicesTest() override {
        for (int i = 0; i < 5; ++i) vt::params::StateOf(*modules[i])->format = saved[i];
        // config is declared after storage and is therefore destroyed first. Unlinking it here
        // keeps storage from holding a pointer to a dead object in between.
        storage.ReplaceItsIConfigData(nullptr);
    }
    // The links are made after the manager exists and before the firmware runs, so that start-up
    // already finds the storage and its configuration data.
    void Running() {
        MakeWithParts();
        storage.LinkItsIConfigData(&config);
        manager->LinkItsIStorageSysMgr(&storage);
        RunFirmware();
    }
};

TEST_F(ServicesTest, ALanguageCodeSwitchesEveryFormatBlockAndIsSavedWithoutProgress) {
    // The order matters: 0 switches to German before 99 is sent, so English after the unknown code
    // 99 is a real fallback and not a leftover from code 8.
    const struct {
        std::uint16_t code;
        Language language;
    } cases[] = {{8, vt::params::kEnglish}, {0, vt::params::kGerman}, {99, vt::params::kEnglish}};
    Running();
    for (const auto& c : cases) {
        // Cleared for each case, so the single save counted below belongs to this code alone.
        config.calls.Clear();
        SendManager(new evLanguageChanged(c.code));
        EXPECT_EQ(access.Unsigned("LANGUAGE", 0), c.code) << "the record keeps the code";
        for (const auto* module : modules)
            EXPECT_EQ(vt::format::Load(vt::params::StateOf(*module)->format.language), c.language)
                << c.code << " " << module->name;
        EXPECT_EQ(config.calls.Count("SaveSetup(0)"), 1u) << c.code;
    }
    // The last case left English behind. Code 0 would switch to German, so finding English
    // afterwards shows that the event had no effect.
    SendManager(new evGraphicProgressDlgShow());
    SendManager(new evLanguageChanged(0));
    EXPECT_EQ(vt::format::Load(vt::params::SetupFormat().language), vt::params::kEnglish)
        << "dropped while the progress dialog is shown";
}

TEST_F(ServicesTest, ChangedLimitsSaveWithProgressHideItAndLeaveTheManagerServing) {
    Running();
    SendManager(new evShowDispBargraph());
    // Starting on the bar graph makes the later change to the digital screen visible. If this
    // failed, the soft key check at the end would prove nothing.
    ASSERT_EQ(manager->GetVar()->screenNumber, Mgr::kScreenBargraph);
    CProgressDlg* progress = manager->GetProgressDlg();
    config.progress = progress;
    SendManager(new evLimitsChanged());
    // The flag 1 is also what makes ShowingConfigData send the show event to the dialog.
    EXPECT_EQ(config.calls.Count("SaveSetup(1)"), 1u);
    EXPECT_NE(measurementManager.Last<evLimitsChanged>(), nullptr) << "the measurement manager is told";
    // The dialog shows and hides itself, reporting both to the manager.
    Pump(progress);
    // The dialog is pumped before the manager because its reports only reach the manager's queue
    // once it has run.
    Pump(manager.get());
    EXPECT_EQ(progress->State(), CProgressDlg::ChartState::Hidden);
    EXPECT_EQ(manager->GetRunningSubState(), Mgr::kNormal) << "not left in Progress";
    EXPECT_FALSE(manager->IsProgressActive());
    SendManager(new evSoftKey(8));
    EXPECT_EQ(manager->GetVar()->screenNumber, Mgr::kScreenDigital) << "a soft key works right after";
}

TEST_F(ServicesTest, UsersChangedDecidesWhetherALoginIsPossible) {
    // Both conditions are needed: a missing administrator blocks the login just as an inactive
    // user management does.
    const struct {
        bool active, administrator, allowed;
    } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    Running();
    for (const auto& c : cases) {
        users.active = c.active;
        users.administratorExists = c.administrator;
        // Preset to the opposite of the expected result, so the check passes only if the event
        // really wrote the value.
        CBasicWindow::SetLoginAllowed(!c.allowed);
        SendManager(new evUsersChanged());
        EXPECT_EQ(CBasicWindow::IsLoginAllowed(), c.allowed) << c.active << c.administrator;
        EXPECT_EQ(manager->GetRunningSubState(), Mgr::kNormal);
    }
}

TEST_F(ServicesTest, MediaFillLevelsFollowTheMemoryEachSecond) {
    Running();
    // Fill levels other than -1 are planted first, so that the -1 read below must come from the
    // tick.
    CBasicWindow::SetMediumFill(1, 40);
    CBasicWindow::SetMediumFill(2, 70);
    Step(300);  // past the next one-second tick
    EXPECT_EQ(CBasicWindow::GetMediumFill(1), -1) << "no memory: no medium shown";
    EXPECT_EQ(CBasicWindow::GetMediumFill(2), -1);
}

TEST_F(ServicesTest, AFirmwareUpdateShowsItsWindowShutsDownAndIgnoresLaterRequests) {
    std::uint32_t startMode = 0;
    RegisterStartModeWord(&startMode);
    Running();
    SendManager(new evShowDispDigital());
    // Collects and drops what start-up and the screen change sent to the main object, so that the
    // list checked further down holds only what the update sends.
    MainIds();
    main.ClearReceived();
    SendManager(new evFirmwareupdate(0));
    CFirmwareUpdate* window = manager->GetFirmwareUpdate();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(manager->GetState(), Mgr::kFirmwareUpdate);
    EXPECT_EQ(window->Parent(), tk.pm);
    EXPECT_EQ(window->Full, GuiArea(0, 0, 799, 479));
    EXPECT_EQ(window->Label()->Full, GuiArea(10, 10, 780, 26));
    EXPECT_EQ(std::u16string(window->Label()->GetText()), u"Firmware update ...");
    // The manager writes through the registered pointer, so the local variable shows the new start
    // mode directly.
    EXPECT_EQ(startMode, 2u);
    EXPECT_EQ(delays, std::vector<std::uint32_t>{Mgr::kFirmwareUpdateWaitMs});
    EXPECT_EQ(MainIds(), std::vector<std::int16_t>{evShutDown::kId});
    // The toolkit's pending work is finished before pixels are read. Both points lie outside the
    // label, which starts at 10, 10 and ends at row 26, so they show the window's background and
    // not its text.
    tk.Drain();
    EXPECT_EQ(Pixel(5, 5), CFirmwareUpdate::kWhite);
    EXPECT_EQ(Pixel(400, 300), CFirmwareUpdate::kWhite);

    SendManager(new evShowDispBargraph());
    SendManager(new evSoftKey(8));
    EXPECT_EQ(manager->GetVar()->screenNumber, Mgr::kScreenDigital) << "ignored";
    SendManager(new evFirmwareupdate(0));
    EXPECT_EQ(manager->GetFirmwareUpdate(), window) << "made once";
    // The registered word is a local variable of this test, so the pointer is withdrawn before the
    // variable goes out of scope.
    RegisterStartModeWord(nullptr);
}

}  // namespace

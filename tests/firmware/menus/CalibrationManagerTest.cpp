// The graphic manager with the device's menus: evShowCalibration puts the
// calibration menu in place of the display and the main menu, linked with
// the measurement; when the menu closes the display comes back and the menu
// leaves the screen.
#include <gtest/gtest.h>

#include "firmware/menus/CCalibration.hpp"
#include "firmware/menus/CMenuMsg.hpp"
#include "firmware/menus/DeviceMenus.hpp"
#include "tests/firmware/screens/GraphicSysMgrFixture.hpp"

namespace {

class CalibrationManagerTest : public GraphicPartsTest {
protected:
    CalibrationManagerTest() { CGraphicSysMgr::SetMenuFactory(&vt::menus::DeviceMenuFactory()); }
    ~CalibrationManagerTest() override {
        manager.reset();
        CGraphicSysMgr::SetMenuFactory(nullptr);
    }
    CCalibration* Calibration() const { return dynamic_cast<CCalibration*>(manager->GetCalibration()); }
    void Answer(void (CMenuMsg::*button)()) {
        ASSERT_TRUE(Calibration()->IsMessageShown());
        (Calibration()->GetItsCMenuMsg()->*button)();
        Pump(Calibration());
        Pump(manager.get());
    }
};

TEST_F(CalibrationManagerTest, ShowCalibrationOpensTheMenuAndItsCloseBringsTheDisplayBack) {
    MakeWithParts();
    RunFirmware();
    SendManager(new evShowDispDigital());
    GuiThing* display = manager->GetShownWindow();
    ASSERT_NE(display, nullptr);
    CCalibration* menu = Calibration();
    ASSERT_NE(menu, nullptr);

    SendManager(new evShowCalibration());
    Pump(menu);
    EXPECT_TRUE(manager->IsCalibrationOpen());
    EXPECT_EQ(menu->Parent(), tk.pm);
    EXPECT_EQ(display->Parent(), nullptr) << "the display left the screen";
    EXPECT_EQ(menu->ActiveState(), CCalibration::kEntryQuestion);

    Answer(&CMenuMsg::OnYes);
    EXPECT_EQ(measurement.calibrating.load(), 1) << "linked with the measurement";
    SendManager(new evReturnToLastWindow());
    EXPECT_EQ(menu->Parent(), tk.pm) << "the calibration menu stays in front";

    Send(menu, new evEscape);  // no point written: the menu closes
    Pump(manager.get());
    EXPECT_EQ(menu->ActiveState(), CCalibration::kClosed);
    EXPECT_EQ(measurement.calibrating.load(), 0);
    EXPECT_FALSE(manager->IsCalibrationOpen());
    EXPECT_EQ(menu->Parent(), nullptr);
    EXPECT_EQ(display->Parent(), tk.pm);
}

TEST_F(CalibrationManagerTest, AScreenShownOverTheOpenMenuClosesItAndCalibrationMode) {
    MakeWithParts();
    RunFirmware();
    SendManager(new evShowDispDigital());
    CCalibration* menu = Calibration();
    ASSERT_NE(menu, nullptr);
    SendManager(new evShowCalibration());
    Pump(menu);
    Answer(&CMenuMsg::OnYes);
    ASSERT_EQ(menu->ActiveState(), CCalibration::kIdle);
    SendManager(new evShowDispBargraph());
    EXPECT_EQ(menu->Parent(), nullptr);
    EXPECT_FALSE(manager->IsCalibrationOpen());
    Pump(menu);
    Pump(manager.get());
    EXPECT_EQ(menu->ActiveState(), CCalibration::kClosed);
    EXPECT_EQ(measurement.calibrating.load(), 0);
    EXPECT_EQ(manager->GetShownWindow(), static_cast<GuiThing*>(manager->GetDispBargraph()));
}

// evShowCalibration and a screen before the menu's thread has taken the
// menu's start (that thread held here, so the start is still queued): the
// menu stays closed, without its warning, off the screen and not counted
// open, on a first visit and after an earlier one; it then opens as usual.
TEST_F(CalibrationManagerTest, AScreenShownBeforeTheMenuStartsLeavesItClosed) {
    MakeWithParts();
    RunFirmware();
    SendManager(new evShowDispDigital());
    CCalibration* menu = Calibration();
    ASSERT_NE(menu, nullptr);
    for (const bool visitedBefore : {false, true}) {
        SCOPED_TRACE(visitedBefore ? "later visit" : "first visit");
        if (visitedBefore) {
            SendManager(new evShowCalibration());
            Pump(menu);
            Answer(&CMenuMsg::OnNo);
            ASSERT_EQ(menu->ActiveState(), CCalibration::kClosed);
        }
        SendManager(new evShowCalibration());
        ASSERT_EQ(menu->Parent(), tk.pm) << "put up with its start queued";
        SendManager(new evShowDispBargraph());
        Pump(menu);
        Pump(manager.get());
        EXPECT_EQ(menu->ActiveState(), CCalibration::kClosed);
        EXPECT_FALSE(menu->IsMessageShown());
        EXPECT_EQ(menu->GetItsCMenuMsg()->Parent(), nullptr);
        EXPECT_EQ(menu->Parent(), nullptr);
        EXPECT_FALSE(manager->IsCalibrationOpen());
        EXPECT_EQ(manager->GetShownWindow(), static_cast<GuiThing*>(manager->GetDispBargraph()));
        EXPECT_EQ(tk.pm->FirstChild(), manager->GetShownWindow());
    }
    SendManager(new evShowCalibration());
    Pump(menu);
    EXPECT_EQ(menu->ActiveState(), CCalibration::kEntryQuestion);
    EXPECT_EQ(menu->Parent(), tk.pm);
    EXPECT_TRUE(manager->IsCalibrationOpen());
}

}  // namespace
